// Our socket.io client: Engine.IO 4 over WebSocket only (ws:// or wss://),
// Socket.IO 5 on the main namespace "/".
//
// Threads. The clients of a process share one network thread running a
// Boost.Asio context (started by the first Open, stopped by the last
// Close); all I/O, timers and reconnection happen there. Everything the caller sees
// -- connect, disconnect, error, named events, acknowledgements -- is handed
// to the main thread through engine::MainThread::Post and runs when the game
// drains that queue. The API itself (On, Off, Emit, Open, Close, Id,
// IsConnected) is for the main thread too; only the QueryParameters object
// may be written from anywhere.
//
// Use: configure (options, encoder, handlers), then Open(); Close() ends the
// connection (and the last open client's Close joins the network thread);
// the destructor closes (without calling handlers).
//
//   engine::net::SocketIoClient::Options options;
//   options.url = "ws://127.0.0.1:8888/socket.io/";
//   options.query = query;                      // std::shared_ptr<QueryParameters>
//   engine::net::SocketIoClient client(options);
//   client.On(engine::net::SocketEventType::Connect, [](auto& socket, auto&, auto&) { ... });
//   client.On("game_session", [](auto& socket, auto& packet, const nlohmann::json& args) { ... });
//   client.Open();
//   client.Emit("game_session", nlohmann::json::array({message}), [](const nlohmann::json& ackArgs) { ... });
//
// Connection rules:
// - The address names the Engine.IO endpoint (path "/socket.io/" by
//   default); the namespace is always "/". http:// and https:// are taken as
//   ws:// and wss://.
// - The query parameters are read at every handshake, so a change made in a
//   connect handler shows in the next reconnection's handshake.
// - A connection attempt that has not reached the namespace's CONNECT within
//   `connectTimeout` fails. A link that brings no server ping within
//   pingInterval + pingTimeout (the server's numbers) is taken as dead.
// - Every failure or loss is followed by a reconnection after the Backoff
//   delay (unlimited attempts by default), except after Close() and after
//   the server disconnected the socket itself ("io server disconnect"),
//   which needs Open() again. A CONNECT_ERROR (the server refused the
//   handshake) is reported as an error and retried like any failure.
// - After every successful reconnection the connect handlers run, then the
//   handlers of the local event "reconnect" (argument: the number of
//   attempts it took).
// - Connection state recovery (socket.io servers from 4.6 with
//   connectionStateRecovery on): the server's CONNECT names a private
//   session id ("pid", a secret: never logged, and taken out of the CONNECT
//   packet the connect handlers get), and every EVENT it sends without an
//   ack id carries the packet's offset as its last element. The client keeps
//   the id and the last offset it received for as long as one Open lasts
//   (a fresh Open after Close starts without them) and offers both in the
//   CONNECT of every reconnection. When the server answers with the same
//   id, the connection is recovered: the socket keeps its id, the server its
//   data and rooms, and the events missed meanwhile (which the server writes
//   before its CONNECT; the client holds them until it comes) arrive right
//   after the connect (and "reconnect") handlers. Recovered() says which it
//   was, and one log line per reconnection says so too.
//   The offset rule: when the connection has a private session id, an
//   EVENT without an ack id whose last element (after the event name) is a
//   text, that text is the offset. It is taken off: handlers get only the
//   event's own arguments.
// - An Emit while the socket is not connected is buffered (up to
//   `sendBufferLimit`, oldest dropped first with a log line) and sent after
//   the next connect, right after the connect (and "reconnect") handlers
//   have run, so whatever those handlers emit goes first.
// - Malformed input (a bad packet, a payload that is not JSON, an oversize
//   message, a binary frame) is logged as an error and never delivered; the
//   connection goes on, or for an oversize message reconnects.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/json/document.hpp"
#include "platform/net/json_encoder.hpp"
#include "platform/net/query_parameters.hpp"
#include "platform/net/socket_io_packet.hpp"

namespace engine::net {

enum class SocketEventType { Connect, Disconnect, Error };

class SocketIoClient;

// Called on the main thread with the client, the packet that caused the
// event and its decoded arguments:
// - Connect: the CONNECT packet (without the private session id of
//   connection state recovery); no arguments.
// - Disconnect: a DISCONNECT packet; one argument, the reason text
//   ("io server disconnect", "io client disconnect", "ping timeout",
//   "transport close", "transport error: ...").
// - Error: a CONNECT_ERROR packet; one argument, the error text.
// - A named event: the EVENT packet; the arguments after the event name.
//   The local "reconnect" event: one argument, the number of attempts.
using SocketCallback =
    std::function<void(SocketIoClient& socket, const SocketPacket& packet, const nlohmann::json& args)>;
// Called on the main thread with the arguments of the server's ACK.
using AckCallback = std::function<void(const nlohmann::json& args)>;
// The same, with the arguments (an array) read in place: parsed on the
// network thread into a JsonDocument, whose elements a callback reads
// without building the library's value (args.Plain() builds it, on the main
// thread). Parsed by the JSON layer's rules, not the encoder's Decode.
using DocumentAckCallback = std::function<void(const JsonDocument& args)>;
// Names one subscription for Off.
using SubscriptionId = uint64_t;

class SocketIoClient {
 public:
  struct Options {
    std::string url = "ws://127.0.0.1:8888/socket.io/";
    std::shared_ptr<QueryParameters> query;  // optional; read at every handshake
    std::chrono::milliseconds connectTimeout{20000};
    bool reconnection = true;
    unsigned reconnectionAttempts = 0;  // 0: unlimited
    std::chrono::milliseconds reconnectionDelay{1000};
    std::chrono::milliseconds reconnectionDelayMax{5000};
    double randomizationFactor = 0.5;
    size_t maxMessageSize = 1 << 20;  // bytes, both ways
    size_t sendBufferLimit = 1000;    // emits kept while disconnected
    // An Emit with an ack that was sent but not answered when the link went
    // goes again, first, on the next connection, and its ack runs with the
    // answer it gets there (as socket.io's own client does with `retries`).
    // For servers that may then see a request twice: one that only reads,
    // or one that de-duplicates. Off: such an ack never runs.
    bool resendUnanswered = false;
    // wss: certificates are verified against the system's trust store and
    // tlsCaFile (PEM), if given: the way to trust a development certificate.
    std::string tlsCaFile;
    // wss: accept any certificate, unverified. Development only; every
    // connection logs a warning.
    bool tlsAllowUnverified = false;
    // While no server answers, the first failed attempt is one error line;
    // the later ones are summed up at most once per this interval ("still
    // offline: N attempts since HH:MM").
    std::chrono::milliseconds offlineReportInterval{60000};
  };

  explicit SocketIoClient(Options options);
  // Closes like Close() but calls no handler: what they refer to may be
  // going away too.
  ~SocketIoClient();
  SocketIoClient(const SocketIoClient&) = delete;
  SocketIoClient& operator=(const SocketIoClient&) = delete;

  // Before Open(); the default is DefaultJsonEncoder. A null encoder is ignored.
  void SetEncoder(std::shared_ptr<const JsonEncoder> encoder);

  SubscriptionId On(SocketEventType type, SocketCallback callback);
  SubscriptionId On(const std::string& eventName, SocketCallback callback);
  // Removes one subscription; false when it was not there. Safe inside a callback.
  bool Off(SubscriptionId id);

  // Sends EVENT [eventName, args...]; `args` must be a JSON array. With an
  // ack callback the server is asked to acknowledge; the callback runs with
  // its answer, or never when the emit is dropped (buffer full, connection
  // lost before the answer, Close).
  //
  // Handed over by move, the arguments are encoded on the network thread, so
  // a large emit costs the main thread no encoding; otherwise they are copied
  // and encoded here. Either way emits go out in the order they were made,
  // and one that cannot be encoded or is over maxMessageSize is logged and
  // dropped (its ack never runs).
  void Emit(const std::string& eventName, const nlohmann::json& args = nlohmann::json::array(),
            AckCallback ack = nullptr);
  void Emit(const std::string& eventName, nlohmann::json&& args, AckCallback ack = nullptr);
  // The same with the ack's arguments as a document (DocumentAckCallback).
  void Emit(const std::string& eventName, const nlohmann::json& args, DocumentAckCallback ack);
  void Emit(const std::string& eventName, nlohmann::json&& args, DocumentAckCallback ack);
  // Emits with an acknowledgement on the connection that is up now only:
  // never buffered for a later connection, dropped (its ack never runs) when
  // there is none or the link goes before the answer. For messages whose
  // owner keeps them until the server acknowledges them and sends them again,
  // in order, on its next connection (a durable outbox): a copy buffered
  // here could reach the next server ahead of an older one sent again.
  void EmitOnCurrentConnection(const std::string& eventName, const nlohmann::json& args, AckCallback ack);
  // The same with the ack's arguments as a document (DocumentAckCallback).
  void EmitOnCurrentConnection(const std::string& eventName, const nlohmann::json& args, DocumentAckCallback ack);
  // Emits a message its owner keeps until it is written (a durable outbox):
  // it goes only on the connection that is up now -- never buffered for a
  // later one, dropped when there is none or the link goes before the write
  // -- and the written handler runs with `tag` (non-zero) once the frame is
  // on the socket. The owner sends again what was not reported written.
  void EmitTracked(const std::string& eventName, const nlohmann::json& args, uint64_t tag);
  // Called on the main thread with each tag EmitTracked was given, once
  // written; also during Close for what the close handshake still sent.
  void SetWrittenHandler(std::function<void(uint64_t tag)> handler);
  // Answers the server's EVENT that asked for an acknowledgement (packet.id).
  void SendAck(uint64_t ackId, const nlohmann::json& args = nlohmann::json::array());

  // Starts the network thread and connects; after a server disconnect it
  // connects again. Does nothing while connecting or connected.
  void Open();
  // Disconnects, drops what is buffered and frees the connection on the
  // network thread (which stops with the last open client).
  // The disconnect handlers run now, before Close returns, when connected.
  void Close();

  // The main thread's view: true from the connect event to the disconnect.
  bool IsConnected() const;
  // True from the connect handlers of a recovered connection (see the
  // connection rules) to its disconnect; false for a new session.
  bool Recovered() const;
  // The socket id of the current connection; empty when not connected.
  const std::string& Id() const;
  const Options& GetOptions() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace engine::net
