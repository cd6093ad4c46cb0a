// The socket event a message class travels under, declared next to the
// class:
//
//   class CSGameSession { ... };
//   TARVEL_EVENT_IO(CSGameSession, Events::GAME_SESSION);
//
// SocketConnection::Send emits an object of a declared class under its name,
// and Register binds a public handler taking one such class to that event.
// Only a declaration on the class itself counts (a derived class has none
// until it declares its own), and a class can carry one only: a second
// declaration does not compile. A handler operation may carry its own name
// instead (TARVEL_SOCKET_HANDLER_EVENT, socket_handlers.hpp).
#pragma once

#include <string_view>
#include <type_traits>

namespace Tarvel {

struct EventIO {
  explicit constexpr EventIO(std::string_view name) : Name(name) {}

  std::string_view Name;
};

namespace detail {
// Gives the unqualified call below a name; the declarations made by
// TARVEL_EVENT_IO are found by argument-dependent lookup. The tag type admits
// no conversion, so a base class's declaration does not apply.
void TarvelEventIODeclaration() = delete;
template <class T>
concept HasOwnEventIO = requires { TarvelEventIODeclaration(std::type_identity<T>{}); };
}  // namespace detail

template <class T>
concept EventIOClass = detail::HasOwnEventIO<std::remove_cvref_t<T>>;

template <EventIOClass T>
constexpr EventIO EventIOOf() {
  return TarvelEventIODeclaration(std::type_identity<std::remove_cvref_t<T>>{});
}

}  // namespace Tarvel

// Declares the socket event of `MessageClass`. At namespace scope, in the
// namespace of the class.
#define TARVEL_EVENT_IO(MessageClass, eventName)                                                         \
  [[maybe_unused]] constexpr ::Tarvel::EventIO TarvelEventIODeclaration(std::type_identity<MessageClass>) { \
    return ::Tarvel::EventIO(eventName);                                                                \
  }
