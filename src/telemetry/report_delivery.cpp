#include "telemetry/report_delivery.hpp"

#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "telemetry/json_encoder.hpp"

namespace Tarvel {

ReportDelivery::ReportDelivery(engine::net::Backoff::Settings retry) : backoff_(retry) {}

std::optional<std::string> ReportDelivery::Refusal(const nlohmann::json& ackArgs) {
  if (!ackArgs.is_array() || ackArgs.empty()) return std::nullopt;
  const nlohmann::json& first = ackArgs.front();
  if (!first.is_object()) return std::nullopt;
  const auto error = first.find("error");
  if (error == first.end()) return std::nullopt;
  return error->is_string() ? error->get<std::string>() : error->dump();
}

std::optional<std::string> ReportDelivery::Refusal(const engine::JsonDocument& ackArgs) {
  const engine::JsonElement root = ackArgs.Root();
  if (root.kind() != engine::JsonElement::Kind::Array || root.Size() == 0) return std::nullopt;
  const engine::JsonElement first = root[0];
  if (first.kind() != engine::JsonElement::Kind::Object) return std::nullopt;
  const std::optional<engine::JsonElement> error = first.Find("error");
  if (!error) return std::nullopt;
  if (error->kind() == engine::JsonElement::Kind::String) return std::string(error->AsString());
  // Any other value refuses too; its text is the reason.
  return Refusal(nlohmann::json::array({nlohmann::json::object({{"error", ackArgs.Plain()[0]["error"]}})}));
}

uint64_t ReportDelivery::Report(const std::string& eventName, const std::string& payload) {
  const uint64_t seq = outbox_.Keep(eventName, payload);
  if (seq == 0 || !emit_ || retryAt_ || waitingForStore_) return seq;
  if (answerEach_) {
    Send(seq, eventName, payload, true);
  } else {
    Hold(seq, eventName, payload);
  }
  return seq;
}

// The report held before goes without an ack: this one's answer is its too.
void ReportDelivery::Hold(uint64_t seq, const std::string& eventName, const std::string& payload) {
  if (held_) Send(held_->seq, held_->eventName, held_->payload, false);
  held_ = Held{seq, eventName, payload};
  PostSendHeld();
}

// One posted SendHeld a drain; posted again when MainThread::Clear dropped it.
void ReportDelivery::PostSendHeld() {
  const uint64_t generation = engine::MainThread::Generation();
  if (sendHeldPosted_ && postedGeneration_ == generation) return;
  sendHeldPosted_ = true;
  postedGeneration_ = generation;
  std::weak_ptr<ReportDelivery*> self = self_;
  engine::MainThread::Post([self] {
    if (auto alive = self.lock()) {
      (*alive)->sendHeldPosted_ = false;
      (*alive)->SendHeld();
    }
  });
}

void ReportDelivery::SendHeld() {
  if (!held_) return;
  Held held = std::move(*held_);
  held_.reset();
  if (emit_ && !retryAt_ && !waitingForStore_) Send(held.seq, held.eventName, held.payload, true);
}

bool ReportDelivery::MaySend() {
  if (outbox_.RunIsDurable()) {
    if (waitingForStore_) engine::Log::Message("ServerLogger: the store saves again; the kept reports go");
    waitingForStore_ = false;
    return true;
  }
  if (!waitingForStore_) {
    engine::Log::Error("ServerLogger: the store cannot save this run's report numbers; reports are kept, not sent, "
                       "until it can (a number sent and then lost in a crash could be given again)");
  }
  waitingForStore_ = true;
  lookAgainAt_ = Clock::now() + kStoreLookInterval;
  return false;
}

void ReportDelivery::Open(Emitter emit) {
  emit_ = std::move(emit);
  answerEach_ = false;
  held_.reset();
  ++round_;
  inFlight_.clear();
  unanswered_.clear();
  // A new connection sends at once: reaching it took its own backoff.
  retryAt_.reset();
  SendAll();
}

void ReportDelivery::Close() {
  emit_ = nullptr;
  held_.reset();  // kept in the outbox: it goes on the next connection
  ++round_;
  inFlight_.clear();
  unanswered_.clear();
  retryAt_.reset();
}

void ReportDelivery::Update(Clock::time_point now) {
  if (!emit_) return;
  if (waitingForStore_) {
    if (now >= lookAgainAt_) SendAll();
    return;
  }
  if (!retryAt_ || now < *retryAt_) return;
  retryAt_.reset();
  ++round_;
  inFlight_.clear();
  unanswered_.clear();
  SendAll();
}

// Every kept report, oldest first; the last (or, after a refusal, each)
// asks for the answer.
void ReportDelivery::SendAll() {
  held_.reset();  // kept, so it goes below in its place
  if (!MaySend()) return;
  const std::vector<Outbox::Report> pending = outbox_.Pending();
  for (size_t i = 0; i < pending.size(); ++i) {
    const Outbox::Report& report = pending[i];
    Send(report.seq, report.eventName, report.payload, answerEach_ || i + 1 == pending.size());
  }
}

void ReportDelivery::Send(uint64_t seq, const std::string& eventName, const std::string& payload, bool answered) {
  // The id's text is written here, not built as a JSON value: the
  // installation's id is 32 hex digits, nothing to escape.
  if (idHead_.empty()) idHead_ = R"({"install":")" + Outbox::InstallId() + R"(","seq":)";
  nlohmann::json args =
      nlohmann::json::array({JsonEncoder::Carry(payload), JsonEncoder::Carry(idHead_ + std::to_string(seq) + "}")});
  inFlight_.insert(seq);
  if (!answered) {
    unanswered_.push_back(seq);
    emit_(eventName, std::move(args), nullptr);
    return;
  }
  std::weak_ptr<ReportDelivery*> self = self_;
  const uint64_t round = round_;
  emit_(eventName, std::move(args), [self, round, seq](const engine::JsonDocument& ackArgs) {
    if (auto alive = self.lock()) (*alive)->OnAnswer(round, seq, Refusal(ackArgs));
  });
}

void ReportDelivery::OnAnswer(uint64_t round, uint64_t seq, const std::optional<std::string>& refusal) {
  if (!refusal) {
    // Whatever round it went in, the server has it; in this round, also
    // every report sent before it without an ack of its own. (Those of an
    // older round go again and are answered as the duplicates they are.)
    if (round == round_) {
      for (; !unanswered_.empty() && unanswered_.front() < seq; unanswered_.pop_front()) {
        inFlight_.erase(unanswered_.front());
        outbox_.Acknowledged(unanswered_.front());
      }
      inFlight_.erase(seq);
      backoff_.Reset();
    }
    outbox_.Acknowledged(seq);
    return;
  }
  // Only the first refusal of a round counts: the later ones of the same
  // round were refused because of it.
  if (round != round_ || retryAt_) return;
  const auto delay = backoff_.Next();
  retryAt_ = Clock::now() + delay;
  answerEach_ = true;
  held_.reset();  // kept: it goes again with the others
  inFlight_.clear();
  unanswered_.clear();
  ++round_;
  engine::Log::Error("ServerLogger: the server did not take report " + std::to_string(seq) + " (" +
                     engine::Log::Excerpt(*refusal, 200) + "); it and the later ones are kept and sent again in " +
                     std::to_string(delay.count()) + " ms");
}

}  // namespace Tarvel
