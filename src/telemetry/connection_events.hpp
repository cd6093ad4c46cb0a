// What a handler taking ConnectionEvents is told: the socket connected,
// disconnected or reported an error (SocketConnection::Register).
#pragma once

#include <cstdint>

namespace Tarvel {

enum class ConnectionEvents : int32_t { Connected = 0, Disconnected = 1, Error = 2 };

}  // namespace Tarvel
