/*
 * Converts Engine.IO packets to and from text frames by adding or removing the leading type
 * character, and checks the server's opening handshake. The handshake parser takes an Open
 * packet's data with that character already removed. Bad input comes back as a Failure with a
 * message.
 */
#include "platform/net/engine_io_packet.hpp"

#include <nlohmann/json.hpp>

#include "platform/json/json.hpp"

namespace engine::net {
namespace {

// Ping settings beyond a day are taken as hostile rather than patient.
constexpr int64_t kMaxPingMs = 24 * 3600 * 1000;

// The type test must precede get. 25000.0 is refused as a float, and an unsigned value beyond
// int64_t turns negative and fails the <= 0 test.
Result<std::chrono::milliseconds> ReadPositiveMs(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_integer() || it->get<int64_t>() <= 0 || it->get<int64_t>() > kMaxPingMs)
    return Failure{std::string("handshake needs a positive integer \"") + key + "\""};
  return std::chrono::milliseconds(it->get<int64_t>());
}

}  // namespace

std::string EncodeEnginePacket(EnginePacketType type, std::string_view data) {
  std::string out;
  out.reserve(data.size() + 1);
  out += static_cast<char>(type);
  out += data;
  return out;
}

Result<EnginePacket> DecodeEnginePacket(std::string_view frame) {
  if (frame.empty()) return Failure{"empty Engine.IO packet"};
  char t = frame.front();
  // The enumerators are these very characters, so the range check makes the cast below valid.
  if (t < '0' || t > '6') return Failure{"unknown Engine.IO packet type '" + std::string(1, t) + "'"};
  return EnginePacket{static_cast<EnginePacketType>(t), std::string(frame.substr(1))};
}

Result<EngineHandshake> ParseEngineHandshake(std::string_view json) {
  // Checked on the raw text, before a deep tree could be built.
  if (json::NestsDeeperThan(json))
    return Failure{"handshake nested deeper than " + std::to_string(json::kMaxNesting) + " levels"};
  auto obj = nlohmann::json::parse(json, nullptr, false);
  if (obj.is_discarded() || !obj.is_object()) return Failure{"handshake is not a JSON object"};
  EngineHandshake hs;
  auto sid = obj.find("sid");
  if (sid == obj.end() || !sid->is_string() || sid->get_ref<const std::string&>().empty())
    return Failure{"handshake needs a text \"sid\""};
  hs.sid = sid->get<std::string>();
  auto interval = ReadPositiveMs(obj, "pingInterval");
  if (!interval) return Failure{interval.error()};
  auto timeout = ReadPositiveMs(obj, "pingTimeout");
  if (!timeout) return Failure{timeout.error()};
  hs.pingInterval = *interval;
  hs.pingTimeout = *timeout;
  // Optional: when absent, negative or not an integer, it stays 0.
  if (auto mp = obj.find("maxPayload"); mp != obj.end() && mp->is_number_unsigned()) hs.maxPayload = mp->get<size_t>();
  return hs;
}

}  // namespace engine::net
