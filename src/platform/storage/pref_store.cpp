#include "platform/storage/pref_store.hpp"

#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <sqlite3.h>

#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"

namespace engine {
namespace {

constexpr const char* kTypeString = "string";
constexpr const char* kTypeInt = "int";
constexpr const char* kTypeFloat = "float";

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int Code() const { return code_; }
  // A damaged or foreign file, as opposed to a passing condition (another
  // process holding the lock, no memory) that must not cost the player the file.
  bool IsTransient() const {
    int primary = code_ & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_NOMEM ||
           primary == SQLITE_INTERRUPT;
  }
  bool IsCorruption() const {
    int primary = code_ & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
  }

 private:
  int code_;
};

void Check(sqlite3* db, int rc, std::string_view what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::string message = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  throw SqliteError(rc, message);
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    Check(db, sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr), sql);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Text(int i, std::string_view s) {
    Check(db_, sqlite3_bind_text64(stmt_, i, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8), "bind");
    return *this;
  }
  Statement& Int(int i, std::int64_t v) {
    Check(db_, sqlite3_bind_int64(stmt_, i, v), "bind");
    return *this;
  }
  Statement& Real(int i, double v) {
    Check(db_, sqlite3_bind_double(stmt_, i, v), "bind");
    return *this;
  }
  // Steps once; true while rows come. Resets after the last step or an error,
  // so a cached statement is always ready for its next use.
  bool Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    Check(db_, rc, sqlite3_sql(stmt_));
    return false;
  }
  void Run() {
    while (Step()) {
    }
  }
  sqlite3_stmt* Get() const { return stmt_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

std::string ColumnText(sqlite3_stmt* s, int i) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

std::string UtcStamp() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Garbage is recognised before SQLite gets the file: SQLite would otherwise
// reset the log files beside it, which belong to the evidence.
std::optional<std::string> ForeignHeader(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;  // absent, or for SQLite to refuse
  if (std::filesystem::file_size(file, ec) == 0) return std::nullopt;      // SQLite's empty database
  char header[16] = {};
  std::ifstream in(file, std::ios::binary);
  in.read(header, sizeof header);
  if (in.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", sizeof header) == 0) return std::nullopt;
  return std::string("not a SQLite database (bad header)");
}

std::filesystem::path WithSuffix(const std::filesystem::path& p, std::string_view suffix) {
  std::filesystem::path out = p;
  out += std::string(suffix);
  return out;
}

}  // namespace

// The SQLite side: one connection, its settings and cached statements.
class PrefStore::Database {
 public:
  struct Row {
    std::string key;
    Value value;
  };

  explicit Database(const std::filesystem::path& file) {
    if (auto foreign = ForeignHeader(file)) throw SqliteError(SQLITE_NOTADB, *foreign);
    int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      std::string message = "open: " + std::string(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
      sqlite3_close(db_);
      throw SqliteError(rc, message);
    }
    try {
      Configure();
    } catch (...) {
      Abandon();
      throw;
    }
  }
  ~Database() { Close(); }

  // Closes without the checkpoint and log clean-up of a normal close, so a
  // damaged database is left exactly as it was found.
  void Abandon() {
    if (!db_) return;
    int one = 1;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &one);
    Close();
  }

  std::vector<Row> Load(const std::filesystem::path& file) {
    std::vector<Row> rows;
    Statement select(db_, "SELECT key, type, value FROM prefs");
    while (select.Step()) {
      sqlite3_stmt* s = select.Get();
      std::string key = ColumnText(s, 0);
      std::string type = ColumnText(s, 1);
      int valueType = sqlite3_column_type(s, 2);
      if (type == kTypeString && valueType == SQLITE_TEXT) {
        rows.push_back({std::move(key), ColumnText(s, 2)});
      } else if (type == kTypeInt && valueType == SQLITE_INTEGER &&
                 sqlite3_column_int64(s, 2) >= std::numeric_limits<std::int32_t>::min() &&
                 sqlite3_column_int64(s, 2) <= std::numeric_limits<std::int32_t>::max()) {
        rows.push_back({std::move(key), static_cast<std::int32_t>(sqlite3_column_int64(s, 2))});
      } else if (type == kTypeFloat && (valueType == SQLITE_FLOAT || valueType == SQLITE_INTEGER)) {
        rows.push_back({std::move(key), static_cast<float>(sqlite3_column_double(s, 2))});
      } else {
        Log::Error("Preference store: ignoring the row '" + key + "' of " + file.string() + " (type '" + type +
                   "' with a value of SQLite type " + std::to_string(valueType) + ")");
      }
    }
    return rows;
  }

  // All pending changes in one transaction; nothing of them on an error.
  template <class Body>
  void Transaction(Body&& body) {
    begin_->Run();
    try {
      body();
      commit_->Run();
    } catch (...) {
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  void Put(std::string_view key, const Value& value) {
    upsert_->Text(1, key);
    if (const auto* s = std::get_if<std::string>(&value))
      upsert_->Text(2, kTypeString).Text(3, *s);
    else if (const auto* i = std::get_if<std::int32_t>(&value))
      upsert_->Text(2, kTypeInt).Int(3, *i);
    else
      upsert_->Text(2, kTypeFloat).Real(3, static_cast<double>(std::get<float>(value)));
    upsert_->Run();
  }
  void Remove(std::string_view key) { remove_->Text(1, key).Run(); }
  void RemoveAll() { removeAll_->Run(); }

 private:
  void Configure() {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);
    // Reads first: a file that fails them is moved aside unchanged.
    {
      Statement check(db_, "PRAGMA quick_check");
      std::string verdict = check.Step() ? ColumnText(check.Get(), 0) : std::string("no answer");
      check.Run();
      if (verdict != "ok") throw SqliteError(SQLITE_CORRUPT, "quick_check: " + verdict);
    }
    {
      std::vector<std::string> columns;
      Statement info(db_, "SELECT name FROM pragma_table_info('prefs') ORDER BY cid");
      while (info.Step()) columns.push_back(ColumnText(info.Get(), 0));
      if (!columns.empty() && columns != std::vector<std::string>{"key", "type", "value"})
        throw SqliteError(SQLITE_ERROR, "the table prefs has other columns than key, type, value");
    }
    {
      Statement wal(db_, "PRAGMA journal_mode=WAL");
      std::string mode = wal.Step() ? ColumnText(wal.Get(), 0) : std::string();
      wal.Run();
      if (mode != "wal") throw SqliteError(SQLITE_ERROR, "journal_mode is '" + mode + "', not 'wal'");
    }
    // FULL: in WAL mode each commit syncs the log, so a Flush that returned
    // survives a power cut as well, not only a killed process (NORMAL would
    // leave the last commits to the next checkpoint's sync).
    Statement(db_, "PRAGMA synchronous=FULL").Run();
    Statement(db_,
              "CREATE TABLE IF NOT EXISTS prefs ("
              "key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)")
        .Run();
    begin_ = std::make_unique<Statement>(db_, "BEGIN IMMEDIATE");
    commit_ = std::make_unique<Statement>(db_, "COMMIT");
    upsert_ = std::make_unique<Statement>(
        db_,
        "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value");
    remove_ = std::make_unique<Statement>(db_, "DELETE FROM prefs WHERE key = ?1");
    removeAll_ = std::make_unique<Statement>(db_, "DELETE FROM prefs");
  }

  void Close() {
    begin_.reset();
    commit_.reset();
    upsert_.reset();
    remove_.reset();
    removeAll_.reset();
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  sqlite3* db_ = nullptr;
  std::unique_ptr<Statement> begin_, commit_, upsert_, remove_, removeAll_;
};

PrefStore::PrefStore(std::filesystem::path file) : file_(std::move(file)) {
  std::lock_guard lock(mutex_);
  OpenDatabase();
}

PrefStore::~PrefStore() {
  Flush();
  std::lock_guard lock(mutex_);
  db_.reset();
}

void PrefStore::OpenDatabase() {
  std::error_code ec;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);

  auto tryOpen = [this]() -> std::optional<SqliteError> {
    try {
      auto db = std::make_unique<Database>(file_);
      entries_.clear();
      for (auto& row : db->Load(file_)) entries_.insert_or_assign(std::move(row.key), std::move(row.value));
      db_ = std::move(db);
      return std::nullopt;
    } catch (const SqliteError& e) {
      return e;
    }
  };

  auto failure = tryOpen();
  if (!failure) return;
  if (failure->IsTransient() || !std::filesystem::exists(file_, ec)) {
    Log::Error("Preference store: cannot open " + file_.string() + " (" + failure->what() +
               "); running on memory only, changes will not be kept");
    return;
  }
  MoveAside(failure->what());
  if (std::filesystem::exists(file_, ec)) return;  // could not move it: memory only (logged)
  if (auto again = tryOpen()) {
    Log::Error("Preference store: cannot create " + file_.string() + " (" + again->what() +
               "); running on memory only, changes will not be kept");
  }
}

void PrefStore::MoveAside(const std::string& reason) {
  if (db_) db_->Abandon();
  db_.reset();
  std::filesystem::path target = WithSuffix(file_, ".corrupt-" + UtcStamp());
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(target, ec); ++n)
    target = WithSuffix(file_, ".corrupt-" + UtcStamp() + "-" + std::to_string(n));
  std::filesystem::rename(file_, target, ec);
  if (ec) {
    Log::Error("Preference store: " + file_.string() + " is unusable (" + reason + ") and could not be moved to " +
               target.string() + " (" + ec.message() + "); running on memory only, changes will not be kept");
    return;
  }
  // The log and index files belong to the damaged database: they go with it,
  // or SQLite would try to apply them to the fresh one.
  for (std::string_view suffix : {"-wal", "-shm", "-journal"}) {
    auto side = WithSuffix(file_, suffix);
    if (std::filesystem::exists(side, ec)) std::filesystem::rename(side, WithSuffix(target, suffix), ec);
  }
  Log::Error("Preference store: " + file_.string() + " could not be used (" + reason + "); moved it to " +
             target.string() + " and started a fresh store");
}

const PrefStore::Value* PrefStore::Find(std::string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

std::string PrefStore::GetString(std::string_view key, std::string_view fallback) const {
  std::lock_guard lock(mutex_);
  const Value* v = Find(key);
  const auto* s = v ? std::get_if<std::string>(v) : nullptr;
  return s ? *s : std::string(fallback);
}

std::int32_t PrefStore::GetInt(std::string_view key, std::int32_t fallback) const {
  std::lock_guard lock(mutex_);
  const Value* v = Find(key);
  const auto* i = v ? std::get_if<std::int32_t>(v) : nullptr;
  return i ? *i : fallback;
}

float PrefStore::GetFloat(std::string_view key, float fallback) const {
  std::lock_guard lock(mutex_);
  const Value* v = Find(key);
  const auto* f = v ? std::get_if<float>(v) : nullptr;
  return f ? *f : fallback;
}

std::optional<std::string> PrefStore::GetRawString(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* v = Find(key);
  const auto* s = v ? std::get_if<std::string>(v) : nullptr;
  return s ? std::optional<std::string>(*s) : std::nullopt;
}

bool PrefStore::HasKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return Find(key) != nullptr;
}

void PrefStore::Set(std::string_view key, Value value) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end())
    entries_.emplace(std::string(key), std::move(value));
  else
    it->second = std::move(value);
  if (dirty_.find(key) == dirty_.end()) dirty_.emplace(key);
}

void PrefStore::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }
void PrefStore::SetInt(std::string_view key, std::int32_t value) { Set(key, value); }
void PrefStore::SetFloat(std::string_view key, float value) { Set(key, value); }

void PrefStore::DeleteKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  entries_.erase(it);
  if (dirty_.find(key) == dirty_.end()) dirty_.emplace(key);
}

void PrefStore::DeleteAll() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  dirty_.clear();
  clearPending_ = true;
}

bool PrefStore::WritePending() {
  db_->Transaction([this] {
    if (clearPending_) db_->RemoveAll();
    for (const auto& key : dirty_) {
      if (const Value* v = Find(key))
        db_->Put(key, *v);
      else
        db_->Remove(key);
    }
  });
  dirty_.clear();
  clearPending_ = false;
  return true;
}

bool PrefStore::Flush() {
  std::lock_guard lock(mutex_);
  if (!db_) return false;
  if (dirty_.empty() && !clearPending_) return true;
  try {
    return WritePending();
  } catch (const SqliteError& e) {
    if (!e.IsCorruption()) {
      Log::Error("Preference store: flush to " + file_.string() + " failed (" + e.what() +
                 "); the changes stay pending");
      return false;
    }
    // The file went bad under us: keep it aside and write the whole store,
    // which is all in memory, to a fresh one.
    MoveAside(e.what());
    std::error_code ec;
    if (std::filesystem::exists(file_, ec)) return false;
    auto kept = std::move(entries_);
    OpenDatabase();
    entries_ = std::move(kept);
    if (!db_) return false;
    clearPending_ = false;
    dirty_.clear();
    for (const auto& [key, value] : entries_) dirty_.insert(key);
    try {
      return WritePending();
    } catch (const SqliteError& again) {
      Log::Error("Preference store: flush to the fresh " + file_.string() + " failed (" + again.what() + ")");
      return false;
    }
  }
}

bool PrefStore::IsPersistent() const {
  std::lock_guard lock(mutex_);
  return db_ != nullptr;
}

namespace {
// Never destroyed: a store flushing during static destruction could outlive
// the log it reports to. The application closes it on quit (CloseDefault).
std::mutex& DefaultMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::unique_ptr<PrefStore>& DefaultSlot() {
  static auto* slot = new std::unique_ptr<PrefStore>;
  return *slot;
}
}  // namespace

std::filesystem::path PrefStore::DefaultFile() { return Paths::DataDirectory() / "prefs.db"; }

PrefStore& PrefStore::Default() {
  std::lock_guard lock(DefaultMutex());
  auto& slot = DefaultSlot();
  if (!slot) slot = std::make_unique<PrefStore>(DefaultFile());
  return *slot;
}

void PrefStore::OpenDefault(const std::filesystem::path& file) {
  std::lock_guard lock(DefaultMutex());
  auto& slot = DefaultSlot();
  slot.reset();
  slot = std::make_unique<PrefStore>(file);
}

void PrefStore::CloseDefault() {
  std::lock_guard lock(DefaultMutex());
  DefaultSlot().reset();
}

}  // namespace engine
