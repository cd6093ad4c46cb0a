// An ad back-end behind the facade TarvelAdsSdk: AdsMax (the mediation
// service) or AdsDebug (answers at once). Completions are called on the main
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/math.hpp"

namespace Tarvel {

enum class AdsBannerPosition : int32_t {
  Top = 0,
  Bottom = 1,
  TopLeft = 2,
  TopRight = 3,
  BottomLeft = 4,
  BottomRight = 5,
  Center = 6,
};

class IAdsManager {
 public:
  virtual ~IAdsManager() = default;

  virtual void ConstructPaidCallback(std::function<void(int64_t, const std::string&)> onPaid) = 0;
  virtual void ConstructBannerLoadedCallback(std::function<void()> onLoaded) = 0;
  virtual void ShowInterstitial(std::function<void()> onClosed) = 0;
  // `onRewarded` gets true when the reward was earned.
  virtual void ShowRewarded(std::function<void(bool)> onRewarded) = 0;
  virtual void SetBannerPosition(AdsBannerPosition position) = 0;
  virtual void ShowBanner() = 0;
  virtual void HideBanner() = 0;
  virtual bool IsRewardedReady() = 0;
  virtual bool IsInterstitialReady() = 0;
  // Whether a full-screen ad (interstitial or rewarded) is on screen now. A
  // back-end that cannot tell says no.
  virtual bool IsFullscreenAdShowing() { return false; }
  // Width and height in points.
  virtual engine::Vector2 GetBannerSize() = 0;
};

}  // namespace Tarvel
