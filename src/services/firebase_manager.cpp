#include "services/firebase_manager.hpp"

#include <charconv>
#include <exception>
#include <string>
#include <type_traits>

#include "platform/core/guard.hpp"
#include "platform/core/log.hpp"
#include "platform/json/json.hpp"
#include "platform/standins/analytics.hpp"
#include "platform/standins/remote_config_service.hpp"
#include "services/remote_config.hpp"

namespace Tarvel {

namespace {

using engine::standins::Analytics;
using engine::standins::DependencyStatus;
using engine::Done;
using engine::standins::RemoteConfigService;
using engine::Task;

// Turns a null service into an exception, so the typed readers handle it in the same catch blocks
// as a failed reading. LoadRemoteConfig tests the pointer itself instead and returns quietly.
RemoteConfigService& Instance() {
  RemoteConfigService* instance = RemoteConfigService::DefaultInstance();
  if (!instance) throw engine::standins::ServiceUnavailableError("the remote-configuration service is not available");
  return *instance;
}

void OnDependenciesChecked(const Task<DependencyStatus>& check) {
  const DependencyStatus status = check.Result();
  const std::string name = engine::standins::DependencyStatusName(status);
  engine::Log::Message("InitFirebase Success: " + name);
  if (status != DependencyStatus::Available) {
    FirebaseManager::firebaseInitialized = false;
    engine::Log::Error("Could not resolve all Firebase dependencies: " + name);
    return;
  }
  // Raised only on this branch, and before the first event goes out; until then Log drops what it
  // is given.
  FirebaseManager::firebaseInitialized = true;
  FirebaseManager::EventLogin();
  FirebaseManager::InitRemoteConfig();
}

}  // namespace

void FirebaseManager::Init() { _InitFirebase(); }

void FirebaseManager::_InitFirebase() {
  engine::Log::Message("InitFirebase");
  // This guard covers only the call that starts the check. The continuation runs later on a worker
  // thread, outside this scope, and so carries its own.
  engine::Guarded([] {
    Analytics::CheckAndFixDependenciesAsync().ContinueWith([](const Task<DependencyStatus>& check) {
      engine::Guarded([&] { OnDependenciesChecked(check); });  // a worker has no caller to raise it to
    });
  });
}

void FirebaseManager::InitRemoteConfig() {
  engine::Log::Message("InitRemoteConfig");
  FetchDataAsync();
}

void FirebaseManager::FetchDataAsync() {
  engine::Log::Message("Firebase Fetching Data...");
  // Captured by value below, because the step that uses it can run after this function has
  // returned.
  const std::map<std::string, std::string> defaults;  // no in-app defaults
  engine::standins::ConfigSettings settings;
  // The fetch timeout is 10 seconds and the minimum interval between fetches is 1 second.
  settings.fetchTimeoutInMilliseconds = 10000;
  settings.minimumFetchIntervalInMilliseconds = 1000;
  // Each step waits for the one before; a failed or skipped fetch still ends
  // in LoadRemoteConfig, which then sees what was activated before.
  Instance()
      .SetConfigSettingsAsync(settings)
      .ContinueWith([defaults](const Task<Done>&) { return Instance().SetDefaultsAsync(defaults); })
      .ContinueWith([](const Task<Done>&) { return Instance().FetchAndActivateAsync(); })
      .ContinueWithOnMainThread([](const Task<bool>&) { LoadRemoteConfig(); });
}

namespace {

// Ten years of seconds. Studios turn a timed feature off by setting its timer
// far beyond any play (100000000 s is common); the bound keeps every reader
// exact: a 32-bit float holds 315360000 exactly, a boost's count-down takes it
// as a 32-bit integer, and the routines wait in double seconds.
constexpr double kTenYears = 10 * 365 * 24 * 3600.0;

// The sensible range of each remote timer and count. A value outside it is
// refused alone and the value in force stays: a negative time, NaN or an
// infinity (which no reader is ready for), a value past ten years, and zero
// for the periods of the game's checks, whose loops would then run every
// frame. Zero is fine for the start delays and the interstitial spacing (no
// delay), for a boost (it lasts one frame) and for the time away that counts
// (none: the grant is off).
struct Bounds {
  // Both ends are inclusive: a period of exactly 1 or exactly 86400 seconds is accepted.
  double min;
  double max;
  const char* rule;  // the range in words
};

template <class N>
bool Within(N value, const Bounds& b) {
  // Comparing as double lets one Bounds serve the int32, int64 and float fields alike.
  const double v = static_cast<double>(value);
  return v >= b.min && v <= b.max;  // false for NaN
}

template <class N>
std::string Shown(N value) {
  if constexpr (std::is_floating_point_v<N>) {
    // Gives the shortest text that reads back as the same number, which fits easily in 32
    // characters. to_chars writes no terminating zero, so the string is built from the two
    // pointers.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
  } else {
    return std::to_string(value);
  }
}

// `next` is both the candidate and the result. `inForce` is not checked again: the built-in
// defaults lie within their bounds, and later records have passed through here.
template <class N>
void KeepSane(const char* name, N& next, N inForce, const Bounds& b) {
  if (Within(next, b)) return;
  engine::Log::Error(std::string("LoadRemoteConfig: ") + name + " = " + Shown(next) + " refused (it must be " +
                     b.rule + "); " + Shown(inForce) + " stays");
  next = inForce;
}

void KeepSaneValues(RemoteConfig& next, const RemoteConfig& inForce) {
  const Bounds orZeroSeconds{0, kTenYears, "0 to 315360000 seconds (ten years)"};
  const Bounds periodSeconds{1, kTenYears, "1 to 315360000 seconds (ten years)"};
  const Bounds count{0, 9.2e18, "0 or more"};
  const Bounds orZeroMinutes{0, kTenYears / 60, "0 to 5256000 minutes (ten years)"};
#define TARVEL_KEEP_SANE(member, bounds) KeepSane(#member, next.member, inForce.member, bounds)
  TARVEL_KEEP_SANE(minLevelToShowInterstitial, count);
  TARVEL_KEEP_SANE(timeStartToShowInterstitial, orZeroSeconds);
  TARVEL_KEEP_SANE(timeBetweenShowInterstitial, orZeroSeconds);
  TARVEL_KEEP_SANE(minLevelToShowBanner, count);
  TARVEL_KEEP_SANE(timeStartToShowBanner, orZeroSeconds);
  TARVEL_KEEP_SANE(maxPriceCoinToGetSkinByRewarded, count);
  TARVEL_KEEP_SANE(timeToCheckShowInterstitialInGame, periodSeconds);
  TARVEL_KEEP_SANE(timeX2Speed, orZeroSeconds);
  TARVEL_KEEP_SANE(timeAutoClick, orZeroSeconds);
  TARVEL_KEEP_SANE(timeToCheckShowPopupOffer, periodSeconds);
  TARVEL_KEEP_SANE(minCoinToShowPopupOffer, count);
  TARVEL_KEEP_SANE(offlineMaxMinutes, orZeroMinutes);
#undef TARVEL_KEEP_SANE
}

}  // namespace

void FirebaseManager::LoadRemoteConfig() {
  engine::Log::Message("LoadRemoteConfig");
  RemoteConfigService* instance = RemoteConfigService::DefaultInstance();
  if (!instance) return;
  engine::json::Value values = engine::json::Value::object();
  // Every value is taken as text, whatever its field's type; numbersFromText lets the conversion
  // below read numbers out of it.
  for (const std::string& key : instance->Keys()) values[key] = instance->GetValue(key).StringValue();
  // Starts from the built-in defaults, not from CONFIG, and is filled apart from it, so a
  // conversion that throws halfway leaves no mixed record in force.
  RemoteConfig next;
  try {
    engine::json::FromValue(values, next, {.numbersFromText = true});
  } catch (const engine::json::JsonError& e) {
    throw RemoteConfigError(std::string("LoadRemoteConfig: the remote values do not make a RemoteConfig, ") +
                            "the one in force stays: " + engine::Log::Excerpt(e.what()));
  }
  // Must come before the assignment, since it reads the old CONFIG for the values to keep.
  KeepSaneValues(next, RemoteConfig::CONFIG);
  RemoteConfig::CONFIG = next;
  engine::Log::Message("LoadRemoteConfig Complete: " + engine::json::ToJson(RemoteConfig::CONFIG));
}

// An empty remote text counts as no value and gives `def`. defaultConfig is consulted only when
// the service is absent or the reading throws, and a failure while reading that entry also ends in
// `def`.
std::string FirebaseManager::GetStringValueConfig(const std::string& key, const std::string& def) {
  try {
    std::string text = Instance().GetValue(key).StringValue();
    return text.empty() ? def : text;
  } catch (const std::exception&) {
    try {
      auto it = defaultConfig.find(key);
      return it != defaultConfig.end() ? it->second.Text() : def;
    } catch (const std::exception& e) {
      engine::Log::Error(e.what());
      return def;
    }
  }
}

// `def` is returned only when the reading throws. A reading beyond 32 bits wraps: 4294967297,
// which is 2^32 + 1, gives 1.
int32_t FirebaseManager::GetIntValueConfig(const std::string& key, int32_t def) {
  try {
    // Narrowed as the 64-bit reading's low 32 bits.
    return static_cast<int32_t>(static_cast<uint32_t>(Instance().GetValue(key).LongValue()));
  } catch (const std::exception&) {
    return def;
  }
}

bool FirebaseManager::GetBoolValueConfig(const std::string& key, bool def) {
  try {
    return Instance().GetValue(key).BooleanValue();
  } catch (const std::exception&) {
    return def;
  }
}

float FirebaseManager::GetFloatValueConfig(const std::string& key, float def) {
  try {
    return static_cast<float>(Instance().GetValue(key).DoubleValue());
  } catch (const std::exception&) {
    return def;
  }
}

void FirebaseManager::Log(const std::string& key) {
  // Events raised before the service is available are dropped, not queued for later.
  if (!firebaseInitialized) return;
  Analytics::LogEvent(key, {{"success", int64_t{1}}});
}

// Does not test firebaseInitialized itself; OnDependenciesChecked calls it just after raising the
// flag.
void FirebaseManager::EventLogin() { Analytics::LogEvent(Analytics::kEventLogin); }

}  // namespace Tarvel
