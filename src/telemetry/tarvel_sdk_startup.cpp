// The SDK start-up's steps of TarvelSdk's own: the install time, and the ad
// facade's link to the event logging. Sdk::Start (sdk_start.cpp) runs them
// in their place in the start-up. Main thread.
#include <string>

#include "platform/storage/pref_store.hpp"
#include "services/tarvel_ads_sdk.hpp"
#include "services/tarvel_app_utils.hpp"
#include "telemetry/tarvel_sdk.hpp"

namespace Tarvel {

namespace {

constexpr const char* kPrefTimeInstall = "pref_time_install";

}  // namespace

// The first start's time, kept for good. As a 32-bit float of seconds it
// holds only multiples of 128 seconds at present-day values.
void TarvelSdk::EstablishTimeInstall() {
  const float now = static_cast<float>(AppUtils::CurrentTimeMiliseconds() / 1000);
  engine::PrefStore& store = engine::PrefStore::Default();
  const float stored = store.GetFloat(kPrefTimeInstall, 0);
  if (stored == 0) {
    timeInstall = now;
    store.SetFloat(kPrefTimeInstall, now);
    store.Flush();
  } else {
    timeInstall = stored;
  }
}

void TarvelSdk::ConnectAdFacade() {
  TarvelAdsSdk::SetInstallTime(timeInstall);
  TarvelAdsSdk::SetAdLog([](GameLoggerAdsType type, GameLoggerAdsState state, const std::string& placement,
                            const ObjectArray& parameters) { LogAds(type, state, placement, parameters); });
}

}  // namespace Tarvel
