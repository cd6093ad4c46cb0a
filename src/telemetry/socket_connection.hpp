// The base of scene components that talk to the game server over socket.io
// (ServerLogger). It owns the socket.io client, opens it when the component
// first becomes active, keeps the query parameters of the handshake, binds
// incoming events to the declared handlers of registered objects
// (socket_handlers.hpp) and emits message objects under their class's EventIO
// name (event_io.hpp).
//
// Main thread only: the client delivers every event through the main-thread
// queue, and the handlers touch game state. An error inside a handler, or a
// payload that does not read as the handler's message class, is logged and
// the event is lost; the connection is not affected.
//
// Lifetime: the component keeps its object across scene changes. It closes
// the connection when the object is destroyed at application quit; a
// component destroyed at any other time still takes its client with it, since
// nothing could receive the client's events afterwards (the client's
// destructor closes without calling handlers).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/type_name.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/net/query_parameters.hpp"
#include "platform/net/socket_io_client.hpp"
#include "telemetry/callback_info.hpp"
#include "telemetry/event_io.hpp"
#include "telemetry/json_encoder.hpp"

namespace Tarvel {

class SocketConnection : public engine::Behaviour {
 public:
  using Socket = engine::net::SocketIoClient;
  using Packet = engine::net::SocketPacket;
  // The callbacks of each registered object, objects and lists in
  // registration order.
  using CallbackMap = std::vector<std::pair<engine::Ref<engine::Object>, std::vector<CallbackInfo>>>;

  // Made by InitConnection; absent before the component's first active frame.
  std::unique_ptr<Socket> socketManager;
  // Sent as query parameters of every handshake (read live by the client).
  std::shared_ptr<engine::net::QueryParameters> headers = std::make_shared<engine::net::QueryParameters>();
  std::string serverAddress = "ws://127.0.0.1:8888/socket.io/";
  bool autoConnect = true;
  bool connect = false;  // an open has been asked for
  CallbackMap callbacks;
  bool quitting = false;
  bool isConnected = false;  // the last connection event was a connect or a reconnect

  void OnApplicationQuit() override;
  void OnDestroy() override;
  void Awake() override;
  void Start() override;
  // Subscribed on the main socket by InitConnection; derived classes override.
  virtual void OnServerConnect(Socket& socket, const Packet& packet, const nlohmann::json& args);
  virtual void OnError(Socket& socket, const Packet& packet, const nlohmann::json& args);
  virtual void OnServerDisconnect(Socket& socket, const Packet& packet, const nlohmann::json& args);
  virtual void OnReconnect(Socket& socket, const Packet& packet, const nlohmann::json& args);

  // Opens once; later calls (and calls after Disconnect) do nothing.
  void Connect();
  void Disconnect();

  // Binds obj's declared handlers; nothing when obj is null, there is no
  // client yet, or obj is registered already.
  void Register(engine::Object* obj);
  void UnRegister(engine::Object* obj);

  // Emits obj under eventName; nothing when obj is null or there is no
  // client. Whether the connection is up is the client's business (it
  // buffers).
  template <class T>
  void Send(const std::string& eventName, const T* obj);
  template <class T>
    requires(!std::is_pointer_v<T> && !std::is_null_pointer_v<T>)
  void Send(const std::string& eventName, const T& obj) {
    Send(eventName, &obj);
  }
  // Emits obj under its class's EventIO name; a class without one is logged
  // ("Emit unknown event: " and its full name) and nothing is sent.
  template <class T>
  void Send(const T* obj);
  template <class T>
    requires(!std::is_pointer_v<T> && !std::is_null_pointer_v<T>)
  void Send(const T& obj) {
    Send(&obj);
  }

  bool IsConnected() const { return isConnected; }
  Socket* SocketManager() const { return socketManager.get(); }

 protected:
  // The first-activation step: InitConnection, then open when autoConnect is
  // set and nothing opened yet.
  void StartConnection();

  // The gate: while it is closed, Send keeps its emits here, in order (at
  // most the client's sendBufferLimit, the oldest dropped with a log line),
  // instead of handing them to the client. A derived class that must
  // introduce itself on every connection before anything else may go closes
  // it at each connect and opens it once the server has answered.
  void HoldEmits() { holding_ = true; }
  // Opens the gate: what it kept goes now, in order.
  void ReleaseHeldEmits();
  bool HoldingEmits() const { return holding_; }
  size_t HeldEmits() const { return held_.size(); }
  // Runs before each emit that goes through the gate (Emit, EmitWithAck),
  // whether it goes now or is held: a derived class sends first what it
  // held back of its own (the game server's reports), so the server sees
  // what was made before the emit before it.
  virtual void BeforeEmit() {}
  // Through the gate, with an acknowledgement: a held emit keeps its ack,
  // and once it goes it goes on the connection up then only.
  void EmitWithAck(const std::string& eventName, nlohmann::json payload, engine::net::AckCallback ack);
  // Past the gate, with an acknowledgement, on the connection that is up
  // now only (never buffered for a later one; see
  // SocketIoClient::EmitOnCurrentConnection).
  void EmitOnCurrentConnection(const std::string& eventName, const nlohmann::json& args, engine::net::AckCallback ack);
  void EmitOnCurrentConnection(const std::string& eventName, const nlohmann::json& args,
                               engine::net::DocumentAckCallback ack);

 private:
  void InitConnection();
  CallbackInfo& AddCallback(engine::Object* obj, const std::string& eventName, engine::net::SocketCallback callback);
  CallbackInfo& AddCallback(engine::Object* obj, engine::net::SocketEventType eventType,
                            engine::net::SocketCallback callback);
  CallbackInfo& AddCallback(engine::Object* obj, CallbackInfo info);
  CallbackMap::iterator FindCallbacks(engine::Object* obj);
  void Emit(const std::string& eventName, nlohmann::json payload);

  struct Held {
    std::string eventName;
    nlohmann::json payload;
    engine::net::AckCallback ack;  // may be empty
  };
  void Hold(Held emit);

  bool holding_ = false;
  std::deque<Held> held_;
};

template <class T>
void SocketConnection::Send(const std::string& eventName, const T* obj) {
  if (!obj || !socketManager) return;
  Emit(eventName, JsonEncoder::Payload(*obj));
}

template <class T>
void SocketConnection::Send(const T* obj) {
  if (!obj || !socketManager) return;
  if constexpr (EventIOClass<T>) {
    Emit(std::string(EventIOOf<T>().Name), JsonEncoder::Payload(*obj));
  } else {
    engine::Log::Message("Emit unknown event: " + TarvelCommon::FullTypeName<T>());
  }
}

}  // namespace Tarvel
