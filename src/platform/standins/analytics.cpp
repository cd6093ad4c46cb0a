/*
 * Checks event names and writes accepted events as JSON lines, and keeps the process-wide settings
 * that decide how the dependency check ends. CheckAndFixDependenciesAsync reads the configured
 * status when called, then a pool job sets the availability flag and completes the task, so
 * Configure has to come first to affect it. LogEvent consults neither the settings nor the flag.
 */
#include "platform/standins/analytics.hpp"

#include <array>
#include <mutex>
#include <utility>

#include "platform/core/clock.hpp"
#include "platform/core/log.hpp"
#include "platform/core/process_state.hpp"
#include "platform/storage/json_lines_file.hpp"
#include "platform/standins/remote_config_service.hpp"

namespace engine::standins {

namespace {

constexpr std::array<std::pair<DependencyStatus, const char*>, 7> kStatusNames{{
    {DependencyStatus::Available, "Available"},
    {DependencyStatus::Missing, "Missing"},
    {DependencyStatus::Disabled, "Disabled"},
    {DependencyStatus::NeedsUpdate, "NeedsUpdate"},
    {DependencyStatus::Updating, "Updating"},
    {DependencyStatus::PermissionDenied, "PermissionDenied"},
    {DependencyStatus::Unknown, "Unknown"},
}};

std::mutex g_mutex;  // guards g_settings
ProcessLocal<AnalyticsSettings> g_settings{};
// Atomic because a worker writes it while other threads may read it, without taking g_mutex.
ProcessLocal<std::atomic<bool>> g_available{false};

JsonLinesFile& EventsFile() {
  static JsonLinesFile file("analytics.jsonl");
  return file;
}

// Only ASCII letters count, whatever the locale, and the limit of 40 is in bytes. "level_2"
// passes; "2_level" and "_level" fail on their first character. The empty check must stay ahead of
// front().
bool IsValidEventName(const std::string& name) {
  if (name.empty() || name.size() > 40) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(name.front())) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

}  // namespace

const char* DependencyStatusName(DependencyStatus status) {
  for (const auto& [s, name] : kStatusNames)
    if (s == status) return name;
  return "Unknown";
}

std::optional<DependencyStatus> DependencyStatusFromName(std::string_view name) {
  for (const auto& [status, n] : kStatusNames)
    if (name == n) return status;
  return std::nullopt;
}

const SettingsSchema<AnalyticsSettings>& AnalyticsSettings::Schema() {
  using S = AnalyticsSettings;
  static const SettingsSchema<S> schema = [] {
    std::string statuses;
    // Built from the table, so the stated choices match what the reader accepts; the separator is
    // empty only before the first name.
    for (const auto& [status, name] : kStatusNames) statuses += (statuses.empty() ? "" : ", ") + std::string(name);
    SettingsSchema<S> s("analytics settings");
    s.Key("dependencies", "one of " + statuses,
          [](S& x, std::string_view v) {
            auto status = DependencyStatusFromName(v);
            if (!status) return false;
            x.dependencies = *status;
            return true;
          })
        .Text("source", &S::source)
        .Key("fetch", "one of ok, fail, timeout", [](S& x, std::string_view v) {
          if (v != "ok" && v != "fail" && v != "timeout") return false;
          x.fetch = std::string(v);
          return true;
        });
    return s;
  }();
  return schema;
}

AnalyticsSettings AnalyticsSettings::Load(std::string_view fileOrList) { return Schema().Load(fileOrList); }

void Analytics::Configure(const AnalyticsSettings& settings) {
  std::lock_guard lock(g_mutex);
  g_settings = settings;
}

// The copy is made while the lock is held, so the caller can use it without locking and does not
// see later Configure calls.
AnalyticsSettings Analytics::Settings() {
  std::lock_guard lock(g_mutex);
  return g_settings;
}

Task<DependencyStatus> Analytics::CheckAndFixDependenciesAsync() {
  auto task = Task<DependencyStatus>::Make();
  // Read here rather than in the job, so a Configure call made after this one does not change a
  // check already under way.
  const DependencyStatus status = Settings().dependencies;
  WorkerPool::Shared().Submit([task, status] {
    // Set before the result, so code woken by the finished task already finds IsAvailable up to
    // date. Any other status turns the flag back to false.
    g_available = status == DependencyStatus::Available;
    task.SetResult(status);
  });
  return task;
}

bool Analytics::IsAvailable() { return g_available; }

void Analytics::LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) {
  if (!IsValidEventName(name)) {
    Log::Error("Analytics: event name \"" + name + "\" is not 1 to 40 letters, digits and underscores; dropped");
    return;
  }
  // Made an object up front, so an event without parameters still carries an empty object.
  json::Value params = json::Value::object();
  for (const auto& p : parameters)
    std::visit([&](const auto& v) { params[p.name] = v; }, p.value);
  json::Value record = json::Value::object();
  record["time"] = WallClock::NowMillis();
  record["event"] = name;
  record["parameters"] = std::move(params);
  EventsFile().Append(record);
}


}  // namespace engine::standins
