// The popups and panels on the real game screen: every button a player can
// see takes a tap at its centre (nothing lies over it), and a script can
// drive the bag by object paths.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/content/content.hpp"
#include "app/content/panels.hpp"
#include "app/content/popups.hpp"
#include "game/game_config.hpp"
#include "game/game_controller.hpp"
#include "game/game_data.hpp"
#include "game/item_bag.hpp"
#include "game/popup_auto_click.hpp"
#include "game/popup_bag.hpp"
#include "game/popup_upgrade.hpp"
#include "game/popup_x2_speed.hpp"
#include "game/view_current_item.hpp"
#include "game/view_next_item.hpp"
#include "game/view_toast.hpp"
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

// What a tap on something the player cannot have yet does: the control
// looks it (greyed out, or the locked cell's shade), the toast says why, and
// nothing else happens: no coins, items, steps or picks change.
TEST_F(GameScreen, ATapOnWhatCannotBeHadYetShowsOnlyAToastSayingWhy) {
  const GameConfig& config = *GameConfig::INSTANCE;
  constexpr int64_t COINS = 7;
  GameData::INSTANCE->UpdateCoin(COINS);
  auto needed = [&](int64_t price) { return "Not enough coins: " + std::to_string(price - COINS) + " needed"; };
  const std::string bag = "Canvas/PopupCanvas/PopupBag/Body/";
  const std::string upgrade = "Canvas/PopupCanvas/PopupUpgrade/Body/";
  auto openBag = [&] {
    TapPath("Canvas/BtnBag");
    h.Seconds(0.35);
    TapPath(bag + "Grid/ItemBag1");  // the next item, Apple, picked
  };
  auto openUpgrade = [&] {
    TapPath("Canvas/BtnUpgrade");
    h.Seconds(0.35);
  };
  const struct {
    const char* what;
    std::function<void()> open;
    std::string tapped;
    bool greyFace;  // else a locked cell, shaded over
    std::string toast;
  } cases[] = {
      {"the next item's price", [] {}, "Canvas/ViewNextItem/BtnBuyCoinDisable", true,
       needed(config.listItem[1].priceCoin)},
      {"the bag's buy", openBag, bag + "Detail/BtnBuyCoin", true, needed(config.listItem[1].priceCoin)},
      {"a locked bag item", openBag, bag + "Grid/ItemBag3", false, "Unlocks after the " + config.listItem[2].name()},
      {"the lifting speed step", openUpgrade, upgrade + "LiftingSpeed/BtnCoin", true,
       needed(config.listUpgradeLiftingSpeed[1].priceCoin)},
      {"the earning scale step", openUpgrade, upgrade + "EarningScale/BtnCoin", true,
       needed(config.listUpgradeEarningScale[1].priceCoin)},
  };
  for (const auto& c : cases) {
    c.open();
    engine::GameObject* control = engine::GameObject::Find(c.tapped);
    ASSERT_NE(control, nullptr) << c.what;
    if (c.greyFace) {
      EXPECT_EQ(control->GetComponent<engine::Image>()->color, app::content::kit::palette::DISABLED) << c.what;
    } else {
      EXPECT_TRUE(control->GetComponent<ItemBag>()->locked->activeInHierarchy()) << c.what;
    }
    const GameData before = *GameData::INSTANCE;
    const std::optional<ItemConfig> picked = PopupBag::IsAwake() ? PopupBag::INSTANCE()->selectedItem() : std::nullopt;

    TapPath(c.tapped);
    ViewToast* toast = ViewToast::INSTANCE.Get();
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->IsShowing()) << c.what;
    EXPECT_EQ(toast->Text(), c.toast) << c.what;
    const GameData& after = *GameData::INSTANCE;
    EXPECT_EQ(after.coin, before.coin) << c.what;
    EXPECT_EQ(after.listItemUnlock.size(), before.listItemUnlock.size()) << c.what;
    EXPECT_EQ(after.itemIdUsed, before.itemIdUsed) << c.what;
    EXPECT_EQ(after.upgradeLiftingSpeed, before.upgradeLiftingSpeed) << c.what;
    EXPECT_EQ(after.upgradeEarningScale, before.upgradeEarningScale) << c.what;
    if (picked) {
      EXPECT_EQ(PopupBag::INSTANCE()->selectedItem()->id, picked->id) << c.what << " moved the pick";
    }
    // Over the popups, yet it takes no press from what lies beneath.
    engine::GameObject* hit = engine::PointerInput::HitTest(engine::ui::CenterOf(toast->toast.Get()));
    EXPECT_FALSE(hit && hit->transform->IsChildOf(toast->transform)) << c.what;

    h.Seconds(ViewToast::SHOW_SECONDS + 0.1);
    EXPECT_FALSE(toast->IsShowing()) << c.what << ": the toast runs out";
    for (const char* popup : {"PopupBag", "PopupUpgrade"})
      if (engine::GameObject* open = engine::GameObject::Find(std::string("Canvas/PopupCanvas/") + popup))
        engine::GameObject::Destroy(open);
    h.Frames(1);
  }

  // With the coins there, the same buttons are the buying colour again.
  GameData::INSTANCE->UpdateCoin(1'000'000);
  EXPECT_TRUE(engine::GameObject::Find("Canvas/ViewNextItem/BtnBuyCoin")->activeInHierarchy());
  openBag();
  EXPECT_EQ(engine::GameObject::Find(bag + "Detail/BtnBuyCoin")->GetComponent<engine::Image>()->color,
            app::content::kit::palette::BUY);
}

// Once ever: a later run on the same save says nothing of idle lifting.
TEST_F(GameScreen, TheFirstLiftThatStartsByItselfSaysSoOnceEver) {
  GameController* controller = GameController::INSTANCE.Get();
  engine::Transform* found = engine::GameObject::Find("Canvas")->transform->Find("HintLine");
  ASSERT_NE(found, nullptr);
  engine::GameObject* line = found->gameObject;
  ASSERT_TRUE(ViewCurrentItem::INSTANCE->IsWaiting());
  EXPECT_FALSE(line->activeSelf());
  h.Seconds(1.2);  // the wait runs out: the first idle lift
  ASSERT_FALSE(ViewCurrentItem::INSTANCE->IsWaiting());
  EXPECT_EQ(controller->HintText(), GameController::HINT_IDLE_LIFTING);
  EXPECT_TRUE(line->activeSelf());
  EXPECT_EQ(line->transform->Find("Text")->gameObject->GetComponent<engine::Text>()->text,
            GameController::HINT_IDLE_LIFTING);
  h.Seconds(GameController::HINT_GOAL_SECONDS);
  EXPECT_FALSE(line->activeSelf());
  h.Seconds(10);  // more idle lifts
  EXPECT_NE(controller->HintText(), GameController::HINT_IDLE_LIFTING);

  h.runtime().LoadSceneImmediately(app::content::GAME_SCENE);
  h.Frames(2);
  bool said = false;
  for (int i = 0; i < 100; ++i, h.Seconds(0.05))
    said = said || GameController::INSTANCE->HintText() == GameController::HINT_IDLE_LIFTING;
  EXPECT_FALSE(said) << "said again in a later run";
}

// The first idle lift of a player who taps first says it all the same.
TEST_F(GameScreen, APressedLiftIsNotIdleLifting) {
  ASSERT_TRUE(ViewCurrentItem::INSTANCE->IsWaiting());
  TapPath("Canvas/BtnLifting");
  ASSERT_FALSE(ViewCurrentItem::INSTANCE->IsWaiting());
  h.Seconds(1.5);  // the pressed lift, then the wait
  EXPECT_NE(GameController::INSTANCE->HintText(), GameController::HINT_IDLE_LIFTING);
  h.Seconds(1);  // the wait ran out: a lift by itself
  EXPECT_EQ(GameController::INSTANCE->HintText(), GameController::HINT_IDLE_LIFTING);
}
