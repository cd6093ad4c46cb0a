#include "services/tarvel_config.hpp"

#include <string_view>
#include <vector>

#include "build_settings.hpp"
#include "platform/core/log.hpp"
#include "platform/json/json.hpp"
#include "platform/storage/resources.hpp"

namespace Tarvel {

namespace {

// The ad network's test units, in its published form (publisher prefix,
// 16-digit publisher number, slash, 10-digit unit number). No part of the
// game reads them; they keep an unconfigured build harmless.
constexpr const char* kTestBanner = "tarvel-test-pub-0000000000000001/1000000001";
constexpr const char* kTestInterstitial = "tarvel-test-pub-0000000000000001/1000000002";
constexpr const char* kTestRewarded = "tarvel-test-pub-0000000000000001/1000000003";

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> SplitKeepingEmpty(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

TarvelConfig::TarvelConfig()
    : tarvelAppId(-1),
      freeAds(false),
      admobBanner(kTestBanner),
      admobInterstitial(kTestInterstitial),
      admobRewarded(kTestRewarded),
      maxSdkKey(build_settings::MAX_SDK_KEY) {}

void TarvelConfig::RuntimeInit() {
  auto text = engine::Resources::LoadText("tarvel-service");
  if (!text || text->empty()) return;
  LoadFromText(*text);
}

void TarvelConfig::LoadFromText(const std::string& text) {
  // Every value travels as text, as the resource gives it; the record layer
  // converts it to the field's type (decimal integer, true/false).
  engine::json::Value accepted = engine::json::Value::object();
  const engine::json::ReadOptions fromText{.numbersFromText = true};
  int lineNumber = 0;
  for (std::string_view line : SplitKeepingEmpty(text, '\n')) {
    ++lineNumber;
    const auto parts = SplitKeepingEmpty(line, '=');
    if (parts.size() != 2) {
      // Skipped as the format says, but not silently: a typo here is a
      // build's setting that never arrives.
      if (!Trim(line).empty())
        engine::Log::Message("tarvel-service line " + std::to_string(lineNumber) + ": not key=value, skipped");
      continue;
    }
    const std::string key(Trim(parts[0]));
    const std::string value(Trim(parts[1]));
    const std::string where = "tarvel-service line " + std::to_string(lineNumber) + ": ";
    if (accepted.contains(key))
      throw ConfigLoadError(where + "the key \"" + key + "\" is given twice (again with the value \"" + value + "\")");
    accepted[key] = value;
    try {
      CONFIG = engine::json::FromValue<TarvelConfig>(accepted, fromText);
    } catch (const engine::json::JsonError& e) {
      throw ConfigLoadError(where + e.what());
    }
  }
}

}  // namespace Tarvel
