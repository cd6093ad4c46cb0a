// The device's preference store: a key-value store of texts, 32-bit integers
// and 32-bit floats, kept in a SQLite database (WAL) at <data dir>/prefs.db.
// The schema and the file's location are described in docs/storage.md.
//
// A set is visible to every later get at once; it reaches the database at
// the next Flush, which writes all changes since the last one in a single
// transaction and returns once they are durable. A process killed at any
// moment therefore leaves a store that opens with every change up to its
// last completed Flush, and none of the changes after it. Closing (the
// destructor, CloseDefault) flushes.
//
// A database that will not open or fails its integrity check is renamed to
// prefs.db.corrupt-<UTC time> (its -wal and -shm files too; nothing is
// deleted), an error naming both paths is logged, and a fresh store starts.
//
// Game code uses it from the main thread; an internal lock makes calls from
// the service stand-ins' worker threads safe as well.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;

namespace engine {

class PrefStore {
 public:
  // Opens (or creates) the database file; never throws for a bad or
  // unreadable file: see the recovery rules above. When no database can be
  // used at all the store runs in memory only and Flush reports false.
  explicit PrefStore(std::filesystem::path file);
  ~PrefStore();
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  // A get of a key that is absent, or stored with another type, returns the
  // fallback.
  std::string GetString(std::string_view key, std::string_view fallback = {}) const;
  std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const;
  float GetFloat(std::string_view key, float fallback = 0.0f) const;
  // The text under `key`; absent when the key is not there or holds a number.
  std::optional<std::string> GetRawString(std::string_view key) const;

  void SetString(std::string_view key, std::string_view value);
  void SetInt(std::string_view key, std::int32_t value);
  void SetFloat(std::string_view key, float value);

  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Makes every earlier change durable. False (with an error logged) when it
  // could not: the changes stay pending and the next Flush tries again.
  bool Flush();

  const std::filesystem::path& File() const { return file_; }
  // False when the store fell back to memory only.
  bool IsPersistent() const;

  // The process-wide store the game uses, opened on first use at
  // DefaultFile(). A reference to it is valid until CloseDefault or
  // OpenDefault.
  static PrefStore& Default();
  // Replaces the default store by one at `file` (the application's
  // --data-dir, tests). The previous one is flushed and closed first.
  static void OpenDefault(const std::filesystem::path& file);
  // Flushes and closes the default store; the next Default() opens it again,
  // as a new process would.
  static void CloseDefault();
  static std::filesystem::path DefaultFile();

 private:
  using Value = std::variant<std::string, std::int32_t, float>;
  class Database;

  void Set(std::string_view key, Value value);
  const Value* Find(std::string_view key) const;
  void OpenDatabase();
  void MoveAside(const std::string& reason);
  bool WritePending();

  std::filesystem::path file_;
  mutable std::mutex mutex_;  // guards everything below
  std::map<std::string, Value, std::less<>> entries_;
  std::set<std::string, std::less<>> dirty_;  // keys changed (or deleted) since the last flush
  bool clearPending_ = false;                 // DeleteAll since the last flush
  std::unique_ptr<Database> db_;              // null: memory only
};

}  // namespace engine
