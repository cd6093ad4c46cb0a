// A game screen without the rest of the game: a canvas with its popup
// canvas, the popup templates, a small item list and upgrade tracks, a fresh
// progress record, the remote defaults, and an ad back-end whose rewarded
// ads the test finishes by hand. Used by the tests of the panels, the bag,
// the popups and the controller's timers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <type_traits>

#include "framework/sound.hpp"
#include "game/game_config.hpp"
#include "game/game_data.hpp"
#include "game/view_current_item.hpp"
#include "harness.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/object.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "services/i_ads_manager.hpp"
#include "ui_harness.hpp"

namespace gametest {

// Rewarded ads wait until the test finishes them; interstitials close at
// once. Everything asked for is counted.
class ScriptedAds : public Tarvel::IAdsManager {
 public:
  void ConstructPaidCallback(std::function<void(int64_t, const std::string&)>) override {}
  void ConstructBannerLoadedCallback(std::function<void()>) override {}
  void ShowInterstitial(std::function<void()> onClosed) override;
  void ShowRewarded(std::function<void(bool)> onRewarded) override { pendingRewarded.push_back(std::move(onRewarded)); }
  void SetBannerPosition(Tarvel::AdsBannerPosition) override {}
  void ShowBanner() override { ++bannersShown; }
  void HideBanner() override {}
  bool IsRewardedReady() override { return rewardedReady; }
  bool IsInterstitialReady() override { return true; }
  // A rewarded ad is on screen until the test finishes it.
  bool IsFullscreenAdShowing() override { return !pendingRewarded.empty(); }
  engine::Vector2 GetBannerSize() override { return {0, 0}; }

  // Ends the oldest rewarded ad; false when none is showing.
  bool FinishRewarded(bool earned);

  bool rewardedReady = true;
  std::deque<std::function<void(bool)>> pendingRewarded;
  int interstitialsShown = 0;
  int bannersShown = 0;
};

// Items 0..4 priced 0, 100, 1000, 300000 and 300001 (the default limit for
// rewarded items is 300000), strengths 1, 3, 10, 50, 100; both tracks have
// three steps: lifting speed 1, 0.85 (50 coins), 0.5 (200); earning scale 1,
// 1.5 (100), 2 (400).
const char* TestConfigJson();

// The game's once-per-process start-up (run here when no earlier test of
// the process ran it), then a configuration (`configJson`, or the shipped
// one from the assets directory when null), a fresh progress record and the
// upgrade-step cache at its levels.
void LoadGame(const char* configJson = nullptr);

class GameUiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static const ItemConfig& Item(int32_t id) { return *GameConfig::INSTANCE->GetItemConfig(id); }
  static GameData& Data() { return *GameData::INSTANCE; }
  // Sets the balance through the record, so the handlers of "UPDATE_COIN"
  // see the change as they would in play.
  static void SetCoins(int64_t coins) { Data().UpdateCoin(coins - Data().coin); }
  static void Equip(int32_t id) { Data().UseItem(id); }

  // A tap at the control's centre, as a player's finger would land, and the
  // frame that delivers it.
  void Tap(engine::Object* control);
  template <class T>
  void Tap(const engine::Ref<T>& control) {
    ASSERT_NE(control.Get(), nullptr);
    Tap(control.Get());
  }

  // Whether the object of a control or marker is shown.
  template <class T>
  static bool Shown(const engine::Ref<T>& control) {
    T* c = control.Get();
    if (!c) return false;
    if constexpr (std::is_same_v<T, engine::GameObject>) return c->activeInHierarchy();
    else return c->gameObject->activeInHierarchy();
  }
  template <class T>
  static std::string TextOf(const engine::Ref<T>& label) {
    return label.Get() ? label.Get()->text : "<no label>";
  }

  // Builds a part of the screen as the scene builder would: its creation
  // steps run when `builder` returns.
  template <class F>
  auto Build(F&& builder) {
    decltype(builder()) made = nullptr;
    h.Build([&] {
      made = builder();
      return made->gameObject;
    });
    return made;
  }

  // The equipped-item panel with its two boost count-downs: where the
  // boosts run.
  ViewCurrentItem* MakeCurrentItemView();
  // A sound manager with the game's four sounds, each on its own source.
  TarvelCommon::SoundManager* MakeSounds();
  // How often the named sound was started.
  int TimesPlayed(const std::string& soundName) const;

  testsupport::UiScope ui;
  testsupport::Harness h;
  engine::Canvas* canvas = nullptr;
  ScriptedAds* ads = nullptr;
};

}  // namespace gametest
