// The disk fills up in the middle of play: the game goes on, says so in its
// status line, and once there is room again everything played is saved.
#include <gtest/gtest.h>

#include <memory>

#include "app/app.hpp"
#include "app/status_line.hpp"
#include "faulty_vfs.hpp"
#include "framework/anti_cheat_pref.hpp"
#include "game/game_data.hpp"
#include "platform/json/json.hpp"
#include "platform/storage/pref_store.hpp"
#include "test_paths.hpp"

namespace {

TEST(StorageFaults, AFullDiskDuringPlayIsToldAndCostsNothingOnceItPasses) {
  testsupport::TempDir data;
  auto vfs = std::make_unique<testsupport::FaultyVfsAsDefault>();
  app::AppOptions o;
  o.headless = true;
  o.fast = true;
  o.autoplay = true;
  o.dataDir = data.Path().string();
  o.server = "ws://127.0.0.1:9/socket.io/";
  int64_t played = 0;
  {
    app::App application(o);
    application.loop().RunSeconds(20);
    ASSERT_EQ(app::DescribeProgress().find("NOT SAVED"), std::string::npos);

    testsupport::FaultScope fault(testsupport::StoreFault::DiskFull);
    application.loop().RunSeconds(30);
    application.runtime().SendFocus(false);  // flushes at once, and fails
    EXPECT_NE(app::DescribeProgress().find("PROGRESS NOT SAVED: the disk is full"), std::string::npos)
        << app::DescribeProgress();
    application.runtime().SendFocus(true);
    application.loop().RunSeconds(5);

    fault.Set(testsupport::StoreFault::None);
    application.runtime().SendFocus(false);
    EXPECT_EQ(app::DescribeProgress().find("NOT SAVED"), std::string::npos);
    played = GameData::INSTANCE->totalStrength;
  }
  vfs.reset();
  engine::PrefStore::OpenDefault(data.Path() / "prefs.db");
  const std::string stored = TarvelCommon::AntiCheatPref::GetString("GameData", std::nullopt).value_or("{}");
  engine::PrefStore::CloseDefault();
  EXPECT_GT(played, 0);
  EXPECT_EQ(engine::json::FromJson<GameData>(stored).totalStrength, played) << "what was played under the fault is kept";
}

// A full disk at start (SQLite first meets it as the index beside the log
// cannot grow): the game plays from the save, and the status line, like the
// window's strip, says the disk is full.
TEST(StorageFaults, AFullDiskAtStartIsNamedInTheStatusLine) {
  testsupport::TempDir data;
  GameData saved;
  saved.totalStrength = 4321;
  {
    engine::PrefStore store(data.Path() / "prefs.db");
    store.SetString("anticheat_GameData", *TarvelCommon::AntiCheatPref::Encrypt(engine::json::ToJson(saved)));
  }
  testsupport::FaultyVfsAsDefault vfs;
  testsupport::FaultScope fault(testsupport::StoreFault::DiskFull);
  app::AppOptions o;
  o.headless = true;
  o.fast = true;
  o.dataDir = data.Path().string();
  o.server = "ws://127.0.0.1:9/socket.io/";
  app::App application(o);
  application.loop().RunSeconds(2);
  EXPECT_NE(app::DescribeProgress().find("| PROGRESS NOT SAVED: the disk is full"), std::string::npos)
      << app::DescribeProgress();
  EXPECT_EQ(GameData::INSTANCE->totalStrength, saved.totalStrength) << "the game plays from the save";
}

}  // namespace
