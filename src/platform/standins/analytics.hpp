// Stand-in for the analytics and remote-configuration service, the analytics
// half: the dependency check that the service's start waits for, and event
// logging. Events are written as JSON lines to <data dir>/analytics.jsonl
// (capped at 1 MiB and moved to analytics.jsonl.1 when full, written only
// while the disk keeps room for the save: JsonLinesFile):
//   {"time":1767225600000,"event":"ad_impression","parameters":{"value":0.01}}
//
// The dependency check finishes on a worker thread, as the real one does; its
// status comes from the settings (dependencies=...). Event logging may be
// called from any thread. The remote-configuration half is RemoteConfigService.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/settings_list.hpp"
#include "platform/core/task.hpp"

namespace engine::standins {

enum class DependencyStatus {
  Available,         // everything the service needs is there
  Missing,           // a required component is not installed
  Disabled,          // installed but switched off on the device
  NeedsUpdate,       // installed but too old
  Updating,          // being updated right now
  PermissionDenied,  // the app may not use it
  Unknown,
};

const char* DependencyStatusName(DependencyStatus status);
std::optional<DependencyStatus> DependencyStatusFromName(std::string_view name);

struct AnalyticsSettings {
  DependencyStatus dependencies = DependencyStatus::Available;
  // Where fetch-and-activate reads remote values: an http:// URL or a file.
  std::string source = "http://127.0.0.1:8888/remote-config";
  // "ok", "fail" (the source answers with an error) or "timeout" (it never
  // answers; reported as a fetch that ran out of time, without the wait).
  std::string fetch = "ok";

  static const SettingsSchema<AnalyticsSettings>& Schema();
  static AnalyticsSettings Load(std::string_view fileOrList);
};

struct AnalyticsParameter {
  std::string name;
  std::variant<int64_t, double, std::string> value;
};

class Analytics {
 public:
  // The service's predefined login event.
  static constexpr const char* kEventLogin = "login";

  static void Configure(const AnalyticsSettings& settings);
  static AnalyticsSettings Settings();

  // Finishes on a worker thread with the configured status. Once it has said
  // Available, the service is usable (RemoteConfigService::DefaultInstance).
  static Task<DependencyStatus> CheckAndFixDependenciesAsync();
  static bool IsAvailable();

  // Records one event. Names are 1 to 40 letters, digits and underscores,
  // beginning with a letter; other names are logged as errors and dropped.
  static void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters = {});
};

}  // namespace engine::standins
