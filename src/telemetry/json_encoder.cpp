/*
 * Writes a packet's array as JSON text and parses it back. Carry hides finished JSON in a tagged
 * binary value, and AppendElement, shared by Encode and EncodeEvent, recognises the tag and copies
 * those bytes out unchanged.
 */
#include "telemetry/json_encoder.hpp"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/json/json.hpp"

namespace Tarvel {

namespace {

// "TJ": marks a binary value as a message text rather than bytes.
constexpr std::uint64_t kCarriedTextSubtype = 0x544A;

bool IsCarriedText(const nlohmann::json& value) {
  // The subtype is compared too, so a binary value without our tag goes through dump instead.
  return value.is_binary() && value.get_binary().has_subtype() &&
         value.get_binary().subtype() == kCarriedTextSubtype;
}

void AppendElement(std::string& out, const nlohmann::json& element) {
  if (IsCarriedText(element)) {
    const auto& bytes = element.get_binary();
    out.append(bytes.begin(), bytes.end());
  } else {
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
    out += element.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

}  // namespace

nlohmann::json JsonEncoder::Carry(std::string jsonText) {
  std::vector<std::uint8_t> bytes(jsonText.begin(), jsonText.end());
  return nlohmann::json::binary(std::move(bytes), kCarriedTextSubtype);
}

// An array of a carried {"b":1,"a":2} and the number 5 becomes [{"b":1,"a":2},5], with the key
// order kept; an empty array gives [].
std::string JsonEncoder::Encode(const nlohmann::json& data) const {
  if (!data.is_array()) throw std::invalid_argument("JsonEncoder: a packet's data is a JSON array");
  std::string out = "[";
  bool first = true;
  for (const auto& element : data) {
    if (!first) out.push_back(',');
    first = false;
    AppendElement(out, element);
  }
  out.push_back(']');
  return out;
}

std::string JsonEncoder::EncodeEvent(const std::string& eventName, const nlohmann::json& args) const {
  if (!args.is_array()) throw std::invalid_argument("JsonEncoder: a packet's data is a JSON array");
  std::string out = "[";
  // The name converts to a JSON string, so it comes out quoted and escaped.
  AppendElement(out, eventName);
  for (const auto& element : args) {
    out.push_back(',');
    AppendElement(out, element);
  }
  out.push_back(']');
  return out;
}

nlohmann::json JsonEncoder::Decode(std::string_view text) const { return engine::json::ParsePlain(text); }

}  // namespace Tarvel
