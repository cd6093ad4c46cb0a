// TarvelSdk's bounded waits for the game server, over ServerLogger::Instance().
#include <algorithm>
#include <functional>

#include "platform/core/main_thread.hpp"
#include "telemetry/server_logger.hpp"
#include "telemetry/tarvel_sdk.hpp"

namespace Tarvel {

namespace {

// Runs the main-thread queue until `done` or the budget is spent.
TarvelSdk::Wait DrainUntil(const std::function<bool()>& done, std::chrono::steady_clock::duration budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  for (;;) {
    engine::MainThread::Drain();
    if (done()) return TarvelSdk::Wait::Answered;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return TarvelSdk::Wait::TimedOut;
    engine::MainThread::WaitForWork(
        std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(50)));
  }
}

}  // namespace

TarvelSdk::Wait TarvelSdk::WaitForFirstConnection(std::chrono::steady_clock::duration budget) {
  ServerLogger* client = ServerLogger::Instance();
  if (!client || !client->connect || !client->SocketManager()) return Wait::Nothing;
  return DrainUntil([client] { return client->FirstAttemptSettled(); }, budget);
}

TarvelSdk::Wait TarvelSdk::WaitForServer(std::chrono::steady_clock::duration budget) {
  if (!ServerLogger::Instance()) return Wait::Nothing;
  // The client may go while the queue runs (a scene's end).
  return DrainUntil(
      [] {
        ServerLogger* client = ServerLogger::Instance();
        return !client || !client->AwaitingServer();
      },
      budget);
}

size_t TarvelSdk::KeptReports() {
  ServerLogger* client = ServerLogger::Instance();
  return client ? client->Reports().Kept().Count() : 0;
}

}  // namespace Tarvel
