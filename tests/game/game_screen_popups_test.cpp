// The popups and panels on the real game screen: every button a player can
// see takes a tap at its centre (nothing lies over it), and a script can
// drive the bag by object paths.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/content/content.hpp"
#include "app/content/popups.hpp"
#include "game/game_config.hpp"
#include "game/game_data.hpp"
#include "game/popup_auto_click.hpp"
#include "game/popup_bag.hpp"
#include "game/popup_x2_speed.hpp"
#include "game/view_next_item.hpp"
#include "game_ui_fixture.hpp"
#include "harness.hpp"
#include "platform/core/paths.hpp"
#include "platform/ui/pointer_input.hpp"
#include "platform/ui/tap.hpp"
#include "services/tarvel_ads_sdk.hpp"
#include "ui_harness.hpp"

namespace {

class GameScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Paths::SetAssetsDirectory(std::string(TARVEL_SOURCE_DIR) + "/assets");
    gametest::LoadGame();
    Tarvel::TarvelAdsSdk::InstallAdsManager(std::make_unique<gametest::ScriptedAds>());
    app::content::RegisterItemModels();
    app::content::RegisterGameScene();
    app::content::RegisterPopups();
    h.runtime().LoadSceneImmediately(app::content::GAME_SCENE);
    h.Frames(2);
  }

  void TapPath(const std::string& path) {
    ASSERT_TRUE(engine::ui::Tap(path)) << path;
    h.Frames(1);
  }

  // The shown buttons under `root` that a tap at their centre would not
  // reach, by path.
  static std::vector<std::string> CoveredButtons(engine::GameObject* root) {
    std::vector<std::string> covered;
    for (engine::Button* button : root->GetComponentsInChildren<engine::Button>()) {
      engine::GameObject* hit = engine::PointerInput::HitTest(engine::ui::CenterOf(button->gameObject));
      if (hit != button->gameObject) covered.push_back(engine::ui::PathOf(button->gameObject));
    }
    return covered;
  }

  testsupport::UiScope ui;
  testsupport::Harness h;
};

}  // namespace

TEST_F(GameScreen, EveryShownButtonOfThePanelsAndPopupsTakesATap) {
  GameData::INSTANCE->UpdateCoin(1000000);  // the coin buttons rather than their greyed-out twins
  EXPECT_EQ(CoveredButtons(ViewNextItem::INSTANCE->gameObject), std::vector<std::string>{});

  const std::vector<std::pair<const char*, std::function<void()>>> openers = {
      {"PopupBag", [&] { TapPath("Canvas/BtnBag"); }},
      {"PopupUpgrade", [&] { TapPath("Canvas/BtnUpgrade"); }},
      {"PopupSetting", [&] { TapPath("Canvas/BtnSetting"); }},
      {"PopupX2Speed", [] { PopupX2Speed::INSTANCE()->Show({}); }},
      {"PopupAutoClick", [] { PopupAutoClick::INSTANCE()->Show({}); }},
  };
  for (const auto& [name, open] : openers) {
    open();
    h.Seconds(3.2);  // grown, and the no-thanks button of the offers shown
    engine::GameObject* popup = engine::GameObject::Find(std::string("Canvas/PopupCanvas/") + name);
    ASSERT_NE(popup, nullptr) << name;
    EXPECT_EQ(CoveredButtons(popup), std::vector<std::string>{}) << name;
    engine::GameObject* hit =
        engine::PointerInput::HitTest(engine::ui::CenterOf(engine::GameObject::Find("Canvas/BtnLifting")));
    EXPECT_TRUE(hit && hit->transform->IsChildOf(popup->transform))
        << name << " lets a tap through to the lift button";
    engine::GameObject::Destroy(popup);
    h.Frames(1);
  }
}

TEST_F(GameScreen, AScriptCanPickAnItemInTheBagAndCloseIt) {
  TapPath("Canvas/BtnBag");
  h.Seconds(0.35);
  TapPath("Canvas/PopupCanvas/PopupBag/Body/Grid/ItemBag1");
  EXPECT_EQ(PopupBag::INSTANCE()->selectedItem()->id, 1);
  TapPath("Canvas/PopupCanvas/PopupBag/Body/BtnClose");
  h.Seconds(0.3);
  EXPECT_FALSE(PopupBag::IsAwake());
}
