/*
 * Writes event and acknowledgement data as JSON text. The base class derives its other writers
 * from Encode; the default encoder turns this round, making the append methods do the work and
 * wrapping them to return strings.
 */
#include "platform/net/json_encoder.hpp"

#include "platform/json/json.hpp"

namespace engine::net {

std::string JsonEncoder::EncodeEvent(const std::string& eventName, const nlohmann::json& args) const {
  // The elements of args are spliced in, not nested: "chat" with ["hi", 3] gives ["chat", "hi",
  // 3].
  nlohmann::json data = nlohmann::json::array({eventName});
  data.insert(data.end(), args.begin(), args.end());
  return Encode(data);
}

void JsonEncoder::AppendData(std::string& out, const nlohmann::json& data) const { out += Encode(data); }

void JsonEncoder::AppendEvent(std::string& out, const std::string& eventName, const nlohmann::json& args) const {
  out += EncodeEvent(eventName, args);
}

std::string DefaultJsonEncoder::Encode(const nlohmann::json& data) const {
  std::string out;
  AppendData(out, data);
  return out;
}

std::string DefaultJsonEncoder::EncodeEvent(const std::string& eventName, const nlohmann::json& args) const {
  std::string out;
  AppendEvent(out, eventName, args);
  return out;
}

// Must not fall back on the base version, which calls Encode, which calls this.
void DefaultJsonEncoder::AppendData(std::string& out, const nlohmann::json& data) const {
  json::detail::AppendCompactPlain(out, data);
}

// The array [eventName, args...] written element by element: the same text
// as AppendData of that array, without building it.
void DefaultJsonEncoder::AppendEvent(std::string& out, const std::string& eventName,
                                     const nlohmann::json& args) const {
  // The name comes first, so every argument takes a leading comma; without arguments the result is
  // ["chat"].
  out.push_back('[');
  json::detail::AppendString(out, eventName);
  for (const auto& arg : args) {
    out.push_back(',');
    json::detail::AppendCompactPlain(out, arg);
  }
  out.push_back(']');
}

nlohmann::json DefaultJsonEncoder::Decode(std::string_view text) const { return json::ParsePlain(text); }

}  // namespace engine::net
