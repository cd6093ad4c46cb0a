// The analytics and remote-configuration service as the SDK uses it: its
// start (dependency check, then the fetch of remote values), the load of the
// fetched values into RemoteConfig::CONFIG, typed readers of single remote
// values, and the analytics events of the advertising facade.
//
// Threads: the dependency check's continuation, InitRemoteConfig, the start
// of FetchDataAsync and the settings and defaults steps run on the service's
// worker threads; they only set the flag and start further steps.
// LoadRemoteConfig runs on the main thread, so RemoteConfig::CONFIG is only
// replaced where its readers are.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "platform/core/process_state.hpp"
#include "services/any_value.hpp"

namespace Tarvel {

class FirebaseManager {
 public:
  FirebaseManager() = delete;

  // True once the service said all its dependencies are available; written
  // on a worker thread, read on the main thread.
  static inline engine::ProcessLocal<std::atomic<bool>> firebaseInitialized{false};
  // Local fallbacks of GetStringValueConfig; nothing in the system adds any.
  static inline engine::ProcessLocal<std::map<std::string, AnyValue>> defaultConfig{};

  static void Init();
  static void _InitFirebase();
  static void InitRemoteConfig();
  static void FetchDataAsync();
  // Builds a new RemoteConfig from the activated remote values and makes it
  // CONFIG. A value that does not convert raises RemoteConfigError (naming
  // the field and the value) and CONFIG stays as it was.
  static void LoadRemoteConfig();

  static std::string GetStringValueConfig(const std::string& key, const std::string& def);
  static int32_t GetIntValueConfig(const std::string& key, int32_t def);
  static bool GetBoolValueConfig(const std::string& key, bool def);
  static float GetFloatValueConfig(const std::string& key, float def);

  // The analytics event `key` with "success" = 1; nothing before the
  // service is available.
  static void Log(const std::string& key);
  static void EventLogin();
};

}  // namespace Tarvel
