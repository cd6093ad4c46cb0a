#include "platform/net/socket_io_connection.hpp"

#include <algorithm>

#include <algorithm>
#include <ctime>

#include "platform/core/log.hpp"
#include "platform/json/json.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/net/socket_io_packet.hpp"

namespace engine::net {
namespace {

// Server text in a log line: a short, masked excerpt (it may carry a token).
std::string Excerpt(std::string_view text) { return Log::Excerpt(text); }

// What the events that come before the server's CONNECT may hold: a
// session's missed packets are a player's pushes of two minutes at most.
constexpr size_t kMaxEarlyEvents = 10000;
constexpr size_t kMaxEarlyBytes = 8u << 20;

std::string TooDeep() { return "nested deeper than " + std::to_string(json::kMaxNesting) + " levels"; }

bool IsReservedQueryKey(const std::string& key) { return key == "EIO" || key == "transport" || key == "sid"; }

TransportSettings ToTransportSettings(const SocketIoClient::Options& o) {
  TransportSettings s;
  s.maxMessageSize = o.maxMessageSize;
  // The attempt's own deadline (connectTimer_) is the one that speaks; Beast's
  // only catches a close handshake or a stall the attempt timer cannot see.
  s.handshakeTimeout = o.connectTimeout + std::chrono::seconds(1);
  s.tlsVerify = !o.tlsAllowUnverified;
  s.tlsCaFile = o.tlsCaFile;
  // What the network thread has handed over weighs on the main thread's
  // queue; reading waits while it is crowded.
  s.holdReading = [] { return MainThread::Crowded(); };
  return s;
}

}  // namespace

// Builds the complete frame in one string: with ack id 7 and the data ["a",1] the text becomes
// 427["a",1]. Returns nullopt, already logged, when the data cannot be encoded or the frame is too
// large; the caller then still has to release the ack id. `connection` is only stored here, for
// Send to judge by later.
std::optional<OutgoingFrame> EncodeEventFrame(const std::function<void(std::string&)>& append,
                                              const std::string& eventName, std::optional<uint64_t> ackId,
                                              uint64_t connection, size_t maxMessageSize) {
  // The packet's head ("42" and the ack id), then its data written after it.
  OutgoingFrame frame{EncodeEnginePacket(EnginePacketType::Message,
                                         EncodeSocketPacket(MakeSocketPacket(SocketPacketType::Event, {}, ackId))),
                      eventName, ackId, connection};
  // `append` may throw halfway through its output. The frame is local, so a half-written text is
  // dropped with it.
  try {
    append(frame.text);
  } catch (const std::exception& e) {
    Log::Error("socket.io: emit \"" + eventName + "\" cannot be encoded (" + e.what() + "); dropped");
    return std::nullopt;
  }
  // The limit covers the whole frame, head included; a frame of exactly maxMessageSize bytes still
  // passes.
  if (frame.text.size() > maxMessageSize) {
    Log::Error("socket.io: emit \"" + eventName + "\" of " + std::to_string(frame.text.size()) +
               " bytes is over the message limit; dropped");
    return std::nullopt;
  }
  return frame;
}

// Only stores and prepares: nothing is sent and no timer runs before Start.
SocketIoConnection::SocketIoConnection(boost::asio::io_context& io, Url url, const SocketIoClient::Options& options,
                                       std::shared_ptr<const JsonEncoder> encoder, ConnectionObserver& observer)
    : io_(io),
      url_(std::move(url)),
      options_(options),
      transportSettings_(ToTransportSettings(options)),
      encoder_(std::move(encoder)),
      observer_(observer),
      connectTimer_(io),
      pingTimer_(io),
      reconnectTimer_(io),
      backoff_(Backoff::Settings{options.reconnectionDelay, options.reconnectionDelayMax, 2.0,
                                 options.randomizationFactor}) {}

// Acts from Idle alone, the state at the beginning, after a server disconnect and after giving up.
// While Waiting it changes nothing, so the pending retry keeps its delay. After Shutdown it does
// nothing, since stopped_ is not cleared again.
void SocketIoConnection::Start() {
  if (stopped_ || state_ != State::Idle) return;
  StartAttempt();
}

// Built anew for every attempt, from a snapshot of the parameters at that moment. With the path
// /socket.io/ and a parameter room=7 the result is /socket.io/?EIO=4&transport=websocket&room=7.
// The address's own query is added as it stands, while the parameters are percent-encoded.
std::string SocketIoConnection::HandshakeTarget() const {
  std::string target = url_.path + "?EIO=4&transport=websocket";
  if (!url_.query.empty()) target += "&" + url_.query;
  if (!options_.query) return target;
  for (const auto& [key, value] : options_.query->Snapshot()) {
    if (IsReservedQueryKey(key)) {
      Log::Error("socket.io: query parameter \"" + key + "\" is the protocol's own; left out");
      continue;
    }
    target += "&" + PercentEncode(key) + "=" + PercentEncode(value);
  }
  return target;
}

void SocketIoConnection::StartAttempt() {
  state_ = State::Connecting;
  engineOpen_ = false;
  DropEarlyEvents();
  if (url_.Secure() && options_.tlsAllowUnverified) {
    Log::Error("socket.io: TLS certificate verification is OFF for " + url_.WithoutQuery() + " (development only)");
  }
  // The events name their attempt, not the transport: a transport holding
  // itself through its own callbacks would never be freed.
  const uint64_t attempt = ++attempt_;
  WebSocketTransport::Events events;
  events.opened = [] {};
  events.text = [this, attempt](std::string&& text) {
    if (attempt == attempt_) OnText(std::move(text));
  };
  events.closed = [this, attempt](const std::string& reason) {
    if (attempt == attempt_) Lose(reason);
  };
  transport_ = WebSocketTransport::Create(io_, url_, transportSettings_, std::move(events));
  connectTimer_.expires_after(options_.connectTimeout);
  connectTimer_.async_wait([this, attempt](boost::system::error_code ec) {
    if (ec || attempt != attempt_ || state_ != State::Connecting) return;
    Lose("timed out after " + std::to_string(options_.connectTimeout.count()) + " ms");
  });
  transport_->Connect(HandshakeTarget());
}

void SocketIoConnection::OnText(std::string&& text) {
  if (!transport_) return;
  // The common case read in place: a MESSAGE's Socket.IO packet is not
  // copied out of the frame first, nor its data out of the packet.
  if (!text.empty() && text.front() == static_cast<char>(EnginePacketType::Message) && engineOpen_)
    return OnSocketPacket(std::move(text), 1);
  // Reached by the other packet types, by empty text and by a MESSAGE that came before the
  // handshake, which OnEnginePacket then refuses.
  auto packet = DecodeEnginePacket(text);
  if (!packet) {
    Log::Error("socket.io: malformed packet ignored (" + packet.error() + "): " + Excerpt(text));
    return;
  }
  OnEnginePacket(std::move(*packet));
}

void SocketIoConnection::OnEnginePacket(EnginePacket packet) {
  switch (packet.type) {
    case EnginePacketType::Open: return OnOpen(packet.data);
    case EnginePacketType::Ping:
      if (!engineOpen_) return Log::Error("socket.io: ping before the handshake ignored");
      // The pong carries the ping's data back. Each ping also restarts the watchdog, so the link
      // lives as long as pings keep coming in time.
      transport_->Send(EncodeEnginePacket(EnginePacketType::Pong, packet.data));
      return ArmPingWatchdog();
    case EnginePacketType::Close: return Lose("transport close");
    case EnginePacketType::Message:
      if (!engineOpen_) return Log::Error("socket.io: message before the handshake ignored");
      return OnSocketPacket(std::move(packet.data), 0);
    case EnginePacketType::Pong:
    case EnginePacketType::Noop: return;
    case EnginePacketType::Upgrade: return Log::Error("socket.io: unexpected UPGRADE packet ignored");
  }
}

void SocketIoConnection::OnOpen(const std::string& data) {
  if (engineOpen_) return Log::Error("socket.io: second handshake on one connection ignored");
  auto hs = ParseEngineHandshake(data);
  if (!hs) {
    Log::Error("socket.io: bad handshake from " + url_.WithoutQuery() + " (" + hs.error() + "): " + Excerpt(data));
    return Lose("transport error: bad handshake");
  }
  handshake_ = *hs;
  engineOpen_ = true;
  ArmPingWatchdog();
  transport_->Send(EncodeEnginePacket(EnginePacketType::Message, ConnectPacket()));
}

std::string SocketIoConnection::ConnectPacket() const {
  auto packet = MakeSocketPacket(SocketPacketType::Connect);
  if (!pid_.empty()) {
    nlohmann::json offer = {{"pid", pid_}};
    if (lastOffset_) offer["offset"] = *lastOffset_;
    packet.data = offer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return EncodeSocketPacket(packet);
}

void SocketIoConnection::OnSocketPacket(std::string&& text, size_t from) {
  auto packet = DecodeSocketPacket(std::move(text), from);
  if (!packet) {
    Log::Error("socket.io: malformed packet ignored (" + packet.error() + "): " +
               Excerpt(std::string_view(text).substr(from)));
    return;
  }
  if (packet->nsp != "/") {
    Log::Error("socket.io: packet for namespace " + Excerpt(packet->nsp) + " ignored");
    return;
  }
  switch (packet->type) {
    case SocketPacketType::Connect: return OnConnectPacket(*packet);
    case SocketPacketType::Disconnect:
      if (state_ != State::Connected) return;
      Log::Message("socket.io: the server disconnected the socket");
      return Lose("io server disconnect");
    case SocketPacketType::Event:
      if (state_ == State::Connecting) return KeepEarlyEvent(std::move(*packet));
      return OnEventPacket(*packet);
    case SocketPacketType::Ack: return OnAckPacket(*packet);
    case SocketPacketType::ConnectError: return OnConnectError(*packet);
    case SocketPacketType::BinaryEvent:
    case SocketPacketType::BinaryAck:
      Log::Error(std::string("socket.io: ") + SocketPacketTypeName(packet->type) + " is not supported; ignored");
      return;
  }
}

void SocketIoConnection::OnConnectPacket(const SocketPacket& packet) {
  if (state_ != State::Connecting) return Log::Error("socket.io: CONNECT while connected ignored");
  if (json::NestsDeeperThan(packet.data)) {
    Log::Error("socket.io: CONNECT refused, " + TooDeep() + ": " + Excerpt(packet.data));
    return Lose("transport error: bad CONNECT");
  }
  auto data = nlohmann::json::parse(packet.data, nullptr, false);
  if (data.is_discarded() || !data.is_object() || !data.contains("sid") || !data["sid"].is_string()) {
    Log::Error("socket.io: CONNECT without a socket id: " + Excerpt(packet.data));
    return Lose("transport error: bad CONNECT");
  }
  // The same private session id as the one offered: the server restored
  // the session. A server without recovery gives none, and no offset is
  // kept for it.
  std::string pid;
  if (auto it = data.find("pid"); it != data.end() && it->is_string()) pid = it->get<std::string>();
  const bool recovered = !pid_.empty() && pid == pid_;
  pid_ = std::move(pid);
  if (pid_.empty()) lastOffset_.reset();
  connectTimer_.cancel();
  state_ = State::Connected;
  ++connection_;
  flushed_ = false;
  const bool reconnect = reconnecting_;
  const unsigned attempts = backoff_.Attempts();
  reconnecting_ = false;
  backoff_.Reset();
  if (offlineAttempts_ > 0) {
    Log::Message("socket.io: connected to " + url_.WithoutQuery() + " after " + std::to_string(offlineAttempts_) +
                 " failed attempts since " + offlineSince_);
    offlineAttempts_ = 0;
  } else {
    Log::Message("socket.io: connected to " + url_.WithoutQuery());
  }
  if (reconnect && recovered) {
    const size_t missed = earlyEvents_.size();
    Log::Message("socket.io: reconnected, state recovered (" + std::to_string(missed) +
                 (missed == 1 ? " missed packet follows)" : " missed packets follow)"));
  } else if (reconnect) {
    Log::Message("socket.io: reconnected, state not recovered: a new session");
  }
  // The handlers see the CONNECT without the private session id.
  const std::string sid = data["sid"].get<std::string>();
  if (data.erase("pid") == 0) {
    observer_.Connected(connection_, sid, packet, reconnect, attempts, recovered);
  } else {
    SocketPacket shown = packet;
    shown.data = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    observer_.Connected(connection_, sid, shown, reconnect, attempts, recovered);
  }
  // Then what the server sent before its CONNECT (a restored session's
  // missed packets), in order.
  std::vector<SocketPacket> early = std::exchange(earlyEvents_, {});
  DropEarlyEvents();
  for (const auto& event : early) OnEventPacket(event);
}

void SocketIoConnection::KeepEarlyEvent(SocketPacket&& packet) {
  if (earlyEvents_.size() >= kMaxEarlyEvents || earlyBytes_ + packet.data.size() > kMaxEarlyBytes) {
    if (!earlyOverflow_)
      Log::Error("socket.io: more than " + std::to_string(kMaxEarlyEvents) + " events or " +
                 std::to_string(kMaxEarlyBytes >> 20) + " MiB before the server's CONNECT; the later ones are dropped");
    earlyOverflow_ = true;
    return;
  }
  earlyBytes_ += packet.data.size();
  earlyEvents_.push_back(std::move(packet));
}

void SocketIoConnection::DropEarlyEvents() {
  earlyEvents_.clear();
  earlyBytes_ = 0;
  earlyOverflow_ = false;
}

// Gives the payload as a JSON array, or nullopt once the reason is logged: too deep, not
// decodable, or not an array. Whatever std::exception an encoder throws is caught here, so bad
// input does not escape into the network loop.
std::optional<nlohmann::json> SocketIoConnection::DecodeArray(const SocketPacket& packet) {
  // Checked before any encoder builds (and later walks) the value.
  if (json::NestsDeeperThan(packet.data)) {
    Log::Error(std::string("socket.io: ") + SocketPacketTypeName(packet.type) + " payload refused, " + TooDeep() +
               ": " + Excerpt(packet.data));
    return std::nullopt;
  }
  nlohmann::json data;
  try {
    data = encoder_->Decode(packet.data);
  } catch (const std::exception& e) {
    Log::Error(std::string("socket.io: ") + SocketPacketTypeName(packet.type) + " payload is not JSON (" +
               json::ParseErrorMessage(e) + "): " + Excerpt(packet.data));
    return std::nullopt;
  }
  if (!data.is_array()) {
    Log::Error(std::string("socket.io: ") + SocketPacketTypeName(packet.type) +
               " payload is not a JSON array: " + Excerpt(packet.data));
    return std::nullopt;
  }
  return data;
}

void SocketIoConnection::OnEventPacket(const SocketPacket& packet) {
  if (state_ != State::Connected) return Log::Error("socket.io: EVENT before CONNECT ignored");
  auto data = DecodeArray(packet);
  if (!data) return;
  if (data->empty() || !(*data)[0].is_string()) {
    Log::Error("socket.io: EVENT without an event name ignored: " + Excerpt(packet.data));
    return;
  }
  std::string name = (*data)[0].get<std::string>();
  data->erase(data->begin());
  // A server that keeps state to recover appends the packet's offset to
  // every event it sends without an ack id: it is this client's, not the
  // handlers'.
  if (!pid_.empty() && !packet.id && !data->empty() && data->back().is_string()) {
    lastOffset_ = std::move(data->back().get_ref<std::string&>());
    data->erase(data->end() - 1);
  }
  if (name == "reconnect") {
    Log::Error("socket.io: the server may not send the local event \"reconnect\"; ignored");
    return;
  }
  observer_.Event(packet, name, std::move(*data));
}

void SocketIoConnection::OnAckPacket(SocketPacket& packet) {
  auto it = inflightAcks_.find(*packet.id);
  if (it == inflightAcks_.end()) {
    Log::Error("socket.io: ACK " + std::to_string(*packet.id) + " answers nothing; ignored");
    return;
  }
  // A malformed answer leaves the ack in flight: the server may still answer properly.
  if (it->second.asDocument) {
    auto document = DecodeDocument(packet);
    if (!document) return;
    inflightAcks_.erase(it);
    observer_.AckDocument(*packet.id, std::move(*document));
    return;
  }
  auto data = DecodeArray(packet);
  if (!data) return;
  inflightAcks_.erase(it);
  observer_.Ack(*packet.id, std::move(*data), packet.data.size());
}

// The JSON layer's document of an ACK's array (the encoder's Decode is not
// asked: a document is read by the JSON layer's rules).
// Parse refuses deep text itself, in the scan it makes anyway: the text is
// looked at again only to say why it was refused.
std::optional<JsonDocument> SocketIoConnection::DecodeDocument(SocketPacket& packet) {
  // The catch block below reads packet.data again, which relies on Parse leaving the text in place
  // when it throws.
  try {
    auto document = JsonDocument::Parse(std::move(packet.data));
    if (document.Root().kind() == JsonElement::Kind::Array) return document;
    Log::Error("socket.io: ACK payload is not a JSON array: " + Excerpt(packet.data));
  } catch (const std::exception& e) {
    if (json::NestsDeeperThan(packet.data))
      Log::Error("socket.io: ACK payload refused, " + TooDeep() + ": " + Excerpt(packet.data));
    else
      Log::Error("socket.io: ACK payload is not JSON (" + json::ParseErrorMessage(e) + "): " + Excerpt(packet.data));
  }
  return std::nullopt;
}

// Takes the text from the payload's "message": {"message":"room full"} yields room full. A payload
// that is too deep, not JSON or without a string message is reported as raw text instead.
void SocketIoConnection::OnConnectError(const SocketPacket& packet) {
  auto data = json::NestsDeeperThan(packet.data) ? nlohmann::json(nlohmann::json::value_t::discarded)
                                                 : nlohmann::json::parse(packet.data, nullptr, false);
  std::string message = packet.data;
  if (!data.is_discarded() && data.is_object() && data.contains("message") && data["message"].is_string()) {
    message = data["message"].get<std::string>();
  }
  Log::Error("socket.io: the server refused the connection: " + Excerpt(message));
  observer_.Failed("connection refused: " + Excerpt(message));
  // The observer has just been told with the server's own words, so `false` keeps Lose from
  // reporting a second error. The refusal is not counted in offlineAttempts_ either, but a retry
  // still follows.
  Lose("connection refused", false);
}

// Sets or restarts the wait for the next ping. With a pingInterval of 25000 ms and a pingTimeout
// of 20000 ms, the link is given up after 45000 ms of silence. Setting a new expiry cancels the
// previous wait, whose handler then gets an error code and returns.
void SocketIoConnection::ArmPingWatchdog() {
  const auto limit = handshake_.pingInterval + handshake_.pingTimeout;
  pingTimer_.expires_after(limit);
  pingTimer_.async_wait([this, attempt = attempt_, limit](boost::system::error_code ec) {
    if (ec || attempt != attempt_ || !transport_) return;
    Log::Error("socket.io: no ping from the server within " + std::to_string(limit.count()) + " ms; link dead");
    Lose("ping timeout");
  });
}

// The one place a connection ends: a failed attempt is reported as an error,
// a lost connection as a disconnect; then, unless told otherwise, retry.
void SocketIoConnection::Lose(const std::string& reason, bool reportFailure) {
  if (!transport_) return;
  ++attempt_;  // whatever the old transport still says is not heard
  connectTimer_.cancel();
  pingTimer_.cancel();
  std::exchange(transport_, nullptr)->Abort();
  DropEarlyEvents();
  const bool wasConnected = state_ == State::Connected;
  state_ = State::Idle;
  if (wasConnected) {
    Log::Message("socket.io: disconnected (" + reason + ")");
    DropInflightAcks();
    observer_.Disconnected(reason);
  } else if (reportFailure) {
    ReportFailedAttempt(reason);
    observer_.Failed(reason);
  }
  if (reason == "io server disconnect") return;  // the server meant it: only Open() connects again
  ScheduleReconnect();
}

// One error line for the first failure after a connection (or the start),
// then a summary at most once per offlineReportInterval.
void SocketIoConnection::ReportFailedAttempt(const std::string& reason) {
  // The steady clock measures the interval, so a change of the system time cannot stretch or
  // shorten it; wall time only supplies the HH:MM shown. With an interval of 60000 ms, failures at
  // 0, 2 and 61 s give the error line, silence, and a summary of 3 attempts.
  const auto now = std::chrono::steady_clock::now();
  if (offlineAttempts_++ == 0) {
    const std::time_t wall = std::time(nullptr);
    std::tm local{};
    localtime_r(&wall, &local);
    char hhmm[8];
    std::strftime(hhmm, sizeof hhmm, "%H:%M", &local);
    offlineSince_ = hhmm;
    offlineReported_ = now;
    Log::Error("socket.io: cannot connect to " + url_.WithoutQuery() + ": " + reason +
               " (playing offline; trying again in the background)");
    return;
  }
  if (now - offlineReported_ < options_.offlineReportInterval) return;
  offlineReported_ = now;
  Log::Message("socket.io: still offline: " + std::to_string(offlineAttempts_) + " attempts since " + offlineSince_ +
               " (last: " + reason + ")");
}

void SocketIoConnection::ScheduleReconnect() {
  if (stopped_ || !options_.reconnection) return;
  // With reconnectionAttempts = 3, three retries are made and the next failure gives up. The state
  // is then Idle, so Start may connect again; the count is cleared only by a successful CONNECT.
  if (options_.reconnectionAttempts != 0 && backoff_.Attempts() >= options_.reconnectionAttempts) {
    Log::Error("socket.io: giving up after " + std::to_string(backoff_.Attempts()) + " reconnection attempts");
    observer_.Failed("reconnection failed");
    return;
  }
  reconnecting_ = true;
  state_ = State::Waiting;
  const auto delay = backoff_.Next();
  // Said once, after a lost connection; the failures that may follow speak
  // for themselves (ReportFailedAttempt).
  if (offlineAttempts_ == 0)
    Log::Message("socket.io: reconnecting in " + std::to_string(delay.count()) + " ms (attempt " +
                 std::to_string(backoff_.Attempts()) + ")");
  reconnectTimer_.expires_after(delay);
  reconnectTimer_.async_wait([this](boost::system::error_code ec) {
    // A handler already queued when the timer was cancelled arrives without an error code; the
    // other two checks stop it from starting an attempt after Shutdown.
    if (!ec && !stopped_ && state_ == State::Waiting) StartAttempt();
  });
}

void SocketIoConnection::Send(OutgoingFrame frame) {
  if (stopped_) return;
  if (frame.onlyOnItsConnection) {
    if (state_ == State::Connected && frame.connection == connection_) return Write(std::move(frame));
    // Its connection is gone: so is the answer it waited for.
    if (frame.ackId) observer_.AcksDropped({*frame.ackId});
    return;
  }
  if (state_ == State::Connected && (frame.connection == connection_ || flushed_)) return Write(std::move(frame));
  Buffer(std::move(frame));
}

// Encodes here, on the network thread, and then goes the way of Send. When encoding fails, the ack
// id is reported as dropped, since no answer can come for an emit that was not sent.
void SocketIoConnection::SendEvent(const std::string& eventName, nlohmann::json data, std::optional<uint64_t> ackId,
                                   uint64_t connection, bool ackAsDocument) {
  if (stopped_) return;
  auto frame = EncodeEventFrame([&](std::string& out) { encoder_->AppendData(out, data); }, eventName, ackId, connection,
                                options_.maxMessageSize);
  if (!frame) {
    if (ackId) observer_.AcksDropped({*ackId});
    return;
  }
  frame->ackAsDocument = ackAsDocument;
  Send(std::move(*frame));
}

// Sends the held emits, oldest first, once per connection. The number guards against a late call:
// a Flush meant for connection 1 does nothing when connection 2 is up, whose handlers may not have
// run yet.
void SocketIoConnection::Flush(uint64_t connection) {
  if (state_ != State::Connected || connection != connection_ || flushed_) return;
  flushed_ = true;
  if (!buffer_.empty()) Log::Message("socket.io: sending " + std::to_string(buffer_.size()) + " buffered emits");
  while (!buffer_.empty()) {
    Write(std::move(buffer_.front()));
    buffer_.pop_front();
  }
}

void SocketIoConnection::Write(OutgoingFrame frame) {
  if (frame.ackId) {
    InflightAck ack{frame.ackAsDocument, std::nullopt};
    if (options_.resendUnanswered && !frame.onlyOnItsConnection && frame.tag == 0) ack.again = frame;
    inflightAcks_.emplace(*frame.ackId, std::move(ack));
  }
  if (frame.tag == 0) return transport_->Send(std::move(frame.text));
  // Reported even while closing: the close handshake sends what is queued
  // first. The transport calls nothing once this connection is gone.
  transport_->Send(std::move(frame.text), [this, tag = frame.tag] { observer_.Written(tag); });
}

void SocketIoConnection::Buffer(OutgoingFrame frame) {
  // Needs its own branch: with a limit of 0 the check below would hold for an empty buffer and
  // read a front element that is not there.
  if (options_.sendBufferLimit == 0) {
    Log::Error("socket.io: not connected; emit \"" + frame.eventName + "\" dropped");
    if (frame.ackId) observer_.AcksDropped({*frame.ackId});
    return;
  }
  // Makes room for one frame: with a limit of 2 and a, b waiting, c pushes out a and leaves b, c.
  // The ack of the dropped emit is released too.
  if (buffer_.size() >= options_.sendBufferLimit) {
    auto& oldest = buffer_.front();
    Log::Error("socket.io: send buffer full (" + std::to_string(options_.sendBufferLimit) +
               "); oldest emit \"" + oldest.eventName + "\" dropped");
    if (oldest.ackId) observer_.AcksDropped({*oldest.ackId});
    // Has to follow the last use of `oldest`, which refers into the buffer.
    buffer_.pop_front();
  }
  buffer_.push_back(std::move(frame));
}

// What was kept to go again waits at the front of the buffer, in the order
// it was made, ahead of what was emitted since; the rest is lost.
void SocketIoConnection::DropInflightAcks() {
  if (inflightAcks_.empty()) return;
  std::vector<uint64_t> ids;
  std::vector<OutgoingFrame> again;
  for (auto& [id, ack] : std::exchange(inflightAcks_, {})) {
    if (ack.again && options_.sendBufferLimit > 0) {
      again.push_back(std::move(*ack.again));
    } else {
      ids.push_back(id);
    }
  }
  std::sort(ids.begin(), ids.end());
  std::sort(again.begin(), again.end(), [](const OutgoingFrame& a, const OutgoingFrame& b) { return *a.ackId < *b.ackId; });
  if (!again.empty()) {
    Log::Message("socket.io: " + std::to_string(again.size()) + " unanswered emits go again on the next connection");
    for (auto it = again.rbegin(); it != again.rend(); ++it) buffer_.push_front(std::move(*it));
    while (buffer_.size() > options_.sendBufferLimit) {
      Log::Error("socket.io: send buffer full (" + std::to_string(options_.sendBufferLimit) + "); oldest emit \"" +
                 buffer_.front().eventName + "\" dropped");
      if (buffer_.front().ackId) ids.push_back(*buffer_.front().ackId);
      buffer_.pop_front();
    }
  }
  if (ids.empty()) return;
  Log::Message("socket.io: " + std::to_string(ids.size()) + " acknowledgements lost with the connection");
  observer_.AcksDropped(std::move(ids));
}

// Ends the connection for good. The observer hears neither of a disconnect nor of dropped acks
// from here, so the caller must settle those itself. `done` runs at once when there is no
// transport; otherwise it is handed to the transport's Close.
void SocketIoConnection::Shutdown(std::function<void()> done) {
  stopped_ = true;
  connectTimer_.cancel();
  pingTimer_.cancel();
  reconnectTimer_.cancel();
  if (!buffer_.empty()) {
    Log::Message("socket.io: " + std::to_string(buffer_.size()) + " unsent emits dropped at close");
    buffer_.clear();
  }
  inflightAcks_.clear();
  // From here on, text and close events of the old transport are ignored, so the closing is not
  // taken for a loss.
  ++attempt_;
  auto transport = std::exchange(transport_, nullptr);
  const bool wasConnected = state_ == State::Connected;
  state_ = State::Idle;
  if (!transport) return done();
  if (wasConnected) {
    // Leaves the namespace properly before the WebSocket closes; this makes sense only if the
    // CONNECT had been accepted.
    transport->Send(EncodeEnginePacket(EnginePacketType::Message, EncodeSocketPacket(MakeSocketPacket(SocketPacketType::Disconnect))));
  }
  // transport_ is already null, so this is the reference through which Abandon can still reach the
  // closing transport.
  closing_ = transport;
  transport->Close(std::move(done));
}

// Cuts short a close that Shutdown began. Without one, or when called again, it does nothing.
void SocketIoConnection::Abandon() {
  if (auto transport = std::exchange(closing_, nullptr)) transport->Abort();
}

}  // namespace engine::net
