/*
 * Drives the preference store through its own calls, then checks the result from outside, either
 * with plain SQLite on the file or with a second store opened on the same path. Each test works in
 * its own temporary folder, and inner blocks close one store before the next opens, since closing
 * is itself a write. The damage tests place something unusable at the path first and open the
 * store on it afterwards. The last group counts how often, and on which thread, a deferred text is
 * made; where that count matters the flush delay is zero, so nothing is written until the test
 * asks.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "drain_until.hpp"
#include "log_capture.hpp"
#include "param_names.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/storage/pref_store.hpp"
#include "support/test_paths.hpp"

using testsupport::LogCapture;
using engine::PrefStore;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so callers that need to tell missing from
// empty must check for the file separately.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever was there. The stream closes on return, so the bytes are in the file before a
// store is opened on it.
void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Runs one SQL text on the file with the plain SQLite API, the way a person
// with the sqlite3 shell would look at the store; returns the first column
// of every row.
std::vector<std::string> Query(const fs::path& file, const char* sql) {
  // Errors are not reported: a failed open or a failed statement gives an empty or partial list.
  // Callers compare with the exact rows they expect, or poll until those rows appear. The open is
  // read-write, so the same helper also plants rows and creates tables.
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    // The callback receives C strings, so a value with a NUL inside is cut at the first one;
    // compare such values through hex(value).
    sqlite3_exec(
        db, sql,
        [](void* rows, int, char** values, char**) {
          // SQLite passes a null pointer for an SQL NULL, which must not reach the std::string
          // constructor.
          static_cast<std::vector<std::string>*>(rows)->push_back(values[0] ? values[0] : "NULL");
          return 0;
        },
        &out, nullptr);
  }
  // Runs after a failed open too, because SQLite may hand back a handle that still has to be
  // closed; closing null does nothing.
  sqlite3_close(db);
  return out;
}

// Built by appending: GCC 12 at -O3 warns falsely about "literal" + string.
std::string Numbered(std::string_view prefix, int n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

// prefs.db.corrupt-YYYYMMDDTHHMMSSZ
bool IsCorruptCopyName(std::string_view name) {
  constexpr std::string_view prefix = "prefs.db.corrupt-";
  // For a name shorter than the prefix, substr returns what there is, and the comparison then
  // fails without reading past the end.
  if (name.substr(0, prefix.size()) != prefix) return false;
  std::string_view stamp = name.substr(prefix.size());
  // Eight date digits, T, six time digits and Z make 16 characters, with T at index 8 and Z at
  // index 15. Checking the size first also rejects the moved -wal and -shm files, whose names run
  // on after the Z.
  if (stamp.size() != 16) return false;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    if (i == 8 ? stamp[i] != 'T' : i == 15 ? stamp[i] != 'Z' : !std::isdigit(static_cast<unsigned char>(stamp[i])))
      return false;
  }
  return true;
}

std::vector<fs::path> CorruptCopies(const fs::path& dir) {
  std::vector<fs::path> out;
  // Matches the moved side files as well as the database, so one damaged store can give several
  // entries.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".corrupt-") != std::string::npos) out.push_back(e.path());
  // Directory order is unspecified. Sorted, a name comes before the same name with a suffix, so
  // the moved database precedes its own -shm and -wal, and front() picks it.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(PrefStore, TypedValuesRoundTripAndOtherTypesGiveTheFallback) {
  testsupport::TempDir dir;
  PrefStore store(dir.Path() / "prefs.db");
  const std::string text300(300, 'x');
  // The explicit length keeps the NUL in the middle: 3 + 1 + 6 + 1 + 2 = 13 bytes, and the 14th is
  // the literal's own terminator. The value therefore holds a NUL both inside and at its end.
  const std::string odd = std::string("nul\0inside \xc3\xa9", 14);
  store.SetString("text", text300);
  store.SetString("odd", odd);
  store.SetString("empty", "");
  // The smallest 32-bit int, written as a subtraction because 2147483648 does not fit an int
  // literal.
  store.SetInt("int", -2147483647 - 1);
  store.SetFloat("float", 0.3f);

  EXPECT_EQ(store.GetString("text", "fb"), text300);
  EXPECT_EQ(store.GetString("odd"), odd);
  // A stored empty text is a value, not a missing key, so the fallback must not appear.
  EXPECT_EQ(store.GetString("empty", "fb"), "");
  EXPECT_EQ(store.GetInt("int", 5), -2147483647 - 1);
  EXPECT_EQ(store.GetFloat("float", 5), 0.3f);

  // A get with another type, or of a missing key, is the fallback.
  EXPECT_EQ(store.GetInt("text", 7), 7);
  // There is no conversion between number types: an int read as a float gives the fallback, not
  // the number.
  EXPECT_EQ(store.GetFloat("int", 1.5f), 1.5f);
  EXPECT_EQ(store.GetString("float", "fb"), "fb");
  EXPECT_EQ(store.GetInt("missing", -4), -4);
  // The raw getter returns an optional, which lets a caller tell an empty text from a missing key
  // or a value of another type.
  EXPECT_EQ(store.GetRawString("text"), text300);
  EXPECT_EQ(store.GetRawString("empty"), "");
  EXPECT_FALSE(store.GetRawString("int"));
  EXPECT_FALSE(store.GetRawString("missing"));

  // A set of another type replaces the value and its type.
  store.SetInt("text", 3);
  EXPECT_EQ(store.GetInt("text", 0), 3);
  EXPECT_EQ(store.GetString("text", "fb"), "fb");

  EXPECT_TRUE(store.HasKey("float"));
  store.DeleteKey("float");
  EXPECT_FALSE(store.HasKey("float"));
  EXPECT_EQ(store.GetFloat("float", 2), 2);
}

TEST(PrefStore, FlushedChangesAreThereForTheNextProcess) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  {
    PrefStore store(file);
    store.SetString("a", "1");
    store.SetInt("b", 2);
    store.SetFloat("c", 1.0f / 3.0f);
    store.SetString("gone", "x");
    ASSERT_TRUE(store.Flush());
    // The key is already in the file from the first flush, so this deletion has to remove a stored
    // row rather than just cancel a pending change.
    store.DeleteKey("gone");
    store.SetString("a", "changed");
    ASSERT_TRUE(store.Flush());
    // Nothing changed since: still a success, and no write.
    EXPECT_TRUE(store.Flush());
  }
  PrefStore again(file);
  EXPECT_EQ(again.GetString("a"), "changed");
  EXPECT_EQ(again.GetInt("b"), 2);
  // Exact equality is right even for 1/3: SQLite keeps a REAL as a double, which represents every
  // float exactly, so the way there and back loses nothing.
  EXPECT_EQ(again.GetFloat("c"), 1.0f / 3.0f);
  EXPECT_FALSE(again.HasKey("gone"));
  EXPECT_TRUE(again.IsPersistent());
}

TEST(PrefStore, ClosingFlushesAndDeleteAllClearsTheFile) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  {
    PrefStore store(file);
    for (int i = 0; i < 10; ++i) store.SetInt(Numbered("k", i), i);
  }  // no Flush: the destructor does it
  {
    PrefStore store(file);
    EXPECT_EQ(store.GetInt("k9", -1), 9);
    store.DeleteAll();
    EXPECT_FALSE(store.HasKey("k9"));
    // Set after DeleteAll and before the flush, so the write has to keep that order: the ten old
    // rows go and this one stays.
    store.SetString("after", "yes");
    ASSERT_TRUE(store.Flush());
  }
  EXPECT_EQ(Query(file, "SELECT key FROM prefs"), std::vector<std::string>{"after"});
}

TEST(PrefStore, TheFileIsAWalDatabaseWithTheDocumentedTable) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  {
    PrefStore store(file);
    store.SetString("s", "text");
    store.SetInt("i", 42);
    store.SetFloat("f", 2.5f);
  }
  // WAL mode is recorded in the database file itself, which is why an unrelated connection sees it
  // after the store has closed.
  EXPECT_EQ(Query(file, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(Query(file, "SELECT name FROM pragma_table_info('prefs') ORDER BY cid"),
            (std::vector<std::string>{"key", "type", "value"}));
  EXPECT_EQ(Query(file, "SELECT name FROM pragma_table_info('prefs') WHERE pk = 1"), std::vector<std::string>{"key"});
  // Checks the declared type beside SQLite's own storage class, so a number saved as text would
  // show. 2.5 is exact in binary and prints without rounding digits.
  EXPECT_EQ(Query(file, "SELECT key || '=' || type || ':' || typeof(value) || ':' || value FROM prefs ORDER BY key"),
            (std::vector<std::string>{"f=float:real:2.5", "i=int:integer:42", "s=string:text:text"}));
}

TEST(PrefStore, RowsThatDoNotFitTheirTypeAreSkippedWithAnError) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  { PrefStore store(file); store.SetString("good", "ok"); }
  // Three kinds of misfit: a type name the store does not use, 4294967296 (2 to the 32nd, too
  // large for a 32-bit int), and a string row holding an integer.
  Query(file,
        "INSERT INTO prefs VALUES ('weird', 'blob', x'00'), ('big', 'int', 4294967296), ('num', 'string', 5)");
  LogCapture log;
  PrefStore store(file);
  EXPECT_EQ(store.GetString("good"), "ok");
  EXPECT_FALSE(store.HasKey("weird"));
  EXPECT_FALSE(store.HasKey("big"));
  EXPECT_FALSE(store.HasKey("num"));
  EXPECT_TRUE(log.ContainsError("'weird'"));
  EXPECT_TRUE(log.ContainsError("'big'"));
  // Bad rows cost only themselves: the file stays in place and its good row is still read.
  EXPECT_TRUE(CorruptCopies(dir.Path()).empty());
}

TEST(PrefStore, DefaultStoreLivesInTheDataDirectoryAndCanBeReopened) {
  testsupport::TempDir dir;
  engine::Paths::SetDataDirectory(dir.Path() / "data");
  // The default store is shared by the whole process, so one left open by an earlier test would
  // keep its old file. Closing it makes the next Default() open in the folder just set.
  PrefStore::CloseDefault();
  EXPECT_EQ(PrefStore::DefaultFile(), dir.Path() / "data" / "prefs.db");
  PrefStore::Default().SetInt("launches", 1);
  EXPECT_EQ(PrefStore::Default().File(), dir.Path() / "data" / "prefs.db");
  PrefStore::CloseDefault();  // a new process, as far as the store can tell
  EXPECT_TRUE(fs::exists(dir.Path() / "data" / "prefs.db"));
  EXPECT_EQ(PrefStore::Default().GetInt("launches", 0), 1);

  PrefStore::OpenDefault(dir.Path() / "other.db");
  // The other file has no such key, which shows that OpenDefault switched files and carried no
  // values over.
  EXPECT_EQ(PrefStore::Default().GetInt("launches", 0), 0);
  PrefStore::CloseDefault();
  engine::Paths::Reset();
}

// The folders the store makes for its file will hold the player's access
// token: the owner's alone, whatever the umask would let others have. A
// folder that was there keeps its mode.
TEST(PrefStore, TheFoldersItMakesAreTheOwnersAlone) {
  testsupport::TempDir dir;
  // Sets a known mode that differs from 0700, so the last mode check can show that an existing
  // folder was left alone.
  fs::permissions(dir.Path(), fs::perms(0755), fs::perm_options::replace);
  // With umask 022 a folder created with the usual 0777 would come out as 0755, so the 0700
  // expected below cannot be the umask's doing. The umask belongs to the process and is put back
  // right after the block.
  const mode_t umaskBefore = ::umask(022);
  {
    PrefStore store(dir.Path() / "a" / "b" / "prefs.db");
    store.SetInt("launches", 1);
  }
  ::umask(umaskBefore);
  auto mode = [](const fs::path& p) {
    struct stat st {};
    // The mask drops the file type bits. A failed stat gives 0, which matches none of the expected
    // modes, so a missing folder fails the check.
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  EXPECT_EQ(mode(dir.Path() / "a"), 0700u);
  EXPECT_EQ(mode(dir.Path() / "a" / "b"), 0700u);
  EXPECT_EQ(mode(dir.Path()), 0755u);
  EXPECT_EQ(Query(dir.Path() / "a" / "b" / "prefs.db", "SELECT value FROM prefs"), std::vector<std::string>{"1"});
}

using testsupport::PrintTo;

// What a damaged store looks like on disk, and what must come of it.
struct DamagedStore {
  // The test also compares this name with "Garbage" to decide whether to check the side files;
  // renaming that case would silently skip those checks.
  const char* name;
  // Called while the folder is still empty, with the path the store will be opened on.
  void (*make)(const fs::path& file);
};

void Garbage(const fs::path& file) {
  std::string bytes;
  // A fixed pattern (7, 138, 18, ...) keeps the case repeatable, and its start is not the SQLite
  // header, so the file is rejected as a database.
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>((i * 131 + 7) % 251));
  WriteFile(file, bytes);
  // The side files are planted so the test can see that they move together with the database.
  WriteFile(fs::path(file.string() + "-wal"), "not a log at all");
  WriteFile(fs::path(file.string() + "-shm"), std::string(100, '\x01'));
}

void DamagedPages(const fs::path& file) {
  {
    // Closing matters here: the destructor flushes, and SQLite folds its log into the main file
    // when the last connection closes. The bytes read next then hold the table's pages.
    PrefStore store(file);
    for (int i = 0; i < 400; ++i) store.SetString(Numbered("key", i), std::string(300, 'v'));
  }
  std::string bytes = ReadFile(file);
  // The 400 values of 300 bytes come to 120,000 bytes, well over four pages of 4096. This makes
  // sure there are table pages after the first one to damage.
  ASSERT_GT(bytes.size(), 16384u);
  // Keep the header page and scribble over the table's pages.
  for (std::size_t i = 4096; i < bytes.size() - 1; i += 7) bytes[i] = static_cast<char>(i * 29);
  WriteFile(file, bytes);
}

// A sound SQLite file whose prefs table has the wrong columns: opening it works, and only a look
// at the table shows it is not this store's.
void ForeignDatabase(const fs::path& file) { Query(file, "CREATE TABLE prefs (name TEXT); INSERT INTO prefs VALUES ('x')"); }

// Creating a child makes prefs.db itself a folder, and one that is not empty, so it can be neither
// opened as a file nor deleted with a plain remove.
void DirectoryInTheWay(const fs::path& file) { fs::create_directories(file / "inside"); }

class CorruptStore : public ::testing::TestWithParam<DamagedStore> {};

TEST_P(CorruptStore, IsMovedAsideAndAFreshStoreStarts) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  GetParam().make(file);
  // Taken before the store opens, because afterwards the path holds the fresh file and the
  // original has a new name.
  const bool wasFile = fs::is_regular_file(file);
  const std::string original = wasFile ? ReadFile(file) : std::string();

  LogCapture log;
  {
    PrefStore store(file);
    EXPECT_TRUE(store.IsPersistent());
    // The damaged-pages case did write key1, so this shows that nothing was salvaged into the
    // fresh store.
    EXPECT_FALSE(store.HasKey("key1"));
    store.SetString("fresh", "start");
  }

  auto copies = CorruptCopies(dir.Path());
  ASSERT_FALSE(copies.empty());
  // The shortest name of the sorted group, so the database or folder itself rather than a side
  // file.
  const fs::path moved = copies.front();
  EXPECT_TRUE(IsCorruptCopyName(moved.filename().string())) << moved;
  if (wasFile) {
    EXPECT_TRUE(ReadFile(moved) == original);  // moved, never rewritten
  }
  if (std::string(GetParam().name) == "Garbage") {
    EXPECT_TRUE(ReadFile(fs::path(moved.string() + "-wal")) == "not a log at all");
    EXPECT_TRUE(fs::exists(fs::path(moved.string() + "-shm")));
  }
  // The error has to name both the path that was damaged and the place it went to, so that the old
  // data can be found.
  EXPECT_TRUE(log.ContainsError(file.string()));
  EXPECT_TRUE(log.ContainsError(moved.string()));

  PrefStore reopened(file);
  EXPECT_EQ(reopened.GetString("fresh"), "start");
  // Opening again must accept the fresh store: an unchanged count means nothing more was moved
  // aside.
  EXPECT_EQ(CorruptCopies(dir.Path()).size(), copies.size());
}

// The cases fail at different depths: a bad header, a good header over bad pages, a good database
// with a foreign table, and something that is not a file at all.
INSTANTIATE_TEST_SUITE_P(PrefStore, CorruptStore,
                         ::testing::Values(DamagedStore{"Garbage", Garbage}, DamagedStore{"DamagedPages", DamagedPages},
                                           DamagedStore{"ForeignDatabase", ForeignDatabase},
                                           DamagedStore{"DirectoryInTheWay", DirectoryInTheWay}),
                         testsupport::CaseName());

TEST(PrefStore, AnEmptyFileIsAnEmptyStoreNotADamagedOne) {
  testsupport::TempDir dir;
  // SQLite itself treats a file of zero bytes as a new, empty database.
  WriteFile(dir.Path() / "prefs.db", "");
  LogCapture log;
  PrefStore store(dir.Path() / "prefs.db");
  EXPECT_TRUE(store.IsPersistent());
  EXPECT_TRUE(CorruptCopies(dir.Path()).empty());
  EXPECT_FALSE(log.ContainsError("moved"));
}

// Nobody calls Flush: the store's own flusher brings the change to the file.
TEST(PrefStore, AChangeReachesTheFileWithoutAFlush) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  PrefStore store(file, PrefStore::Options{.flushDelay = std::chrono::milliseconds(50)});
  store.SetString("progress", "item 3");
  const std::vector<std::string> expected{"item 3"};
  std::vector<std::string> seen;
  // Polls through a separate connection, so what it sees has been committed. A read that fails on
  // a lock gives an empty list and is simply tried again.
  testsupport::WaitUntil([&] {
    seen = Query(file, "SELECT value FROM prefs WHERE key = 'progress'");
    return seen == expected;
  });
  EXPECT_EQ(seen, expected);
}

// What the database file holds by itself, without SQLite's log: read with
// SQLite's immutable mode, which looks at the main file alone.
std::string MainFileValue(const fs::path& file, const char* key) {
  sqlite3* db = nullptr;
  std::string value;
  // The immutable parameter is honoured only when the name is opened as a URI, hence the
  // SQLITE_OPEN_URI flag below.
  const std::string uri = "file:" + file.string() + "?immutable=1";
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    // The table itself may still exist only in the log, in which case preparing fails. That gives
    // the same empty result as a missing row, and finalizing the null statement does nothing.
    if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
      if (sqlite3_step(s) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return value;
}

TEST(PrefStore, PreparingToCloseFoldsTheLogIntoTheFileAndLaterChangesStillReachIt) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  {
    PrefStore store(file);
    store.SetString("flushed", "1");
    ASSERT_TRUE(store.Flush());
    // Committed to the log only: the main file does not have it yet.
    EXPECT_EQ(MainFileValue(file, "flushed"), "");
    const fs::path log = file.string() + "-wal";
    // Together with the empty read above, this places the flushed change in the log and not in the
    // main file.
    EXPECT_GT(fs::file_size(log), 0u);
    store.PrepareToClose();
    std::string seen;
    // Waits for both effects, the value in the main file and a log cut to zero length, since one
    // can be visible before the other. The store stays open meanwhile: SQLite normally deletes the
    // log at the last close, and file_size throws for a missing file.
    testsupport::WaitUntil([&] {
      seen = MainFileValue(file, "flushed");
      return seen == "1" && fs::file_size(log) == 0;
    });
    EXPECT_EQ(seen, "1");
    EXPECT_EQ(fs::file_size(log), 0u) << "the log was not emptied";
    // Preparing to close is not closing: this later change must be accepted, and the destructor
    // must write it.
    store.SetString("after", "2");
  }
  PrefStore reopened(file);
  EXPECT_EQ(reopened.GetString("flushed"), "1");
  EXPECT_EQ(reopened.GetString("after"), "2");
}

// --- texts made later -------------------------------------------------------------------

namespace {

// A maker of `text` that counts its runs and notes the thread of the last.
struct CountedMaker {
  // Atomic because a maker may run on the store's thread while the test reads the count.
  std::atomic<int> runs{0};
  std::atomic<std::thread::id> lastThread{};
  PrefStore::TextMaker Of(std::string text) {
    // Captures this, so the CountedMaker must stay where it is for as long as a store may still
    // run the maker. The text is copied and needs no such care.
    return [this, text] {
      ++runs;
      lastThread = std::this_thread::get_id();
      return text;
    };
  }
};

// Every row as key=type:value, in key order.
std::vector<std::string> Rows(const fs::path& file) {
  // quote() puts text in quotes and leaves numbers bare, so '4' and 4 stay distinct, and the
  // ordering makes lists comparable.
  return Query(file, "SELECT key || '=' || type || ':' || quote(value) FROM prefs ORDER BY key");
}

}  // namespace

TEST(PrefStore, ATextMadeLaterIsMadeAtTheFirstGetOnceAndReadsAsAText) {
  testsupport::TempDir dir;
  PrefStore store(dir.Path() / "prefs.db", PrefStore::Options{.flushDelay = std::chrono::milliseconds(0)});
  CountedMaker maker;
  store.SetStringLater("record", maker.Of("v1"));
  // Reads that need no text do not make it.
  EXPECT_TRUE(store.HasKey("record"));
  // A text not made yet already counts as a string, so number getters can answer with the fallback
  // without running the maker.
  EXPECT_EQ(store.GetInt("record", 7), 7);
  EXPECT_EQ(store.GetFloat("record", 1.5f), 1.5f);
  EXPECT_EQ(maker.runs, 0);

  // The first call that needs the characters runs the maker; the reads and the flush after it use
  // the kept result, so the count stays at 1.
  EXPECT_EQ(store.GetRawString("record"), "v1");
  EXPECT_EQ(store.GetString("record", "fb"), "v1");
  EXPECT_EQ(maker.runs, 1) << "the made text is kept";
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(maker.runs, 1);
  EXPECT_EQ(Rows(dir.Path() / "prefs.db"), std::vector<std::string>{"record=string:'v1'"});
}

// Of the texts set between two flushes only the last is made, and the file
// holds what a plain set of the same texts gives, byte for byte.
TEST(PrefStore, AFlushMakesOnlyTheLastTextAndWritesWhatASetWould) {
  testsupport::TempDir dir;
  // 22 bytes plus the literal's terminator: the quotes test how the value is passed to SQL, the
  // NULs whether its full length survives.
  const std::string odd = std::string("nul\0inside \xc3\xa9 'quoted'", 23);
  const std::vector<std::string> texts = {"first", std::string(5000, 'x'), "", odd};
  const PrefStore::Options manual{.flushDelay = std::chrono::milliseconds(0)};
  PrefStore eager(dir.Path() / "eager.db", manual);
  PrefStore later(dir.Path() / "later.db", manual);
  // Held by pointer because the makers capture their object's address, which has to stay the same
  // while the vector grows.
  std::vector<std::unique_ptr<CountedMaker>> makers;
  for (const std::string& text : texts) {
    eager.SetString("k", text);
    makers.push_back(std::make_unique<CountedMaker>());
    later.SetStringLater("k", makers.back()->Of(text));
  }
  ASSERT_TRUE(eager.Flush());
  ASSERT_TRUE(later.Flush());
  // Writing the bound as i + 1 leaves out the last maker: with four texts, makers 0 to 2 must not
  // have run.
  for (std::size_t i = 0; i + 1 < makers.size(); ++i) EXPECT_EQ(makers[i]->runs, 0) << i;
  EXPECT_EQ(makers.back()->runs, 1);
  EXPECT_EQ(Rows(dir.Path() / "later.db"), Rows(dir.Path() / "eager.db"));
  // Rows alone would not prove equality for the last text, as it is cut at the first NUL; in hex
  // all 23 bytes are compared.
  EXPECT_EQ(Query(dir.Path() / "later.db", "SELECT hex(value) FROM prefs"),
            Query(dir.Path() / "eager.db", "SELECT hex(value) FROM prefs"));
  EXPECT_EQ(PrefStore(dir.Path() / "later.db").GetString("k"), odd);
}

// What replaces a text before it is made drops its maker, as it would drop
// a set text.
TEST(PrefStore, AChangeBeforeTheFlushDropsATextNotMadeYet) {
  struct Case {
    const char* name;
    void (*change)(PrefStore& store, CountedMaker& other);
    // In key order, so k comes before kept.
    std::vector<std::string> rows;
    // Runs of the second maker: 1 in the case that hands it to the store, 0 in the others.
    int otherRuns;
  };
  const Case cases[] = {
      {"DeleteKey", [](PrefStore& s, CountedMaker&) { s.DeleteKey("k"); }, {"kept=string:'x'"}, 0},
      {"DeleteAll", [](PrefStore& s, CountedMaker&) { s.DeleteAll(); }, {}, 0},
      {"SetString", [](PrefStore& s, CountedMaker&) { s.SetString("k", "plain"); }, {"k=string:'plain'", "kept=string:'x'"}, 0},
      {"SetInt", [](PrefStore& s, CountedMaker&) { s.SetInt("k", 4); }, {"k=int:4", "kept=string:'x'"}, 0},
      {"AnotherMaker", [](PrefStore& s, CountedMaker& m) { s.SetStringLater("k", m.Of("second")); },
       {"k=string:'second'", "kept=string:'x'"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / "prefs.db";
    PrefStore store(file, PrefStore::Options{.flushDelay = std::chrono::milliseconds(0)});
    // A neighbour key that shows how far each change reaches: it survives all the cases except
    // DeleteAll.
    store.SetString("kept", "x");
    CountedMaker first, other;
    store.SetStringLater("k", first.Of("first"));
    c.change(store, other);
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(first.runs, 0);
    EXPECT_EQ(other.runs, c.otherRuns);
    EXPECT_EQ(Rows(file), c.rows);
    EXPECT_NE(store.GetString("k"), "first");
  }
}

// A maker that throws loses nothing: a get passes the error on, a flush
// writes the rest and says it did not write everything; once the maker
// works, the text is there and reaches the file.
TEST(PrefStore, AMakerThatThrowsStaysAndIsTriedAgain) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  PrefStore store(file, PrefStore::Options{.flushDelay = std::chrono::milliseconds(0)});
  // Shared between the maker and the test, so clearing it later changes what the maker already
  // held by the store does.
  auto failing = std::make_shared<std::atomic<bool>>(true);
  store.SetStringLater("record", [failing] {
    if (*failing) throw std::runtime_error("no memory for the record");
    return std::string("made");
  });
  store.SetInt("other", 1);
  LogCapture log;
  EXPECT_THROW(store.GetRawString("record"), std::runtime_error);
  EXPECT_TRUE(log.ContainsError("'record' could not be made (no memory for the record)"));
  // The result is false although the other key is written: success means that no change is left
  // pending, not merely that SQLite reported no error.
  EXPECT_FALSE(store.Flush()) << "a flush that left a change behind";
  EXPECT_EQ(Rows(file), std::vector<std::string>{"other=int:1"});
  EXPECT_TRUE(log.ContainsError("'record' stays in memory, not written; the next flush tries again"));
  // Still present after one failed get and one failed flush, so the maker has been kept for
  // another try.
  EXPECT_TRUE(store.HasKey("record"));

  *failing = false;
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(Rows(file), (std::vector<std::string>{"other=int:1", "record=string:'made'"}));
  EXPECT_EQ(store.GetRawString("record"), "made");
}

// The store's thread makes texts while the main thread sets and reads them
// (the tsan preset runs this): every text read or written is the one last
// set, and the store's thread does make texts by itself.
TEST(PrefStore, TextsMadeLaterByTheStoresThreadWhileTheMainThreadSetsAndReads) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  // Declared outside the block so that it outlives the store, whose destructor may still flush and
  // run a maker that refers to it.
  std::atomic<int> runs{0};
  {
    PrefStore store(file, PrefStore::Options{.flushDelay = std::chrono::milliseconds(1)});
    constexpr int kSets = 3000;
    for (int i = 1; i <= kSets; ++i) {
      store.SetStringLater("record", [i, &runs] {
        ++runs;
        return Numbered("v", i);
      });
      store.SetInt("n", i);
      // Gives 30 reads over the 3000 sets (97, 194, ... 2910). Each must return the text just set,
      // whichever thread got to make it.
      if (i % 97 == 0) {
        ASSERT_EQ(store.GetString("record"), Numbered("v", i));
      }
    }
    // Each maker runs at most once; those replaced before a flush or a get do not run, so the
    // total can be lower.
    EXPECT_LE(runs.load(), kSets);
    // One more, left to the store's thread.
    CountedMaker last;
    store.SetStringLater("record", last.Of("last"));
    const std::vector<std::string> expected{"last"};
    std::vector<std::string> seen;
    // Looks at the file rather than calling GetString, which could make the text on this thread
    // and spoil the thread check below.
    testsupport::WaitUntil([&] {
      seen = Query(file, "SELECT value FROM prefs WHERE key = 'record'");
      return seen == expected;
    });
    ASSERT_EQ(seen, expected);
    EXPECT_EQ(last.runs, 1);
    EXPECT_NE(last.lastThread.load(), std::this_thread::get_id()) << "made by the store's thread";
  }
  // Opened after the first store has closed, so it reads what that store left on disk, including
  // the last number set.
  PrefStore reopened(file);
  EXPECT_EQ(reopened.GetString("record"), "last");
  EXPECT_EQ(reopened.GetInt("n"), 3000);
}
