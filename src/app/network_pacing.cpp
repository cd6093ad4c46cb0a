/*
 * Blocks on the SDK's waits with a bounded budget and logs one line when a wait runs out.
 */
#include "app/network_pacing.hpp"

#include <string>

#include "platform/core/log.hpp"
#include "telemetry/tarvel_sdk.hpp"

namespace app {

using Tarvel::TarvelSdk;

void NetworkPacing::AfterFrame() {
  if (firstAttemptDone_) return;
  const TarvelSdk::Wait wait = TarvelSdk::WaitForFirstConnection(kBudget);
  // With nothing to wait for yet, the flag stays clear and the next frame asks again. Any other
  // outcome, a timeout included, ends the asking, so later frames are not held up.
  if (wait == TarvelSdk::Wait::Nothing) return;
  firstAttemptDone_ = true;
  if (wait == TarvelSdk::Wait::TimedOut) {
    engine::Log::Message("--fast: the game server gave no answer within " + std::to_string(kBudget.count()) +
                         " s of real time; the game goes on and its reports wait in the outbox");
  }
}

void NetworkPacing::BeforeQuit(bool fast) {
  const std::chrono::seconds budget = fast ? kBudget : kRealTimeQuitBudget;
  // Only a timeout is logged; other outcomes return silently.
  if (TarvelSdk::WaitForServer(budget) != TarvelSdk::Wait::TimedOut) return;
  engine::Log::Message(std::string(fast ? "--fast: " : "") + "the game server has not acknowledged " +
                       std::to_string(TarvelSdk::KeptReports()) + " reports within " +
                       std::to_string(budget.count()) + " s of real time; the outbox keeps them for the next run");
}

}  // namespace app
