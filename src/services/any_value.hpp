// One element of an event's parameters, and of the other "object" slots of
// the service layer (in-app defaults): absent, a text, an integer, a number
// or a boolean. Event parameters travel as flat arrays of these read in pairs
// (key, value); every back-end takes the text form of each element.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/json/json_fwd.hpp"

namespace Tarvel {

class AnyValue {
 public:
  AnyValue() = default;  // absent
  AnyValue(std::nullptr_t) {}
  AnyValue(const char* text) : value_(std::string(text)) {}
  AnyValue(std::string text) : value_(std::move(text)) {}
  AnyValue(std::string_view text) : value_(std::string(text)) {}
  AnyValue(bool flag) : value_(flag) {}
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  AnyValue(I number) : value_(static_cast<int64_t>(number)) {}
  AnyValue(double number) : value_(number) {}
  AnyValue(float number) : value_(number) {}

  bool IsAbsent() const { return std::holds_alternative<std::monostate>(value_); }
  // Texts as they are, numbers in their shortest round-trip form, booleans
  // as "true"/"false", absent as the empty text.
  std::string Text() const;
  // As a JSON value: absent is null.
  engine::json::Value ToJson() const;

  bool operator==(const AnyValue&) const = default;

 private:
  std::variant<std::monostate, std::string, int64_t, double, float, bool> value_;
};

using ObjectArray = std::vector<AnyValue>;

// The compact JSON of an array ("null" when absent): ["type","REWARDED"].
std::string ToJsonText(const std::optional<ObjectArray>& array);

// The shortest decimal text that reads back as the same number ("20", "12.5").
std::string DecimalText(float value);
std::string DecimalText(double value);

}  // namespace Tarvel
