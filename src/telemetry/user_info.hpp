// The player record that the game server embeds in its replies, with typed
// readers of its properties that never raise: a missing property, a text
// that does not parse and an absent map all give the fallback.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/json/record.hpp"

namespace com::tarvel::sdk::message {

class UserInfo {
 public:
  std::optional<std::string> id;
  int32_t rank = 0;
  std::optional<std::string> country;
  // Made empty, so a reply without "properties" gives an empty map.
  std::optional<std::map<std::string, std::string>> properties = std::map<std::string, std::string>{};

  int32_t GetIntProperty(const std::string& name, int32_t def) const;
  float GetFloatProperty(const std::string& name, float def) const;
  double GetDoubleProperty(const std::string& name, double def) const;
  // The words true and false, letter case ignored.
  bool GetBooleanProperty(const std::string& name, bool def) const;
  std::string GetProperty(const std::string& name, const std::string& def) const;

 private:
  const std::string* Find(const std::string& name) const;
};

TARVEL_JSON_RECORD(UserInfo, id, rank, country, properties)

}  // namespace com::tarvel::sdk::message
