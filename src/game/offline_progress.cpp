/*
 * Turns the time since the stored wall time into strength at the start of play, then keeps that
 * time and the boosts stored while the game runs. ResumeFromLastRun leads: it resumes the boosts,
 * has Reckon work out the lifts from plain numbers, and passes a granted result to ApplyGrant,
 * which changes the progress record. Progress events, pause, focus loss and quit all overwrite the
 * stored time, so it has to be read for the reckoning before anything here writes it.
 */
#include "game/offline_progress.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "game/economy_log.hpp"
#include "game/game_config.hpp"
#include "game/game_data.hpp"
#include "game/game_manager.hpp"
#include "game/popup_welcome_back.hpp"
#include "game/view_current_item.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/log.hpp"
#include "services/remote_config.hpp"

namespace Offline {

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Granted: return "granted";
    case Verdict::NeverSeen: return "never seen";
    case Verdict::SwitchedOff: return "switched off";
    case Verdict::ClockSetBack: return "clock set back";
    case Verdict::TooShort: return "too short";
    case Verdict::NoLift: return "no lift";
  }
  // Each enumerator returns above, so this serves only a value cast from outside the enum.
  return "?";
}

// The checks run in order, and an early return leaves the fields not yet reached at their
// defaults. For example, 7200 s away with a cap of 60 minutes, a 4 s cycle and 10 strength per
// lift counts 3600 s, which gives 60 minutes, 900 lifts and 9000 strength.
Reckoning Reckon(int64_t lastSeenMillis, int64_t nowMillis, int64_t capMinutes, double cycleSeconds,
                 int64_t strengthPerLift) {
  Reckoning r;
  if (lastSeenMillis <= 0) return r;  // NeverSeen
  // In double milliseconds: a damaged or far-off reading cannot overflow.
  r.awaySeconds = (static_cast<double>(nowMillis) - static_cast<double>(lastSeenMillis)) / 1000.0;
  // The time away is already filled in, so the refusals from here on still carry it for the log
  // line.
  if (capMinutes <= 0) {
    r.verdict = Verdict::SwitchedOff;
    return r;
  }
  if (nowMillis < lastSeenMillis) {
    r.verdict = Verdict::ClockSetBack;
    return r;
  }
  if (r.awaySeconds < MIN_AWAY_SECONDS) {
    r.verdict = Verdict::TooShort;
    return r;
  }
  const double cap = static_cast<double>(capMinutes) * 60.0;
  r.countedSeconds = r.awaySeconds < cap ? r.awaySeconds : cap;
  r.minutes = static_cast<int32_t>(std::floor(r.countedSeconds / 60.0));
  // A zero, negative, infinite or NaN cycle gives no lifts instead of entering the division. Part
  // of a cycle is dropped: 301 s at 4 s each is 75 lifts.
  const double lifts = cycleSeconds > 0 && std::isfinite(cycleSeconds) ? std::floor(r.countedSeconds / cycleSeconds) : 0;
  if (!(lifts >= 1) || strengthPerLift <= 0) {
    r.verdict = Verdict::NoLift;
    return r;
  }
  // The cap is at most ten years and a cycle at least a frame's worth, so
  // the lifts fit; their strength is held at the limit.
  r.lifts = lifts < 9.2e18 ? static_cast<int64_t>(lifts) : std::numeric_limits<int64_t>::max();
  // Both factors are positive here, so an overflow can only be upwards and the maximum is the
  // right value to hold.
  if (__builtin_mul_overflow(r.lifts, strengthPerLift, &r.strength)) r.strength = std::numeric_limits<int64_t>::max();
  r.verdict = Verdict::Granted;
  return r;
}

// The live panel's phase times are preferred. Without a panel the same sum comes from the
// configuration, which must be loaded by then, with the lifting-speed step's value replacing the
// configured lifting time when a step is set.
double IdleCycleSeconds() {
  if (const ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get())
    return static_cast<double>(view->GetTimeWaiting()) + static_cast<double>(view->GetTimeLifting());
  const GameConfig& config = *GameConfig::INSTANCE;
  const float lifting =
      GameManager::upgradeStepConfigLiftingSpeed ? GameManager::upgradeStepConfigLiftingSpeed->value : config.timeLifting;
  return static_cast<double>(config.timeWaiting) + static_cast<double>(lifting);
}

}  // namespace Offline

namespace {

// Zero when the configuration, the record or the equipped item is not there; Reckon never grants
// for a zero.
int64_t StrengthPerLift() {
  if (!GameConfig::INSTANCE || !GameData::INSTANCE) return 0;
  const ItemConfig* item = GameConfig::INSTANCE->GetItemConfig(GameData::INSTANCE->itemIdUsed);
  return item ? item->strength : 0;
}

// Rounded down, so 299.9 prints as 299 s and does not contradict the "under 5 minutes" beside it.
std::string Seconds(double s) { return std::to_string(static_cast<int64_t>(std::floor(s))) + " s"; }

void LogReckoning(const Offline::Reckoning& r, int64_t capMinutes) {
  using Offline::Verdict;
  std::string line = "OfflineProgress: ";
  switch (r.verdict) {
    case Verdict::NeverSeen: line += "no earlier run was seen; nothing is granted"; break;
    case Verdict::SwitchedOff: line += "away " + Seconds(r.awaySeconds) + ", offlineMaxMinutes is 0; nothing is granted"; break;
    case Verdict::ClockSetBack:
      // The time away is negative in this case, so its sign is turned for the message.
      line += "the wall clock reads " + Seconds(-r.awaySeconds) +
              " earlier than when the game was last seen (a clock set back); nothing is granted";
      break;
    case Verdict::TooShort: line += "away " + Seconds(r.awaySeconds) + ", under 5 minutes; nothing is granted"; break;
    case Verdict::NoLift: line += "away " + Seconds(r.awaySeconds) + ", too short for a lift; nothing is granted"; break;
    case Verdict::Granted:
      line += "away " + Seconds(r.awaySeconds) + ", " + Seconds(r.countedSeconds) + " count (at most " +
              std::to_string(capMinutes) + " min): " + std::to_string(r.lifts) + " idle lifts, +" +
              std::to_string(r.strength) + " strength";
      break;
  }
  engine::Log::Message(line);
}

}  // namespace

OfflineGrant OfflineProgress::ApplyGrant(int64_t strength, int32_t minutes, bool doubled) {
  OfflineGrant grant{0, minutes, doubled};
  if (strength <= 0 || !GameData::INSTANCE) return grant;
  GameData& data = *GameData::INSTANCE;
  const int64_t before = data.strength;
  data.UpdateStrength(strength);
  // Measured on the record, not taken from the argument: with room for only 100 more below the
  // limit, a grant of 500 is logged and returned as 100.
  grant.strength = data.strength - before;
  EconomyLog::OfflineGrant(grant.strength, grant.minutes, grant.doubled);
  return grant;
}

void OfflineProgress::Awake() {
  EventMonoBehaviour::Awake();
  INSTANCE = this;
}

Offline::Reckoning OfflineProgress::ResumeFromLastRun() {
  if (resumed) return {};
  resumed = true;

  BoostData::Init();
  if (ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get()) view->ResumeBoosts(*BoostData::INSTANCE);

  // Loaded before the stored time is read below. A WriteLastSeen ahead of the reckoning would
  // replace that time with the present one, and the time away would come out near zero.
  LastSeenData::Init();
  const int64_t capMinutes = Tarvel::RemoteConfig::CONFIG.offlineMaxMinutes;
  const Offline::Reckoning r = Offline::Reckon(LastSeenData::INSTANCE->wallMillis, engine::WallClock::NowMillis(),
                                               capMinutes, Offline::IdleCycleSeconds(), StrengthPerLift());
  LogReckoning(r, capMinutes);
  if (r.verdict == Offline::Verdict::Granted) {
    // The grant's event writes the last-seen time (OnProgressSaved) before
    // the record saves the strength, so no flush can hold the strength
    // without the new time: a start killed after it never grants the same
    // time again (at worst it loses the grant).
    const OfflineGrant grant = ApplyGrant(r.strength, r.minutes, false);
    PopupWelcomeBack::INSTANCE()->Show({{PopupWelcomeBack::KEY_STRENGTH, grant.strength},
                                        {PopupWelcomeBack::KEY_MINUTES, grant.minutes},
                                        {PopupWelcomeBack::KEY_AWAY_SECONDS, r.awaySeconds},
                                        {PopupWelcomeBack::KEY_COUNTED_SECONDS, r.countedSeconds}});
  }
  return r;
}

void OfflineProgress::WriteLastSeen() {
  // A progress event may call this before ResumeFromLastRun has loaded the record, so it is loaded
  // here on demand.
  if (!LastSeenData::INSTANCE) LastSeenData::Init();
  LastSeenData::INSTANCE->wallMillis = engine::WallClock::NowMillis();
  LastSeenData::Save();
}

void OfflineProgress::OnProgressSaved(TarvelCommon::BaseEvent&) { WriteLastSeen(); }

void OfflineProgress::Update() {
  // Passing false leaves SaveBoosts to decide whether enough has changed to be worth storing;
  // SaveAll passes true to store the exact state.
  if (ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get()) view->SaveBoosts(false);
}

void OfflineProgress::SaveAll() {
  WriteLastSeen();
  if (ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get()) view->SaveBoosts(true);
}

// Should pause and focus loss both arrive, the second save merely stores the then current values
// again.
void OfflineProgress::OnApplicationPause(bool paused) {
  if (paused) SaveAll();
}

void OfflineProgress::OnApplicationFocus(bool focused) {
  if (!focused) SaveAll();
}

void OfflineProgress::OnApplicationQuit() { SaveAll(); }
