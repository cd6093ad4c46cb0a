/*
 * Runs the main play scene: it wires the buttons, starts the lift cycle and keeps the labels,
 * hints and cues in step with GameData. ViewCurrentItem drives the cycle and calls
 * LiftingComplete, which adds the item's strength to the record; a sale turns that strength into
 * coins. The handlers for coin, strength and item events read the record again, refresh the labels
 * and decide anew whether the upgrade badge and the sell cue are on. Update handles what depends
 * on time: the hand, the hint line, the sell pulse and the height label.
 */
#include "game/game_controller.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "framework/anti_cheat_pref.hpp"
#include "game/app_utils.hpp"
#include "game/character.hpp"
#include "game/coin_fly.hpp"
#include "game/economy_log.hpp"
#include "game/game_data.hpp"
#include "game/game_manager.hpp"
#include "game/view_current_item.hpp"
#include "game/view_next_item.hpp"
#include "game/view_show_text_fx.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/core/tween.hpp"
#include "platform/ui/rect_transform.hpp"

namespace {

// strength × factor in 32-bit floats, truncated toward zero. A product
// beyond the 64-bit range (only a damaged record could carry that much)
// is held at the largest balance instead of converting out of range.
int64_t CoinsForStrength(int64_t strength, float factor) {
  // Strength 25 at factor 1.1 makes about 27.5, which is credited as 27 coins.
  const float coins = static_cast<float>(strength) * factor;
  // The limit is 2^63, the first float too large for int64_t. The negated comparison also catches
  // NaN, which is not greater than 0 and so gives 0.
  if (!(coins < 9.2233720368547758e18f)) return coins > 0 ? std::numeric_limits<int64_t>::max() : 0;
  if (coins < -9.2233720368547758e18f) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(coins);
}

std::string Feet(int64_t heightFt) { return AppUtils::FormatNumber(heightFt) + "ft"; }

// A stored flag that cannot be read counts as not set: the hint shows again.
bool StoredFlag(const char* key) {
  try {
    return TarvelCommon::AntiCheatPref::GetInt(key, 0) == 1;
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("GameController: the stored flag \"") + key + "\" cannot be read (" + e.what() +
                       "); it counts as not set");
    return false;
  }
}

void StoreFlag(const char* key) { TarvelCommon::AntiCheatPref::SetInt(key, 1); }

int64_t SaturatingAdd(int64_t a, int64_t b) {
  // Tested by subtraction, so the check cannot overflow itself: with b = 10, an a above max - 10
  // gives max.
  if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) return std::numeric_limits<int64_t>::max();
  return a + b;
}

// A larger value wins while a hint is still on the line; ShowHint compares these.
enum HintPriority { PRESS_HINT = 0, IDLE_HINT = 1, SELL_HINT = 2 };

// The listener keeps a Ref and looks the controller up at each click, so a click does nothing once
// Get gives null. A button that is not set in the scene is skipped.
void Listen(const engine::Ref<engine::Button>& button, engine::Ref<GameController> self,
            void (GameController::*handler)()) {
  if (engine::Button* b = button.Get())
    b->onClick.AddListener([self, handler] {
      if (GameController* controller = self.Get()) (controller->*handler)();
    });
}

}  // namespace

void GameController::Awake() {
  EventMonoBehaviour::Awake();
  INSTANCE = this;
  GameManager::Init();
  BindButtons();
}

void GameController::BindButtons() {
  engine::Ref<GameController> self = this;
  Listen(btnSell, self, &GameController::OnBtnSellClick);
  Listen(btnLifting, self, &GameController::OnBtnLiftingClick);
  Listen(btnBag, self, &GameController::OnBtnBagClick);
  Listen(btnUpgrade, self, &GameController::OnBtnUpgradeClick);
  Listen(btnX2Speed, self, &GameController::OnBtnX2SpeedClick);
  Listen(btnAutoClick, self, &GameController::OnBtnAutoClick);
  Listen(btnSetting, self, &GameController::OnBtnSettingClick);
  Listen(btnTest, self, &GameController::OnBtnTestClick);
}

// LoadGame comes first because CheckWarningUpgrade ends in the sell-cue check, which reads the
// nextItemConfig that LoadItem sets. GameData::INSTANCE and GameConfig::INSTANCE are dereferenced
// without a test on this path, so both must be loaded before Start runs.
void GameController::Start() {
  LoadGame();
  ResumeFromLastRun();
  OnStartTimers();
  WriteBestHeight(GameData::INSTANCE->bestHeightFt);
  CheckWarningUpgrade();
}

void GameController::LoadGame() {
  state = GameState::LOADING;
  // The item is set before GamePlay starts the cycle, because LiftingComplete grants nothing while
  // usedItemConfig is null.
  LoadItem();
  if (engine::Text* label = textStrength.Get()) label->text = AppUtils::FormatSortNumber(GameData::INSTANCE->strength);
  if (engine::Text* label = textCoin.Get()) label->text = AppUtils::FormatSortNumber(GameData::INSTANCE->coin);
  GamePlay();
}

void GameController::GamePlay() {
  state = GameState::PLAYING;
  engine::Ref<GameController> self = this;
  if (ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get())
    view->RunProgress([self] {
      if (GameController* controller = self.Get()) controller->LiftingComplete();
    });
  else
    engine::Log::Error("GameController: the scene has no ViewCurrentItem; the lift cycle does not run");
}

void GameController::LoadItem() {
  const GameConfig& config = *GameConfig::INSTANCE;
  const int32_t id = GameData::INSTANCE->itemIdUsed;
  // Both pointers point into GameConfig's item list, so they hold only as long as that object
  // does. nextItemConfig is null when the last item is equipped, and the next-item views are given
  // that null as it is.
  usedItemConfig = config.GetItemConfig(id);
  nextItemConfig = config.GetNextItemConfig(id);
  if (ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get()) {
    if (usedItemConfig) view->InitItem(*usedItemConfig);
    else engine::Log::Error("GameController: no item has the equipped id " + std::to_string(id));
  }
  if (ViewNextItem* next = ViewNextItem::INSTANCE.Get()) next->InitItem(nextItemConfig);
  if (ViewNextItem2* next2 = ViewNextItem2::INSTANCE.Get()) next2->InitItem(config.GetNextItemConfig2(id));
}

void GameController::LiftingComplete() {
  if (!usedItemConfig) return;
  const int64_t gained = usedItemConfig->strength;
  GameData::INSTANCE->UpdateStrength(gained);
  if (ViewShowTextFx* fx = ViewShowTextFx::INSTANCE.Get()) fx->ShowStrengthFx(gained);
}

float GameController::GetEarningScale() const {
  // With no earning step set, strength sells one for one.
  return GameManager::upgradeStepConfigEarningScale ? GameManager::upgradeStepConfigEarningScale->value : 1.0f;
}

// A press while the cycle waits lifts at once. One during a lift (or under
// auto lift) cannot start another: the dip and the hint line say it was
// heard and that the lift under way goes on.
void GameController::OnBtnLiftingClick() {
  // Any press restarts the countdown to the pointing hand, even one that cannot start a lift.
  timeToShowHand = TIME_TO_SHOW_HAND;
  if (engine::GameObject* h = hand.Get()) h->SetActive(false);
  PlayPressDip();
  HideHint(HINT_IDLE_LIFTING);
  ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get();
  if (!view) return;
  // Auto lift is tested before the waiting phase, so under auto lift a press gets the hint line
  // even while the cycle waits.
  if (view->autoClick) {
    ShowHint(HINT_AUTO_LIFT, HINT_PRESS_SECONDS, PRESS_HINT);
    return;
  }
  if (view->IsWaiting()) {
    // Set before the lift starts, so that WatchLiftCycle does not take this lift for an idle one.
    liftStartedByPress = true;
    view->CheckToLifting();
    return;
  }
  ShowHint(HINT_LIFTING, HINT_PRESS_SECONDS, PRESS_HINT);
}

// The dip restarts at every press, from full size.
void GameController::PlayPressDip() {
  engine::Button* button = btnLifting.Get();
  if (!button) return;
  engine::Transform* t = button->transform;
  // The running dip is ended before the scale is reset; left alive, it would go on writing its own
  // scale over the new one.
  engine::Tweens::Kill(t);
  t->SetLocalScale({1, 1, 1});
  engine::Ref<engine::Transform> target(t);
  engine::Tweens::Value(t, PRESS_SECONDS,
                        [target](float p) {
                          // The sine goes 0, 1, 0 as p goes 0, 0.5, 1, so the button shrinks from
                          // full size to PRESS_SCALE and comes back to full size. The ease is
                          // linear because the sine already shapes the motion.
                          const float s = 1 - (1 - PRESS_SCALE) * std::sin(std::numbers::pi_v<float> * p);
                          if (engine::Transform* x = target.Get()) x->SetLocalScale({s, s, 1});
                        })
      .SetEase(engine::Ease::Linear)
      .SetIgnoreTimeScale();
}

// A lift that starts with no press and no auto lift is idle lifting; the
// first one ever says so on the hint line.
void GameController::WatchLiftCycle() {
  ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get();
  if (!view || !view->IsRunning()) return;
  const bool lifting = !view->IsWaiting();
  // Comparing with wasLifting picks out the first frame of a lift, so a lift is judged once and
  // not on each of its frames.
  if (lifting && !wasLifting && !liftStartedByPress && !view->autoClick && !idleHintDone) {
    // Set before the stored flag is read, so this controller looks it up at most once for this
    // hint.
    idleHintDone = true;
    if (!StoredFlag(PREF_HINT_IDLE_LIFTING)) {
      StoreFlag(PREF_HINT_IDLE_LIFTING);
      engine::Log::Message(std::string("Hint: ") + HINT_IDLE_LIFTING);
      ShowHint(HINT_IDLE_LIFTING, HINT_GOAL_SECONDS, IDLE_HINT);
    }
  }
  // Cleared on each frame the cycle runs, so a press accounts for its own lift and not for a later
  // one that starts by itself.
  liftStartedByPress = false;
  wasLifting = lifting;
}

void GameController::ShowHint(const char* text, float seconds, int priority) {
  const double now = engine::Time::timeAsDouble();
  // With IDLE_HINT (1) on the line, a PRESS_HINT (0) is dropped and a SELL_HINT (2) replaces it;
  // an equal priority also replaces. Once hintUntil has passed, any hint may take the line.
  if (hintShown && now < hintUntil && hintPriority > priority) return;
  // The pointer is kept, not a copy, so the text must outlive its time on the line.
  hintShown = text;
  hintPriority = priority;
  hintUntil = now + seconds;
  if (engine::Text* label = textHint.Get()) label->text = text;
  if (engine::GameObject* line = hintLine.Get()) line->SetActive(true);
}

void GameController::HideHint(const char* text) {
  // Compares addresses, not characters, so a caller must pass the same constant it gave to
  // ShowHint. If another hint has taken the line since, this does nothing and the newer one stays.
  if (hintShown != text) return;
  hintShown = nullptr;
  if (engine::GameObject* line = hintLine.Get()) line->SetActive(false);
}

void GameController::UpdateHint() {
  if (hintShown && engine::Time::timeAsDouble() >= hintUntil) HideHint(hintShown);
}

std::string GameController::HintText() const { return hintShown ? hintShown : ""; }

// Any price the coins do not pay but the coins after a sale of everything
// carried would: the next item (unless owned), the next step of either track.
bool GameController::SaleWouldPayAPrice() const {
  const GameData& data = *GameData::INSTANCE;
  const GameConfig& config = *GameConfig::INSTANCE;
  // The addition saturates because CoinsForStrength may already return the largest int64_t.
  const int64_t afterSale = SaturatingAdd(data.coin, CoinsForStrength(data.strength, GetEarningScale()));
  // With 40 coins and 100 strength at scale 1.5, the balance after a sale is 190. A price of 120
  // counts; 30 is already affordable and 200 stays out of reach.
  auto paid = [&](int64_t price) { return data.coin < price && afterSale >= price; };
  if (nextItemConfig && !data.IsUnlocked(nextItemConfig->id) && paid(nextItemConfig->priceCoin)) return true;
  const UpgradeStepConfig* speed = config.GetNextLiftingSpeed();
  const UpgradeStepConfig* earning = config.GetNextEarningScale();
  return (speed && paid(speed->priceCoin)) || (earning && paid(earning->priceCoin));
}

void GameController::CheckSellGoal() {
  const bool goal = SaleWouldPayAPrice();
  // Acts on a change only, so the event handlers may call this freely without restarting the pulse
  // or showing the hint again.
  if (goal == sellPulse) return;
  sellPulse = goal;
  PointHandAtSell(goal);
  if (goal) {
    sellPulseStart = engine::Time::unscaledTimeAsDouble();
    // The stored flag silences the text alone; the pulse and the moved hand still show a player
    // who has learned to sell.
    if (!StoredFlag(PREF_HINT_SELL_LEARNED)) {
      engine::Log::Message(std::string("Hint: ") + HINT_SELL);
      ShowHint(HINT_SELL, HINT_GOAL_SECONDS, SELL_HINT);
    }
    return;
  }
  HideHint(HINT_SELL);
  // UpdateSellPulse stops writing once sellPulse is false, so without this reset the button would
  // stay at whatever size the pulse had reached.
  if (engine::Button* b = btnSell.Get()) b->transform->SetLocalScale({1, 1, 1});
}

// The hand's own place points at LIFT. At SELL, whose caption fills more of
// the narrower face, it stands lower, clear of the caption. Both are placed
// from the bottom middle.
void GameController::PointHandAtSell(bool atSell) {
  engine::GameObject* h = hand.Get();
  auto* handRect = h ? h->GetComponent<engine::RectTransform>() : nullptr;
  if (!handRect) return;
  // Remembered before the first move; read any later, it could be the place at SELL and the hand
  // would never return to LIFT.
  if (!handHome) handHome = handRect->anchoredPosition();
  engine::Button* sell = btnSell.Get();
  if (!atSell || !sell) {
    handRect->SetAnchoredPosition(*handHome);
    return;
  }
  const engine::RectTransform* r = sell->rectTransform();
  handRect->SetAnchoredPosition(HandAtSell(r->anchoredPosition(), r->sizeDelta()));
}

engine::Vector2 GameController::HandAtSell(engine::Vector2 sellAt, engine::Vector2 sellSize) {
  // Half the width is added to x but no height to y. For a button at (100, 200) that is 80 wide,
  // the hand stands at (140, 200) plus HAND_FROM_SELL_CORNER.
  return {sellAt.x + sellSize.x / 2 + HAND_FROM_SELL_CORNER.x, sellAt.y + HAND_FROM_SELL_CORNER.y};
}

void GameController::UpdateSellPulse() {
  if (!sellPulse) return;
  engine::Button* b = btnSell.Get();
  if (!b) return;
  const double t = engine::Time::unscaledTimeAsDouble() - sellPulseStart;
  // The wave is 0 at t = 0, 1 after half of PULSE_SECONDS and 0 again after the whole, so the
  // button swells from normal size to PULSE_SCALE and back without a jump at the start.
  const float wave = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * t / PULSE_SECONDS));
  const float s = 1 + (PULSE_SCALE - 1) * wave;
  b->transform->SetLocalScale({s, s, 1});
}

// Nothing carried is not refused: the sale credits 0 and still pushes, saves
// and plays the coin flight.
void GameController::OnBtnSellClick() {
  // Selling while the cue is on counts as having learned it. The flag is read before the balances
  // change, because CheckSellGoal may clear sellPulse afterwards.
  if (sellPulse) StoreFlag(PREF_HINT_SELL_LEARNED);
  GameData& data = *GameData::INSTANCE;
  // Copied first, so the coins, the amount taken away and the logged event refer to the same
  // strength. Carrying 150 at scale 1.5 credits 225 coins and takes off 150.
  const int64_t carried = data.strength;
  const int64_t coins = CoinsForStrength(carried, GetEarningScale());
  data.UpdateCoin(coins);
  data.UpdateStrength(-carried);
  if (carried > 0) EconomyLog::Sell(carried, coins);
  if (CoinFly* fly = CoinFly::INSTANCE.Get()) fly->FlyCoin();
}

void GameController::Update() {
  // Nothing to tap while auto lift runs: no hint, and its 30 seconds start
  // when the boost ends.
  const ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get();
  if (view && view->autoClick) {
    timeToShowHand = TIME_TO_SHOW_HAND;
    if (engine::GameObject* h = hand.Get(); h && h->activeSelf()) h->SetActive(false);
  }
  timeToShowHand -= engine::Time::deltaTime();
  if (timeToShowHand < 0) {
    // Held at 0, so the next frame's time takes it below 0 again and the hand is kept on until a
    // press resets the countdown.
    timeToShowHand = 0;
    if (engine::GameObject* h = hand.Get()) h->SetActive(true);
  }
  WatchLiftCycle();
  UpdateHint();
  UpdateSellPulse();

  Character* character = Character::INSTANCE.Get();
  // From here on the frame deals with height alone. Work that must run on every frame belongs
  // above this return and the one for an unchanged height.
  if (!character) return;
  // Cut to whole feet, so growing from 12.3 to 12.9 leaves the label and the best height
  // untouched.
  const int64_t heightFt = static_cast<int64_t>(character->GetHeightFt());
  if (heightFt == lastHeightFt) return;
  lastHeightFt = heightFt;
  if (engine::WorldText* label = textHeight.Get()) {
    label->text = Feet(heightFt);
    if (engine::GameObject* body = character->body.Get()) {
      const engine::Vector3 bodyScale = body->transform->localScale();
      engine::Vector3 at = label->transform->localPosition();
      // The offset grows with the body's scale, as the label itself does, so the gap above the
      // head keeps its proportion.
      at.y = character->GetHeight() + HEIGHT_LABEL_OFFSET * bodyScale.y;
      label->transform->SetLocalPosition(at);
      label->transform->SetLocalScale(bodyScale);
    }
  }
  if (GameData::INSTANCE->UpdateHeightFt(heightFt)) WriteBestHeight(heightFt);
}

void GameController::WriteBestHeight(int64_t heightFt) {
  if (engine::Text* label = textBestHeight.Get()) label->text = "Best: " + Feet(heightFt);
}

void GameController::CheckWarningUpgrade() {
  const GameConfig& config = *GameConfig::INSTANCE;
  const GameData& data = *GameData::INSTANCE;
  const UpgradeStepConfig* speed = config.GetNextLiftingSpeed();
  const UpgradeStepConfig* earning = config.GetNextEarningScale();
  // A completed track has no next step and cannot light the badge; having exactly the price is
  // enough.
  const bool affordable = (speed && data.coin >= speed->priceCoin) || (earning && data.coin >= earning->priceCoin);
  if (engine::GameObject* badge = waringUpgrade.Get()) badge->SetActive(affordable);
  // The prices the badge reads are the sell cue's too (an upgrade moves them).
  CheckSellGoal();
}

void GameController::OnBtnTestClick() {
  if (!isMarketingBuild) return;
  auto toggle = [](engine::Graphic* graphic) {
    if (!graphic) return;
    // An alpha of exactly 1 becomes 0 and any other value becomes 1, so a half-transparent graphic
    // turns opaque at the first press.
    graphic->color.a = graphic->color.a == 1.0f ? 0.0f : 1.0f;
  };
  for (auto& image : listSprite) toggle(image.Get());
  for (auto& text : listText) toggle(text.Get());
}

void GameController::EventUpdateCoin(UpdateCoinEvent&) {
  if (engine::Text* label = textCoin.Get()) label->text = AppUtils::FormatSortNumber(GameData::INSTANCE->coin);
  // This also runs CheckSellGoal. A strength change calls CheckSellGoal directly, since the badge
  // depends on coins and prices, not on strength.
  CheckWarningUpgrade();
}

void GameController::EventUpdateStrength(UpdateStrengthEvent&) {
  if (engine::Text* label = textStrength.Get()) label->text = AppUtils::FormatSortNumber(GameData::INSTANCE->strength);
  CheckSellGoal();
}

void GameController::EventUseItem(UseItemEvent& e) {
  // Must come before CheckSellGoal, which takes the next item's price from the nextItemConfig set
  // here.
  LoadItem();
  CheckSellGoal();
  OnUseItemExtra(e);
}
