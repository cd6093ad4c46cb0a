// The leaderboard popup as the front-end draws it, over a board seeded with
// sixty players: key L opens it, its rows read the seeded ranks, names,
// countries and heights, the player's own row among its neighbours is drawn
// in its own colour, and the pages turn. Set TARVEL_KEEP_SCREENSHOTS to a
// directory to keep the picture.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "leaderboard_fixture.hpp"
#include "app/game_keys.hpp"
#include "app/windowed.hpp"
#include "game/popup_leaderboard.hpp"
#include "platform/core/game_object.hpp"
#include "platform/frontend/sdl/sdl_frontend.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/tap.hpp"
#include "platform/ui/text.hpp"
#include "screenshot.hpp"

using namespace engine;
using frontendtest::Rgb;
using frontendtest::Screenshot;
using leaderboardtest::Game;
using leaderboardtest::SeededPlayer;
using leaderboardtest::Shown;
using leaderboardtest::TextAt;

namespace {

const std::string BOARDS = "Canvas/PopupCanvas/PopupLeaderboard/Body/Boards/";

// The colour drawn just inside a row's left edge (clear of its rank text).
Rgb RowColour(const Screenshot& shot, const std::string& row) {
  Rect r = GameObject::Find(BOARDS + row)->GetComponent<RectTransform>()->screenRect();
  return shot.At({r.x + 4, r.y + 3});
}

}  // namespace

TEST(LeaderboardScreen, KeyLShowsTheSeededTopAndThePlayerAmongItsNeighboursInItsOwnColour) {
  testsupport::DevServer server;
  leaderboardtest::SeedBoard(server, 60);
  Game game(server.Url());
  ASSERT_TRUE(game.RunUntil([] { return Game::Connected(); }));

  sdl::FrontendOptions options;
  options.window = false;
  options.sound = false;
  sdl::Frontend frontend(game.app().runtime(), options);
  frontend.SetKeys(app::GameKeys());
  frontend.KeyDown(SDLK_l);
  game.RunSeconds(0.6);
  ASSERT_TRUE(Shown("Canvas/PopupCanvas/PopupLeaderboard"));
  ASSERT_TRUE(game.RunUntil([] {
    return TextAt(BOARDS + "Top0/TextRank") == "#1" && Shown(BOARDS + "Near6") &&
           TextAt(BOARDS + "Near3/TextName").ends_with(" (you)");
  }));

  // Page one: the seeded 60th down to the 51st.
  for (int row = 0; row < PopupLeaderboard::ROWS_PER_PAGE; ++row) {
    const auto seeded = SeededPlayer(60 - row);
    const std::string at = BOARDS + "Top" + std::to_string(row);
    SCOPED_TRACE(at);
    EXPECT_EQ(TextAt(at + "/TextRank"), "#" + std::to_string(row + 1));
    EXPECT_EQ(TextAt(at + "/TextName"), seeded.name.empty() ? seeded.id : seeded.name);
    EXPECT_EQ(TextAt(at + "/TextCountry"), seeded.country);
    EXPECT_EQ(TextAt(at + "/TextHeight"), std::to_string(seeded.height) + " ft");
  }
  EXPECT_EQ(TextAt(BOARDS + "TextPage"), "1 / 5");
  // Around the player: consecutive ranks, heights not rising downwards.
  for (int row = 1; row < 7; ++row) {
    const std::string above = BOARDS + "Near" + std::to_string(row - 1), here = BOARDS + "Near" + std::to_string(row);
    EXPECT_EQ(std::stoi(TextAt(here + "/TextRank").substr(1)), std::stoi(TextAt(above + "/TextRank").substr(1)) + 1);
    EXPECT_LE(std::stoi(TextAt(here + "/TextHeight")), std::stoi(TextAt(above + "/TextHeight")));
  }

  testsupport::TempDir shots;
  std::filesystem::path dir = shots.Path();
  if (const char* keep = std::getenv("TARVEL_KEEP_SCREENSHOTS"); keep && *keep) dir = keep;
  const std::string file = (dir / "leaderboard-open.png").string();
  auto saved = app::SaveScreenshot(game.app().runtime(), file);
  ASSERT_TRUE(saved) << saved.error();
  Screenshot shot(file);
  ASSERT_TRUE(shot.ok());
  PopupLeaderboard* popup = PopupLeaderboard::INSTANCE();
  const Rgb mine = Rgb::Of(popup->colorMine), other = Rgb::Of(popup->colorRow);
  EXPECT_TRUE(RowColour(shot, "Near3").Near(mine, 8));
  for (const char* row : {"Top0", "Top9", "Near2", "Near4"}) EXPECT_TRUE(RowColour(shot, row).Near(other, 8)) << row;

  ASSERT_TRUE(ui::Tap(BOARDS + "BtnNext"));
  game.RunSeconds(0.1);
  EXPECT_EQ(TextAt(BOARDS + "Top0/TextRank"), "#11");
  EXPECT_EQ(TextAt(BOARDS + "TextPage"), "2 / 5");
  frontend.KeyDown(SDLK_ESCAPE);
  game.RunSeconds(0.6);
  EXPECT_FALSE(Shown("Canvas/PopupCanvas/PopupLeaderboard"));
}
