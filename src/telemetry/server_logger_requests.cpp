// ServerLogger's outgoing side: analytics events as "log" messages and
// property updates (both through the durable outbox), leaderboards and
// player look-ups.
#include <algorithm>
#include <stdexcept>

#include "platform/core/log.hpp"
#include "platform/json/json.hpp"
#include "telemetry/server_logger.hpp"

namespace Tarvel {

namespace {

// Appends key = value, refusing a key the object has already: a server
// reading the object would keep only one of them.
void AddUnique(engine::json::Value& object, const std::string& key, std::string value, const std::string& what) {
  // The check has to come before operator[], which would overwrite the earlier value without a
  // word.
  if (object.contains(key)) throw std::invalid_argument("ServerLogger: the key \"" + key + "\" is given twice in " + what);
  object[key] = std::move(value);
}

// The "log" message: the pairs whose key and value are both present, in
// order, then "event".
engine::json::Value LogObject(const std::string& eventName, const ObjectArray& parameters) {
  engine::json::Value out = engine::json::Value::object();
  // Absent pairs are passed over whole, so {"level", "3", "mode", absent} gives {"level": "3"}
  // before the event name is added. The bound i + 1 keeps the read of the value inside the array
  // even for an odd count, though Log lets none through.
  for (size_t i = 0; i + 1 < parameters.size(); i += 2) {
    const AnyValue& key = parameters[i];
    const AnyValue& value = parameters[i + 1];
    if (key.IsAbsent() || value.IsAbsent()) continue;
    AddUnique(out, key.Text(), value.Text(), eventName);
  }
  // Added last, so a caller's own pair with the key "event" is already in the object and makes
  // this call throw.
  AddUnique(out, "event", eventName, eventName);
  return out;
}

// Guards the dereference in Log: presence is tested before the size. Three elements fail the test
// as a whole; the two that would form a pair are not kept.
bool IsLoggable(const std::optional<ObjectArray>& parameters) {
  return parameters && !parameters->empty() && parameters->size() % 2 == 0;
}

// An absent list leaves the target as it is. Nothing checks the joined list here; Log judges its
// count and LogObject its keys.
void Append(ObjectArray& to, const std::optional<ObjectArray>& more) {
  if (more) to.insert(to.end(), more->begin(), more->end());
}

// The request messages, built in one place for a plain send and for a
// request answered by its own reply.
message::CSLeaderBoard LeaderBoardRequest(int32_t leaderBoardId, int32_t from, int32_t to,
                                          const message::TextArray& properties) {
  message::CSLeaderBoard cs;
  cs.leaderBoardId = leaderBoardId;
  cs.from = from;
  cs.to = to;
  cs.properties = properties;
  return cs;
}

message::CSMyRank MyRankRequest(int32_t leaderBoardId, int32_t above, int32_t below,
                                const message::TextArray& properties) {
  message::CSMyRank cs;
  cs.leaderBoardId = leaderBoardId;
  cs.above = above;
  cs.below = below;
  cs.properties = properties;
  return cs;
}

// An absent userId stays absent in the message; no default is filled in here.
message::CSUserInfo UserInfoRequest(const std::optional<std::string>& userId, const message::TextArray& properties) {
  message::CSUserInfo cs;
  cs.userId = userId;
  cs.properties = properties;
  return cs;
}

}  // namespace

// --- ILogger --------------------------------------------------------------------------

void ServerLogger::Log(const std::string& eventName, const std::optional<ObjectArray>& parameters) {
  if (!IsLoggable(parameters)) return;
  // The whole object is built and turned into text before Report is called, so a repeated key
  // throws with nothing yet in the outbox.
  Report(message::Events::LOG, engine::json::ToJson(LogObject(eventName, *parameters)));
}

void ServerLogger::LogAdRevenue(const std::string& source, double revenue, const std::string& currencyCode,
                                const std::optional<ObjectArray>& otherParameters) {
  ObjectArray parameters{"source", source, "revenue", revenue, "currency", currencyCode};
  // The extra pairs share one object with the fixed ones. An extra key "source" therefore throws
  // as a repeat, and three extra elements make 6 + 3 = 9, an odd count, for which Log drops the
  // whole event.
  Append(parameters, otherParameters);
  Log("ad_revenue", parameters);
}

void ServerLogger::LogIAP(const std::string& productId, double revenue, const std::string& currencyCode,
                          const std::optional<std::string>& receipt,
                          const std::optional<ObjectArray>& otherParameters) {
  // With further pairs an absent receipt travels as empty text; without, its
  // pair is left out like any pair with an absent value.
  AnyValue receiptValue = otherParameters ? AnyValue(receipt.value_or("")) : receipt ? AnyValue(*receipt) : AnyValue();
  // The receipt keeps its place even when its value is absent, so the fixed part has 8 elements
  // and the count stays even; LogObject leaves the pair out later. The choice above tests whether
  // otherParameters is present, not its size, so an empty list counts as further pairs.
  ObjectArray parameters{"product_id", productId, "receipt", receiptValue, "revenue", revenue, "currency", currencyCode};
  Append(parameters, otherParameters);
  Log("in_app_purchase", parameters);
}

// --- the outbox -------------------------------------------------------------------------

void ServerLogger::Report(const std::string& eventName, const std::string& payload) {
  // Takes the payload as finished JSON text. The connection's state is not looked at here, so a
  // report made offline is accepted like any other.
  delivery_.Report(eventName, payload);
}

// --- requests answered by their own reply ---------------------------------------------------

template <class Reply, class Request>
void ServerLogger::Ask(const Request& cs, Answer<Reply> answer) {
  // Offline, the answer runs before Ask returns, so a caller must be ready for it by then. While
  // the very first attempt is still open IsOffline is false, and the request goes on to wait in
  // the gate.
  if (!socketManager || IsOffline()) {
    if (answer) answer(nullptr);
    return;
  }
  // Ids only count up from 1, so a late acknowledgement of an old request cannot match a newer
  // one.
  const uint64_t id = ++lastRequest_;
  const std::string eventName(EventIOOf<Request>().Name);
  // The entry is made before the emit, so whatever the emit sets off finds it. The deadline runs
  // from now and includes time spent in the gate: with a replyTimeout of 10 s, a request held for
  // 4 s leaves the server 6 s.
  pendingRequests_[id] = {std::chrono::steady_clock::now() + replyTimeout,
                          [answer = std::move(answer), eventName](const nlohmann::json* ackArgs) {
                            if (!answer) return;
                            // A missed deadline and a lost link both arrive here as null; only a
                            // real acknowledgement goes on to be decoded.
                            if (!ackArgs) return answer(nullptr);
                            // Looked for before decoding, so a refusal is logged with the server's
                            // own text and not as a malformed reply.
                            if (auto refusal = ReportDelivery::Refusal(*ackArgs)) {
                              engine::Log::Error("ServerLogger: the server refused " + eventName + " (" +
                                                 engine::Log::Excerpt(*refusal, 200) + ")");
                              return answer(nullptr);
                            }
                            std::optional<Reply> reply;
                            try {
                              reply = detail::ReadArgument<Reply>(*ackArgs, 0);
                            } catch (const std::exception& e) {
                              engine::Log::Error("ServerLogger: the answer to " + eventName + " is no reply (" +
                                                 engine::Log::Excerpt(e.what(), 200) + ")");
                            }
                            // Called outside the try block, so an exception thrown by the caller's
                            // answer is not taken for an unreadable reply. The pointer is to a
                            // local: the caller must copy what it wants to keep after the call.
                            answer(reply ? &*reply : nullptr);
                          }};
  // The acknowledgement holds only a weak pointer and the id. If it comes after the logger is
  // gone, lock() fails and nothing is touched.
  std::weak_ptr<ServerLogger*> self = self_;
  EmitWithAck(eventName, JsonEncoder::Payload(cs), [self, id](const nlohmann::json& ackArgs) {
    if (auto alive = self.lock()) (*alive)->OnRequestAnswer(id, &ackArgs);
  });
}

void ServerLogger::OnRequestAnswer(uint64_t id, const nlohmann::json* ackArgs) {
  auto it = pendingRequests_.find(id);
  if (it == pendingRequests_.end()) return;  // answered already (timed out, or the link went)
  // The entry leaves the map before its answer runs. This keeps the answer to a single run, and
  // lets it call Ask, which changes the map.
  auto answer = std::move(it->second.answer);
  pendingRequests_.erase(it);
  answer(ackArgs);
}

void ServerLogger::AnswerPendingWithNothing() {
  // The map is emptied before the first answer runs, so a request made from inside an answer lands
  // in the fresh map and not in the one being walked.
  auto pending = std::move(pendingRequests_);
  pendingRequests_.clear();
  for (auto& [id, request] : pending) request.answer(nullptr);
}

void ServerLogger::AnswerOverdueRequests(std::chrono::steady_clock::time_point now) {
  while (!pendingRequests_.empty()) {
    // The search starts anew after each answer, because an answer may add or remove entries and
    // leave an iterator dangling. It looks at the entries one by one since replyTimeout can change
    // between requests, so the lowest id need not have the earliest deadline.
    auto overdue = std::find_if(pendingRequests_.begin(), pendingRequests_.end(),
                                [&](const auto& entry) { return entry.second.deadline <= now; });
    if (overdue == pendingRequests_.end()) return;
    engine::Log::Error("ServerLogger: no reply to a request within " + std::to_string(replyTimeout.count()) + " ms");
    OnRequestAnswer(overdue->first, nullptr);
  }
}

void ServerLogger::AskLeaderBoard(int32_t leaderBoardId, int32_t from, int32_t to, const message::TextArray& properties,
                                  Answer<message::SCLeaderBoard> answer) {
  // The reply type is named because it cannot be deduced from the arguments; the request type can.
  Ask<message::SCLeaderBoard>(LeaderBoardRequest(leaderBoardId, from, to, properties), std::move(answer));
}

void ServerLogger::AskMyRank(int32_t leaderBoardId, int32_t above, int32_t below, const message::TextArray& properties,
                             Answer<message::SCMyRank> answer) {
  Ask<message::SCMyRank>(MyRankRequest(leaderBoardId, above, below, properties), std::move(answer));
}

void ServerLogger::AskUserInfo(const std::optional<std::string>& userId, const message::TextArray& properties,
                               Answer<message::SCUserInfo> answer) {
  Ask<message::SCUserInfo>(UserInfoRequest(userId, properties), std::move(answer));
}

// --- requests -------------------------------------------------------------------------

void ServerLogger::UpdateProperty(const std::optional<ObjectArray>& keyValues) { UpdateProperty(std::nullopt, keyValues); }

void ServerLogger::UpdateProperty(const message::TextArray& properties, const std::optional<ObjectArray>& keyValues) {
  // Properties alone send nothing: without pairs the call ends here even if properties are given.
  if (!keyValues || keyValues->empty()) return;
  // Stricter than Log, which drops an odd list silently; here the caller gets an exception.
  if (keyValues->size() % 2 != 0)
    throw std::invalid_argument("ServerLogger: UpdateProperty needs key, value pairs; got " +
                                std::to_string(keyValues->size()) + " elements");
  message::CSUpdateProperty cs;
  // Unlike LogObject, this takes each pair, absent parts included. A repeated key throws before
  // Report, so no half-built update is kept.
  for (size_t i = 0; i < keyValues->size(); i += 2)
    AddUnique(cs.keyValues, (*keyValues)[i].Text(), (*keyValues)[i + 1].Text(), "UpdateProperty");
  cs.properties = properties;
  // Goes through Report and not Send, so the update is kept in the outbox and sent in order with
  // the analytics events.
  Report(std::string(EventIOOf<message::CSUpdateProperty>().Name), engine::json::ToJson(cs));
}

void ServerLogger::GetLeaderBoard(int32_t leaderBoardId, int32_t from, int32_t to, const message::TextArray& properties) {
  // A plain send makes no entry in pendingRequests_: it has no deadline and no null answer, and
  // the caller learns of the reply only through the reply signal. The same holds for the other Get
  // methods and FetchRank.
  Send(LeaderBoardRequest(leaderBoardId, from, to, properties));
}

void ServerLogger::GetMyRank(int32_t leaderBoardId, int32_t above, int32_t below, const message::TextArray& properties) {
  Send(MyRankRequest(leaderBoardId, above, below, properties));
}

void ServerLogger::FetchRank(int32_t leaderBoardId, const std::optional<std::string>& userId) {
  message::CSFetchRank cs;
  cs.leaderBoardId = leaderBoardId;
  cs.userId = userId;
  Send(&cs);
}

void ServerLogger::GetRangeBoard(int32_t leaderBoardId, double startScore, bool startScoreInclusive, double endScore,
                                 bool endScoreInclusive, int32_t offset, int32_t count,
                                 const message::TextArray& properties) {
  message::CSRangeBoard cs;
  cs.leaderBoardId = leaderBoardId;
  cs.startScore = startScore;
  cs.startScoreInclusive = startScoreInclusive;
  cs.endScore = endScore;
  cs.endScoreInclusive = endScoreInclusive;
  cs.offset = offset;
  cs.count = count;
  cs.properties = properties;
  Send(&cs);
}

void ServerLogger::GetUserInfo(const std::optional<std::string>& userId, const message::TextArray& properties) {
  Send(UserInfoRequest(userId, properties));
}

}  // namespace Tarvel
