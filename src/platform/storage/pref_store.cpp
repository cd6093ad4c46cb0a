#include "platform/storage/pref_store.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"

namespace engine {
namespace {

constexpr const char* kTypeString = "string";
constexpr const char* kTypeInt = "int";
constexpr const char* kTypeFloat = "float";
// How long a statement waits for another program's lock on the file.
constexpr int kBusyTimeoutMs = 2000;

class SqliteError : public std::runtime_error {
 public:
  // `damaged`: the file is not our database, whatever SQLite's code says.
  // `systemError`: the errno behind an I/O or open error (0 when unknown).
  SqliteError(int code, const std::string& message, bool damaged = false, int systemError = 0)
      : std::runtime_error(WithSystemError(message, systemError)),
        code_(code),
        damaged_(damaged),
        systemError_(systemError) {}
  int Code() const { return code_; }
  bool IsDiskFull() const {
    return systemError_ == ENOSPC || systemError_ == EDQUOT || (code_ & 0xff) == SQLITE_FULL;
  }
  // SQLite cannot read the file as our database: it goes aside. Anything
  // else (full disk, read-only file or folder, permissions, locks, I/O
  // errors) passes, and must never cost the player the file.
  bool IsCorruption() const {
    int primary = code_ & 0xff;
    return damaged_ || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
  }
  // A few words for the player. SQLite names a full disk only where a
  // write of the file itself fails; one met while its index (-shm) or log
  // grows, or while a file is created, is an I/O or open error whose
  // errno says what it is.
  std::string Short() const {
    if (systemError_ == ENOSPC || systemError_ == EDQUOT) return "the disk is full";
    if (systemError_ == EROFS) return "the save file or its folder is read-only";
    switch (code_ & 0xff) {
      case SQLITE_FULL: return "the disk is full";
      case SQLITE_READONLY: return "the save file or its folder is read-only";
      case SQLITE_PERM:
      case SQLITE_AUTH:
      case SQLITE_CANTOPEN: return "the save file cannot be opened (permission denied?)";
      case SQLITE_BUSY:
      case SQLITE_LOCKED: return "the save file is locked by another program";
      case SQLITE_IOERR: return "the disk reported an input/output error";
      case SQLITE_NOMEM: return "out of memory";
      default: return IsCorruption() ? "the save file is damaged" : "the save file cannot be written";
    }
  }

 private:
  static std::string WithSystemError(const std::string& message, int systemError) {
    return systemError == 0 ? message : message + " (" + std::strerror(systemError) + ")";
  }

  int code_;
  bool damaged_;
  int systemError_;
};

// The errno SQLite kept for the last error of `db`; only I/O and open
// errors set it, any other code leaves an older one behind.
int SystemError(sqlite3* db, int code) {
  const int primary = code & 0xff;
  if (!db || (primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN)) return 0;
  return sqlite3_system_errno(db);
}

void Check(sqlite3* db, int rc, std::string_view what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::string message = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  const int code = db ? sqlite3_extended_errcode(db) : rc;
  throw SqliteError(code, message, false, SystemError(db, code));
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
// reset the log files beside it, which belong to the evidence. A file we
// cannot read is SQLite's to judge (it is not garbage for that).
std::optional<std::string> ForeignHeader(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;  // absent, or for SQLite to refuse
  if (std::filesystem::file_size(file, ec) == 0 || ec) return std::nullopt;  // SQLite's empty database
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  char header[16] = {};
  in.read(header, sizeof header);
  if (in.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", sizeof header) == 0) return std::nullopt;
  return std::string("not a SQLite database (bad header)");
}

std::filesystem::path WithSuffix(const std::filesystem::path& p, std::string_view suffix) {
  std::filesystem::path out = p;
  out += std::string(suffix);
  return out;
}

// A -wal file whose header is not a WAL header holds nothing SQLite can use,
// and SQLite resets it at the next write. A copy is kept first, so our open
// never costs the bytes of a file beside the save.
void KeepUnreadableLog(const std::filesystem::path& file) {
  const auto wal = WithSuffix(file, "-wal");
  std::error_code ec;
  const auto size = std::filesystem::file_size(wal, ec);
  if (ec || size == 0) return;
  unsigned char magic[4] = {};
  {
    std::ifstream in(wal, std::ios::binary);
    if (!in) return;
    in.read(reinterpret_cast<char*>(magic), sizeof magic);
    if (in.gcount() == sizeof magic && magic[0] == 0x37 && magic[1] == 0x7f && magic[2] == 0x06 &&
        (magic[3] == 0x82 || magic[3] == 0x83))
      return;
  }
  const auto copy = WithSuffix(wal, ".unreadable-" + UtcStamp());
  std::filesystem::copy_file(wal, copy, std::filesystem::copy_options::skip_existing, ec);
  Log::Error("Preference store: " + wal.string() + " is not a SQLite log (" + std::to_string(size) +
             " bytes); SQLite will reset it, a copy is kept at " + copy.string());
}

// The store holds the player's access token: no one else on the machine
// reads it. A missing file is made 0600 before SQLite creates it (its -wal
// and -shm files take the same mode); existing ones lose group and other bits.
void MakePrivateFiles(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  for (std::string_view suffix : {"", "-wal", "-shm"}) Paths::KeepPrivate(WithSuffix(file, suffix));
}

// The folders of `dir` that do not exist yet, made 0700 (the store's folder
// holds the player's access token); existing ones are left as they are.
void MakePrivateFolders(const std::filesystem::path& dir) {
  if (dir.empty()) return;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 || errno != ENOENT) return;
  if (dir.has_relative_path() && dir.parent_path() != dir) MakePrivateFolders(dir.parent_path());
  ::mkdir(dir.c_str(), 0700);
}

// Whether a saved game is at `file`. Absent only when the path provably
// leads nowhere (ENOENT); a folder on the way that cannot be searched, or
// one that fails to be read, leaves the question open, and a fresh game
// started then would replace the save once the folder opens again.
struct SaveLookup {
  enum class Found { Absent, Present, Unknown };
  Found found = Found::Absent;
  std::string problem;  // Unknown: what stands in the way
};

SaveLookup LookForSave(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) return {SaveLookup::Found::Present, {}};
  int error = errno;
  if (error == ENOENT) return {SaveLookup::Found::Absent, {}};
  // The first step of the path that cannot be looked at, and the folder it is in.
  std::filesystem::path at;
  std::filesystem::path reached;
  for (const auto& part : file) {
    at /= part;
    if (::stat(at.c_str(), &st) != 0) {
      error = errno;
      break;
    }
    reached = at;
  }
  if ((error == EACCES || error == EPERM) && !reached.empty())
    return {SaveLookup::Found::Unknown,
            "the folder " + reached.string() + " cannot be searched (" + std::strerror(error) + ")"};
  if (error == ENOTDIR && !reached.empty())
    return {SaveLookup::Found::Unknown, reached.string() + " is a file where a folder should be"};
  return {SaveLookup::Found::Unknown, at.string() + ": " + std::strerror(error)};
}

}  // namespace

// A consistent picture of the pending changes, written without the lock.
struct PrefStore::Batch {
  bool clear = false;
  std::vector<std::pair<std::string, std::optional<Value>>> rows;  // absent: delete
  std::vector<OutboxEntry> added;
  std::vector<std::uint64_t> erased;
  std::size_t unmade = 0;  // keys left pending: their maker threw
  bool Empty() const { return !clear && rows.empty() && added.empty() && erased.empty(); }
};

// The SQLite side: one connection, its settings and cached statements.
class PrefStore::Database {
 public:
  enum class Mode { ReadWrite, ReadOnly, Immutable };

  struct Contents {
    std::vector<std::pair<std::string, Entry>> rows;  // texts and numbers: no makers
    std::vector<OutboxEntry> outbox;
  };

  Database(const std::filesystem::path& file, const std::string& vfs, Mode mode) : mode_(mode) {
    if (auto foreign = ForeignHeader(file)) throw SqliteError(SQLITE_NOTADB, *foreign, true);
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    flags |= mode == Mode::ReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    // The path travels as a URI so that the immutable reader can say so;
    // characters special to URIs are escaped.
    std::string uri = "file:";
    for (char c : file.string()) {
      if (c == '%' || c == '?' || c == '#') {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
        uri += buf;
      } else {
        uri += c;
      }
    }
    if (mode == Mode::Immutable) uri += "?immutable=1";
    int rc = sqlite3_open_v2(uri.c_str(), &db_, flags, vfs.empty() ? nullptr : vfs.c_str());
    if (rc != SQLITE_OK) {
      std::string message = "open: " + std::string(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
      int code = db_ ? sqlite3_extended_errcode(db_) : rc;
      const int systemError = SystemError(db_, code);
      sqlite3_close(db_);
      db_ = nullptr;
      throw SqliteError(code, message, false, systemError);
    }
    try {
      Configure();
    } catch (...) {
      Abandon();
      throw;
    }
  }
  ~Database() { Close(); }

  // True when SQLite could only open the file for reading (a read-only file).
  bool ReadOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

  // Closes without the checkpoint and log clean-up of a normal close, so a
  // damaged or failing database is left exactly as it was found.
  void Abandon() {
    if (!db_) return;
    int one = 1;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &one);
    Close();
  }

  Contents Load(const std::filesystem::path& file) {
    Contents out;
    if (hasPrefs_) {
      Statement select(db_, "SELECT key, type, value FROM prefs");
      while (select.Step()) {
        sqlite3_stmt* s = select.Get();
        std::string key = ColumnText(s, 0);
        std::string type = ColumnText(s, 1);
        int valueType = sqlite3_column_type(s, 2);
        if (type == kTypeString && valueType == SQLITE_TEXT) {
          out.rows.emplace_back(std::move(key), ColumnText(s, 2));
        } else if (type == kTypeInt && valueType == SQLITE_INTEGER &&
                   sqlite3_column_int64(s, 2) >= std::numeric_limits<std::int32_t>::min() &&
                   sqlite3_column_int64(s, 2) <= std::numeric_limits<std::int32_t>::max()) {
          out.rows.emplace_back(std::move(key), static_cast<std::int32_t>(sqlite3_column_int64(s, 2)));
        } else if (type == kTypeFloat && (valueType == SQLITE_FLOAT || valueType == SQLITE_INTEGER)) {
          out.rows.emplace_back(std::move(key), static_cast<float>(sqlite3_column_double(s, 2)));
        } else {
          Log::Error("Preference store: ignoring the row '" + key + "' of " + file.string() + " (type '" + type +
                     "' with a value of SQLite type " + std::to_string(valueType) + ")");
        }
      }
    }
    if (hasOutbox_) {
      Statement select(db_, "SELECT seq, kind, payload FROM outbox ORDER BY seq");
      while (select.Step()) {
        sqlite3_stmt* s = select.Get();
        out.outbox.push_back({static_cast<std::uint64_t>(sqlite3_column_int64(s, 0)), ColumnText(s, 1),
                              ColumnText(s, 2)});
      }
    }
    return out;
  }

  // The whole batch in one transaction; nothing of it on an error. A disk
  // that is full may be full of the log's older frames (a small disk fills
  // before the log's automatic checkpoint): the log is folded into the file
  // and emptied, and the batch tried once more.
  void Write(const Batch& batch) {
    try {
      WriteOnce(batch);
    } catch (const SqliteError& e) {
      if (!e.IsDiskFull()) throw;
      Fold();
      WriteOnce(batch);
    }
  }

  void WriteOnce(const Batch& batch) {
    begin_->Run();
    try {
      if (batch.clear) removeAll_->Run();
      for (const auto& [key, value] : batch.rows) {
        if (value)
          Put(key, *value);
        else
          remove_->Text(1, key).Run();
      }
      for (const auto& e : batch.added)
        outboxInsert_->Int(1, static_cast<std::int64_t>(e.seq)).Text(2, e.kind).Text(3, e.payload).Run();
      for (auto seq : batch.erased) outboxDelete_->Int(1, static_cast<std::int64_t>(seq)).Run();
      commit_->Run();
    } catch (...) {
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  // Copies what the log holds into the database file and empties the log
  // (freeing its blocks is the slow part of removing it at the close). It
  // waits for no one: with another program reading, the log stays as it is
  // and the close does what it always did.
  void Fold() {
    sqlite3_busy_timeout(db_, 0);
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  }

 private:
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

  // SQLite folds its log into the file once the log holds 1000 pages
  // (4 MB); on a disk with little room the log alone would fill it first.
  // Where a twentieth of the free space is less, the log is folded at that
  // (at least 16 pages) and cut back to it after each fold.
  void KeepTheLogSmallOnASmallDisk() {
    struct statvfs fs {};
    const char* file = sqlite3_db_filename(db_, "main");
    if (!file || statvfs(std::filesystem::path(file).parent_path().c_str(), &fs) != 0) return;
    const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    constexpr std::uint64_t kPage = 4096, kDefaultPages = 1000, kFewestPages = 16;
    const std::uint64_t pages = std::clamp<std::uint64_t>(free / 20 / kPage, kFewestPages, kDefaultPages);
    if (pages == kDefaultPages) return;
    Statement(db_, ("PRAGMA wal_autocheckpoint=" + std::to_string(pages)).c_str()).Run();
    Statement(db_, ("PRAGMA journal_size_limit=" + std::to_string(pages * kPage)).c_str()).Run();
  }

  std::vector<std::string> Columns(const char* table) {
    std::vector<std::string> columns;
    Statement info(db_, (std::string("SELECT name FROM pragma_table_info('") + table + "') ORDER BY cid").c_str());
    while (info.Step()) columns.push_back(ColumnText(info.Get(), 0));
    return columns;
  }

  void Configure() {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Reads first: a file that fails them is moved aside unchanged.
    {
      Statement check(db_, "PRAGMA quick_check");
      std::string verdict = check.Step() ? ColumnText(check.Get(), 0) : std::string("no answer");
      check.Run();
      if (verdict != "ok") throw SqliteError(SQLITE_CORRUPT, "quick_check: " + verdict, true);
    }
    const auto prefs = Columns("prefs");
    if (!prefs.empty() && prefs != std::vector<std::string>{"key", "type", "value"})
      throw SqliteError(SQLITE_ERROR, "the table prefs has other columns than key, type, value", true);
    const auto outbox = Columns("outbox");
    if (!outbox.empty() && outbox != std::vector<std::string>{"seq", "kind", "payload"})
      throw SqliteError(SQLITE_ERROR, "the table outbox has other columns than seq, kind, payload", true);
    hasPrefs_ = !prefs.empty();
    hasOutbox_ = !outbox.empty();
    if (mode_ != Mode::ReadWrite || ReadOnly()) return;
    {
      Statement wal(db_, "PRAGMA journal_mode=WAL");
      std::string mode = wal.Step() ? ColumnText(wal.Get(), 0) : std::string();
      wal.Run();
      if (mode != "wal") throw SqliteError(SQLITE_ERROR, "journal_mode is '" + mode + "', not 'wal'");
    }
    // FULL: in WAL mode each commit syncs the log, so a flush that returned
    // survives a power cut as well, not only a killed process (NORMAL would
    // leave the last commits to the next checkpoint's sync).
    Statement(db_, "PRAGMA synchronous=FULL").Run();
    KeepTheLogSmallOnASmallDisk();
    if (!hasPrefs_ || !hasOutbox_) {
      Statement(db_, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)").Run();
      Statement(db_,
                "CREATE TABLE IF NOT EXISTS outbox (seq INTEGER PRIMARY KEY, kind TEXT NOT NULL, payload TEXT NOT NULL)")
          .Run();
      hasPrefs_ = hasOutbox_ = true;
    }
    begin_ = std::make_unique<Statement>(db_, "BEGIN IMMEDIATE");
    commit_ = std::make_unique<Statement>(db_, "COMMIT");
    upsert_ = std::make_unique<Statement>(
        db_,
        "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value");
    remove_ = std::make_unique<Statement>(db_, "DELETE FROM prefs WHERE key = ?1");
    removeAll_ = std::make_unique<Statement>(db_, "DELETE FROM prefs");
    outboxInsert_ = std::make_unique<Statement>(db_, "INSERT OR REPLACE INTO outbox (seq, kind, payload) VALUES (?1, ?2, ?3)");
    outboxDelete_ = std::make_unique<Statement>(db_, "DELETE FROM outbox WHERE seq = ?1");
  }

  void Close() {
    begin_.reset();
    commit_.reset();
    upsert_.reset();
    remove_.reset();
    removeAll_.reset();
    outboxInsert_.reset();
    outboxDelete_.reset();
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  Mode mode_;
  sqlite3* db_ = nullptr;
  bool hasPrefs_ = false;
  bool hasOutbox_ = false;
  std::unique_ptr<Statement> begin_, commit_, upsert_, remove_, removeAll_, outboxInsert_, outboxDelete_;
};

// --- opening -------------------------------------------------------------------------

PrefStore::PrefStore(std::filesystem::path file) : PrefStore(std::move(file), Options{}) {}

PrefStore::PrefStore(std::filesystem::path file, Options options) : file_(std::move(file)), options_(std::move(options)) {
  {
    std::lock_guard flushLock(flushMutex_);
    Open();
  }
  if (options_.flushDelay.count() > 0) {
    {
      std::lock_guard lock(mutex_);
      if (health_.state == State::NotSaving) ScheduleLocked(options_.retryDelay);
    }
    flusher_ = std::thread([this] { RunFlusher(); });
  }
}

PrefStore::~PrefStore() {
  if (flusher_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    flusher_.join();
  }
  Flush();
  std::lock_guard flushLock(flushMutex_);
  db_.reset();
}

// With flushMutex_ held (the constructor).
void PrefStore::Open() {
  const SaveLookup lookup = LookForSave(file_);
  if (lookup.found == SaveLookup::Found::Unknown) {
    std::lock_guard lock(mutex_);
    ReportLocked(State::Unreadable, "cannot tell whether a saved game is at " + file_.string() + ": " + lookup.problem);
    return;
  }
  const bool saved = lookup.found == SaveLookup::Found::Present;
  if (!saved && file_.has_parent_path()) MakePrivateFolders(file_.parent_path());
  std::error_code ec;
  if (saved && std::filesystem::exists(file_, ec) && !std::filesystem::is_regular_file(file_, ec) && !ec) {
    if (!MoveAside("not a file")) return;
  }
  MakePrivateFiles(file_);
  KeepUnreadableLog(file_);

  auto load = [this](Database& db) {
    auto contents = db.Load(file_);
    std::lock_guard lock(mutex_);
    entries_.clear();
    for (auto& [key, value] : contents.rows) entries_.insert_or_assign(std::move(key), std::move(value));
    outbox_.clear();
    outboxBytes_ = 0;
    for (auto& e : contents.outbox) {
      nextSeq_ = std::max(nextSeq_, e.seq + 1);
      outboxBytes_ += e.kind.size() + e.payload.size();
      outbox_.emplace(e.seq, std::move(e));
    }
  };

  try {
    auto db = std::make_unique<Database>(file_, options_.vfs, Database::Mode::ReadWrite);
    load(*db);
    if (db->ReadOnly()) {
      db.reset();
      std::lock_guard lock(mutex_);
      ReportLocked(State::NotSaving, "the save file is read-only");
      return;
    }
    db_ = std::move(db);
    return;
  } catch (const SqliteError& e) {
    if (!e.IsCorruption()) {
      LoadReadOnly(saved, e.Short(), e.what());
      return;
    }
    if (!MoveAside(e.what())) return;
  }
  // A fresh file where the damaged one was.
  try {
    MakePrivateFiles(file_);
    db_ = std::make_unique<Database>(file_, options_.vfs, Database::Mode::ReadWrite);
  } catch (const SqliteError& again) {
    std::lock_guard lock(mutex_);
    ReportLocked(State::NotSaving, again.Short(), again.what());
  }
}

// The file cannot be written: read what it holds, without writing anything.
// `saved`: the file was there before the store opened (it may have made an
// empty one since).
void PrefStore::LoadReadOnly(bool saved, const std::string& why, const std::string& detail) {
  std::error_code ec;
  const bool empty = std::filesystem::file_size(file_, ec) == 0 && !ec;
  if (!saved || empty) {
    std::lock_guard lock(mutex_);
    ReportLocked(State::NotSaving, why, detail);
    return;
  }
  std::string readError;
  for (auto mode : {Database::Mode::ReadOnly, Database::Mode::Immutable}) {
    // Without the log's help a reader sees the main file alone: only right
    // when no log with commits lies beside it.
    if (mode == Database::Mode::Immutable && std::filesystem::file_size(WithSuffix(file_, "-wal"), ec) > 0 && !ec) break;
    try {
      Database db(file_, options_.vfs, mode);
      auto contents = db.Load(file_);
      std::lock_guard lock(mutex_);
      for (auto& [key, value] : contents.rows) entries_.insert_or_assign(std::move(key), std::move(value));
      for (auto& e : contents.outbox) {
        nextSeq_ = std::max(nextSeq_, e.seq + 1);
        outboxBytes_ += e.kind.size() + e.payload.size();
        outbox_.emplace(e.seq, std::move(e));
      }
      ReportLocked(State::NotSaving, why, detail);
      return;
    } catch (const SqliteError& e) {
      readError = e.what();
      if (e.IsCorruption()) break;
    }
  }
  std::lock_guard lock(mutex_);
  ReportLocked(State::Unreadable, "cannot read the saved game " + file_.string() + ": " + why,
               detail + "; reading: " + readError);
}

// With flushMutex_ held. False when the file is still in the way.
bool PrefStore::MoveAside(const std::string& reason) {
  if (db_) db_->Abandon();
  db_.reset();
  std::filesystem::path target = WithSuffix(file_, ".corrupt-" + UtcStamp());
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(target, ec); ++n)
    target = WithSuffix(file_, ".corrupt-" + UtcStamp() + "-" + std::to_string(n));
  std::filesystem::rename(file_, target, ec);
  if (ec) {
    std::lock_guard lock(mutex_);
    ReportLocked(State::Unreadable,
                 "the saved game " + file_.string() + " is damaged and could not be moved to " + target.string(),
                 Log::Excerpt(reason, 512) + "; " + ec.message());
    return false;
  }
  // The log and index files belong to the damaged database: they go with it,
  // or SQLite would try to apply them to the fresh one.
  for (std::string_view suffix : {"-wal", "-shm", "-journal"}) {
    auto side = WithSuffix(file_, suffix);
    if (std::filesystem::exists(side, ec)) std::filesystem::rename(side, WithSuffix(target, suffix), ec);
  }
  Log::Error("Preference store: " + file_.string() + " could not be used (" + Log::Excerpt(reason, 512) + "); moved it to " +
             target.string() + " and started a fresh store");
  return true;
}

// With flushMutex_ held: a connection again after a failure. A file found
// damaged now goes aside and the whole store is written to a fresh one.
bool PrefStore::Reconnect() {
  for (int tries = 0; tries < 2; ++tries) {
    try {
      MakePrivateFiles(file_);
      auto db = std::make_unique<Database>(file_, options_.vfs, Database::Mode::ReadWrite);
      if (db->ReadOnly()) {
        db->Abandon();
        throw SqliteError(SQLITE_READONLY, "the file is read-only");
      }
      db_ = std::move(db);
      return true;
    } catch (const SqliteError& e) {
      if (!e.IsCorruption()) {
        std::lock_guard lock(mutex_);
        ReportLocked(State::NotSaving, e.Short(), e.what());
        return false;
      }
      if (!MoveAside(e.what())) return false;
      std::lock_guard lock(mutex_);
      MarkEverythingPendingLocked();
    }
  }
  return false;
}

// --- reads and writes -----------------------------------------------------------------

const PrefStore::Entry* PrefStore::Find(std::string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

PrefStore::Value PrefStore::RowValue(const Entry& made) {
  if (const auto* s = std::get_if<std::string>(&made)) return *s;
  if (const auto* i = std::get_if<std::int32_t>(&made)) return *i;
  return std::get<float>(made);
}

std::string PrefStore::Made(const std::string& key, const LaterText& later) {
  try {
    return later.make();
  } catch (const std::exception& e) {
    Log::Error("Preference store: the text of '" + key + "' could not be made (" + e.what() + ")");
    throw;
  }
}

const std::string* PrefStore::TextLocked(std::string_view key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  // Kept in the maker's place: the next get and the flush read it.
  if (const auto* later = std::get_if<LaterText>(&it->second)) it->second = Made(it->first, *later);
  return std::get_if<std::string>(&it->second);
}

std::string PrefStore::GetString(std::string_view key, std::string_view fallback) const {
  std::lock_guard lock(mutex_);
  const std::string* s = TextLocked(key);
  return s ? *s : std::string(fallback);
}

std::int32_t PrefStore::GetInt(std::string_view key, std::int32_t fallback) const {
  std::lock_guard lock(mutex_);
  const Entry* v = Find(key);
  const auto* i = v ? std::get_if<std::int32_t>(v) : nullptr;
  return i ? *i : fallback;
}

float PrefStore::GetFloat(std::string_view key, float fallback) const {
  std::lock_guard lock(mutex_);
  const Entry* v = Find(key);
  const auto* f = v ? std::get_if<float>(v) : nullptr;
  return f ? *f : fallback;
}

std::optional<std::string> PrefStore::GetRawString(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const std::string* s = TextLocked(key);
  return s ? std::optional<std::string>(*s) : std::nullopt;
}

bool PrefStore::HasKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return Find(key) != nullptr;
}

void PrefStore::Set(std::string_view key, Entry entry) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end())
    entries_.emplace(std::string(key), std::move(entry));
  else
    it->second = std::move(entry);
  if (dirty_.find(key) == dirty_.end()) dirty_.emplace(key);
  ScheduleLocked(options_.flushDelay);
}

void PrefStore::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }
void PrefStore::SetStringLater(std::string_view key, TextMaker make) { Set(key, LaterText{std::move(make)}); }
void PrefStore::SetInt(std::string_view key, std::int32_t value) { Set(key, value); }
void PrefStore::SetFloat(std::string_view key, float value) { Set(key, value); }

void PrefStore::DeleteKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  entries_.erase(it);
  if (dirty_.find(key) == dirty_.end()) dirty_.emplace(key);
  ScheduleLocked(options_.flushDelay);
}

void PrefStore::DeleteAll() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  dirty_.clear();
  clearPending_ = true;
  ScheduleLocked(options_.flushDelay);
}

// --- the outbox ------------------------------------------------------------------------

std::uint64_t PrefStore::OutboxPush(std::string_view kind, std::string_view payload) {
  std::lock_guard lock(mutex_);
  const std::uint64_t seq = nextSeq_++;
  outbox_.emplace(seq, OutboxEntry{seq, std::string(kind), std::string(payload)});
  outboxBytes_ += kind.size() + payload.size();
  outboxAdded_.insert(seq);
  ScheduleLocked(options_.flushDelay);
  return seq;
}

void PrefStore::OutboxNumberFrom(std::uint64_t next) {
  std::lock_guard lock(mutex_);
  nextSeq_ = std::max(nextSeq_, next);
}

void PrefStore::OutboxErase(std::uint64_t seq) {
  std::lock_guard lock(mutex_);
  auto it = outbox_.find(seq);
  if (it == outbox_.end()) return;
  outboxBytes_ -= it->second.kind.size() + it->second.payload.size();
  outbox_.erase(it);
  // One pushed since the last flush never reached the file: nothing to undo.
  if (outboxAdded_.erase(seq) == 0) outboxErased_.insert(seq);
  ScheduleLocked(options_.flushDelay);
}

std::vector<PrefStore::OutboxEntry> PrefStore::OutboxEntries() const {
  std::lock_guard lock(mutex_);
  std::vector<OutboxEntry> out;
  out.reserve(outbox_.size());
  for (const auto& [seq, e] : outbox_) out.push_back(e);
  return out;
}

std::size_t PrefStore::OutboxCount() const {
  std::lock_guard lock(mutex_);
  return outbox_.size();
}

std::size_t PrefStore::OutboxBytes() const {
  std::lock_guard lock(mutex_);
  return outboxBytes_;
}

std::optional<PrefStore::OutboxEntry> PrefStore::OutboxFront() const {
  std::lock_guard lock(mutex_);
  if (outbox_.empty()) return std::nullopt;
  return outbox_.begin()->second;
}

// --- flushing ----------------------------------------------------------------------------

void PrefStore::ScheduleLocked(Clock::duration delay) {
  if (options_.flushDelay.count() <= 0) return;  // no flusher thread
  if (dueAt_) return;
  dueAt_ = Clock::now() + delay;
  wake_.notify_all();
}

PrefStore::Batch PrefStore::TakeBatchLocked() {
  Batch batch;
  batch.clear = std::exchange(clearPending_, false);
  batch.rows.reserve(dirty_.size());
  std::vector<std::string> unmade;
  for (const auto& key : dirty_) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      batch.rows.emplace_back(key, std::nullopt);
      continue;
    }
    if (const auto* later = std::get_if<LaterText>(&it->second)) {
      // Made here, under the lock, and kept in the maker's place.
      try {
        it->second = Made(key, *later);
      } catch (const std::exception&) {
        Log::Error("Preference store: '" + key + "' stays in memory, not written; the next flush tries again");
        unmade.push_back(key);
        continue;
      }
    }
    batch.rows.emplace_back(key, RowValue(it->second));
  }
  dirty_.clear();
  dirty_.insert(unmade.begin(), unmade.end());
  batch.unmade = unmade.size();
  for (auto seq : outboxAdded_) batch.added.push_back(outbox_.at(seq));
  outboxAdded_.clear();
  batch.erased.assign(outboxErased_.begin(), outboxErased_.end());
  outboxErased_.clear();
  dueAt_.reset();
  if (batch.unmade > 0) ScheduleLocked(options_.retryDelay);
  return batch;
}

// A batch that did not reach the file is pending again; whatever changed
// since is read from memory at the next try.
void PrefStore::ReturnBatchLocked(Batch&& batch) {
  clearPending_ = clearPending_ || batch.clear;
  for (auto& [key, value] : batch.rows) dirty_.insert(std::move(key));
  for (const auto& e : batch.added)
    if (outbox_.count(e.seq)) outboxAdded_.insert(e.seq);
  outboxErased_.insert(batch.erased.begin(), batch.erased.end());
}

void PrefStore::MarkEverythingPendingLocked() {
  clearPending_ = false;
  dirty_.clear();
  for (const auto& [key, value] : entries_) dirty_.insert(key);
  outboxAdded_.clear();
  for (const auto& [seq, e] : outbox_) outboxAdded_.insert(seq);
  outboxErased_.clear();
}

void PrefStore::ReportLocked(State state, const std::string& reason, const std::string& detail) {
  const State before = health_.state;
  const std::string beforeReason = health_.reason;
  health_.state = state;
  health_.reason = state == State::Saving ? std::string() : reason;
  if (state == before && health_.reason == beforeReason) return;
  const std::string why = detail.empty() ? reason : reason + " (" + detail + ")";
  switch (state) {
    case State::Saving:
      Log::Message("Preference store: saving to " + file_.string() + " again; progress is safe");
      break;
    case State::NotSaving:
      if (before == State::NotSaving) return;  // said once, whatever the next try says
      Log::Error("Preference store: progress is NOT being saved to " + file_.string() + ": " + why +
                 ". The game goes on and keeps trying every " + std::to_string(options_.retryDelay.count()) +
                 " ms; nothing is lost while it runs");
      break;
    case State::Unreadable:
      Log::Error("Preference store: " + why + "; nothing will be written to it");
      break;
  }
}

bool PrefStore::Flush() {
  std::lock_guard flushLock(flushMutex_);
  {
    std::lock_guard lock(mutex_);
    if (health_.state == State::Unreadable) return false;
  }
  for (int tries = 0; tries < 2; ++tries) {
    if (!db_ && !Reconnect()) {
      std::lock_guard lock(mutex_);
      dueAt_ = Clock::now() + options_.retryDelay;
      return false;
    }
    Batch batch;
    {
      std::lock_guard lock(mutex_);
      batch = TakeBatchLocked();
    }
    if (batch.Empty()) {
      std::lock_guard lock(mutex_);
      ReportLocked(State::Saving, {});
      return batch.unmade == 0;
    }
    try {
      db_->Write(batch);
      std::lock_guard lock(mutex_);
      ReportLocked(State::Saving, {});
      return batch.unmade == 0;
    } catch (const SqliteError& e) {
      // Whatever failed, this connection is done with: a fresh one at the
      // next try sees the file as it is then (made writable, space freed).
      db_->Abandon();
      db_.reset();
      std::lock_guard lock(mutex_);
      ReturnBatchLocked(std::move(batch));
      if (!e.IsCorruption()) {
        ReportLocked(State::NotSaving, e.Short(), e.what());
        dueAt_ = Clock::now() + options_.retryDelay;
        return false;
      }
    }
    // The file went bad under us: the next round moves it aside (Reconnect)
    // and writes the whole store, which is all in memory, to a fresh one.
  }
  return false;
}

void PrefStore::RunFlusher() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_) return;
    if (std::exchange(foldWanted_, false)) {
      lock.unlock();
      {
        std::lock_guard flushLock(flushMutex_);
        if (db_) db_->Fold();
      }
      lock.lock();
      continue;
    }
    if (!dueAt_) {
      wake_.wait(lock);
      continue;
    }
    if (Clock::now() < *dueAt_) {
      wake_.wait_until(lock, *dueAt_);
      continue;
    }
    dueAt_.reset();
    lock.unlock();
    Flush();
    lock.lock();
  }
}

void PrefStore::PrepareToClose() {
  std::lock_guard lock(mutex_);
  if (!flusher_.joinable()) return;
  foldWanted_ = true;
  wake_.notify_all();
}

bool PrefStore::IsPersistent() const {
  std::lock_guard lock(mutex_);
  return health_.state == State::Saving;
}

PrefStore::Health PrefStore::Status() const {
  std::lock_guard lock(mutex_);
  return health_;
}

// --- the default store -------------------------------------------------------------------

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

void PrefStore::OpenDefault(const std::filesystem::path& file) { OpenDefault(file, Options{}); }

void PrefStore::OpenDefault(const std::filesystem::path& file, Options options) {
  std::lock_guard lock(DefaultMutex());
  auto& slot = DefaultSlot();
  slot.reset();
  slot = std::make_unique<PrefStore>(file, std::move(options));
}

void PrefStore::CloseDefault() {
  std::lock_guard lock(DefaultMutex());
  DefaultSlot().reset();
}

void PrefStore::PrepareDefaultToClose() {
  std::lock_guard lock(DefaultMutex());
  if (auto& slot = DefaultSlot()) slot->PrepareToClose();
}

void PrefStore::FlushDefault() {
  std::lock_guard lock(DefaultMutex());
  if (auto& slot = DefaultSlot()) slot->Flush();
}

PrefStore::Health PrefStore::DefaultStatus() {
  std::lock_guard lock(DefaultMutex());
  auto& slot = DefaultSlot();
  return slot ? slot->Status() : Health{};
}

}  // namespace engine
