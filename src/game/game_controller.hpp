// The game scene's controller. It binds the screen's buttons, starts the
// endless lift cycle and turns every completed lift into strength, sells
// strength for coins, shows the character's height and the best height, the
// tap hint after 30 seconds without a lift, and the badge on the upgrade
// button while an upgrade is affordable. Labels follow the progress events.
//
// Every press of LIFT answers: the button dips, and a press that cannot
// start a lift (one runs already) says "Lifting..." on the hint line. The
// hint line also carries the goals: once ever, the first lift that starts by
// itself says that lifting goes on alone; and whenever a sale would pay a
// price the coins do not (the next item, an upgrade step), SELL pulses and
// the tap hint's hand, when it shows, points at SELL, and until the player
// has sold on such a cue the line says "Sell strength for coins".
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
#include <optional>
#include <string>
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

  static constexpr const char* HINT_LIFTING = "Lifting...";
  static constexpr const char* HINT_AUTO_LIFT = "Auto lift lifts for you";
  static constexpr const char* HINT_IDLE_LIFTING = "Lifting by itself: tap LIFT to go faster";
  static constexpr const char* HINT_SELL = "Sell strength for coins";
  static constexpr float HINT_PRESS_SECONDS = 0.8f;
  static constexpr float HINT_GOAL_SECONDS = 5;
  // The press's dip: how far LIFT shrinks and for how long.
  static constexpr float PRESS_SCALE = 0.9f;
  static constexpr float PRESS_SECONDS = 0.16f;
  // Where the tap hint's hand stands (its bottom middle) from SELL's lower
  // right corner while it points at SELL: its finger under the caption's
  // end, the hand below the face.
  static constexpr engine::Vector2 HAND_FROM_SELL_CORNER{-30, -36};
  // SELL's pulse while a sale would pay a price.
  static constexpr float PULSE_SCALE = 1.08f;
  static constexpr float PULSE_SECONDS = 0.8f;
  // Stored flags: the idle-lifting line was shown; a sale was made on the cue.
  static constexpr const char* PREF_HINT_IDLE_LIFTING = "hintIdleLiftingShown";
  static constexpr const char* PREF_HINT_SELL_LEARNED = "hintSellLearned";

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
  // The one line of hints (a pill holding textHint), hidden when empty.
  engine::Ref<engine::GameObject> hintLine;
  engine::Ref<engine::Text> textHint;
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
  // Starts or stops SELL's pulse as a sale would (or would no longer) pay
  // a price the coins do not.
  void CheckSellGoal();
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
  // The hand's place (its rect's bottom middle) while it points at SELL.
  static engine::Vector2 HandAtSell(engine::Vector2 sellAt, engine::Vector2 sellSize);
  bool SellPulsing() const { return sellPulse; }
  // What the hint line says; empty while it is hidden.
  std::string HintText() const;

 private:
  void BindButtons();
  void WriteBestHeight(int64_t heightFt);
  // A hint of `priority` replaces one of the same or a lower priority.
  void ShowHint(const char* text, float seconds, int priority);
  void HideHint(const char* text);
  void UpdateHint();
  void PlayPressDip();
  void WatchLiftCycle();
  void UpdateSellPulse();
  void PointHandAtSell(bool atSell);
  bool SaleWouldPayAPrice() const;

  const ItemConfig* usedItemConfig = nullptr;
  const ItemConfig* nextItemConfig = nullptr;
  float timeToShowHand = TIME_TO_SHOW_HAND;
  int64_t lastHeightFt = 0;

  bool liftStartedByPress = false;
  bool wasLifting = false;
  bool idleHintDone = false;  // shown in this run, or found stored
  bool sellPulse = false;
  double sellPulseStart = 0;
  const char* hintShown = nullptr;  // one of the HINT_ texts, or null
  int hintPriority = 0;
  double hintUntil = 0;
  std::optional<engine::Vector2> handHome;  // the hand's authored place, at LIFT

  // Kept by the timers file.
  engine::RoutineHandle coroutineShowOffer;
  int32_t indexShowPopupOffer = 0;
};
TARVEL_EVENT_HANDLER(GameController, EventUseItem, EventConst::USE_ITEM, true);
TARVEL_EVENT_HANDLER(GameController, EventUpdateCoin, EventConst::UPDATE_COIN, true);
TARVEL_EVENT_HANDLER(GameController, EventUpdateStrength, EventConst::UPDATE_STRENGTH, true);
