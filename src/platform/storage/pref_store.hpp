// The device's preference store: a key-value store of texts, 32-bit integers
// and 32-bit floats, kept in a SQLite database (WAL) at <data dir>/prefs.db,
// with an ordered queue of outgoing messages (the outbox) beside it. The
// schema, the file's location and the rules below are in docs/storage.md.
//
// A set is visible to every later get at once and reaches the database at
// the next flush, which writes all changes since the last one in a single
// transaction and returns once they are durable. Flushes happen by
// themselves: a background thread flushes at most `flushDelay` after the
// first unflushed change (so a change is on disk within a second), and the
// runtime asks for one at once on pause, focus loss, scene switch and quit.
// A flush takes a consistent picture of the store under the lock and writes
// it without holding the lock, so a set never waits on the disk.
//
// A text can also be set as a maker of it (SetStringLater): the store makes
// the text when it is first needed, at a get of that key or when a flush
// takes it, so a value replaced before anyone needed it is never made (the
// game's record, saved after every change, is encrypted once per flush).
//
// Faults. A file SQLite cannot read as our database (not a database, failed
// integrity check, foreign table) is renamed to prefs.db.corrupt-<UTC time>
// with its -wal and -shm files, and a fresh store starts. A condition that
// passes (disk full, read-only file or folder, permission denied, file
// locked, I/O error) never moves or replaces anything: the store starts from
// what it can read, reports NotSaving with the reason (logged once), keeps
// every change pending and retries every `retryDelay` until a flush
// succeeds. When an existing file cannot be read at all the store is
// Unreadable: it writes nothing, and the application refuses to start.
//
// Game code uses it from the main thread; an internal lock makes calls from
// the service stand-ins' worker threads (and the flusher) safe as well.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

struct sqlite3;

namespace engine {

class PrefStore {
 public:
  struct Options {
    // Automatic flush this long after the first unflushed change; zero
    // turns automatic flushing off (only Flush and closing write).
    std::chrono::milliseconds flushDelay{500};
    // After a failed flush, the next try comes this much later.
    std::chrono::milliseconds retryDelay{2000};
    // SQLite VFS to open the file with; empty for the default (tests
    // register one that fails on demand).
    std::string vfs = {};
  };

  enum class State {
    Saving,      // changes reach the file
    NotSaving,   // a passing condition keeps them in memory; retried
    Unreadable,  // an existing file could not be read: nothing is written
  };
  struct Health {
    State state = State::Saving;
    std::string reason;  // why not, in a few words for the player (empty while saving)
  };

  // One message waiting in the outbox.
  struct OutboxEntry {
    std::uint64_t seq = 0;  // increasing in the order of pushes, across runs
    std::string kind;
    std::string payload;
  };

  // Opens (or creates) the database file; never throws for a bad or
  // unreadable file: see the fault rules above.
  explicit PrefStore(std::filesystem::path file);
  PrefStore(std::filesystem::path file, Options options);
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
  // SetString of the text `make` gives, made when it is first needed: at a
  // GetString or GetRawString of the key, or when a flush takes it (then
  // under the store's lock, on the thread that flushes: the store's own
  // thread too). Until then the key holds a text for every other read
  // (HasKey, a get of another type), and a later set, DeleteKey or
  // DeleteAll drops the maker unmade. The text reaches the file as if it had
  // been set with SetString at this call. So `make` must give the same text
  // whenever it runs, read nothing that another thread changes (it owns a
  // copy of what it writes from) and call nothing of this store, neither
  // when it runs nor when it is destroyed (both under the store's lock).
  // A maker should not throw. If it does, at a get the store logs an error
  // and the exception reaches the caller; at a flush it logs an error, writes
  // the rest, keeps the key pending and tries the maker again at the next
  // flush (Flush returns false meanwhile); in both cases the maker stays.
  using TextMaker = std::function<std::string()>;
  void SetStringLater(std::string_view key, TextMaker make);
  void SetInt(std::string_view key, std::int32_t value);
  void SetFloat(std::string_view key, float value);

  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  // Every key; the outbox is not touched.
  void DeleteAll();

  // The outbox: pushes append, erases remove one entry; both reach the file
  // with the next flush, like sets. Entries come back in push order.
  std::uint64_t OutboxPush(std::string_view kind, std::string_view payload);
  // Numbers given by later pushes are at least `next`: an owner that keeps
  // its own count (the game server's report ids) never sees a number again
  // once the table has emptied and the store opened anew.
  void OutboxNumberFrom(std::uint64_t next);
  void OutboxErase(std::uint64_t seq);
  std::vector<OutboxEntry> OutboxEntries() const;
  std::size_t OutboxCount() const;
  std::size_t OutboxBytes() const;  // kind + payload, summed
  std::optional<OutboxEntry> OutboxFront() const;

  // Makes every earlier change durable now. False when it could not (see
  // Status): the changes stay pending and are retried.
  bool Flush();

  // For an application about to close the store: its thread copies what
  // SQLite's log holds into the database file and empties the log now,
  // while the rest of the quit runs, so that the close (which does it
  // otherwise) has no disk writes left to wait for. Nothing changes for
  // durability: the log was on disk already, and changes made meanwhile are
  // written by the close.
  void PrepareToClose();

  const std::filesystem::path& File() const { return file_; }
  // True while the store has a working connection to its file.
  bool IsPersistent() const;
  Health Status() const;

  // The process-wide store the game uses, opened on first use at
  // DefaultFile(). A reference to it is valid until CloseDefault or
  // OpenDefault.
  static PrefStore& Default();
  // Replaces the default store by one at `file` (the application's
  // --data-dir, tests). The previous one is flushed and closed first.
  static void OpenDefault(const std::filesystem::path& file, Options options);
  static void OpenDefault(const std::filesystem::path& file);
  // Flushes and closes the default store; the next Default() opens it again,
  // as a new process would.
  static void CloseDefault();
  // Flushes the default store if one is open (the runtime's pause, focus
  // loss, scene switch and quit); opens nothing.
  static void FlushDefault();
  // PrepareToClose of the default store if one is open.
  static void PrepareDefaultToClose();
  // The health of the default store; Saving when none is open.
  static Health DefaultStatus();
  static std::filesystem::path DefaultFile();

 private:
  // What a row of the file holds.
  using Value = std::variant<std::string, std::int32_t, float>;
  // A text not made yet (SetStringLater).
  struct LaterText {
    TextMaker make;
  };
  // What a key holds in memory: a value, or a text to make.
  using Entry = std::variant<std::string, std::int32_t, float, LaterText>;
  using Clock = std::chrono::steady_clock;
  class Database;
  struct Batch;

  void Open();
  void LoadReadOnly(bool saved, const std::string& why, const std::string& detail);
  bool MoveAside(const std::string& reason);
  bool Reconnect();
  void Set(std::string_view key, Entry entry);
  const Entry* Find(std::string_view key) const;
  // The text under `key`, made now if it was set as a maker; null when the
  // key is absent or holds a number. Throws what a maker throws.
  const std::string* TextLocked(std::string_view key) const;
  // The text of a maker; what it throws is logged and passed on.
  static std::string Made(const std::string& key, const LaterText& later);
  static Value RowValue(const Entry& made);  // an entry with no maker
  void ScheduleLocked(Clock::duration delay);
  Batch TakeBatchLocked();
  void ReturnBatchLocked(Batch&& batch);
  void MarkEverythingPendingLocked();
  void ReportLocked(State state, const std::string& reason, const std::string& detail = {});
  void RunFlusher();

  std::filesystem::path file_;
  Options options_;

  std::mutex flushMutex_;       // one flush at a time; guards db_
  std::unique_ptr<Database> db_;  // null: no working connection

  mutable std::mutex mutex_;  // guards everything below
  // Mutable: a get makes a text set as a maker and keeps it in its place.
  mutable std::map<std::string, Entry, std::less<>> entries_;
  std::set<std::string, std::less<>> dirty_;  // keys changed (or deleted) since the last flush
  bool clearPending_ = false;                 // DeleteAll since the last flush
  std::map<std::uint64_t, OutboxEntry> outbox_;
  std::set<std::uint64_t> outboxAdded_;    // pushed since the last flush
  std::set<std::uint64_t> outboxErased_;   // erased since the last flush, and on the file
  std::uint64_t nextSeq_ = 1;
  std::size_t outboxBytes_ = 0;
  Health health_;
  std::optional<Clock::time_point> dueAt_;  // the next automatic flush
  bool stopping_ = false;
  bool foldWanted_ = false;  // PrepareToClose asked the flusher to fold the log
  std::condition_variable wake_;
  std::thread flusher_;
};

}  // namespace engine
