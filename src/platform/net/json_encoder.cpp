#include "platform/net/json_encoder.hpp"

#include "platform/json/json.hpp"

namespace engine::net {

std::string DefaultJsonEncoder::Encode(const nlohmann::json& data) const {
  return data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json DefaultJsonEncoder::Decode(std::string_view text) const { return json::ParsePlain(text); }

}  // namespace engine::net
