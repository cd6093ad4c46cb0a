// What the game carries from one run to the next besides the progress
// record: the wall time it was last seen running, the boosts that were
// running, and the strength that idle lifting would have made while it was
// not running.
//
// Time away. At the start of play the time since the stored last-seen wall
// time (engine::WallClock: UTC milliseconds; a fast run's clock moves with
// its frames) is reckoned as idle lifting: one lift of the equipped item per
// waiting phase plus lifting phase at the current lifting-speed step, as the
// cycle runs when nobody taps (view_current_item.hpp), without boosts. Less
// than MIN_AWAY_SECONDS grants nothing; at most the remote value
// offlineMaxMinutes counts (0 switches the grant off). A clock that went
// back (now before the last-seen time) grants nothing, and one that jumped
// ahead grants no more than the cap. A grant shows the welcome-back card
// (popup_welcome_back.hpp), whose rewarded ad grants the same again once.
//
// Last seen. Stored under a key of its own (LastSeenData, game_data.hpp)
// with every save of the progress (the coin, strength and item events), and
// at once on pause, focus loss and quit, where the runtime flushes the store.
//
// Boosts. Each frame the equipped-item panel's boosts are saved when their
// game time left moved by a quarter second, started or ended, and exactly on
// pause, focus loss and quit (ViewCurrentItem::SaveBoosts), so a killed game
// resumes them with at most about a second more than they had.
//
// Sits on the game controller's object, added by the controller at the
// start of play (GameController::ResumeFromLastRun). Main thread only.
#pragma once

#include <cstdint>

#include "framework/base_event.hpp"
#include "framework/event_mono_behaviour.hpp"
#include "game/event_const.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"

// Strength granted for time away, as the economy log reports it.
struct OfflineGrant {
  int64_t strength = 0;   // added to the carried strength (0: nothing was)
  int32_t minutes = 0;    // the time away that counted, in whole minutes
  bool doubled = false;   // the rewarded ad's second grant
};

namespace Offline {

inline constexpr double MIN_AWAY_SECONDS = 5 * 60;

enum class Verdict {
  Granted,
  NeverSeen,     // no last-seen time is stored (a first start, or a damaged one)
  SwitchedOff,   // offlineMaxMinutes is 0
  ClockSetBack,  // the wall clock reads earlier than the last-seen time
  TooShort,      // away less than MIN_AWAY_SECONDS
  NoLift,        // away too short for one idle lift
};
const char* VerdictName(Verdict verdict);

struct Reckoning {
  Verdict verdict = Verdict::NeverSeen;
  double awaySeconds = 0;     // now - last seen (negative after a clock set back)
  double countedSeconds = 0;  // the part of it that counts: at most the cap
  int64_t lifts = 0;
  int64_t strength = 0;       // lifts x strength per lift, held at the 64-bit limit
  int32_t minutes = 0;        // countedSeconds in whole minutes
};

// The idle lifting of the time between `lastSeenMillis` (0: none stored) and
// `nowMillis`, counting at most `capMinutes`, one lift of `strengthPerLift`
// every `cycleSeconds`.
Reckoning Reckon(int64_t lastSeenMillis, int64_t nowMillis, int64_t capMinutes, double cycleSeconds,
                 int64_t strengthPerLift);

// The idle lift cycle of the equipped item now: the waiting phase plus the
// lifting phase at the current lifting-speed step.
double IdleCycleSeconds();

}  // namespace Offline

class OfflineProgress : public TarvelCommon::EventMonoBehaviour {
 public:
  static inline engine::ProcessLocal<engine::Ref<OfflineProgress>> INSTANCE{};

  // Adds strength for time away: the one place a grant is made, the time
  // away's and the ad's doubling alike. Returns what was added (the strength
  // held at the 64-bit limit) with the minutes it stands for.
  static OfflineGrant ApplyGrant(int64_t strength, int32_t minutes, bool doubled);

  void Awake() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;
  void OnApplicationQuit() override;

  // At the start of play, once: resumes the stored boosts, reckons the time
  // away since the stored last-seen time, grants it (ApplyGrant) and shows
  // the welcome-back card. Returns the reckoning (its verdict says why
  // nothing was granted). A second call does nothing and returns NeverSeen.
  Offline::Reckoning ResumeFromLastRun();

  // The last-seen wall time is now (kept in the store's memory; the store
  // writes it with its next flush).
  void WriteLastSeen();

  // Handlers of the progress record's events: it has just been saved.
  void OnProgressSaved(TarvelCommon::BaseEvent& e);

 private:
  // Last seen and boosts exactly as they are now.
  void SaveAll();

  bool resumed = false;
};
TARVEL_EVENT_HANDLER(OfflineProgress, OnProgressSaved, EventConst::UPDATE_COIN, false);
TARVEL_EVENT_HANDLER(OfflineProgress, OnProgressSaved, EventConst::UPDATE_STRENGTH, false);
TARVEL_EVENT_HANDLER(OfflineProgress, OnProgressSaved, EventConst::USE_ITEM, false);
