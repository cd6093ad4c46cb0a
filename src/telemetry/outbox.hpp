// The game server's reports -- analytics events ("log"), play sessions
// ("game_session") and player properties ("update_property") -- kept in the
// preference store's outbox table from the moment they are made until they
// have been written to a connected socket, so that neither a quit, a crash
// nor a dead network loses one. ServerLogger sends every kept report on each
// new connection right after that connection's CSInitSession, in the order
// they were made, and each new report at once while connected; the written
// handler of the socket.io client erases them. Delivery is at least once: a
// report written just before a crash, or on a link that died with it in the
// kernel's buffer, goes again (docs/services.md).
//
// Bounded: at most kMaxEvents reports or kMaxBytes of them; beyond that the
// oldest go, with one log line for each run of drops. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tarvel {

class Outbox {
 public:
  static constexpr std::size_t kMaxEvents = 10000;
  static constexpr std::size_t kMaxBytes = 8u << 20;
  // A report bigger than this could never be sent (the client's message
  // limit): refused with a log line.
  static constexpr std::size_t kMaxReportBytes = 1u << 20;

  struct Report {
    std::uint64_t seq = 0;
    std::string eventName;
    std::string payload;  // the JSON text of the emit's one argument
  };

  // Keeps one report; returns its number, or 0 when it was refused.
  std::uint64_t Keep(const std::string& eventName, const std::string& payload);
  // Every kept report, oldest first. Rows whose payload is no longer JSON
  // are dropped with a log line.
  std::vector<Report> Pending();
  // The report went out: it leaves the store.
  void Written(std::uint64_t seq);
  std::size_t Count() const;

 private:
  bool dropping_ = false;  // in a run of drops (logged once)
  std::size_t dropped_ = 0;
};

}  // namespace Tarvel
