// The build configuration: the identifiers and keys of the services the
// application talks to, read once at start from the packaged key=value
// resource "tarvel-service" (assets/tarvel-service.txt). Readers go through
// CONFIG at the moment of use.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/core/process_state.hpp"
#include "platform/json/record.hpp"

namespace Tarvel {

// A repeated key or a value that does not convert: the load stopped at that
// line. The message names the line, the key and the value.
class ConfigLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TarvelConfig {
 public:
  TarvelConfig();

  int32_t tarvelAppId;
  bool freeAds;
  std::string admobAppId;
  std::string admobBanner;
  std::string admobInterstitial;
  std::string admobRewarded;
  std::string maxSdkKey;
  std::string maxBannerBottom;
  std::string maxBannerTop;
  std::string maxInterstitial;
  std::string maxRewarded;
  std::string adjustAppToken;
  std::string adjustEventShowInterstitial;
  std::string adjustEventShowRewarded;
  std::string adjustEventCompleteRewarded;
  std::string adjustEventTokenIAP;

  // The record in force; the constructor's defaults until RuntimeInit.
  static engine::ProcessLocal<TarvelConfig> CONFIG;

  // Reads "tarvel-service": one key=value a line. A line that is not exactly
  // one key, one "=" and one value is skipped; keys are field names (letter
  // case ignored when no field matches exactly), unknown keys are ignored.
  // After every accepted line CONFIG holds all accepted lines over the
  // defaults. A repeated key or a value that does not convert raises
  // ConfigLoadError there: CONFIG keeps the lines before it, and the lines
  // after it are not read. The application's start-up catches and logs it.
  static void RuntimeInit();
  // The same rules on a given text (RuntimeInit's body).
  static void LoadFromText(const std::string& text);
};

inline engine::ProcessLocal<TarvelConfig> TarvelConfig::CONFIG{};

TARVEL_JSON_RECORD(TarvelConfig, tarvelAppId, freeAds, admobAppId, admobBanner, admobInterstitial, admobRewarded,
                   maxSdkKey, maxBannerBottom, maxBannerTop, maxInterstitial, maxRewarded, adjustAppToken,
                   adjustEventShowInterstitial, adjustEventShowRewarded, adjustEventCompleteRewarded,
                   adjustEventTokenIAP)

}  // namespace Tarvel
