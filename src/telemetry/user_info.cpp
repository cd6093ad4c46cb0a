/*
 * Reads typed values out of a user's text properties. Each getter looks the name up through Find
 * and converts the text where its type asks for it; a missing map, a missing name or text that
 * does not convert gives the caller's default, and the getter does not tell which it was.
 */
#include "telemetry/user_info.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace com::tarvel::sdk::message {

namespace {

// The whole text as a number of type T, or nothing. A leading "+" is taken,
// as the server may write one; blanks are not.
template <class T>
std::optional<T> ParseWhole(std::string_view text) {
  // std::from_chars refuses a plus sign itself. Only one is removed: "+5" reads as 5, "++5" as
  // nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  T value{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Text left over ("12abc") and a value out of T's range (3000000000 for int32_t) both count as
  // no number.
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const std::string* UserInfo::Find(const std::string& name) const {
  if (!properties) return nullptr;
  auto it = properties->find(name);
  return it == properties->end() ? nullptr : &it->second;
}

int32_t UserInfo::GetIntProperty(const std::string& name, int32_t def) const {
  const std::string* text = Find(name);
  return text ? ParseWhole<int32_t>(*text).value_or(def) : def;
}

float UserInfo::GetFloatProperty(const std::string& name, float def) const {
  const std::string* text = Find(name);
  return text ? ParseWhole<float>(*text).value_or(def) : def;
}

double UserInfo::GetDoubleProperty(const std::string& name, double def) const {
  const std::string* text = Find(name);
  return text ? ParseWhole<double>(*text).value_or(def) : def;
}

bool UserInfo::GetBooleanProperty(const std::string& name, bool def) const {
  const std::string* text = Find(name);
  if (!text) return def;
  // No other spelling counts: "1" or "yes" gives def.
  if (EqualsIgnoringCase(*text, "true")) return true;
  if (EqualsIgnoringCase(*text, "false")) return false;
  return def;
}

std::string UserInfo::GetProperty(const std::string& name, const std::string& def) const {
  const std::string* text = Find(name);
  // Empty stored text is returned as it is; only a missing property gives def.
  return text ? *text : def;
}

}  // namespace com::tarvel::sdk::message
