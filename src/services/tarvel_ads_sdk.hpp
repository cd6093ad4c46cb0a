// The one entry point through which the game asks for advertisements. It owns
// the pacing (how soon after install and how often an interstitial may show,
// when a banner may show), the switches that turn ads off, and the logging of
// every ad shown or completed; the ad work itself is the back-end's.
//
// Every request that is refused or cannot be served is answered at once
// through its callback (false for a rewarded ad), so callers never wait for
// an ad that will not come; the one exception is a display failure reported
// by the mediation service, which leaves the callback unanswered.
//
// The facade sits below the SDK's event logging: the start-up hands it the
// first start's time (SetInstallTime) and the log of its ads (SetAdLog).
// Until then the install time reads 0 and no ad is logged.
//
// Static, process-wide state; main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/math.hpp"
#include "platform/core/process_state.hpp"
#include "services/i_ads_manager.hpp"
#include "services/ad_events.hpp"
#include "services/any_value.hpp"

namespace Tarvel {

class TarvelAdsSdk {
 public:
  TarvelAdsSdk() = delete;

  // Makes the mediation back-end (which starts the service) and installs it;
  // without attribution it reports no ad revenue there.
  static void InitAds(bool withAttribution = true);
  static void SetRemoveAds(bool removeAds);
  // Seconds since 1970 of the application's first start (the SDK's
  // TarvelSdk::timeInstall): the start delays of interstitials and banners
  // count from it.
  static void SetInstallTime(float secondsSince1970) { s_timeInstall = secondsSince1970; }
  // Called for every ad shown and every rewarded ad that ends, before the
  // caller's own callback; null for none.
  static void SetAdLog(AdEventLog log) { s_adLog = std::move(log); }

  static void ShowRewarded(std::function<void(bool)> onReward, const std::string& placement,
                           const ObjectArray& parameters = {});
  static bool IsRewardedReady();
  // True when an interstitial was started, or when advertising is off.
  static bool ShowInterstitial(std::function<void()> onClosed, const std::string& placement,
                               const ObjectArray& parameters = {});
  static bool IsInterstitialReady();
  // Whether the back-end has a full-screen ad on screen now: the game puts
  // nothing up of its own accord meanwhile.
  static bool IsFullscreenAdShowing();

  // `atMode` is not used.
  static void ShowBanner(int32_t atMode, int32_t atLevel, AdsBannerPosition position);
  static bool IsBannerOKToShow(int32_t atLevel);
  static void HideBanner();
  static void SetBannerPosition(AdsBannerPosition position);
  static engine::Vector2 GetBannerSize();
  static bool IsBannerLoaded() { return s_isBannerLoaded; }

  // The ad back-end in use (null for none); Sdk::Start installs the
  // mediation one, another can be installed in its place.
  static void InstallAdsManager(std::unique_ptr<IAdsManager> adsManager);
  static IAdsManager* CurrentAdsManager() { return s_adsManager.get(); }

 private:
  static bool IsInterstitialOKToShow();
  static void LogAd(GameLoggerAdsType type, GameLoggerAdsState state, const std::string& placement,
                    const ObjectArray& parameters);
  static float SecondsSinceInstall();

  static inline engine::ProcessLocal<std::unique_ptr<IAdsManager>> s_adsManager{};
  static inline engine::ProcessLocal<float> s_lastTimeShowInter{-1000};
  static inline engine::ProcessLocal<bool> s_isBannerLoaded{false};  // nothing sets it
  static inline engine::ProcessLocal<bool> _isRemoveAds{false};
  static inline engine::ProcessLocal<float> s_timeInstall{0};
  static inline engine::ProcessLocal<AdEventLog> s_adLog{};
};

}  // namespace Tarvel
