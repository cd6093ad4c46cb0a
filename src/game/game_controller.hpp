// The game scene's controller. It binds the screen's buttons, starts the
// endless lift cycle and turns every completed lift into strength, sells
// strength for coins, shows the character's height and the best height, the
// tap hint after 30 seconds without a lift, and the badge on the upgrade
// button while an upgrade is affordable. Labels follow the progress events.
//
// Three files make the class: game_controller.cpp (the loop above),
// game_controller_boosts.cpp (the double-speed and auto-lift buttons, and
// what the last run left: its boosts and its time away) and
// game_controller_timers.cpp (music, banner, the interstitial and offer
// timers, the popup buttons). The timers file fills in the members marked
// below; everything else calls them at the points where they belong.
//
// Main thread only: creation, frame calls, taps and the lift cycle's
// callback. Event handlers run inside the progress operation that pushes,
// so after a sale returns the labels and the badge are already current.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/event_mono_behaviour.hpp"
#include "game/game_config.hpp"
#include "game/game_events.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"
#include "platform/core/routine.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "platform/world/world_text.hpp"

enum class GameState : int32_t { NON = 0, LOADING = 1, PLAYING = 2 };

class GameController : public TarvelCommon::EventMonoBehaviour {
 public:
  static inline engine::ProcessLocal<engine::Ref<GameController>> INSTANCE{};

  static constexpr float TIME_TO_SHOW_HAND = 30;
  static constexpr float HEIGHT_LABEL_OFFSET = 0.8f;  // times the body's scale, above the body's height

  GameState state = GameState::NON;
  bool isMarketingBuild = false;
  engine::Ref<engine::Text> textStrength;
  engine::Ref<engine::Text> textCoin;
  engine::Ref<engine::WorldText> textHeight;
  engine::Ref<engine::Text> textBestHeight;
  engine::Ref<engine::Button> btnSell;
  engine::Ref<engine::Button> btnLifting;
  engine::Ref<engine::Button> btnBag;
  engine::Ref<engine::Button> btnUpgrade;
  engine::Ref<engine::Button> btnX2Speed;
  engine::Ref<engine::Button> btnAutoClick;
  engine::Ref<engine::Button> btnSetting;
  engine::Ref<engine::GameObject> hand;
  engine::Ref<engine::GameObject> waringUpgrade;
  engine::Ref<engine::Button> btnTest;
  std::vector<engine::Ref<engine::GameObject>> listOb;  // authored, not used by the code
  std::vector<engine::Ref<engine::Image>> listSprite;
  std::vector<engine::Ref<engine::Text>> listText;

  void Awake() override;
  void Start() override;
  void Update() override;

  void LoadGame();
  void LoadItem();
  void GamePlay();
  void LiftingComplete();
  float GetEarningScale() const;
  void OnBtnLiftingClick();
  void OnBtnSellClick();
  void CheckWarningUpgrade();
  // The marketing toggle: fades the listed images and texts out and in.
  void OnBtnTestClick();

  void EventUpdateCoin(UpdateCoinEvent& e);
  void EventUpdateStrength(UpdateStrengthEvent& e);
  void EventUseItem(UseItemEvent& e);

  // Boost buttons (game_controller_boosts.cpp): a rewarded advertisement,
  // and on its reward the boost.
  void OnBtnX2SpeedClick();
  void OnBtnAutoClick();
  // At the start of play: what the last run left (OfflineProgress, added to
  // this object): its boosts resume, its time away is granted.
  void ResumeFromLastRun();

  // --- Filled in by game_controller_timers.cpp ---
  // Start of play, between loading the game and writing the best height:
  // the music, the bottom banner and the two timers.
  void OnStartTimers();
  // After the items are loaded again on "USE_ITEM": the offer after a
  // costly unlock, the banner.
  void OnUseItemExtra(UseItemEvent& e);
  void OnBtnBagClick();
  void OnBtnUpgradeClick();
  void OnBtnSettingClick();
  engine::Routine HandlerShowInterstitial();
  engine::Routine HandlerShowPopupOffer();
  void ShowPopupOffer();

  // For tests and the status line.
  const ItemConfig* UsedItem() const { return usedItemConfig; }
  const ItemConfig* NextItem() const { return nextItemConfig; }
  float TimeToShowHand() const { return timeToShowHand; }
  int64_t LastHeightFt() const { return lastHeightFt; }

 private:
  void BindButtons();
  void WriteBestHeight(int64_t heightFt);

  const ItemConfig* usedItemConfig = nullptr;
  const ItemConfig* nextItemConfig = nullptr;
  float timeToShowHand = TIME_TO_SHOW_HAND;
  int64_t lastHeightFt = 0;

  // Kept by the timers file.
  engine::RoutineHandle coroutineShowOffer;
  int32_t indexShowPopupOffer = 0;
};
TARVEL_EVENT_HANDLER(GameController, EventUseItem, EventConst::USE_ITEM, true);
TARVEL_EVENT_HANDLER(GameController, EventUpdateCoin, EventConst::UPDATE_COIN, true);
TARVEL_EVENT_HANDLER(GameController, EventUpdateStrength, EventConst::UPDATE_STRENGTH, true);
