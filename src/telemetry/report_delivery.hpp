// Sends the game server's reports (outbox.hpp) and erases each one only when
// the server has acknowledged it.
//
// Rules, for the server's side of them see docs/services.md:
// - A report goes with a socket.io acknowledgement and a trailing argument
//   naming it, {"install": id, "seq": n}, after the message, whose shape stays
//   what servers and stored files know (a server that knows no ids ignores
//   the extra argument).
// - An answer whose first argument is an object with an "error" member is a
//   refusal (the server could not store it); any other answer is acceptance.
// - Reports go in the order they were made, only on a connection that has
//   been introduced (ServerLogger opens and closes this), and only on that
//   connection: what was in flight when a link died goes again, oldest
//   first, on the next one.
// - After a refusal nothing new goes until a delay has passed (a capped
//   exponential backoff with jitter, 1 s up to 60 s); then every kept report
//   goes again, oldest first, so the server never stores a later report ahead
//   of the one it refused.
// - Nothing goes before this run's report numbers are on disk (outbox.hpp):
//   while the store cannot save, reports are kept and not sent.
// - The server stores each id once, so what goes twice is stored once.
// - One answer can stand for several reports. A report made on an open
//   connection is held back until the next report, the owner's next emit
//   (SendHeld) or the next main-thread drain, whichever comes first: a
//   report another one follows goes without an acknowledgement, and the
//   last one asks for one. The server handles a connection's reports in
//   order and, after one it could not take, takes none of that
//   installation's later ones until it comes again, so an acceptance of
//   the one that asked is an acceptance of each report sent before it on
//   the connection, and a refusal refuses them all. After a refusal, each
//   report of the connection asks for its own answer, so the server says
//   which one it does not take and the others are erased as it takes them.
//
// Main thread; Update is called once a frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/net/backoff.hpp"
#include "platform/net/socket_io_client.hpp"
#include "telemetry/outbox.hpp"

namespace Tarvel {

class ReportDelivery {
 public:
  using Clock = std::chrono::steady_clock;
  // Sends `args` (the report and its id) with `ack` on the connection up now.
  // The answer comes as a document read in place: a report's answer is
  // looked at once, for an "error" member.
  using Emitter =
      std::function<void(const std::string& eventName, nlohmann::json args, engine::net::DocumentAckCallback ack)>;

  static engine::net::Backoff::Settings DefaultRetry() {
    return {std::chrono::milliseconds(1000), std::chrono::milliseconds(60000), 2.0, 0.5};
  }

  explicit ReportDelivery(engine::net::Backoff::Settings retry = DefaultRetry());

  // Keeps the report, and sends it while open and not waiting to send
  // again after a refusal (held back, see the rules). Returns its number
  // (0: refused).
  uint64_t Report(const std::string& eventName, const std::string& payload);
  // Sends the report held back, if any, asking for an answer: the owner
  // calls it before each emit of its own, so the server sees the reports
  // before a request made after them.
  void SendHeld();
  // The connection has been introduced: every kept report goes, oldest first.
  void Open(Emitter emit);
  // The connection is gone; the kept reports stay for the next one.
  void Close();
  // After a refusal, once its delay has passed: every kept report again.
  void Update(Clock::time_point now = Clock::now());

  bool IsOpen() const { return static_cast<bool>(emit_); }
  // Sent on this connection and not answered yet.
  size_t InFlight() const { return inFlight_.size(); }
  // Waiting to send again after a refusal.
  bool Retrying() const { return retryAt_.has_value(); }
  Outbox& Kept() { return outbox_; }
  const Outbox& Kept() const { return outbox_; }

  // Whether an acknowledgement's arguments refuse, and the reason given.
  static std::optional<std::string> Refusal(const nlohmann::json& ackArgs);
  static std::optional<std::string> Refusal(const engine::JsonDocument& ackArgs);

 private:
  static constexpr std::chrono::seconds kStoreLookInterval{1};
  // Whether this run's report numbers are on disk (Outbox::RunIsDurable);
  // says so once when they are not, and when they are again.
  bool MaySend();
  void SendAll();
  void Hold(uint64_t seq, const std::string& eventName, const std::string& payload);
  void PostSendHeld();
  // `answered`: asks for an acknowledgement (else its answer is a later one's).
  void Send(uint64_t seq, const std::string& eventName, const std::string& payload, bool answered);
  void OnAnswer(uint64_t round, uint64_t seq, const std::optional<std::string>& refusal);

  Outbox outbox_;
  engine::net::Backoff backoff_;
  std::string idHead_;     // {"install":"<id>","seq": -- the id's text up to its number
  Emitter emit_;           // while a connection is open for reports
  uint64_t round_ = 0;     // counts opens and retries: a refusal of an older round is stale
  std::set<uint64_t> inFlight_;
  // Sent in this round without an ack of their own, in order: the next
  // answer of the round stands for those before it.
  std::deque<uint64_t> unanswered_;
  std::optional<Clock::time_point> retryAt_;
  struct Held {
    uint64_t seq = 0;
    std::string eventName, payload;
  };
  std::optional<Held> held_;      // the last report made, not sent yet
  bool sendHeldPosted_ = false;   // a SendHeld is in the main-thread queue
  uint64_t postedGeneration_ = 0; // MainThread::Generation() when it was posted
  bool answerEach_ = false;       // after a refusal on this connection: no shared answers
  bool waitingForStore_ = false;
  Clock::time_point lookAgainAt_{};
  // The answers' callbacks outlive nothing: they hold this weakly.
  std::shared_ptr<ReportDelivery*> self_ = std::make_shared<ReportDelivery*>(this);
};

}  // namespace Tarvel
