// The table of socket handlers: which operations of which classes receive
// socket events, kept as declarations next to each class because C++ cannot
// list a class's methods at run time.
//
//   class ServerLogger : public SocketConnection {
//    public:
//     void OnGameSession(SCGameSession sc);
//   };
//   TARVEL_SOCKET_HANDLER(ServerLogger, OnGameSession);
//
// A declaration stands for one public operation (a private one does not
// compile), instance or static. SocketConnection::Register applies the
// handler rule to the declared operations of an object's class and of its
// base classes, in declaration order:
//  - an operation that returns something is ignored;
//  - one declared with an event name of its own (TARVEL_SOCKET_HANDLER_EVENT)
//    receives that event, its parameter i deserialized from the event's
//    argument i;
//  - otherwise it takes exactly one parameter: a class carrying EventIO makes
//    it a handler of that class's event, ConnectionEvents a handler of the
//    connection events; anything else is ignored.
// Main thread: the table is filled before main() and read by Register.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/object.hpp"
#include "platform/json/json.hpp"
#include "telemetry/connection_events.hpp"
#include "telemetry/event_io.hpp"

namespace Tarvel {

enum class SocketHandlerShape { Message, Connection, Ignored };

struct SocketHandlerEntry {
  const char* className;
  const char* methodName;
  // Whether an object is of the declaring class (or derives from it).
  bool (*isInstance)(const engine::Object& object);
  SocketHandlerShape shape;
  std::string_view eventName;  // Message: the event it receives
  // Message: deserializes the arguments from the event's and calls the
  // operation; raises what the conversion or the operation raises.
  void (*invokeMessage)(engine::Object& target, const nlohmann::json& args);
  // Connection: calls the operation with `event`.
  void (*invokeConnection)(engine::Object& target, ConnectionEvents event);
};

class SocketHandlerDeclarations {
 public:
  static bool Declare(const SocketHandlerEntry& entry);
  // The declarations that apply to `object`, in declaration order; worked
  // out once per class.
  static const std::vector<const SocketHandlerEntry*>& For(const engine::Object& object);
};

namespace detail {

template <class M>
struct MethodTraits;
template <class C, class R, class... P>
struct MethodTraits<R (C::*)(P...)> {
  using Result = R;
  using Params = std::tuple<P...>;
};
template <class C, class R, class... P>
struct MethodTraits<R (C::*)(P...) const> : MethodTraits<R (C::*)(P...)> {};
template <class R, class... P>
struct MethodTraits<R (*)(P...)> {
  using Result = R;
  using Params = std::tuple<P...>;
};

template <class Params, std::size_t I>
using ParamAt = std::remove_cvref_t<std::tuple_element_t<I, Params>>;

template <auto Method, bool namedByMethod>
constexpr SocketHandlerShape ShapeOf() {
  using Traits = MethodTraits<decltype(Method)>;
  using Params = typename Traits::Params;
  if constexpr (!std::is_void_v<typename Traits::Result>) {
    return SocketHandlerShape::Ignored;
  } else if constexpr (namedByMethod) {
    return SocketHandlerShape::Message;
  } else if constexpr (std::tuple_size_v<Params> != 1) {
    return SocketHandlerShape::Ignored;
  } else if constexpr (EventIOClass<ParamAt<Params, 0>>) {
    return SocketHandlerShape::Message;
  } else if constexpr (std::is_same_v<ParamAt<Params, 0>, ConnectionEvents>) {
    return SocketHandlerShape::Connection;
  } else {
    return SocketHandlerShape::Ignored;
  }
}

// The JSON text of argument `index`, read into a fresh T by the record
// serializer.
template <class T>
T ReadArgument(const nlohmann::json& args, std::size_t index) {
  if (!args.is_array() || index >= args.size())
    throw std::out_of_range("the event has no argument " + std::to_string(index));
  return engine::json::FromJson<T>(args[index].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

template <class Class, auto Method, class... A>
void Call(engine::Object& target, A&... args) {
  if constexpr (std::is_member_function_pointer_v<decltype(Method)>)
    (dynamic_cast<Class&>(target).*Method)(args...);
  else
    Method(args...);
}

template <class Class, auto Method>
void InvokeMessage(engine::Object& target, const nlohmann::json& args) {
  using Params = typename MethodTraits<decltype(Method)>::Params;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    // Braces: the arguments are read in order, first to last.
    std::tuple<ParamAt<Params, I>...> values{ReadArgument<ParamAt<Params, I>>(args, I)...};
    Call<Class, Method>(target, std::get<I>(values)...);
  }(std::make_index_sequence<std::tuple_size_v<Params>>{});
}

template <class Class, auto Method>
void InvokeConnection(engine::Object& target, ConnectionEvents event) {
  Call<Class, Method>(target, event);
}

template <class Class, auto Method, bool namedByMethod>
SocketHandlerEntry MakeEntry(const char* className, const char* methodName, std::string_view methodEvent) {
  static_assert(std::is_base_of_v<engine::Object, Class>, "a socket handler class is a scene object or component");
  constexpr SocketHandlerShape shape = ShapeOf<Method, namedByMethod>();
  SocketHandlerEntry entry{className,
                           methodName,
                           [](const engine::Object& o) { return dynamic_cast<const Class*>(&o) != nullptr; },
                           shape,
                           {},
                           nullptr,
                           nullptr};
  if constexpr (shape == SocketHandlerShape::Message) {
    using Params = typename MethodTraits<decltype(Method)>::Params;
    if constexpr (namedByMethod)
      entry.eventName = methodEvent;
    else
      entry.eventName = EventIOOf<ParamAt<Params, 0>>().Name;
    entry.invokeMessage = &InvokeMessage<Class, Method>;
  } else if constexpr (shape == SocketHandlerShape::Connection) {
    entry.invokeConnection = &InvokeConnection<Class, Method>;
  }
  return entry;
}

}  // namespace detail

template <class Class, auto Method>
bool DeclareSocketHandler(const char* className, const char* methodName) {
  return SocketHandlerDeclarations::Declare(detail::MakeEntry<Class, Method, false>(className, methodName, {}));
}

template <class Class, auto Method>
bool DeclareSocketHandler(const char* className, const char* methodName, EventIO methodEvent) {
  return SocketHandlerDeclarations::Declare(
      detail::MakeEntry<Class, Method, true>(className, methodName, methodEvent.Name));
}

}  // namespace Tarvel

#define TARVEL_SOCKET_CONCAT_INNER(a, b) a##b
#define TARVEL_SOCKET_CONCAT(a, b) TARVEL_SOCKET_CONCAT_INNER(a, b)

// Declares the public operation `HandlerClass::Method` in the table. At
// namespace scope, in the namespace of the class, next to it.
#define TARVEL_SOCKET_HANDLER(HandlerClass, Method)                                                        \
  [[maybe_unused]] inline const bool TARVEL_SOCKET_CONCAT(tarvelSocketHandler_##HandlerClass##_##Method##_, \
                                                          __LINE__) =                                      \
      ::Tarvel::DeclareSocketHandler<HandlerClass, &HandlerClass::Method>(#HandlerClass, #Method)

// The same, for an operation that carries its own EventIO name.
#define TARVEL_SOCKET_HANDLER_EVENT(HandlerClass, Method, eventName)                                        \
  [[maybe_unused]] inline const bool TARVEL_SOCKET_CONCAT(tarvelSocketHandler_##HandlerClass##_##Method##_, \
                                                          __LINE__) =                                      \
      ::Tarvel::DeclareSocketHandler<HandlerClass, &HandlerClass::Method>(#HandlerClass, #Method,          \
                                                                          ::Tarvel::EventIO(eventName))
