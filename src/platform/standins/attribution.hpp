// Stand-in for the attribution service: started with an app token, an
// environment and a log level; events by token with callback parameters and
// revenue; ad-revenue records; the install identifier, made at the first
// start and kept in <data dir>/attribution_id. What it is told is written as
// JSON lines to <data dir>/attribution.jsonl (capped and moved to
// attribution.jsonl.1 as JsonLinesFile does):
//   {"time":...,"kind":"event","environment":"production","token":"ab12cd","callbackParameters":{}}
//   {"time":...,"kind":"ad_revenue","environment":"production","source":"...","revenue":0.01,...}
// Tokens are not secrets, but the stand-in still keeps the app token out of
// the log and the records. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/settings_list.hpp"

namespace engine::standins {

enum class AttributionEnvironment { Sandbox, Production };
// From the most talkative to silence.
enum class AttributionLogLevel { Verbose, Debug, Info, Warn, Error, Assert, Suppress };

struct AttributionConfig {
  std::string appToken;
  AttributionEnvironment environment = AttributionEnvironment::Sandbox;
  AttributionLogLevel logLevel = AttributionLogLevel::Info;
};

using CallbackParameters = std::vector<std::pair<std::string, std::string>>;

class AttributionEvent {
 public:
  explicit AttributionEvent(std::string eventToken) : token(std::move(eventToken)) {}
  // A later value for the same key replaces the earlier one.
  void AddCallbackParameter(const std::string& key, const std::string& value);
  void SetRevenue(double amount, const std::string& currency);

  std::string token;
  CallbackParameters callbackParameters;
  std::optional<double> revenue;
  std::string currency;
};

class AttributionAdRevenue {
 public:
  explicit AttributionAdRevenue(std::string revenueSource) : source(std::move(revenueSource)) {}
  void AddCallbackParameter(const std::string& key, const std::string& value);
  void SetRevenue(double amount, const std::string& currencyCode);

  std::string source;
  std::optional<double> revenue;
  std::string currency;
  std::string adRevenueNetwork;
  std::string adRevenueUnit;
  std::string adRevenuePlacement;
  CallbackParameters callbackParameters;
};

struct AttributionSettings {
  bool enabled = true;   // false: the service ignores its start, tracks nothing
  bool offline = false;  // no contact with the service: no install identifier,
                         // records held (at most 1000) until SetOffline(false)

  static const SettingsSchema<AttributionSettings>& Schema();
  static AttributionSettings Load(std::string_view fileOrList);
};

class Attribution {
 public:
  static void Configure(const AttributionSettings& settings);
  static const AttributionSettings& Settings();

  // App tokens are 12 letters and digits; another is refused with an error.
  static void Start(const AttributionConfig& config);
  static bool IsStarted();
  // Event tokens are 6 letters and digits; an event with another is dropped.
  static void TrackEvent(const AttributionEvent& event);
  static void TrackAdRevenue(const AttributionAdRevenue& adRevenue);
  // The install identifier: absent before the start and while offline.
  static std::optional<std::string> GetAdid();
  // Going online sends what was held.
  static void SetOffline(bool offline);
};

}  // namespace engine::standins
