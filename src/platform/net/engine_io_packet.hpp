// Engine.IO protocol 4 packets as they travel in WebSocket text frames: one
// type digit followed by the packet's data. Also the server's opening
// handshake. Pure functions; any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace engine::net {

enum class EnginePacketType : char {
  Open = '0',
  Close = '1',
  Ping = '2',
  Pong = '3',
  Message = '4',
  Upgrade = '5',
  Noop = '6',
};

struct EnginePacket {
  EnginePacketType type = EnginePacketType::Noop;
  std::string data;

  bool operator==(const EnginePacket&) const = default;
};

std::string EncodeEnginePacket(EnginePacketType type, std::string_view data = {});
// Fails for an empty frame or an unknown type.
Result<EnginePacket> DecodeEnginePacket(std::string_view frame);

// The data of the server's OPEN packet.
struct EngineHandshake {
  std::string sid;
  std::chrono::milliseconds pingInterval{0};
  std::chrono::milliseconds pingTimeout{0};
  size_t maxPayload = 0;
};

// Needs a JSON object with a text "sid" and positive integer "pingInterval"
// and "pingTimeout"; fails saying which is missing otherwise.
Result<EngineHandshake> ParseEngineHandshake(std::string_view json);

}  // namespace engine::net
