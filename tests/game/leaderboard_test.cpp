// The leaderboard as the player meets it, the whole game against the
// development server: the best height reported to the server, the popup
// offline and once the server is back, and the toasts of rank news.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "leaderboard_fixture.hpp"
#include "game/best_height_reporter.hpp"
#include "game/game_data.hpp"
#include "game/popup_leaderboard.hpp"
#include "game/view_leaderboard.hpp"
#include "platform/core/game_object.hpp"
#include "platform/ui/tap.hpp"
#include "platform/ui/text.hpp"

using leaderboardtest::Game;
using leaderboardtest::Shown;
using leaderboardtest::TextAt;
using testsupport::DevServer;

namespace {

BestHeightReporter* Reporter() {
  engine::GameObject* controller = engine::GameObject::Find("GameController");
  return controller ? controller->GetComponent<BestHeightReporter>() : nullptr;
}

// The bestHeightFt values of every update_property the server received, in order.
std::vector<std::string> ReportedHeights(const DevServer& server) {
  std::vector<std::string> heights;
  const nlohmann::json state = server.DebugState();
  for (const auto& r : state["received"]) {
    if (r["event"] == "update_property") heights.push_back(r["args"][0]["keyValues"].value("bestHeightFt", "?"));
  }
  return heights;
}

constexpr const char* POPUP = "Canvas/PopupCanvas/PopupLeaderboard";

}  // namespace

TEST(Leaderboard, TheBestHeightGoesToTheServerWhenItGrowsAtMostEveryTenSecondsAndAtOnceOnFocusLoss) {
  DevServer server;
  Game game(server.Url());
  ASSERT_TRUE(game.RunUntil([] { return Game::Connected() && Reporter() && Reporter()->LastSent() > 0; }));
  ASSERT_TRUE(game.RunUntil([&] { return !ReportedHeights(server).empty(); }));
  EXPECT_EQ(ReportedHeights(server)[0], "7") << "the starting best, once connected";

  // Far above what the lift cycle reaches by itself in these seconds.
  GameData::INSTANCE->UpdateHeightFt(20);
  game.RunSeconds(5);
  EXPECT_LT(Reporter()->LastSent(), 20) << "sent within ten seconds of the last";
  game.RunSeconds(5.2);
  EXPECT_EQ(Reporter()->LastSent(), 20);

  GameData::INSTANCE->UpdateHeightFt(30);
  game.app().runtime().SendFocus(false);
  EXPECT_EQ(Reporter()->LastSent(), 30) << "focus loss sends at once";
  game.app().runtime().SendFocus(true);
  game.app().runtime().SendFocus(false);  // nothing grew: nothing more is sent
  ASSERT_TRUE(game.RunUntil([&] {
    auto heights = ReportedHeights(server);
    return heights.size() >= 3 && heights.back() == "30";
  }));
  auto heights = ReportedHeights(server);
  EXPECT_EQ(heights[heights.size() - 2], "20");
  EXPECT_EQ(std::count(heights.begin(), heights.end(), "30"), 1);
}

TEST(Leaderboard, ThePopupSaysOfflineAndFillsItsRowsOnceTheServerIsBack) {
  DevServer server;
  leaderboardtest::SeedBoard(server, 12);
  server.Stop();  // its state and port are kept for the game to find later
  Game game(server.Url());
  ASSERT_TRUE(engine::ui::Tap("Canvas/BtnLeaderboard"));
  game.RunSeconds(0.5);
  ASSERT_TRUE(Shown(POPUP));
  EXPECT_TRUE(PopupLeaderboard::INSTANCE()->IsOffline());
  EXPECT_EQ(TextAt(std::string(POPUP) + "/Body/TextStatus"), PopupLeaderboard::OFFLINE_TEXT);
  EXPECT_FALSE(Shown(std::string(POPUP) + "/Body/Boards"));

  server.Start();
  ASSERT_TRUE(game.RunUntil([] { return TextAt(std::string(POPUP) + "/Body/Boards/Top0/TextHeight") == "24 ft"; }));
  EXPECT_FALSE(PopupLeaderboard::INSTANCE()->IsOffline());
  EXPECT_FALSE(Shown(std::string(POPUP) + "/Body/TextStatus"));
  EXPECT_EQ(TextAt(std::string(POPUP) + "/Body/Boards/Top0/TextRank"), "#1");
  // The player's own best (7 ft or a little more) sits among the seeded 2..24.
  ASSERT_TRUE(game.RunUntil([] { return Shown(std::string(POPUP) + "/Body/Boards/Near6"); }));
  EXPECT_TRUE(TextAt(std::string(POPUP) + "/Body/Boards/Near3/TextName").ends_with(" (you)"));
}

TEST(Leaderboard, BeingPassedAndPassingOthersShowAToast) {
  DevServer server;
  leaderboardtest::SeedBoard(server, 3);  // 2, 4 and 6 ft
  Game game(server.Url());
  ASSERT_TRUE(game.RunUntil([&] { return ReportedHeights(server).size() >= 4; }));  // the seeds' and the game's

  devserver_test::Player rival(server);
  const std::string rivalId = rival.InitSession(nullptr)["userInfo"]["id"];
  devserver_test::SetHeight(rival, "40");
  const std::string toast = "Canvas/RankToast";
  ASSERT_TRUE(game.RunUntil([&] { return Shown(toast); }));
  EXPECT_EQ(TextAt(toast + "/Text"), rivalId + " passed you: now #2");

  GameData::INSTANCE->UpdateHeightFt(50);
  game.app().runtime().SendFocus(false);
  game.app().runtime().SendFocus(true);
  ASSERT_TRUE(game.RunUntil([&] { return Shown(toast) && TextAt(toast + "/Text") == "You passed 1 player!"; }));
  game.RunSeconds(ViewLeaderboard::TOAST_SECONDS + 0.1);
  EXPECT_FALSE(Shown(toast));
}

// Each opening asks its own two requests, answered once; none leaves a
// listener or a pending request behind.
TEST(Leaderboard, OpeningThePopupAThousandTimesLeavesNoListenerBehind) {
  DevServer server;
  leaderboardtest::SeedBoard(server, 3);
  Game game(server.Url());
  ASSERT_TRUE(game.RunUntil([] { return Game::Connected(); }));
  Tarvel::ServerLogger* client = Tarvel::ServerLogger::Instance();
  ASSERT_NE(client, nullptr);
  auto listeners = [client] {
    return std::vector<size_t>{client->OnLeaderBoard.HandlerCount(), client->OnMyRank.HandlerCount(),
                               client->OnUserInfo.HandlerCount(), client->OnRankNotify.HandlerCount(),
                               client->OnUpdateRank.HandlerCount(), client->OnRangeBoard.HandlerCount()};
  };
  const auto before = listeners();
  for (int i = 0; i < 1000; ++i) {
    PopupLeaderboard::INSTANCE()->Show({});
    game.RunSeconds(0.02);
    PopupLeaderboard::INSTANCE()->Close();
    game.RunSeconds(0.02);
  }
  ASSERT_TRUE(game.RunUntil([client] { return client->PendingRequests() == 0; }, std::chrono::seconds(60)));
  EXPECT_EQ(listeners(), before);
}
