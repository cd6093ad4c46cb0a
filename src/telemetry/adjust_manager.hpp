// The attribution service's start and its fixed events, with the tokens of
// the build configuration (TarvelConfig::CONFIG).
#pragma once

#include <string>

namespace Tarvel {

class AdjustManager {
 public:
  AdjustManager() = delete;

  // Raises std::runtime_error when the build lacks the app token or one of
  // the three advertising event tokens; the SDK start-up lets it end there.
  static void Init();
  static void ShowInterstitial();
  static void ShowRewarded();
  static void CompleteRewarded();
  static void LogIAPRevenue(double localizedPrice, const std::string& isoCurrencyCode);
};

}  // namespace Tarvel
