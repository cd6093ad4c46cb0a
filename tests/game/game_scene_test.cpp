#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "app/content/content.hpp"
#include "app/content/popups.hpp"
#include "app/content/scenery.hpp"
#include "framework/sound.hpp"
#include "game/character.hpp"
#include "game/game_config.hpp"
#include "game/game_controller.hpp"
#include "game/game_data.hpp"
#include "game/height_marks.hpp"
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
#include "platform/world/shape.hpp"
#include "platform/world/world_text.hpp"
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

// The lowest and highest of a subtree's shapes, each taken as its box: in
// world heights, and in screen heights through the main camera (y up).
struct Extent {
  float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
};
template <typename Measure>
Extent ExtentOf(const engine::GameObject* root, Measure measure) {
  Extent e;
  for (const engine::Shape* shape : root->GetComponentsInChildren<engine::Shape>()) {
    const engine::Matrix4x4 m = shape->localToWorldMatrix();
    const engine::Vector3 half = shape->size * 0.5f;
    for (int corner = 0; corner < 8; ++corner) {
      const float y = measure(m.MultiplyPoint3x4(
          {corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y, corner & 4 ? half.z : -half.z}));
      e.low = std::min(e.low, y), e.high = std::max(e.high, y);
    }
  }
  return e;
}
Extent WorldExtent(const engine::GameObject* root) {
  return ExtentOf(root, [](engine::Vector3 p) { return p.y; });
}
Extent ScreenExtent(const engine::GameObject* root) {
  return ExtentOf(root, [](engine::Vector3 p) { return engine::Camera::main()->WorldToScreenPoint(p).y; });
}
float ScreenY(engine::Vector3 world) { return engine::Camera::main()->WorldToScreenPoint(world).y; }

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

// Carried strengths and what the head has passed: the marks below it and the
// landmarks shorter than the character (scenery.hpp lists them lowest first).
TEST_F(GameScene, HeightMarksAndLandmarksStandAtTheirRealHeights) {
  GameConfig::INSTANCE->timeWaiting = 1000;  // no lift comes in while a case runs
  const struct {
    int64_t strength;
    int64_t feet;         // the character's height in whole feet
    int64_t step;         // between two lines
    size_t outgrown;      // landmarks the head is above
  } cases[] = {{0, 5, 1, 1},        {10, 7, 1, 2},        {2570, 12, 2, 3},       {58760, 16, 2, 4},
               {2000000, 23, 5, 5}, {100000000, 34, 5, 6}, {10000000000, 55, 10, 7}};
  auto* marks = engine::GameObject::Find("HeightMarks")->GetComponent<HeightMarks>();
  const std::span<const app::content::Landmark> landmarks = app::content::Landmarks();
  for (const auto& c : cases) {
    GameData::INSTANCE->UpdateStrength(c.strength - GameData::INSTANCE->strength);
    h.Seconds(0.5);  // past the resize and the camera's move
    Character* character = Character::INSTANCE.Get();
    const float head = character->GetHeight();
    ASSERT_EQ(static_cast<int64_t>(character->GetHeightFt()), c.feet) << c.strength;

    // Every mark shows where its height in the character's plane does, a
    // step above the last; the head is between the two around its height.
    ASSERT_FALSE(marks->Shown().empty()) << c.strength;
    int64_t below = 0;
    for (size_t i = 0; i < marks->Shown().size(); ++i) {
      const HeightMarks::Mark& mark = marks->Shown()[i];
      EXPECT_EQ(mark.feet, static_cast<int64_t>(i + 1) * c.step) << c.strength;
      const float height = static_cast<float>(mark.feet) / Character::UNIT_TO_FT;
      EXPECT_NEAR(ScreenY(mark.line->transform->position()), ScreenY({0, height, 0}), 0.05f)
          << mark.feet << "ft at strength " << c.strength;
      if (mark.label) {
        EXPECT_EQ(mark.label->text, std::to_string(mark.feet) + "ft");
      }
      if (height <= head) below = mark.feet;
    }
    EXPECT_EQ(below, c.feet / c.step * c.step) << c.strength;

    for (size_t i = 0; i < landmarks.size(); ++i) {
      const std::string path = std::string("Scenery/") + landmarks[i].path;
      engine::GameObject* landmark = engine::GameObject::Find(path);
      ASSERT_NE(landmark, nullptr) << path;
      const float top = WorldExtent(landmark).high;
      EXPECT_NEAR(top, landmarks[i].heightFt / Character::UNIT_TO_FT, 1e-3f) << path;
      EXPECT_EQ(top < head, i < c.outgrown) << path << " against the head at strength " << c.strength;
    }
  }
}

// Every item, held by a small, a middling and a tall body, at rest and
// through the whole press of a lift, stays on screen above the head (hair
// included) and below the height label's foot.
TEST_F(GameScene, HeldItemsKeepClearOfTheHeadAndTheHeightLabel) {
  GameConfig::INSTANCE->timeWaiting = 1000;
  Character* character = Character::INSTANCE.Get();
  engine::GameObject* head = character->body->transform->Find("Head")->gameObject;
  engine::GameObject* hair = character->body->transform->Find("Hair")->gameObject;
  engine::WorldText* label = GameController::INSTANCE->textHeight.Get();
  // 5.9 ft; 6.94 ft, the body grown almost a foot since the label last
  // moved a whole foot; 34 ft.
  for (const int64_t strength : {int64_t{0}, int64_t{8}, int64_t{100000000}}) {
    GameData::INSTANCE->UpdateStrength(strength - GameData::INSTANCE->strength);
    h.Seconds(0.5);
    for (const ItemConfig& item : GameConfig::INSTANCE->listItem) {
      if (!GameData::INSTANCE->IsUnlocked(item.id)) GameData::INSTANCE->UnlockItem(item.id);
      else GameData::INSTANCE->UseItem(item.id);
      h.Frames(1);
      const engine::GameObject* held = character->AttachedItem();
      ASSERT_NE(held, nullptr) << item.obPrefab;
      character->Lifting(false);
      for (int frame = 0; frame < 40; ++frame) {  // longer than the swing
        const Extent shown = ScreenExtent(held);
        const float headTop = std::max(ScreenExtent(head).high, ScreenExtent(hair).high);
        const float labelFoot = ScreenY(label->transform->position());
        EXPECT_GT(shown.low, headTop) << item.obPrefab << " at strength " << strength << ", frame " << frame;
        EXPECT_LT(shown.high, labelFoot) << item.obPrefab << " at strength " << strength << ", frame " << frame;
        h.Frames(1);
      }
    }
  }
}
