// The network-thread half of SocketIoClient: the Engine.IO and Socket.IO
// state machine over one WebSocketTransport at a time, its timers (connect
// time-out, ping watchdog, reconnection delay) and the buffer of emits made
// while disconnected. Every member runs on the thread of the io_context;
// what the game must hear goes out through a ConnectionObserver, whose
// implementation posts it to the main thread. Internal to the client.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include "platform/json/document.hpp"
#include "platform/net/backoff.hpp"
#include "platform/net/engine_io_packet.hpp"
#include "platform/net/socket_io_client.hpp"
#include "platform/net/url.hpp"
#include "platform/net/websocket_transport.hpp"

namespace engine::net {

// One emit on its way out. `connection` is the connection the main thread
// had seen connect when it emitted (0: none), which decides whether the
// frame may overtake the buffer.
struct OutgoingFrame {
  std::string text;
  std::string eventName;
  std::optional<uint64_t> ackId;
  uint64_t connection = 0;
  bool onlyOnItsConnection = false;  // an answer to that connection's server: never buffered
  uint64_t tag = 0;  // non-zero: the observer hears Written(tag) once it is on the socket
  bool ackAsDocument = false;  // the ack's arguments go to the observer as a JsonDocument
};

// The frame of an EVENT whose data array `append` writes after the packet's
// head (the event name, then the arguments); nullopt, with the reason
// logged, when `append` throws or the frame is bigger than `maxMessageSize`.
// Any thread (encoders are thread-safe).
std::optional<OutgoingFrame> EncodeEventFrame(const std::function<void(std::string&)>& append,
                                              const std::string& eventName, std::optional<uint64_t> ackId,
                                              uint64_t connection, size_t maxMessageSize);

class ConnectionObserver {
 public:
  virtual ~ConnectionObserver() = default;
  // `packet`: the server's CONNECT, its private session id taken out.
  // `recovered`: the server restored the session this client offered
  // (socket id, data, rooms); the packets it missed follow as events.
  virtual void Connected(uint64_t connection, const std::string& sid, const SocketPacket& packet, bool reconnect,
                         unsigned attempts, bool recovered) = 0;
  virtual void Disconnected(const std::string& reason) = 0;
  virtual void Failed(const std::string& message) = 0;
  virtual void Event(const SocketPacket& packet, const std::string& name, nlohmann::json args) = 0;
  // `bytes`: the size of the ACK's text.
  virtual void Ack(uint64_t id, nlohmann::json args, size_t bytes) = 0;
  // The same for an emit whose ack wants its arguments read in place.
  virtual void AckDocument(uint64_t id, JsonDocument args) = 0;
  virtual void AcksDropped(std::vector<uint64_t> ids) = 0;
  // A tagged frame has been written whole to the socket.
  virtual void Written(uint64_t tag) = 0;
};

class SocketIoConnection {
 public:
  SocketIoConnection(boost::asio::io_context& io, Url url, const SocketIoClient::Options& options,
                     std::shared_ptr<const JsonEncoder> encoder, ConnectionObserver& observer);

  // Connects unless connecting, connected or waiting to reconnect.
  void Start();
  void Send(OutgoingFrame frame);
  // Encodes an emit handed over by move here, then sends it as Send does;
  // one that cannot go is dropped with its ack.
  void SendEvent(const std::string& eventName, nlohmann::json data, std::optional<uint64_t> ackId,
                 uint64_t connection, bool ackAsDocument);
  // The main thread has run the connect handlers of `connection`: the buffer may go.
  void Flush(uint64_t connection);
  // Leaves for good: DISCONNECT to the server when connected, then the close
  // handshake; `done` runs when the link is gone.
  void Shutdown(std::function<void()> done);
  // After Shutdown: drops a close handshake still going on, at once
  // (Shutdown's `done` runs now).
  void Abandon();

 private:
  enum class State { Idle, Connecting, Connected, Waiting };

  std::string HandshakeTarget() const;
  // Our CONNECT: with the session to recover once the server has given one.
  std::string ConnectPacket() const;
  void StartAttempt();
  void OnText(std::string&& text);
  void OnEnginePacket(EnginePacket packet);
  void OnOpen(const std::string& data);
  // The Socket.IO packet from `from` on in `text`, taken over.
  void OnSocketPacket(std::string&& text, size_t from);
  void OnConnectPacket(const SocketPacket& packet);
  void OnEventPacket(const SocketPacket& packet);
  // An EVENT between our CONNECT and the server's answer: a restored
  // session's missed packets, which the server writes before its CONNECT.
  void KeepEarlyEvent(SocketPacket&& packet);
  void DropEarlyEvents();
  void OnAckPacket(SocketPacket& packet);
  std::optional<JsonDocument> DecodeDocument(SocketPacket& packet);
  void OnConnectError(const SocketPacket& packet);
  std::optional<nlohmann::json> DecodeArray(const SocketPacket& packet);
  void ArmPingWatchdog();
  void Lose(const std::string& reason, bool reportFailure = true);
  void ScheduleReconnect();
  void ReportFailedAttempt(const std::string& reason);
  void Write(OutgoingFrame frame);
  void Buffer(OutgoingFrame frame);
  void DropInflightAcks();

  boost::asio::io_context& io_;
  Url url_;
  SocketIoClient::Options options_;
  TransportSettings transportSettings_;
  std::shared_ptr<const JsonEncoder> encoder_;
  ConnectionObserver& observer_;

  std::shared_ptr<WebSocketTransport> transport_;
  std::shared_ptr<WebSocketTransport> closing_;  // in its close handshake, after Shutdown
  boost::asio::steady_timer connectTimer_;
  boost::asio::steady_timer pingTimer_;
  boost::asio::steady_timer reconnectTimer_;
  Backoff backoff_;
  EngineHandshake handshake_;
  State state_ = State::Idle;
  bool engineOpen_ = false;       // OPEN seen on the current transport
  bool reconnecting_ = false;     // the next connect is a reconnection
  bool stopped_ = false;          // Shutdown ran: nothing starts again
  uint64_t attempt_ = 0;          // counts transports; events of an older one are stale
  uint64_t connection_ = 0;       // counts successful CONNECTs
  bool flushed_ = false;          // the buffer went out on connection_
  std::deque<OutgoingFrame> buffer_;
  // The run of failed attempts since the last connection (a quiet log while
  // offline): how many, since when (wall time, for the text), and when it was
  // last reported.
  unsigned offlineAttempts_ = 0;
  std::string offlineSince_;
  std::chrono::steady_clock::time_point offlineReported_{};
  // Written on this connection, not answered yet, by ack id. Looked up by
  // id: with thousands in flight (a burst of reports), a list searched and
  // erased from its front cost each answer a walk and a move of all the others.
  struct InflightAck {
    bool asDocument = false;
    std::optional<OutgoingFrame> again;  // sent again if the link goes (Options::resendUnanswered)
  };
  std::unordered_map<uint64_t, InflightAck> inflightAcks_;
  // Connection state recovery: the private session id of the server's last
  // CONNECT (empty while the server offers none) and the offset of the last
  // event it sent without an ack. Both are offered in every CONNECT we send;
  // both live as long as this connection object (one Open). The id is a
  // secret: never logged.
  std::string pid_;
  std::optional<std::string> lastOffset_;
  // Events that came before the server's CONNECT, delivered (and their
  // offsets taken) once it has come; dropped with a failed attempt, whose
  // next try is offered the older offset and gets them again.
  std::vector<SocketPacket> earlyEvents_;
  size_t earlyBytes_ = 0;
  bool earlyOverflow_ = false;  // some were dropped (said once)
};

}  // namespace engine::net
