#include "services/firebase_manager.hpp"

#include <exception>

#include "platform/core/log.hpp"
#include "platform/json/json.hpp"
#include "platform/services/analytics.hpp"
#include "platform/services/remote_config_service.hpp"
#include "services/remote_config.hpp"

namespace Tarvel {

namespace {

using engine::services::Analytics;
using engine::services::DependencyStatus;
using engine::services::Done;
using engine::services::RemoteConfigService;
using engine::services::Task;

RemoteConfigService& Instance() {
  RemoteConfigService* instance = RemoteConfigService::DefaultInstance();
  if (!instance) throw engine::services::ServiceUnavailableError("the remote-configuration service is not available");
  return *instance;
}

void OnDependenciesChecked(const Task<DependencyStatus>& check) {
  const DependencyStatus status = check.Result();
  const std::string name = engine::services::DependencyStatusName(status);
  engine::Log::Message("InitFirebase Success: " + name);
  if (status != DependencyStatus::Available) {
    FirebaseManager::firebaseInitialized = false;
    engine::Log::Error("Could not resolve all Firebase dependencies: " + name);
    return;
  }
  FirebaseManager::firebaseInitialized = true;
  FirebaseManager::EventLogin();
  FirebaseManager::InitRemoteConfig();
}

}  // namespace

void FirebaseManager::Init() { _InitFirebase(); }

void FirebaseManager::_InitFirebase() {
  engine::Log::Message("InitFirebase");
  try {
    Analytics::CheckAndFixDependenciesAsync().ContinueWith([](const Task<DependencyStatus>& check) {
      try {
        OnDependenciesChecked(check);
      } catch (const std::exception& e) {
        engine::Log::Exception(e);  // a worker has no caller to raise it to
      }
    });
  } catch (const std::exception& e) {
    engine::Log::Exception(e);
  }
}

void FirebaseManager::InitRemoteConfig() {
  engine::Log::Message("InitRemoteConfig");
  FetchDataAsync();
}

void FirebaseManager::FetchDataAsync() {
  engine::Log::Message("Firebase Fetching Data...");
  const std::map<std::string, std::string> defaults;  // no in-app defaults
  engine::services::ConfigSettings settings;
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

void FirebaseManager::LoadRemoteConfig() {
  engine::Log::Message("LoadRemoteConfig");
  RemoteConfigService* instance = RemoteConfigService::DefaultInstance();
  if (!instance) return;
  engine::json::Value values = engine::json::Value::object();
  for (const std::string& key : instance->Keys()) values[key] = instance->GetValue(key).StringValue();
  RemoteConfig next;
  try {
    engine::json::FromValue(values, next, {.numbersFromText = true});
  } catch (const engine::json::JsonError& e) {
    throw RemoteConfigError(std::string("LoadRemoteConfig: the remote values do not make a RemoteConfig, ") +
                            "the one in force stays: " + e.what());
  }
  RemoteConfig::CONFIG = next;
  engine::Log::Message("LoadRemoteConfig Complete: " + engine::json::ToJson(RemoteConfig::CONFIG));
}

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
  if (!firebaseInitialized) return;
  Analytics::LogEvent(key, {{"success", int64_t{1}}});
}

void FirebaseManager::EventLogin() { Analytics::LogEvent(Analytics::kEventLogin); }

void FirebaseManager::ResetForTests() {
  Analytics::ResetForTests();
  firebaseInitialized = false;
  defaultConfig.clear();
  RemoteConfig::CONFIG = RemoteConfig{};
}

}  // namespace Tarvel
