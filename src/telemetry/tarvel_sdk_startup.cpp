// The SDK start-up, TarvelSdk::RuntimeInit: the install time, then the
// services in their order. No step is guarded: an error ends the start-up
// where it happens, and the SDK stays closed (isInitialized false) for the
// run. Main thread; the splash scene calls it once.
#include <cstdint>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/storage/pref_store.hpp"
#include "services/firebase_manager.hpp"
#include "services/tarvel_ads_sdk.hpp"
#include "services/tarvel_app_utils.hpp"
#include "telemetry/adjust_logger.hpp"
#include "telemetry/adjust_manager.hpp"
#include "telemetry/server_logger.hpp"
#include "telemetry/splash_scene_flag.hpp"
#include "telemetry/tarvel_logger.hpp"
#include "telemetry/tarvel_sdk.hpp"

namespace Tarvel {

namespace {

constexpr const char* kPrefTimeInstall = "pref_time_install";

// The first start's time, kept for good. As a 32-bit float of seconds it
// holds only multiples of 128 seconds at present-day values.
void EstablishTimeInstall() {
  const float now = static_cast<float>(AppUtils::CurrentTimeMiliseconds() / 1000);
  engine::PrefStore& store = engine::PrefStore::Default();
  const float stored = store.GetFloat(kPrefTimeInstall, 0);
  if (stored == 0) {
    TarvelSdk::timeInstall = now;
    store.SetFloat(kPrefTimeInstall, now);
    store.Flush();
  } else {
    TarvelSdk::timeInstall = stored;
  }
}

}  // namespace

void TarvelSdk::CreateSdkObject(const std::string& serverAddress, const std::string& qaRun) {
  auto* sdk = engine::GameObject::Create("TarvelSdk");
  sdk->AddComponent<TarvelLogger>();
  sdk->AddComponent<AdjustLogger>();
  auto* server = sdk->AddComponent<ServerLogger>();
  if (!serverAddress.empty()) server->serverAddress = serverAddress;
  if (!qaRun.empty()) server->headers->Set("qa", qaRun);
}

void TarvelSdk::ConnectAdFacade() {
  TarvelAdsSdk::SetInstallTime(timeInstall);
  TarvelAdsSdk::SetAdLog([](GameLoggerAdsType type, GameLoggerAdsState state, const std::string& placement,
                            const ObjectArray& parameters) { LogAds(type, state, placement, parameters); });
}

void TarvelSdk::RuntimeInit() {
  engine::Log::Message("Init TarvelSDK");
  EstablishTimeInstall();
  ConnectAdFacade();
  if (!SplashSceneFlag::isInitialized) return;
  ServerLogger::Init();
  AdjustManager::Init();
  FirebaseManager::_InitFirebase();
  TarvelAdsSdk::InitAds();
  isInitialized = true;
}

}  // namespace Tarvel
