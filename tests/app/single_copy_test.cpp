// One copy of the game per data folder, and no start at all on a save that
// cannot be read: both refusals end the process with code 3 and say why.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "faulty_vfs.hpp"
#include "game_process.hpp"
#include "platform/storage/pref_store.hpp"
#include "test_paths.hpp"

using namespace std::chrono_literals;

namespace {

std::vector<std::string> Offline(const std::filesystem::path& data, std::vector<std::string> more) {
  std::vector<std::string> args = {"--headless", "--data-dir", data.string(), "--server", "ws://127.0.0.1:9/socket.io/"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(SingleCopy, ASecondCopyOnTheFolderIsRefusedAndAKilledCopyBlocksNothing) {
  testsupport::TempDir dir;
  const auto data = dir.Path() / "data";
  // Started without --fast or --seconds, so it is still playing and holding the folder when the
  // second copy comes.
  testsupport::GameProcess first(Offline(data, {}));
  // Waiting for the status line makes the order certain. Without it the two processes could race
  // and the second might get the folder.
  ASSERT_TRUE(first.WaitForLine("coins", 30s)) << first.Output();  // playing: the status line runs

  testsupport::GameProcess second(Offline(data, {"--fast", "--seconds", "5"}));
  EXPECT_EQ(second.Wait(30s), 3) << second.Output();
  EXPECT_NE(second.Output().find(data.string()), std::string::npos) << second.Output();
  EXPECT_NE(second.Output().find("process " + std::to_string(first.Pid())), std::string::npos) << second.Output();

  first.Kill(SIGKILL);
  // A death by signal is reported as 128 plus its number, 137 for SIGKILL. Waiting also makes sure
  // the process is gone before the third one starts.
  ASSERT_EQ(first.Wait(10s), 128 + SIGKILL);
  testsupport::GameProcess third(Offline(data, {"--fast", "--seconds", "5"}));
  EXPECT_EQ(third.Wait(60s), 0) << "the killed copy's lock blocked the start\n" << third.Output();
}

TEST(SingleCopy, ASaveThatCannotBeReadStopsTheStartWithCodeThree) {
  testsupport::TempDir dir;
  const auto data = dir.Path() / "data";
  {
    // The block closes this store before the faulty file system is put in place, so "kept" is
    // written without any fault.
    engine::PrefStore save(data / "prefs.db");
    save.SetString("anticheat_GameData", "kept");
  }
  auto vfs = std::make_unique<testsupport::FaultyVfsAsDefault>();
  testsupport::FaultScope fault(testsupport::StoreFault::NoAccess);
  app::AppOptions options;
  options.headless = true;
  options.fast = true;
  options.dataDir = data.string();
  options.server = "ws://127.0.0.1:9/socket.io/";
  int code = 0;
  std::string message;
  // The refusal has to come from the constructor; Run is never called. If nothing is thrown, code
  // stays 0 and the check for 3 fails.
  try {
    app::App application(options);
  } catch (const app::StartupRefused& refused) {
    code = refused.code();
    message = refused.what();
  }
  // The fault is lifted and the file system removed before the save is reopened, so the last check
  // reads the real file and shows that the refused start left it unchanged.
  fault.Set(testsupport::StoreFault::None);
  vfs.reset();
  EXPECT_EQ(code, 3);
  EXPECT_NE(message.find((data / "prefs.db").string()), std::string::npos) << message;
  engine::PrefStore reopened(data / "prefs.db");
  EXPECT_EQ(reopened.GetString("anticheat_GameData"), "kept");
}

}  // namespace
