// Socket.IO protocol 5 packets, carried in Engine.IO MESSAGE packets:
//   <type digit>[<attachments>-][<namespace>,][<ack id>][<JSON data>]
// The JSON data stays text here; the client decodes it with its JSON
// encoder. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace engine::net {

enum class SocketPacketType {
  Connect = 0,
  Disconnect = 1,
  Event = 2,
  Ack = 3,
  ConnectError = 4,
  BinaryEvent = 5,
  BinaryAck = 6,
};

const char* SocketPacketTypeName(SocketPacketType type);

struct SocketPacket {
  SocketPacketType type = SocketPacketType::Event;
  std::string nsp = "/";
  std::optional<uint64_t> id;  // ack id
  std::string data;            // JSON text, empty when the packet has none
  unsigned attachments = 0;    // binary packets only

  bool operator==(const SocketPacket&) const = default;
};

SocketPacket MakeSocketPacket(SocketPacketType type, std::string data = {}, std::optional<uint64_t> id = std::nullopt);
std::string EncodeSocketPacket(const SocketPacket& packet);

// Checks the framing and what each type needs (an EVENT or ACK carries data,
// an ACK an id, a DISCONNECT nothing), failing with the reason otherwise.
// Whether the data is valid JSON is the encoder's to say.
Result<SocketPacket> DecodeSocketPacket(std::string_view text);
// The same for the packet from `from` on in `text`, whose data is moved out
// of `text` rather than copied (its head cut off in place, the capacity
// kept); `text` is left as it was when the packet is refused.
Result<SocketPacket> DecodeSocketPacket(std::string&& text, size_t from);

}  // namespace engine::net
