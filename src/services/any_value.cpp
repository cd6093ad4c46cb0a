/*
 * Turns parameter values into text and JSON. Both conversions visit the stored variant with one
 * overload per alternative, so a new alternative needs a case in each.
 */
#include "services/any_value.hpp"

#include <charconv>
#include <cmath>

#include "platform/json/json.hpp"

namespace Tarvel {

namespace {

template <class F>
std::string Shortest(F value) {
  // Handled first because std::to_chars would spell these values "nan" and "inf".
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // std::to_chars writes no terminating zero, so the length comes from `end`.
  return std::string(buffer, end);
}

}  // namespace

std::string DecimalText(float value) { return Shortest(value); }
std::string DecimalText(double value) { return Shortest(value); }

std::string AnyValue::Text() const {
  struct {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(int64_t n) const { return std::to_string(n); }
    std::string operator()(double d) const { return DecimalText(d); }
    // A float stays a float here: 0.1f gives "0.1", whereas widened to double it would give
    // "0.10000000149011612".
    std::string operator()(float f) const { return DecimalText(f); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
  } text;
  return std::visit(text, value_);
}

engine::json::Value AnyValue::ToJson() const {
  struct {
    engine::json::Value operator()(std::monostate) const { return nullptr; }
    engine::json::Value operator()(const std::string& s) const { return s; }
    engine::json::Value operator()(int64_t n) const { return n; }
    engine::json::Value operator()(double d) const { return d; }
    engine::json::Value operator()(float f) const { return engine::json::ToValue(f); }
    engine::json::Value operator()(bool b) const { return b; }
  } json;
  return std::visit(json, value_);
}

// An absent array and an empty one differ: the first gives "null", the second an array without
// elements.
std::string ToJsonText(const std::optional<ObjectArray>& array) {
  if (!array) return "null";
  engine::json::Value out = engine::json::Value::array();
  for (const AnyValue& v : *array) out.push_back(v.ToJson());
  return engine::json::Dump(out);
}

}  // namespace Tarvel
