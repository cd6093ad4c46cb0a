// Stand-in for the analytics and remote-configuration service, the remote
// configuration half: the default instance with its fetch settings and in-app
// defaults, fetch-and-activate, the activated values and their typed readings.
//
// The source of remote values is the development server's GET /remote-config
// (http://127.0.0.1:8888/remote-config by default) or a local JSON file; both
// give one JSON object whose members are texts, numbers or booleans:
//   {"timeX2Speed": "45", "timeBetweenShowInterstitial": 12.5}
// A fetch that times out or fails leaves the activated values as they were.
// An http:// source is asked with the query parameters SetFetchParameters
// gives at each fetch (the development server answers with the values of
// that player: ?token=...&platform=...&version=...); a file is read as it is.
// FetchAsync fetches whatever the minimum interval and keeps what came apart
// from the activated values until ActivateFetched (a real-time update,
// activated at a moment the caller picks).
// Activated values are kept in <data dir>/remote_config.json, so a run that
// cannot fetch still sees what an earlier run activated.
//
// The asynchronous operations finish on worker threads; readings may be made
// from any thread (an internal lock guards the state).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/process_state.hpp"
#include "platform/core/result.hpp"
#include "platform/core/task.hpp"

namespace engine::standins {

// A reading of a value that does not convert to the asked type.
class RemoteValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A use of the service before its dependency check said Available.
class ServiceUnavailableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ValueSource { Static, Default, Remote };

class RemoteValue {
 public:
  RemoteValue(std::string key, std::string text, ValueSource source)
      : key_(std::move(key)), text_(std::move(text)), source_(source) {}

  const std::string& StringValue() const { return text_; }
  // Decimal integer (optional sign) in the 64-bit range.
  int64_t LongValue() const;
  // "true"/"false" (any letter case), "1"/"0".
  bool BooleanValue() const;
  // A decimal number ("12.5", "3", "1e3").
  double DoubleValue() const;
  ValueSource Source() const { return source_; }

 private:
  [[noreturn]] void Fail(const char* type) const;
  std::string key_;
  std::string text_;
  ValueSource source_;
};

struct ConfigSettings {
  uint64_t fetchTimeoutInMilliseconds = 60000;
  uint64_t minimumFetchIntervalInMilliseconds = 12 * 3600 * 1000;
};

class RemoteConfigService {
 public:
  // The default instance, or null until the dependency check said Available.
  static RemoteConfigService* DefaultInstance();

  Task<Done> SetConfigSettingsAsync(const ConfigSettings& settings);
  Task<Done> SetDefaultsAsync(const std::map<std::string, std::string>& defaults);
  // Fetches from the source and activates what came. True when new values
  // were activated; false when the fetch was skipped (minimum interval).
  // Faults when the source failed or timed out: nothing is activated then.
  Task<bool> FetchAndActivateAsync();
  // Fetches from the source (the minimum interval does not apply) and keeps
  // what came without activating it: true when values came (they wait for
  // ActivateFetched, a later FetchAsync replacing them). Faults as
  // FetchAndActivateAsync does; what was kept before stays then.
  Task<bool> FetchAsync();
  // Makes the values FetchAsync kept the activated ones (kept in the data
  // directory too); false when none were waiting.
  bool ActivateFetched();

  // The activated keys in the order the source gave them, then the keys that
  // only have in-app defaults.
  std::vector<std::string> Keys() const;
  // The activated value, else the in-app default, else an empty static value.
  RemoteValue GetValue(const std::string& key) const;

  ConfigSettings Settings() const;

  // Replaces the source of AnalyticsSettings (the application's
  // --remote-config URL|FILE).
  static void SetSource(const std::string& urlOrFile);

  // The query parameters of every later fetch from an http:// source, asked
  // for at each fetch on the worker thread that fetches (so it reads state
  // that any thread may read); null for none.
  using FetchParameters = std::function<std::vector<std::pair<std::string, std::string>>()>;
  static void SetFetchParameters(FetchParameters parameters);

 private:
  RemoteConfigService() = default;
  static RemoteConfigService& Service();
  void EnsureOpen() const;  // with mutex_ held
  Result<bool> FetchAndActivate();
  // The source's values now (settings: the fetch timeout), or why not.
  Result<std::vector<std::pair<std::string, std::string>>> FetchValues(const ConfigSettings& settings) const;
  // Makes `values` the activated ones and keeps them in the data directory;
  // with mutex_ held.
  void Activate(std::vector<std::pair<std::string, std::string>> values, const std::string& source);
  Result<std::string> ReadSource(const std::string& source, const std::string& mode, uint64_t timeoutMs) const;

  mutable std::mutex mutex_;  // guards everything below
  mutable bool open_ = false;
  mutable std::vector<std::pair<std::string, std::string>> activated_;
  mutable int64_t lastFetchMillis_ = 0;  // wall clock of the last activation
  std::optional<std::vector<std::pair<std::string, std::string>>> fetched_;  // FetchAsync's, not activated yet
  FetchParameters fetchParameters_;
  std::map<std::string, std::string> defaults_;
  ConfigSettings settings_;
  // Forgets the in-memory state; the next use reads the data directory again.
  static const ProcessReset s_reset;
};

}  // namespace engine::standins
