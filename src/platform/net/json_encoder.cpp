#include "platform/net/json_encoder.hpp"

#include "platform/json/json.hpp"

namespace engine::net {

std::string JsonEncoder::EncodeEvent(const std::string& eventName, const nlohmann::json& args) const {
  nlohmann::json data = nlohmann::json::array({eventName});
  data.insert(data.end(), args.begin(), args.end());
  return Encode(data);
}

namespace {

std::string Compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string DefaultJsonEncoder::Encode(const nlohmann::json& data) const { return Compact(data); }

// The library's compact array, element by element: the same text as Encode
// of the whole array.
std::string DefaultJsonEncoder::EncodeEvent(const std::string& eventName, const nlohmann::json& args) const {
  std::string out = "[" + Compact(eventName);
  for (const auto& arg : args) {
    out += ',';
    out += Compact(arg);
  }
  out += ']';
  return out;
}

nlohmann::json DefaultJsonEncoder::Decode(std::string_view text) const { return json::ParsePlain(text); }

}  // namespace engine::net
