/*
 * Turns Socket.IO packets into text and back, leaving their JSON data unparsed. Both decoders go
 * through DecodeHead, which moves one position over the type digit, attachment count, namespace
 * and ack id, then asks CheckShape whether that type may have those parts. Whatever lies past the
 * position is the data. The encoder writes the same fields in the same order but does not check
 * them.
 */
#include "platform/net/socket_io_packet.hpp"

#include <cctype>

namespace engine::net {
namespace {

// Ack ids and attachment counts beyond this many digits are not ours.
constexpr size_t kMaxDigits = 15;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits at `pos`; false when it is too long.
bool ReadNumber(std::string_view text, size_t& pos, uint64_t& value) {
  // With no digit at `pos` this still succeeds, giving 0 and leaving `pos` alone, so a caller that
  // needs a number must check that `pos` moved.
  size_t start = pos;
  value = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    // A sixteenth digit is refused before it is added; fifteen digits stay far below the uint64_t
    // limit, so the sum cannot overflow.
    if (pos - start >= kMaxDigits) return false;
    value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
    ++pos;
  }
  return true;
}

Result<void> CheckShape(const SocketPacket& p, bool hasData) {
  switch (p.type) {
    case SocketPacketType::Disconnect:
      if (hasData) return Failure{"DISCONNECT with data"};
      break;
    case SocketPacketType::Event:
    case SocketPacketType::BinaryEvent:
      if (!hasData) return Failure{"EVENT without data"};
      break;
    case SocketPacketType::Ack:
    case SocketPacketType::BinaryAck:
      // "3[]" stops here, while "312[]" passes with id 12 and data "[]".
      if (!p.id) return Failure{"ACK without an id"};
      if (!hasData) return Failure{"ACK without data"};
      break;
    case SocketPacketType::Connect:
    // Both may come with or without data.
    case SocketPacketType::ConnectError:
      break;
  }
  return {};
}

}  // namespace

const char* SocketPacketTypeName(SocketPacketType type) {
  switch (type) {
    case SocketPacketType::Connect: return "CONNECT";
    case SocketPacketType::Disconnect: return "DISCONNECT";
    case SocketPacketType::Event: return "EVENT";
    case SocketPacketType::Ack: return "ACK";
    case SocketPacketType::ConnectError: return "CONNECT_ERROR";
    case SocketPacketType::BinaryEvent: return "BINARY_EVENT";
    case SocketPacketType::BinaryAck: return "BINARY_ACK";
  }
  return "?";
}

SocketPacket MakeSocketPacket(SocketPacketType type, std::string data, std::optional<uint64_t> id) {
  SocketPacket p;
  p.type = type;
  p.data = std::move(data);
  p.id = id;
  return p;
}

std::string EncodeSocketPacket(const SocketPacket& packet) {
  std::string out;
  // The type digit and a 20-digit id fit in the spare 24; a long namespace just makes the string
  // grow.
  out.reserve(packet.data.size() + 24);
  // The enumerator's value is the digit on the wire, so renumbering the enum changes the protocol.
  out += static_cast<char>('0' + static_cast<int>(packet.type));
  if (packet.type == SocketPacketType::BinaryEvent || packet.type == SocketPacketType::BinaryAck) {
    out += std::to_string(packet.attachments);
    out += '-';
  }
  // The default namespace is left out: an EVENT with id 12 and data ["a"] becomes 212["a"], and in
  // namespace /x it becomes 2/x,12["a"].
  if (!packet.nsp.empty() && packet.nsp != "/") {
    out += packet.nsp;
    out += ',';
  }
  if (packet.id) out += std::to_string(*packet.id);
  out += packet.data;
  return out;
}

namespace {

// The packet's head; `pos` ends where its data starts.
Result<SocketPacket> DecodeHead(std::string_view text, size_t& pos) {
  if (text.empty()) return Failure{"empty Socket.IO packet"};
  if (text.front() < '0' || text.front() > '6')
    return Failure{"unknown Socket.IO packet type '" + std::string(1, text.front()) + "'"};
  SocketPacket p;
  p.type = static_cast<SocketPacketType>(text.front() - '0');
  pos = 1;
  if (p.type == SocketPacketType::BinaryEvent || p.type == SocketPacketType::BinaryAck) {
    uint64_t n = 0;
    // `pos == 1` catches a missing count, which ReadNumber lets through as 0.
    if (!ReadNumber(text, pos, n) || pos == 1 || pos >= text.size() || text[pos] != '-')
      return Failure{"binary packet without an attachment count"};
    p.attachments = static_cast<unsigned>(n);
    ++pos;
  }
  if (pos < text.size() && text[pos] == '/') {
    auto comma = text.find(',', pos);
    // A namespace runs to the comma; one that ends the packet has no data.
    size_t end = comma == std::string_view::npos ? text.size() : comma;
    p.nsp = std::string(text.substr(pos, end - pos));
    pos = comma == std::string_view::npos ? text.size() : comma + 1;
  }
  if (pos < text.size() && IsDigit(text[pos])) {
    uint64_t id = 0;
    if (!ReadNumber(text, pos, id)) return Failure{"ack id too long"};
    p.id = id;
  }
  // Text left after the head counts as data, whatever it holds.
  if (auto shape = CheckShape(p, pos < text.size()); !shape) return Failure{shape.error()};
  return p;
}

}  // namespace

Result<SocketPacket> DecodeSocketPacket(std::string_view text) {
  size_t pos = 0;
  auto p = DecodeHead(text, pos);
  if (p) p->data = std::string(text.substr(pos));
  return p;
}

Result<SocketPacket> DecodeSocketPacket(std::string&& text, size_t from) {
  size_t pos = 0;
  // The view points into `text`, so the head must be fully read before the erase below. `pos`
  // counts from `from`, which must not exceed the text's size or substr throws.
  auto p = DecodeHead(std::string_view(text).substr(from), pos);
  if (!p) return p;
  // For 42["a"] with `from` 1, `pos` ends at 1, so two characters go and ["a"] remains.
  text.erase(0, from + pos);
  p->data = std::move(text);
  return p;
}

}  // namespace engine::net
