#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drain_until.hpp"
#include "framework/anti_cheat_pref.hpp"
#include "framework/base_pref_io.hpp"
#include "framework/data_base_io.hpp"
#include "framework/encrypt_utils.hpp"
#include "harness.hpp"
#include "param_names.hpp"
#include "platform/core/process_state.hpp"
#include "platform/storage/pref_store.hpp"

using namespace TarvelCommon;
using Tarvel::Core::Pref::BasePref;
using Tarvel::Core::Pref::EncryptUtils;
using engine::PrefStore;

namespace {

using testsupport::PrintTo;

struct Item {
  int32_t id = 0;
};
TARVEL_JSON_RECORD(Item, id)

int g_initDataRuns = 0;

// The member order here and in the JSON declaration matters to the tests, which compare whole
// stored texts.
class Progress : public DataBase<Progress> {
 public:
  int64_t coin = 0;
  int64_t bestHeightFt = 7;
  std::vector<Item> items;

 protected:
  // Appends rather than sets, so the length of items tells how often InitData has run over the
  // same saved data: 1 after a first start, 2 after a save and a reload.
  void InitData() override {
    ++g_initDataRuns;
    items.push_back({0});
  }
};
TARVEL_JSON_RECORD(Progress, coin, bestHeightFt, items)
TARVEL_DATA(Progress, "Progress");

// Has its JSON members declared but no storage name, for the test of what a missing name leads to.
class Undeclared : public DataBase<Undeclared> {
 public:
  int32_t level = 0;
};
TARVEL_JSON_RECORD(Undeclared, level)

// One preference record class per test, since a loaded record lives for the
// process.
template <int N>
class Session : public BasePref<Session<N>> {
 public:
  std::string token = "none";
  int32_t count = 3;
  // Left out of JsonMembers, so it is neither stored nor loaded and counts just the Init calls on
  // this object.
  int initRuns = 0;
  void Init() override { ++initRuns; }
  static constexpr auto JsonMembers() {
    return std::tuple{engine::json::Member("token", &Session::token), engine::json::Member("count", &Session::count)};
  }
};
// Every Session<N> has the same storage key. The number keeps the loaded objects apart, not their
// rows in the store.
template <int N>
constexpr Tarvel::Core::Pref::Pref TarvelPrefDeclaration(std::type_identity<Session<N>>) {
  return {"session_pref"};
}

class UndeclaredSession : public BasePref<UndeclaredSession> {
 public:
  int32_t count = 0;
};
TARVEL_JSON_RECORD(UndeclaredSession, count)

const std::string kSessionKey = EncryptUtils::Encrypt("session_pref");

class Records : public ::testing::Test {
 protected:
  // The counter is global to the process, so runs left over from an earlier test would spoil the
  // counts.
  void SetUp() override { g_initDataRuns = 0; }
  static PrefStore& Store() { return PrefStore::Default(); }
  // As a new process would: the store is closed and opened again.
  static void Restart() { PrefStore::CloseDefault(); }
  testsupport::Harness h;
};

}  // namespace

TEST_F(Records, AFirstStartGivesANewRecordWithInitDataRunAndStoresNothingUntilSaved) {
  Progress::Init();
  ASSERT_TRUE(Progress::INSTANCE);
  EXPECT_EQ(Progress::INSTANCE->bestHeightFt, 7);
  EXPECT_EQ(Progress::INSTANCE->items.size(), 1u);
  EXPECT_EQ(g_initDataRuns, 1);
  EXPECT_FALSE(Store().HasKey("anticheat_Progress"));

  Progress::Save();
  EXPECT_EQ(AntiCheatPref::GetString("Progress", std::nullopt),
            R"({"coin":0,"bestHeightFt":7,"items":[{"id":0}]})");
}

TEST_F(Records, ASavedRecordLoadsWithTheSameValuesInANewProcessAndInitDataRunsAgain) {
  Progress::Init();
  Progress::INSTANCE->coin = 1234567890123;
  Progress::INSTANCE->bestHeightFt = 42;
  Progress::Save();
  Restart();

  Progress::Init();
  EXPECT_EQ(Progress::INSTANCE->coin, 1234567890123);
  EXPECT_EQ(Progress::INSTANCE->bestHeightFt, 42);
  EXPECT_EQ(Progress::INSTANCE->items.size(), 2u);  // the stored entry and InitData's
  EXPECT_EQ(g_initDataRuns, 2);
}

TEST_F(Records, StoredMembersAreMatchedIgnoringCaseAndMissingOnesKeepTheirDefaults) {
  // Written through AntiCheatPref so that the text is encrypted the way Init expects; plain JSON
  // in the store would count as unreadable.
  AntiCheatPref::SetString("Progress", R"({"COIN":5,"unknown":true})");
  Progress::Init();
  EXPECT_EQ(Progress::INSTANCE->coin, 5);
  EXPECT_EQ(Progress::INSTANCE->bestHeightFt, 7);
}

// A save stores the record as it is at the save, whenever the store makes
// its text: a change without a save (a push handler threw before it) waits
// for the next save. The stored text is what an encryption of the record's
// JSON at the save gives.
TEST_F(Records, ASaveStoresTheRecordAsItWasAtTheSave) {
  Progress::Init();
  Progress::INSTANCE->coin = 5;
  Progress::Save();
  Progress::INSTANCE->coin = 6;
  Progress::INSTANCE->items.push_back({3});
  const std::string atTheSave = R"({"coin":5,"bestHeightFt":7,"items":[{"id":0}]})";
  EXPECT_EQ(Store().GetRawString("anticheat_Progress"), AntiCheatPref::Encrypt(atTheSave));
  EXPECT_EQ(AntiCheatPref::GetString("Progress", std::nullopt), atTheSave);

  Progress::Save();
  Progress::INSTANCE->coin = 7;
  ASSERT_TRUE(Store().Flush());
  Restart();
  Progress::Init();
  // The change to 7 was never saved, so the reload gives the 6 of the last save.
  EXPECT_EQ(Progress::INSTANCE->coin, 6);
  EXPECT_EQ(Progress::INSTANCE->items.size(), 3u);  // {0}, {3} and InitData's
}

TEST_F(Records, SaveBeforeInitDoesNothing) {
  // INSTANCE is static and may still hold a record from an earlier test. Clearing it brings back
  // the state before any Init.
  Progress::INSTANCE.reset();
  Progress::Save();
  EXPECT_FALSE(Store().HasKey("anticheat_Progress"));
}

TEST_F(Records, ARecordWithoutAStorageNameLogsAtEveryAccessAndUsesTheBarePrefix) {
  Undeclared::Init();
  Undeclared::INSTANCE->level = 9;
  Undeclared::Save();
  // One message from Init and one from Save; setting level in between does not look up the name.
  EXPECT_EQ(h.log().Count("Cannot find atrtribute: (anonymous namespace)::Undeclared"), 2u);
  EXPECT_EQ(AntiCheatPref::GetString("", std::nullopt), R"({"level":9})");
}

TEST_F(Records, AStoredRecordThatCannotBeReadIsKeptAsideAndANewRecordIsUsed) {
  // These texts fail at different stages: JSON with a wrong member type, JSON cut short, a null in
  // place of an object, and a good record encrypted with EncryptUtils where AntiCheatPref is
  // expected.
  const std::string notJsonOfTheRecord = *AntiCheatPref::Encrypt(R"({"coin":"many"})");
  const std::string notJson = *AntiCheatPref::Encrypt("{\"coin\":");
  const std::string nullRecord = *AntiCheatPref::Encrypt("null");
  const std::string otherKey = EncryptUtils::Encrypt(R"({"coin":1})");
  for (const std::string& stored : {std::string("not base64!"), std::string("QUJD"), notJsonOfTheRecord, notJson,
                                    nullRecord, otherKey}) {
    Store().SetString("anticheat_Progress", stored);
    // Counter and log are cleared in every round, so the checks below speak of this stored text
    // alone.
    g_initDataRuns = 0;
    h.log().Clear();

    Progress::Init();

    ASSERT_TRUE(Progress::INSTANCE) << stored;
    EXPECT_EQ(Progress::INSTANCE->coin, 0) << stored;
    EXPECT_EQ(g_initDataRuns, 1) << stored;
    EXPECT_TRUE(h.log().ContainsError("Stored record (anonymous namespace)::Progress cannot be read")) << stored;
    // Nothing is lost, and the original key is untouched until the next save.
    EXPECT_EQ(Store().GetRawString("anticheat_Progress"), stored);
    // Removes the bad text but leaves its backup, so the backups pile up over the rounds.
    Store().DeleteKey("anticheat_Progress");
  }
  // Six unreadable texts give the suffixes 1 to 6, which shows that a new backup takes the next
  // free number and does not overwrite an older one.
  for (int n = 1; n <= 6; ++n) EXPECT_TRUE(Store().HasKey("anticheat_Progress.corrupt-" + std::to_string(n))) << n;
  EXPECT_EQ(Store().GetRawString("anticheat_Progress.corrupt-1"), "not base64!");
}

TEST_F(Records, TheBackupOfAnUnreadableRecordSurvivesARestart) {
  Store().SetString("anticheat_Progress", "garbage");
  Progress::Init();
  // This save replaces the garbage under the original key, so from here on the backup is the only
  // copy of it.
  Progress::Save();
  Restart();
  EXPECT_EQ(Store().GetRawString("anticheat_Progress.corrupt-1"), "garbage");
  EXPECT_TRUE(AntiCheatPref::GetString("Progress", std::nullopt).has_value());
}

TEST_F(Records, APrefRecordIsReadFromTheStoreOnlyAtTheFirstReadOfInstance) {
  using S = Session<1>;
  S& first = S::Instance();
  // The store changes after the record was loaded. The same object with its old token must come
  // back, as a second read would throw away unsaved changes.
  Store().SetString(kSessionKey, EncryptUtils::Encrypt(R"({"token":"changed"})"));
  EXPECT_EQ(&S::Instance(), &first);
  EXPECT_EQ(S::Instance().token, "none");
}

TEST_F(Records, APrefRecordWithNothingStoredHasItsDefaultsAndInitRunsOnce) {
  using S = Session<2>;
  EXPECT_EQ(S::Instance().token, "none");
  EXPECT_EQ(S::Instance().count, 3);
  EXPECT_EQ(S::Instance().initRuns, 1);
  EXPECT_FALSE(Store().HasKey(kSessionKey));
}

TEST_F(Records, AStoredPrefTextOfAnEmptyObjectIsNotANewRecord) {
  using S = Session<3>;
  // An empty object counts as a stored record: count falls back to its default of 3 because it is
  // missing, yet Init is not run.
  Store().SetString(kSessionKey, EncryptUtils::Encrypt("{}"));
  EXPECT_EQ(S::Instance().count, 3);
  EXPECT_EQ(S::Instance().initRuns, 0);
}

TEST_F(Records, APrefRecordSavesUnderItsEncryptedNameDeterministicallyAndFlushes) {
  using S = Session<4>;
  S::Instance().token = "abc";
  S::Instance().Save();
  const auto firstValue = Store().GetRawString(kSessionKey);
  S().Save();  // on another object: still the shared record
  // Equal stored values need the encryption to give the same output for the same text, with
  // nothing random in it.
  EXPECT_EQ(Store().GetRawString(kSessionKey), firstValue);
  ASSERT_TRUE(firstValue);
  EXPECT_EQ(EncryptUtils::Decrypt(*firstValue), R"({"token":"abc","count":3})");

  // Durable without a close: a second connection to the file sees it.
  PrefStore other(PrefStore::DefaultFile());
  EXPECT_EQ(other.GetRawString(kSessionKey), firstValue);
}

TEST_F(Records, APrefRecordThatCannotBeReadIsKeptAsideAndStartsNewWithInit) {
  using S = Session<5>;
  Store().SetString(kSessionKey, "not base64!");
  EXPECT_EQ(S::Instance().token, "none");
  EXPECT_EQ(S::Instance().initRuns, 1);
  // The backup's name is the encrypted key with the suffix added in the clear.
  EXPECT_EQ(Store().GetRawString(kSessionKey + ".corrupt-1"), "not base64!");
  EXPECT_TRUE(h.log().ContainsError("cannot be read"));
}

TEST_F(Records, APrefRecordClassWithoutADeclarationHasNoStorageKey) {
  EXPECT_THROW(UndeclaredSession::Instance(), Tarvel::Core::Pref::PrefDeclarationError);
}

// --- a saved record in a process killed with SIGKILL -----------------------------

namespace {

// kLastSaved below spells out the record after the last save, so its coin must be changed along
// with this number. It holds one item because the child starts from an empty store and runs
// InitData once.
constexpr int kSaves = 200;
const std::string kLastSaved = R"({"coin":200,"bestHeightFt":7,"items":[{"id":0}]})";

struct KillCase {
  const char* name;
  std::chrono::milliseconds flushDelay;  // the store's own flushes; 0: none
  bool flushAtPause;                     // the flush the runtime makes at a pause
  bool onDisk;                           // what the next process must find
};

// The child: saves the record after each of kSaves changes, flushes as the
// case says, tells the parent and waits to be killed.
[[noreturn]] void SaveAndWait(const std::filesystem::path& file, const KillCase& c, int reportFd) {
  try {
    PrefStore::OpenDefault(file, PrefStore::Options{.flushDelay = c.flushDelay});
    Progress::Init();
    for (int coin = 1; coin <= kSaves; ++coin) {
      Progress::INSTANCE->coin = coin;
      Progress::Save();
    }
    // Comes after the last save and before the report, so once the parent reads the byte the flush
    // has already returned.
    if (c.flushAtPause) PrefStore::FlushDefault();
    const char saved = 1;
    // A byte in the pipe means that all saves are done. A child that cannot report exits with 4,
    // or with 2 after an exception, and the parent prints that status.
    if (write(reportFd, &saved, 1) != 1) _exit(4);
    // pause returns when a signal handler has run, so the loop keeps the child alive until it is
    // killed.
    for (;;) pause();
  } catch (...) {
    // _exit skips the exit handlers and stream buffers copied from the parent at the fork, and the
    // catch keeps an exception from unwinding into the parent's test code.
    _exit(2);
  }
}

// The record's row as the file holds it (a second connection), empty if none.
std::string StoredRow(const std::filesystem::path& file, const char* key = "anticheat_Progress") {
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return value;
}

class KilledAfterSaving : public ::testing::TestWithParam<KillCase> {};

}  // namespace

TEST_P(KilledAfterSaving, TheNextProcessFindsTheLastSaveIfAFlushCameAfterIt) {
  const KillCase& c = GetParam();
  testsupport::TempDir dir;
  const std::filesystem::path file = dir.Path() / "prefs.db";
  PrefStore::CloseDefault();  // no store thread in the parent while it forks
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    SaveAndWait(file, c, fds[1]);
  }
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  char saved = 0;
  const bool reported = poll(&p, 1, 30000) == 1 && read(fds[0], &saved, 1) == 1;
  close(fds[0]);
  // The store's thread makes the record's text and commits it by itself.
  const std::string expected = *AntiCheatPref::Encrypt(kLastSaved);
  if (reported && c.flushDelay.count() > 0) {
    testsupport::WaitUntil([&] { return StoredRow(file) == expected; });
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(reported) << "the child did not get through its saves, status " << status;
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

  PrefStore::OpenDefault(file, PrefStore::Options{.flushDelay = std::chrono::milliseconds(0)});
  if (c.onDisk) {
    EXPECT_EQ(PrefStore::Default().GetRawString("anticheat_Progress"), expected) << "what a save made at once stores";
    Progress::Init();
    EXPECT_EQ(Progress::INSTANCE->coin, kSaves);
  } else {
    EXPECT_FALSE(PrefStore::Default().HasKey("anticheat_Progress")) << "nothing flushed, yet the record is there";
  }
  Progress::INSTANCE.reset();
  PrefStore::CloseDefault();
}

INSTANTIATE_TEST_SUITE_P(Records, KilledAfterSaving,
                         ::testing::Values(KillCase{"FlushedAtAPause", std::chrono::milliseconds(0), true, true},
                                           KillCase{"FlushedByTheStoresThread", std::chrono::milliseconds(50), false, true},
                                           KillCase{"NeverFlushed", std::chrono::milliseconds(0), false, false}),
                         testsupport::CaseName());

// --- a save made, then what made it gone -------------------------------------------

namespace {

// A record of its own: nothing else in the process writes its type, so
// whatever the writing of its text keeps for later is made by this test's
// first text, after the owner of the store.
struct ParcelItem {
  int32_t id = 0;
};
TARVEL_JSON_RECORD(ParcelItem, id)

class Parcel : public DataBase<Parcel> {
 public:
  int64_t coin = 0;
  std::vector<ParcelItem> items;
};
TARVEL_JSON_RECORD(Parcel, coin, items)
TARVEL_DATA(Parcel, "Parcel");

const std::string kParcelLastSaved = R"({"coin":2,"items":[{"id":1},{"id":2},{"id":3}]})";

// Closes the default store when the process's statics are destroyed, as an
// application object kept in a static does (a benchmark's).
struct StoreClosedAtExit {
  ~StoreClosedAtExit() { PrefStore::CloseDefault(); }
};

enum class Gone { Record, ProcessState, StaticsAtExit };

// Two saves, a text made for the first; the second's maker waits in the
// store while what made it goes away, then the store closes and the process
// exits.
[[noreturn]] void SaveTwiceAndLetGo(const std::filesystem::path& file, Gone gone) {
  if (gone == Gone::StaticsAtExit) {
    static StoreClosedAtExit owner;
  }
  PrefStore::OpenDefault(file, PrefStore::Options{.flushDelay = std::chrono::milliseconds(0)});
  Parcel::Init();
  Parcel::INSTANCE->items = {{1}, {2}};
  Parcel::INSTANCE->coin = 1;
  Parcel::Save();
  PrefStore::FlushDefault();
  Parcel::INSTANCE->coin = 2;
  Parcel::INSTANCE->items.push_back({3});
  Parcel::Save();
  switch (gone) {
    case Gone::Record:
      Parcel::INSTANCE.reset();
      PrefStore::CloseDefault();
      break;
    case Gone::ProcessState:  // the record, the encrypters, the event bus...
      engine::ProcessState::Reset();
      PrefStore::CloseDefault();
      break;
    case Gone::StaticsAtExit:  // the owner closes the store after the statics made since it
      break;
  }
  std::exit(0);
}

}  // namespace

// What a maker reads is its own: a quit in any order writes the last save.
// Each case runs in a process of its own (the test binary again), which must
// exit cleanly (under the address sanitizer too) with the last save on disk.
TEST(RecordsAtQuit, TheLastSaveIsWrittenWhateverWentAwayBeforeTheStoreClosed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    Gone gone;
  };
  const Case cases[] = {
      {"the record destroyed", Gone::Record},
      {"the process state reset", Gone::ProcessState},
      {"the store's owner destroyed among the statics at exit", Gone::StaticsAtExit},
  };
  // The child runs this body again up to its case: it takes the parent's
  // folder from the environment.
  constexpr const char* kFileVariable = "TARVEL_TEST_PARCEL_FILE";
  const bool child = std::getenv(kFileVariable) != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<testsupport::TempDir> dir;
    if (!child) {
      dir.emplace();
      ::setenv(kFileVariable, (dir->Path() / "prefs.db").c_str(), 1);
    }
    const std::filesystem::path file = std::getenv(kFileVariable);
    PrefStore::CloseDefault();
    EXPECT_EXIT(SaveTwiceAndLetGo(file, c.gone), ::testing::ExitedWithCode(0), "");
    if (!child) {
      EXPECT_EQ(StoredRow(file, "anticheat_Parcel"), *AntiCheatPref::Encrypt(kParcelLastSaved));
    }
  }
  if (!child) ::unsetenv(kFileVariable);
}
