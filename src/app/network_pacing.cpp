#include "app/network_pacing.hpp"

#include <functional>
#include <string>

#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "telemetry/server_logger.hpp"

namespace app {

namespace {

// Runs the main-thread queue (the client's deliveries) until `done` or the
// budget is spent; true when done.
bool DrainUntil(const std::function<bool()>& done, std::chrono::steady_clock::duration budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  for (;;) {
    engine::MainThread::Drain();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    engine::MainThread::WaitForWork(std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                                std::chrono::milliseconds(50)));
  }
}

}  // namespace

void NetworkPacing::AfterFrame() {
  if (firstAttemptDone_) return;
  Tarvel::ServerLogger* client = Tarvel::ServerLogger::Instance();
  if (!client || !client->connect || !client->SocketManager()) return;
  firstAttemptDone_ = true;
  const bool settled = DrainUntil([client] { return client->FirstAttemptSettled(); }, kBudget);
  if (!settled) {
    engine::Log::Message("--fast: the game server gave no answer within " + std::to_string(kBudget.count()) +
                         " s of real time; the game goes on and its reports wait in the outbox");
  }
}

void NetworkPacing::BeforeQuit(bool fast) {
  Tarvel::ServerLogger* client = Tarvel::ServerLogger::Instance();
  if (!client) return;
  const std::chrono::seconds budget = fast ? kBudget : kRealTimeQuitBudget;
  const bool answered = DrainUntil(
      [] {
        Tarvel::ServerLogger* c = Tarvel::ServerLogger::Instance();
        return !c || !c->AwaitingServer();
      },
      budget);
  if (!answered) {
    engine::Log::Message(std::string(fast ? "--fast: " : "") + "the game server has not acknowledged " +
                         std::to_string(client->Reports().Kept().Count()) + " reports within " +
                         std::to_string(budget.count()) + " s of real time; the outbox keeps them for the next run");
  }
}

}  // namespace app
