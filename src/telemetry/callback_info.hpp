// One socket callback that SocketConnection subscribed for a registered
// object: a named event, or a connection event type when Event is absent.
// It keeps the subscription it was given, which is what UnRegister needs to
// take the very same callback off the socket again.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/net/socket_io_client.hpp"

namespace Tarvel {

class CallbackInfo {
 public:
  CallbackInfo(std::string eventName, engine::net::SocketCallback callback)
      : Event(std::move(eventName)), Callback(std::move(callback)) {}
  CallbackInfo(engine::net::SocketEventType eventType, engine::net::SocketCallback callback)
      : EventType(eventType), Callback(std::move(callback)) {}

  std::optional<std::string> Event;
  engine::net::SocketEventType EventType = engine::net::SocketEventType::Connect;
  engine::net::SocketCallback Callback;
  engine::net::SubscriptionId subscription = 0;
};

}  // namespace Tarvel
