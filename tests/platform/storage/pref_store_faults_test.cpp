// Storage faults that pass (full disk, read-only file or folder, I/O errors,
// no access) made on purpose through a failing VFS: the save is never moved
// or replaced, the player is told once, and everything is written once the
// condition passes.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "drain_until.hpp"
#include "faulty_vfs.hpp"
#include "log_capture.hpp"
#include "param_names.hpp"
#include "platform/core/log.hpp"
#include "platform/storage/pref_store.hpp"
#include "test_paths.hpp"

using testsupport::LogCapture;
using engine::PrefStore;
using testsupport::FaultScope;
using testsupport::StoreFault;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using testsupport::PrintTo;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the file holds for `key`, read with plain SQLite as the next start
// would; "<none>" when absent.
std::string OnDisk(const fs::path& file, const std::string& key) {
  sqlite3* db = nullptr;
  std::string out = "<none>";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

PrefStore::Options Faulty() {
  PrefStore::Options o;
  o.flushDelay = 0ms;  // the test flushes by hand
  o.vfs = testsupport::FaultyVfs::Name();
  return o;
}

// A store holding level = 1 on disk, closed cleanly.
void SavedGame(const fs::path& file) {
  PrefStore store(file, Faulty());
  store.SetString("level", "1");
  ASSERT_TRUE(store.Flush());
}

struct PassingFault {
  const char* name;
  StoreFault fault;
  const char* says;  // in the reason
};

class PassingFaults : public ::testing::TestWithParam<PassingFault> {};

// Checks what every passing fault must leave: the old save untouched and in
// place, nothing moved aside, one clear report; then, with the fault gone,
// the change on disk.
void ExpectKeptThenSaved(PrefStore& store, const fs::path& dir, const fs::path& file, const PassingFault& f,
                         FaultScope& fault, LogCapture& log) {
  const std::set<std::string> before = Names(dir);
  const std::string bytes = ReadFile(file);
  store.SetString("level", "2");
  EXPECT_FALSE(store.Flush());
  EXPECT_FALSE(store.Flush());  // retried, still failing
  EXPECT_EQ(store.GetString("level"), "2") << "the game goes on with the change";
  const PrefStore::Health health = store.Status();
  EXPECT_EQ(health.state, PrefStore::State::NotSaving);
  EXPECT_NE(health.reason.find(f.says), std::string::npos) << health.reason;
  EXPECT_EQ(log.Count("NOT being saved"), 1u) << "said once, not at every try";
  EXPECT_EQ(Names(dir), before) << "nothing is moved, renamed or deleted";
  EXPECT_TRUE(ReadFile(file) == bytes) << "the save file is not rewritten";

  fault.Set(StoreFault::None);
  EXPECT_TRUE(store.Flush());
  EXPECT_EQ(store.Status().state, PrefStore::State::Saving);
  EXPECT_TRUE(log.Contains("again"));
  EXPECT_EQ(OnDisk(file, "level"), "2");
}

TEST_P(PassingFaults, DuringPlayKeepTheSaveAndWriteItOnceTheyPass) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  PrefStore store(file, Faulty());
  store.SetString("level", "1");
  ASSERT_TRUE(store.Flush());
  LogCapture log;
  FaultScope fault(GetParam().fault);
  ExpectKeptThenSaved(store, dir.Path(), file, GetParam(), fault, log);
}

INSTANTIATE_TEST_SUITE_P(PrefStore, PassingFaults,
                         ::testing::Values(PassingFault{"DiskFull", StoreFault::DiskFull, "disk is full"},
                                           PassingFault{"IoError", StoreFault::IoError, "input/output"}),
                         testsupport::CaseName());

// A text made later (SetStringLater) is made by the first flush that takes
// it, failing or not, and kept: the flush that succeeds writes that text,
// and the maker never runs again.
TEST_P(PassingFaults, KeepATextMadeForAFailedFlushAndWriteItOnceTheyPass) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  PrefStore store(file, Faulty());
  store.SetString("level", "1");
  ASSERT_TRUE(store.Flush());
  FaultScope fault(GetParam().fault);
  int runs = 0;
  store.SetStringLater("record", [&runs] {
    ++runs;
    return std::string("made once");
  });
  EXPECT_FALSE(store.Flush());
  EXPECT_FALSE(store.Flush());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(OnDisk(file, "record"), "<none>");

  fault.Set(StoreFault::None);
  EXPECT_TRUE(store.Flush());
  EXPECT_EQ(OnDisk(file, "record"), "made once");
  EXPECT_EQ(store.GetString("record"), "made once");
  EXPECT_EQ(runs, 1);
}

class PassingFaultsAtStart : public ::testing::TestWithParam<PassingFault> {};

TEST_P(PassingFaultsAtStart, StartFromTheSaveAndWriteItOnceTheyPass) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  SavedGame(file);
  LogCapture log;
  FaultScope fault(GetParam().fault);
  PrefStore store(file, Faulty());
  EXPECT_EQ(store.GetString("level"), "1") << "the game starts from what it can read";
  ExpectKeptThenSaved(store, dir.Path(), file, GetParam(), fault, log);
}

INSTANTIATE_TEST_SUITE_P(PrefStore, PassingFaultsAtStart,
                         ::testing::Values(PassingFault{"DiskFull", StoreFault::DiskFull, "disk is full"},
                                           PassingFault{"IoError", StoreFault::IoError, "input/output"},
                                           PassingFault{"ReadOnlyFile", StoreFault::ReadOnlyFile, "read-only"},
                                           PassingFault{"ReadOnlyFolder", StoreFault::ReadOnlyFolder,
                                                        "cannot be opened"}),
                         testsupport::CaseName());

// A full disk at start first stops SQLite as it makes the index beside the
// log (an I/O error whose errno is ENOSPC) or as it writes the new file's
// header: either way the player reads that the disk is full, and the log
// line says what the system said. An I/O error stays one.
TEST(PrefStore, AFullDiskAtStartIsNamedAsOne) {
  struct Case {
    const char* what;
    bool saved;
    StoreFault fault;
    const char* reason;  // the whole reason, as the status line and the window show it
    const char* system;  // in the log line
  };
  const Case cases[] = {
      {"full, a save there", true, StoreFault::DiskFull, "the disk is full", "No space left on device"},
      {"full, no save yet", false, StoreFault::DiskFull, "the disk is full", "full"},
      {"I/O error, a save there", true, StoreFault::IoError, "the disk reported an input/output error",
       "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / "prefs.db";
    if (c.saved) SavedGame(file);
    LogCapture log;
    FaultScope fault(c.fault);
    PrefStore store(file, Faulty());
    EXPECT_EQ(store.Status().state, PrefStore::State::NotSaving);
    EXPECT_EQ(store.Status().reason, c.reason);
    EXPECT_TRUE(log.ContainsError(std::string("NOT being saved to ") + file.string() + ": " + c.reason)) << ::testing::PrintToString(log.Texts());
    EXPECT_TRUE(log.ContainsError(c.system)) << ::testing::PrintToString(log.Texts());
    EXPECT_EQ(store.GetString("level", "none"), c.saved ? "1" : "none");
  }
}

// A save that cannot be read at all is never written over: the application
// refuses to start on it.
TEST(PrefStore, AnExistingSaveThatCannotBeReadIsNeverWritten) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  SavedGame(file);
  const std::string bytes = ReadFile(file);
  const std::set<std::string> before = Names(dir.Path());
  LogCapture log;
  FaultScope fault(StoreFault::NoAccess);
  {
    PrefStore store(file, Faulty());
    EXPECT_EQ(store.Status().state, PrefStore::State::Unreadable);
    EXPECT_NE(store.Status().reason.find(file.string()), std::string::npos) << store.Status().reason;
    store.SetString("level", "0");
    fault.Set(StoreFault::None);
    EXPECT_FALSE(store.Flush());
  }
  EXPECT_TRUE(ReadFile(file) == bytes);
  EXPECT_EQ(Names(dir.Path()), before);
  EXPECT_EQ(OnDisk(file, "level"), "1");
}

// With nothing saved yet there is nothing to lose: a fresh game that keeps
// trying to save.
TEST(PrefStore, NoAccessWithoutASaveIsAFreshGameNotSavingYet) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  FaultScope fault(StoreFault::NoAccess);
  PrefStore store(file, Faulty());
  EXPECT_EQ(store.Status().state, PrefStore::State::NotSaving);
  store.SetString("level", "1");
  EXPECT_FALSE(store.Flush());
  fault.Set(StoreFault::None);
  EXPECT_TRUE(store.Flush());
  EXPECT_EQ(OnDisk(file, "level"), "1");
}

// The store's own thread retries without anyone calling Flush.
TEST(PrefStore, TheFlusherRetriesUntilTheDiskHasRoomAgain) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  PrefStore::Options o = Faulty();
  o.flushDelay = 10ms;
  o.retryDelay = 20ms;
  PrefStore store(file, o);
  FaultScope fault(StoreFault::DiskFull);
  store.SetString("level", "7");
  testsupport::WaitUntil([&] { return store.Status().state != PrefStore::State::Saving; });
  ASSERT_EQ(store.Status().state, PrefStore::State::NotSaving);
  fault.Set(StoreFault::None);
  // The state turns back to Saving once the retried write has committed.
  testsupport::WaitUntil([&] { return store.Status().state == PrefStore::State::Saving; });
  EXPECT_EQ(store.Status().state, PrefStore::State::Saving);
  EXPECT_EQ(OnDisk(file, "level"), "7");
}

// SQLite resets a -wal file it cannot use; its bytes are kept beside it.
TEST(PrefStore, AnUnreadableLogBesideTheSaveIsKeptNotLost) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  SavedGame(file);
  const fs::path wal = dir.Path() / "prefs.db-wal";
  std::ofstream(wal, std::ios::binary) << std::string(5000, 'x');
  LogCapture log;
  PrefStore store(file);
  EXPECT_EQ(store.GetString("level"), "1");
  EXPECT_EQ(store.Status().state, PrefStore::State::Saving);
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(dir.Path()))
    if (e.path().filename().string().rfind("prefs.db-wal.unreadable-", 0) == 0) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadFile(kept[0]), std::string(5000, 'x'));
  EXPECT_TRUE(log.ContainsError(kept[0].string()));
}

}  // namespace
