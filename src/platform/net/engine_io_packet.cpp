#include "platform/net/engine_io_packet.hpp"

#include <nlohmann/json.hpp>

#include "platform/json/json.hpp"

namespace engine::net {
namespace {

// Ping settings beyond a day are taken as hostile rather than patient.
constexpr int64_t kMaxPingMs = 24 * 3600 * 1000;

bool ReadPositiveMs(const nlohmann::json& obj, const char* key, std::chrono::milliseconds& out, std::string& error) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_integer() || it->get<int64_t>() <= 0 || it->get<int64_t>() > kMaxPingMs) {
    error = std::string("handshake needs a positive integer \"") + key + "\"";
    return false;
  }
  out = std::chrono::milliseconds(it->get<int64_t>());
  return true;
}

}  // namespace

std::string EncodeEnginePacket(EnginePacketType type, std::string_view data) {
  std::string out;
  out.reserve(data.size() + 1);
  out += static_cast<char>(type);
  out += data;
  return out;
}

std::optional<EnginePacket> DecodeEnginePacket(std::string_view frame, std::string& error) {
  if (frame.empty()) {
    error = "empty Engine.IO packet";
    return std::nullopt;
  }
  char t = frame.front();
  if (t < '0' || t > '6') {
    error = "unknown Engine.IO packet type '" + std::string(1, t) + "'";
    return std::nullopt;
  }
  return EnginePacket{static_cast<EnginePacketType>(t), std::string(frame.substr(1))};
}

std::optional<EngineHandshake> ParseEngineHandshake(std::string_view json, std::string& error) {
  if (json::NestsDeeperThan(json)) {
    error = "handshake nested deeper than " + std::to_string(json::kMaxNesting) + " levels";
    return std::nullopt;
  }
  auto obj = nlohmann::json::parse(json, nullptr, false);
  if (obj.is_discarded() || !obj.is_object()) {
    error = "handshake is not a JSON object";
    return std::nullopt;
  }
  EngineHandshake hs;
  auto sid = obj.find("sid");
  if (sid == obj.end() || !sid->is_string() || sid->get_ref<const std::string&>().empty()) {
    error = "handshake needs a text \"sid\"";
    return std::nullopt;
  }
  hs.sid = sid->get<std::string>();
  if (!ReadPositiveMs(obj, "pingInterval", hs.pingInterval, error)) return std::nullopt;
  if (!ReadPositiveMs(obj, "pingTimeout", hs.pingTimeout, error)) return std::nullopt;
  if (auto mp = obj.find("maxPayload"); mp != obj.end() && mp->is_number_unsigned()) hs.maxPayload = mp->get<size_t>();
  return hs;
}

}  // namespace engine::net
