/*
 * Owns the client socket, passes its events to the handlers that objects have declared, and gates
 * what is sent. Start builds the socket, attaches the connection's own handlers, registers the
 * connection itself, and opens it if autoConnect is set. Register turns an object's declared
 * handlers into subscriptions and remembers them in a list, from which UnRegister takes them off
 * again. Outgoing emits go straight to the socket or, while holding_ is set, into a bounded queue
 * that ReleaseHeldEmits later sends in order. Registration does nothing until the socket has been
 * built.
 */
#include "telemetry/socket_connection.hpp"

#include <algorithm>
#include <exception>

#include "platform/core/game_object.hpp"
#include "platform/core/guard.hpp"
#include "telemetry/socket_handlers.hpp"

namespace Tarvel {

namespace {

using engine::net::SocketEventType;

std::string HandlerName(const SocketHandlerEntry& entry) {
  return std::string(entry.className) + "::" + entry.methodName;
}

// Runs one delivery to a handler; whatever goes wrong is logged as an error
// naming the handler (the message is outside text, so an excerpt) and stays here.
template <class Deliver>
void DeliverGuarded(const SocketHandlerEntry& entry, const std::string& what, Deliver deliver) {
  engine::Guarded(deliver, [&](const std::exception_ptr& error) {
    std::string line = "SocketConnection: " + what + " to " + HandlerName(entry) + " failed";
    // An exception not derived from std::exception has no text to quote, so the line then names
    // only the event and the handler.
    if (const std::exception* e = engine::AsStdException(error)) line += ": " + engine::Log::Excerpt(e->what());
    engine::Log::Error(line);
  });
}

}  // namespace

// --- component life -------------------------------------------------------------

void SocketConnection::OnApplicationQuit() { quitting = true; }

void SocketConnection::OnDestroy() {
  // Closes only when quitting has been set beforehand; a destroy at another time does not call
  // Close here.
  if (quitting && socketManager) socketManager->Close();
}

void SocketConnection::Awake() { engine::GameObject::DontDestroyOnLoad(gameObject); }

void SocketConnection::Start() { StartConnection(); }

void SocketConnection::StartConnection() {
  // Comes before Open so that the handlers are attached by the time the first connection event can
  // arrive.
  InitConnection();
  // The flag records that opening was asked for. Connect tests and sets the same one, so Open is
  // not called by both.
  if (autoConnect && !connect) {
    connect = true;
    socketManager->Open();
  }
}

void SocketConnection::InitConnection() {
  Socket::Options options;
  options.url = serverAddress;
  options.query = headers;
  socketManager = std::make_unique<Socket>(options);
  socketManager->SetEncoder(std::make_shared<JsonEncoder>());
  // The client is ours and its destructor calls nothing, so `this` outlives
  // every call.
  socketManager->On(SocketEventType::Connect,
                    [this](Socket& s, const Packet& p, const nlohmann::json& a) { OnServerConnect(s, p, a); });
  // These lambdas call virtual methods, so a subclass such as ServerLogger gets the events in its
  // own overrides.
  socketManager->On(SocketEventType::Disconnect,
                    [this](Socket& s, const Packet& p, const nlohmann::json& a) { OnServerDisconnect(s, p, a); });
  socketManager->On(SocketEventType::Error,
                    [this](Socket& s, const Packet& p, const nlohmann::json& a) { OnError(s, p, a); });
  socketManager->On("reconnect",
                    [this](Socket& s, const Packet& p, const nlohmann::json& a) { OnReconnect(s, p, a); });
  // Must follow the creation of the socket, since Register returns at once without one.
  Register(this);
}

// --- base handlers ----------------------------------------------------------------

void SocketConnection::OnServerConnect(Socket& socket, const Packet&, const nlohmann::json&) {
  // The next handshake (a reconnection) names the connection it replaces.
  headers->Remove("session");
  // The old id is taken out first, so only the newest connection's id remains.
  headers->Set("session", socket.Id());
  isConnected = true;
}

void SocketConnection::OnError(Socket&, const Packet&, const nlohmann::json&) {}

void SocketConnection::OnServerDisconnect(Socket&, const Packet&, const nlohmann::json&) { isConnected = false; }

void SocketConnection::OnReconnect(Socket&, const Packet&, const nlohmann::json&) { isConnected = true; }

// --- opening and closing ----------------------------------------------------------

void SocketConnection::Connect() {
  // Has no effect before InitConnection has built the socket, or once opening has been asked for.
  if (connect || !socketManager) return;
  connect = true;
  socketManager->Open();
}

void SocketConnection::Disconnect() {
  if (socketManager) socketManager->Close();
}

// --- registration -----------------------------------------------------------------

SocketConnection::CallbackMap::iterator SocketConnection::FindCallbacks(engine::Object* obj) {
  // Objects are compared as Ref values, the form in which the list keeps them, and the list is
  // searched from the front.
  const engine::Ref<engine::Object> key(obj);
  return std::find_if(callbacks.begin(), callbacks.end(), [&](const auto& entry) { return entry.first == key; });
}

void SocketConnection::Register(engine::Object* obj) {
  // A second registration of the same object is ignored; otherwise each message would reach its
  // handlers twice.
  if (!obj || !socketManager || FindCallbacks(obj) != callbacks.end()) return;
  const engine::Ref<engine::Object> target(obj);
  for (const SocketHandlerEntry* entry : SocketHandlerDeclarations::For(*obj)) {
    if (entry->shape == SocketHandlerShape::Message) {
      const std::string name(entry->eventName);
      // The callback keeps a Ref, not the raw pointer, and asks it for the object at each
      // delivery, so a subscription left behind by an object that is gone does nothing. The entry
      // is kept as a plain pointer and must outlive the subscription.
      auto callback = [target, entry, name](Socket&, const Packet&, const nlohmann::json& args) {
        engine::Object* o = target.Get();
        if (!o) return;
        DeliverGuarded(*entry, "\"" + name + "\"", [&] { entry->invokeMessage(*o, args); });
      };
      CallbackInfo& info = AddCallback(obj, name, callback);
      // The subscription is stored for UnRegister. The reference from AddCallback points into a
      // vector and holds only until the next callback is added for this object, so it is used at
      // once.
      info.subscription = socketManager->On(name, info.Callback);
    } else if (entry->shape == SocketHandlerShape::Connection) {
      struct Kind {
        SocketEventType type;
        ConnectionEvents event;
        const char* what;
      };
      // One connection handler takes three subscriptions, one for each kind of event. An object
      // with two message handlers and one connection handler thus has 2 + 3 = 5 entries to take
      // off.
      for (const Kind kind : {Kind{SocketEventType::Connect, ConnectionEvents::Connected, "Connected"},
                              Kind{SocketEventType::Disconnect, ConnectionEvents::Disconnected, "Disconnected"},
                              Kind{SocketEventType::Error, ConnectionEvents::Error, "Error"}}) {
        auto callback = [target, entry, kind](Socket&, const Packet&, const nlohmann::json&) {
          engine::Object* o = target.Get();
          if (!o) return;
          DeliverGuarded(*entry, kind.what, [&] { entry->invokeConnection(*o, kind.event); });
        };
        CallbackInfo& info = AddCallback(obj, kind.type, callback);
        info.subscription = socketManager->On(kind.type, info.Callback);
      }
    }
  }
}

void SocketConnection::UnRegister(engine::Object* obj) {
  if (!obj || !socketManager) return;
  auto found = FindCallbacks(obj);
  if (found == callbacks.end()) return;
  // The client tells callbacks apart by their subscription, named or not.
  for (const CallbackInfo& info : found->second) socketManager->Off(info.subscription);
  // Erased only after the loop, which reads the subscriptions from this very entry. With the entry
  // gone, the object can be registered again.
  callbacks.erase(found);
}

CallbackInfo& SocketConnection::AddCallback(engine::Object* obj, const std::string& eventName,
                                            engine::net::SocketCallback callback) {
  return AddCallback(obj, CallbackInfo(eventName, std::move(callback)));
}

CallbackInfo& SocketConnection::AddCallback(engine::Object* obj, SocketEventType eventType,
                                            engine::net::SocketCallback callback) {
  return AddCallback(obj, CallbackInfo(eventType, std::move(callback)));
}

CallbackInfo& SocketConnection::AddCallback(engine::Object* obj, CallbackInfo info) {
  auto found = FindCallbacks(obj);
  if (found == callbacks.end()) {
    callbacks.emplace_back(engine::Ref<engine::Object>(obj), std::vector<CallbackInfo>{});
    // The iterator is fetched again because emplace_back may have invalidated the old one.
    found = std::prev(callbacks.end());
  }
  found->second.push_back(std::move(info));
  return found->second.back();
}

// --- sending ------------------------------------------------------------------------

void SocketConnection::Emit(const std::string& eventName, nlohmann::json payload) {
  // Runs before the gate is looked at, so whatever a subclass sends here goes ahead of this emit;
  // ServerLogger sends its kept reports.
  BeforeEmit();
  if (!holding_) {
    socketManager->Emit(eventName, nlohmann::json::array({std::move(payload)}));
    return;
  }
  // The null acknowledgement marks a plain emit, by which ReleaseHeldEmits tells the two kinds
  // apart.
  Hold({eventName, std::move(payload), nullptr});
}

void SocketConnection::EmitWithAck(const std::string& eventName, nlohmann::json payload,
                                   engine::net::AckCallback ack) {
  // Without a socket the emit is dropped and its acknowledgement does not run, which is why Ask
  // tests for the socket first.
  if (!socketManager) return;
  BeforeEmit();
  if (!holding_) {
    socketManager->EmitOnCurrentConnection(eventName, nlohmann::json::array({std::move(payload)}), std::move(ack));
    return;
  }
  Hold({eventName, std::move(payload), std::move(ack)});
}

void SocketConnection::Hold(Held emit) {
  const size_t limit = socketManager->GetOptions().sendBufferLimit;
  // A limit of 0 means nothing is held, and the emit is dropped without a log line. The test also
  // keeps front() below from being called on an empty queue.
  if (limit == 0) return;
  // With a limit of 3 and a, b, c waiting, adding d drops a and leaves b, c, d. The dropped emit's
  // acknowledgement is not called; a request made through Ask still ends by its deadline.
  if (held_.size() >= limit) {
    engine::Log::Error("SocketConnection: " + std::to_string(limit) + " emits wait for the connection; the oldest, \"" +
                       held_.front().eventName + "\", is dropped");
    held_.pop_front();
  }
  held_.push_back(std::move(emit));
}

void SocketConnection::ReleaseHeldEmits() {
  // Cleared first, or the emits sent below would go straight back into the queue.
  holding_ = false;
  if (!socketManager) return;
  std::deque<Held> held;
  // The queue is moved to a local, so if the gate closes again during the loop, the remaining
  // emits are held anew without disturbing the walk.
  held.swap(held_);
  for (Held& emit : held) {
    if (emit.ack)
      EmitWithAck(emit.eventName, std::move(emit.payload), std::move(emit.ack));
    else
      Emit(emit.eventName, std::move(emit.payload));
  }
}

void SocketConnection::EmitOnCurrentConnection(const std::string& eventName, const nlohmann::json& args,
                                               engine::net::AckCallback ack) {
  // Passes by both the gate and BeforeEmit, so it can send while other emits are held. The args
  // are the complete argument array; they are not wrapped as Emit wraps its payload.
  if (!socketManager) return;
  socketManager->EmitOnCurrentConnection(eventName, args, std::move(ack));
}

void SocketConnection::EmitOnCurrentConnection(const std::string& eventName, const nlohmann::json& args,
                                               engine::net::DocumentAckCallback ack) {
  if (!socketManager) return;
  socketManager->EmitOnCurrentConnection(eventName, args, std::move(ack));
}

}  // namespace Tarvel
