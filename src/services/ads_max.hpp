// The mediation back-end: starts the ad-mediation service with the build's
// SDK key, keeps one interstitial and one rewarded ad loaded at all times
// (reloading after every show, retrying failed loads after 2, 4, ..., 64
// seconds of real time), creates the banners, reports the revenue of every
// impression to analytics and attribution, and turns the service's
// notifications into the facade's completions.
//
// The ad units and the key are read from TarvelConfig::CONFIG when used.
// All handlers run on the main thread, where the service delivers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/tween.hpp"
#include "platform/standins/ad_mediation.hpp"
#include "services/i_ads_manager.hpp"

namespace Tarvel {

class AdsMax : public IAdsManager {
 public:
  AdsMax();
  ~AdsMax() override;
  AdsMax(const AdsMax&) = delete;
  AdsMax& operator=(const AdsMax&) = delete;

  // Reports one impression's revenue to the attribution service, unless the
  // game runs without it (trackAdRevenue false).
  void LogAdRevenueMax(const engine::standins::AdImpression& impressionData);
  bool trackAdRevenue = true;

  void ConstructPaidCallback(std::function<void(int64_t, const std::string&)> onPaid) override;
  void ConstructBannerLoadedCallback(std::function<void()> onLoaded) override;
  void ShowInterstitial(std::function<void()> onClosed) override;
  void ShowRewarded(std::function<void(bool)> onRewarded) override;
  void SetBannerPosition(AdsBannerPosition position) override;
  void ShowBanner() override;
  void HideBanner() override;
  bool IsRewardedReady() override;
  bool IsInterstitialReady() override;
  bool IsFullscreenAdShowing() override;
  engine::Vector2 GetBannerSize() override;

 private:
  using Impression = engine::standins::AdImpression;
  using Error = engine::standins::AdError;

  void OnInitialized();
  void OnImpressionPaid(const std::string& adUnitId, const Impression& impression);

  void InitializeInterstitialAds();
  void LoadInterstitial();
  void OnInterstitialLoaded(const std::string& adUnitId, const Impression& impression);
  void OnInterstitialLoadFailed(const std::string& adUnitId, const Error& error);
  void OnInterstitialDisplayFailed(const std::string& adUnitId, const Error& error, const Impression& impression);
  void OnInterstitialHidden(const std::string& adUnitId, const Impression& impression);
  void OnInterstitialRevenuePaid(const std::string& adUnitId, const Impression& impression);

  void InitializeRewardedAds();
  void LoadRewardedAd();
  void OnRewardedLoaded(const std::string& adUnitId, const Impression& impression);
  void OnRewardedLoadFailed(const std::string& adUnitId, const Error& error);
  void OnRewardedDisplayFailed(const std::string& adUnitId, const Error& error, const Impression& impression);
  void OnRewardedDisplayed(const std::string& adUnitId, const Impression& impression);
  void OnRewardedClicked(const std::string& adUnitId, const Impression& impression);
  void OnRewardedHidden(const std::string& adUnitId, const Impression& impression);
  void OnRewardedReceivedReward(const std::string& adUnitId, const engine::standins::AdReward& reward,
                                const Impression& impression);
  void OnRewardedRevenuePaid(const std::string& adUnitId, const Impression& impression);

  void InitializeBannerAds();
  void OnBannerLoaded(const std::string& adUnitId, const Impression& impression);
  void OnBannerLoadFailed(const std::string& adUnitId, const Error& error);
  void OnBannerClicked(const std::string& adUnitId, const Impression& impression);
  void OnBannerRevenuePaid(const std::string& adUnitId, const Impression& impression);

  // Schedules `load` after the delay for `attempt` failures in a row, on real
  // time; a reload still pending in `timer` is cancelled first.
  void ScheduleReload(engine::TweenHandle& timer, int32_t attempt, void (AdsMax::*load)());
  // Connects a handler of this back-end to a service notification for as
  // long as this back-end lives.
  template <class Sig, class Handler>
  void Subscribe(Sig& signal, Handler handler);

  int32_t _interstitialRetryAttempt = 0;
  int32_t _rewardedRetryAttempt = 0;
  std::string _bannerID;
  engine::TweenHandle _tweenInterstitial;
  engine::TweenHandle _tweenRewardedVideo;
  bool _rewarded = false;
  std::function<void()> _onInterstitialClosed;
  std::function<void(bool)> _onRewardedClosed;
  std::function<void()> _onBannerLoaded;
  bool hasTopBanner = false;
  bool hasBottomBanner = false;

  std::vector<engine::Connection> connections_;
  // Timers hold a weak copy: a reload that fires after this back-end is gone
  // does nothing.
  std::shared_ptr<AdsMax*> self_;
};

}  // namespace Tarvel
