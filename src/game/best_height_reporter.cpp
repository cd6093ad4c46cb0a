/*
 * The frame step, while connected, and the focus and pause callbacks share one guarded send that
 * remembers the height and time last handed over.
 */
#include "game/best_height_reporter.hpp"

#include <algorithm>
#include <string>

#include "game/economy_log.hpp"
#include "game/game_data.hpp"
#include "platform/core/time.hpp"
#include "telemetry/tarvel_sdk.hpp"

void BestHeightReporter::Update() {
  if (GameData::INSTANCE) {
    const int64_t best = GameData::INSTANCE->bestHeightFt;
    // The first frame with game data only sets the baseline, so a best already present logs no
    // milestones.
    if (milestoneBest >= 0) EconomyLog::BestHeight(milestoneBest, best);
    milestoneBest = std::max(milestoneBest, best);
  }
  const bool connected = Tarvel::TarvelSdk::IsOnline();
  if (connected && !wasConnected) lastSent = -1;  // a new connection: tell it again
  wasConnected = connected;
  const double now = engine::Time::unscaledTimeAsDouble();
  // A reconnect resets lastSent but not lastSentAt: 4 seconds after a send, the resend still waits
  // 6 more.
  if (connected) SendIfGrown(!sentOnce || now - lastSentAt >= MIN_INTERVAL);
}

void BestHeightReporter::OnApplicationFocus(bool focused) {
  if (!focused) SendIfGrown(true);
}

void BestHeightReporter::OnApplicationPause(bool paused) {
  if (paused) SendIfGrown(true);
}

bool BestHeightReporter::SendIfGrown(bool due) {
  if (!due || !GameData::INSTANCE || !Tarvel::TarvelSdk::IsOpen()) return false;
  const int64_t best = GameData::INSTANCE->bestHeightFt;
  // Applies even when the interval is skipped, so losing focus and then pausing sends an unchanged
  // best once.
  if (best <= lastSent) return false;
  Tarvel::TarvelSdk::UpdateUserInfo({PROPERTY, std::to_string(best)});
  lastSent = best;
  lastSentAt = engine::Time::unscaledTimeAsDouble();
  sentOnce = true;
  return true;
}
