// QA settings of the ad-mediation stand-in (--ads SETTINGS): how often ads
// fill, how long loads take, how often a show fails, how long an ad runs and
// how the player leaves it, and what an impression earns. The defaults fill
// every request and let every rewarded ad run to its reward, so the game is
// playable out of the box. Keys and forms: docs/services.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/core/settings_list.hpp"

namespace engine::standins {

enum class AdErrorCode {
  NoFill,          // the exchange had no ad for the request
  NoNetwork,       // the device is offline
  Timeout,         // the exchange did not answer in time
  NotInitialized,  // a request before the initialized notification
  AdNotReady,      // a show of a unit that has no loaded ad
  AlreadyShowing,  // a show while another full-screen ad covers the screen
  DisplayFailed,   // the loaded ad could not be rendered
  Unspecified,
};

const char* AdErrorCodeName(AdErrorCode code);
std::optional<AdErrorCode> AdErrorCodeFromName(std::string_view name);

struct AdMediationSettings {
  double fill = 1;            // chance that a load fills
  double latency = 1;         // seconds from a load request to its answer
  double initLatency = 1;     // seconds from initialize to the initialized notification
  double fail = 0;            // chance that a show of a loaded ad fails to display
  double length = 5;          // seconds a full-screen ad runs (its count-down)
  double closeAfter = 0;      // seconds before the close control may be shown
  bool closeEarly = false;    // the player closes before the end (no reward)
  double ecpm = 10;           // US dollars per thousand impressions
  bool tablet = false;        // answer of "is tablet"
  bool autoClose = true;      // close a shown ad without a player (headless runs)
  AdErrorCode loadError = AdErrorCode::NoFill;          // why an unfilled load failed
  AdErrorCode displayError = AdErrorCode::DisplayFailed;  // why a failed show failed
  std::optional<uint64_t> seed;  // fixed draws for reproducible runs

  static const SettingsSchema<AdMediationSettings>& Schema();
  // From a settings file or an inline list; problems are logged, defaults kept.
  static AdMediationSettings Load(std::string_view fileOrList);
};

}  // namespace engine::standins
