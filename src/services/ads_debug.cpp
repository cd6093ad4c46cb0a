/*
 * Answers ad requests with a log line and no ad. Callbacks run inside the Show call, before it
 * returns, so a caller must have its own state ready first.
 */
#include "services/ads_debug.hpp"

#include "platform/core/log.hpp"

namespace Tarvel {

void AdsDebug::ShowInterstitial(std::function<void()> onClosed) {
  engine::Log::Message("Ads: Show interstitial called");
  if (onClosed) onClosed();
}

void AdsDebug::ShowRewarded(std::function<void(bool)> onRewarded) {
  engine::Log::Message("Ads: Show reward called");
  if (onRewarded) onRewarded(true);
}

void AdsDebug::ShowBanner() { engine::Log::Message("Ads: Show banner called"); }
void AdsDebug::HideBanner() { engine::Log::Message("Ads: Hide banner called"); }

}  // namespace Tarvel
