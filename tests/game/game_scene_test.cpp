/*
 * Loads the whole game scene from the shipped assets, then plays it through taps and simulated
 * time. Labels and buttons are looked up by their object path, and the results are compared with
 * the progress record behind them. The content has to be registered before the scene is loaded,
 * and the registries are global, so they are emptied again after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/content/content.hpp"
#include "app/content/popups.hpp"
#include "framework/sound.hpp"
#include "game/character.hpp"
#include "game/game_config.hpp"
#include "game/game_controller.hpp"
#include "game/game_data.hpp"
#include "game/view_current_item.hpp"
#include "game_ui_fixture.hpp"
#include "harness.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/scene.hpp"
#include "platform/storage/pictures.hpp"
#include "platform/storage/resources.hpp"
#include "platform/ui/pointer_input.hpp"
#include "platform/ui/tap.hpp"
#include "platform/ui/text.hpp"
#include "platform/world/camera.hpp"
#include "services/remote_config.hpp"
#include "ui_harness.hpp"

namespace {

// The "Game" scene as the application builds it, on the shipped
// configuration and a fresh progress record.
class GameScene : public ::testing::Test {
 protected:
  // The assets directory comes first because loading the game's data depends on it, and all
  // registrations come before the load because the scene is built from them. The remote config is
  // static, so it is put back to its defaults in case an earlier test changed it.
  void SetUp() override {
    engine::Paths::SetAssetsDirectory(std::string(TARVEL_SOURCE_DIR) + "/assets");
    gametest::LoadGame();
    Tarvel::RemoteConfig::CONFIG = Tarvel::RemoteConfig{};
    app::content::RegisterItemModels();
    app::content::RegisterPopups();
    app::content::RegisterSilentSounds();
    app::content::RegisterGameScene();
    h.runtime().LoadSceneImmediately(app::content::GAME_SCENE);
    h.Frames(1);
  }
  void TearDown() override {
    engine::SceneManagement::ClearRegistry();
    engine::Resources::ClearPrefabs();
    engine::Pictures::Clear();
    engine::AudioClips::Clear();
    GameData::INSTANCE.reset();
    GameConfig::INSTANCE.reset();
  }

  // A missing object or text component yields a marker with the path instead of a null pointer, so
  // a failed comparison says which label was not found.
  static std::string Label(const char* path) {
    engine::GameObject* object = engine::GameObject::Find(path);
    engine::Text* text = object ? object->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : "<no label at " + std::string(path) + ">";
  }
  // Every level other than Message counts, so anything logged above a plain message makes this
  // true.
  bool LoggedErrors() {
    for (const engine::LogLine& line : h.log().Lines())
      if (line.level != engine::LogLevel::Message) return true;
    return false;
  }

  testsupport::UiScope ui;
  testsupport::Harness h;
};

const char* const BUTTONS[] = {"Canvas/BtnLifting", "Canvas/BtnSell",      "Canvas/BtnBag",      "Canvas/BtnUpgrade",
                               "Canvas/BtnSetting", "Canvas/BtnX2Speed", "Canvas/BtnAutoClick"};

}  // namespace

TEST_F(GameScene, AFreshInstallShowsTheStartingLabels) {
  EXPECT_EQ(Label("Canvas/TextBestHeight"), "Best: 7ft");
  EXPECT_EQ(Label("Canvas/CoinPanel/TextCoin"), "0");
  EXPECT_EQ(Label("Canvas/StrengthPanel/TextStrength"), "0");
  EXPECT_EQ(Label("Canvas/ViewCurrentItem/TextItemName"), "Feather");
  EXPECT_EQ(GameController::INSTANCE->textHeight->text, "5ft");
  EXPECT_FALSE(LoggedErrors());
}

TEST_F(GameScene, EveryButtonOfTheScreenIsUncoveredAndWired) {
  for (const char* path : BUTTONS) {
    engine::GameObject* button = engine::GameObject::Find(path);
    ASSERT_NE(button, nullptr) << path;
    // The hit test must return the button itself. A panel or label lying over its centre would be
    // returned instead and take the player's tap.
    EXPECT_EQ(engine::PointerInput::HitTest(engine::ui::CenterOf(button)), button) << path << " is covered";
    EXPECT_GT(button->GetComponent<engine::Button>()->onClick.listenerCount(), 0u) << path;
  }
}

TEST_F(GameScene, HoldsTheWorldTheControllerDrives) {
  ASSERT_NE(engine::Camera::main(), nullptr);
  Character* character = Character::INSTANCE.Get();
  ASSERT_NE(character, nullptr);
  ASSERT_NE(character->AttachedItem(), nullptr);
  // The starter item has to be attached already after the single frame that SetUp runs.
  EXPECT_EQ(character->AttachedItem()->name, "feather");
  for (const char* state : {"0", "1", "2"}) EXPECT_TRUE(character->animator->HasState(0, state)) << state;
  EXPECT_TRUE(character->animator->HasState(Character::SWING_LAYER, Character::SWING_STATE));
  ASSERT_NE(engine::GameObject::Find("Canvas/PopupCanvas"), nullptr);
  auto* sounds = TarvelCommon::SoundManager::INSTANCE.Get();
  ASSERT_NE(sounds, nullptr);
  for (const char* name : {"Music", "Lift", "CoinCollected", "Click"}) EXPECT_TRUE(sounds->dicSound.count(name)) << name;
  ASSERT_EQ(sounds->listMusic.size(), 1u);
}

TEST_F(GameScene, TappingLiftsAndSellingTurnsStrengthIntoCoins) {
  int taps = 0;
  for (int i = 0; i < 40; ++i) {
    // Taps only while the view is waiting, so none is sent during a lift. The 40 rounds of 3
    // frames give 120 frames in all.
    if (ViewCurrentItem::INSTANCE->IsWaiting() && engine::ui::Tap("Canvas/BtnLifting")) ++taps;
    h.Frames(3);
  }
  EXPECT_GT(taps, 0);
  // Copied before the sale, which sets the strength to 0.
  const int64_t strength = GameData::INSTANCE->strength;
  EXPECT_GT(strength, 0);
  EXPECT_EQ(Label("Canvas/StrengthPanel/TextStrength"), std::to_string(strength));
  ASSERT_TRUE(engine::ui::Tap("Canvas/BtnSell"));
  h.Frames(1);
  // On a fresh record the earning upgrade is at level 0 and each point of strength sells for one
  // coin.
  EXPECT_EQ(GameData::INSTANCE->coin, strength);
  EXPECT_EQ(Label("Canvas/CoinPanel/TextCoin"), std::to_string(strength));
  EXPECT_EQ(GameData::INSTANCE->strength, 0);
}

TEST_F(GameScene, AMinuteOfPlayWithoutInputKeepsLifting) {
  h.Seconds(60);
  // One lift every wait and lift (2 s), the strength of the starter item each.
  EXPECT_GE(GameData::INSTANCE->strength, 28);
  EXPECT_TRUE(engine::GameObject::Find("Canvas/Hand"));  // the tap hint, after 30 s
  EXPECT_FALSE(LoggedErrors());
}
