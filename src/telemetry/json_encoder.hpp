// The JSON step of the game-server connection. SocketConnection installs it
// on its socket.io client, so every payload of the connection goes through
// it.
//
// Messages are written by the record serializer (platform/json), members in
// declaration order, absent values as null. The client's argument arrays are
// nlohmann::json, whose objects keep their keys sorted, so a message does not
// travel as a JSON object: Payload() wraps its finished text in a binary
// value tagged as ours, and Encode writes that text out untouched. Nothing
// else of the connection carries binary values.
//
// Encode runs on the main thread or, for the emits SocketConnection hands
// over by move, on the network thread; Decode on the network thread; both
// are stateless.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/json/json.hpp"
#include "platform/net/json_encoder.hpp"

namespace Tarvel {

class JsonEncoder final : public engine::net::JsonEncoder {
 public:
  // An argument that Encode writes as exactly `jsonText` (which must be
  // JSON: the serializer's output).
  static nlohmann::json Carry(std::string jsonText);
  // The serializer's text of `value` (a message record, a map, an ordered
  // JSON value), ready to be an argument.
  template <class T>
  static nlohmann::json Payload(const T& value) {
    return Carry(engine::json::ToJson(value));
  }

  // `data` is the packet's array: a carried text is written as it is, any
  // other element as compact JSON.
  std::string Encode(const nlohmann::json& data) const override;
  std::string EncodeEvent(const std::string& eventName, const nlohmann::json& args) const override;
  // The packet's array as JSON values; throws on text that is not JSON.
  nlohmann::json Decode(std::string_view text) const override;
};

}  // namespace Tarvel
