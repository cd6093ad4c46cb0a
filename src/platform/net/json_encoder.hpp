// The pluggable JSON step of the socket.io client: it turns the data array of
// an EVENT or ACK packet (for an EVENT, the event name first, then the
// arguments) into JSON text and back. The game may install its own to control
// how its records are written; the default is plain nlohmann.
//
// Encode runs on the thread that emits (the main thread) or, for an emit
// handed over by move, on the network thread; Decode on the network thread,
// possibly at the same time: an encoder must be safe to call concurrently (a
// stateless one is).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine::net {

class JsonEncoder {
 public:
  virtual ~JsonEncoder() = default;
  // `data` is a JSON array. Throws when it cannot be written.
  virtual std::string Encode(const nlohmann::json& data) const = 0;
  // The data array of an EVENT: `eventName`, then the elements of `args` (an
  // array). By default Encode of that array; an encoder may write it without
  // building the array (a copy of every argument).
  virtual std::string EncodeEvent(const std::string& eventName, const nlohmann::json& args) const;
  // Encode and EncodeEvent appending to `out` (the frame being built), so a
  // large message is not copied into its frame; by default they append what
  // Encode and EncodeEvent return.
  virtual void AppendData(std::string& out, const nlohmann::json& data) const;
  virtual void AppendEvent(std::string& out, const std::string& eventName, const nlohmann::json& args) const;
  // Throws (a std::exception) on text that is not JSON. The connection has
  // already refused text nested deeper than json::kMaxNesting.
  virtual nlohmann::json Decode(std::string_view text) const = 0;
};

// Compact JSON by the JSON layer's writer (json::Dump's layout: shortest
// numbers); invalid UTF-8 in texts is replaced rather than thrown on.
class DefaultJsonEncoder final : public JsonEncoder {
 public:
  std::string Encode(const nlohmann::json& data) const override;
  std::string EncodeEvent(const std::string& eventName, const nlohmann::json& args) const override;
  void AppendData(std::string& out, const nlohmann::json& data) const override;
  void AppendEvent(std::string& out, const std::string& eventName, const nlohmann::json& args) const override;
  nlohmann::json Decode(std::string_view text) const override;
};

}  // namespace engine::net
