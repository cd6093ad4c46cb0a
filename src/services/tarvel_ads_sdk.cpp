/*
 * Decides whether an ad request reaches the installed back-end, and answers the caller itself when
 * it does not. Interstitials and banners pass time checks against RemoteConfig::CONFIG, read at
 * each request; rewarded ads skip those checks but move s_lastTimeShowInter, the reference time
 * they share with interstitials. The back-end's completions come back through lambdas that update
 * this time and call the caller's callback.
 */
#include "services/tarvel_ads_sdk.hpp"

#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "services/ads_max.hpp"
#include "services/remote_config.hpp"
#include "services/tarvel_app_utils.hpp"
#include "services/tarvel_config.hpp"

namespace Tarvel {

namespace {

float UnscaledNow() { return engine::Time::unscaledTime(); }

}  // namespace

void TarvelAdsSdk::InitAds(bool withAttribution) {
  auto ads = std::make_unique<AdsMax>();
  // Set while the pointer still has its concrete type, since IAdsManager has no such member.
  ads->trackAdRevenue = withAttribution;
  s_adsManager = std::move(ads);
}

void TarvelAdsSdk::SetRemoveAds(bool removeAds) { _isRemoveAds = removeAds; }

// Both operands are 32-bit floats of seconds since 1970. From 2004 to 2038
// they lie between 2^30 and 2^31, where a float holds only multiples of 128,
// so the difference moves in steps of 128 seconds (0, 128, 256, ...). The
// pacing is meant to read it this coarsely: do not compute it more finely.
float TarvelAdsSdk::SecondsSinceInstall() {
  // Until SetInstallTime is called s_timeInstall is 0, so the result is the whole time since 1970
  // and the start delays count as over.
  const int64_t nowSeconds = AppUtils::CurrentTimeMiliseconds() / 1000;
  return static_cast<float>(nowSeconds) - s_timeInstall;
}

void TarvelAdsSdk::LogAd(GameLoggerAdsType type, GameLoggerAdsState state, const std::string& placement,
                         const ObjectArray& parameters) {
  if (s_adLog) s_adLog(type, state, placement, parameters);
}

bool TarvelAdsSdk::IsInterstitialOKToShow() {
  // With the default delay of 60 seconds, a difference of 0 refuses and the next step, 128,
  // passes.
  if (SecondsSinceInstall() < RemoteConfig::CONFIG.timeStartToShowInterstitial) return false;
  // With a spacing of 30 and the last ad at 100, a request at 120 is refused and one at 130
  // passes. The initial -1000 lets the first request of a run through unless the spacing is longer
  // than about 1000 seconds.
  if (UnscaledNow() - s_lastTimeShowInter >= RemoteConfig::CONFIG.timeBetweenShowInterstitial) return true;
  engine::Log::Message("Interstitial not show: Time diff to last interstitial show time is not enough " +
                       DecimalText(UnscaledNow() - s_lastTimeShowInter) + "s");
  return false;
}

bool TarvelAdsSdk::ShowInterstitial(std::function<void()> onClosed, const std::string& placement,
                                    const ObjectArray& parameters) {
  // freeAds reports true although no ad is shown, while _isRemoveAds below ends in false; onClosed
  // runs at once in both cases.
  if (TarvelConfig::CONFIG.freeAds) {
    if (onClosed) onClosed();
    return true;
  }
  if (s_adsManager && !_isRemoveAds && IsInterstitialOKToShow() && s_adsManager->IsInterstitialReady()) {
    LogAd(GameLoggerAdsType::INTERSTITIAL, GameLoggerAdsState::SHOW, placement, parameters);
    // Stamped before the call, because a back-end may close the ad at once, and again on closing,
    // so the spacing runs from the close: closed at 130, the next may show at 160. onClosed runs
    // before the second stamp, so a request from inside it is measured from the start.
    s_lastTimeShowInter = UnscaledNow();
    s_adsManager->ShowInterstitial([onClosed] {
      if (onClosed) onClosed();
      s_lastTimeShowInter = UnscaledNow();
    });
    return true;
  }
  if (onClosed) onClosed();
  return false;
}

void TarvelAdsSdk::ShowRewarded(std::function<void(bool)> onReward, const std::string& placement,
                                const ObjectArray& parameters) {
  if (TarvelConfig::CONFIG.freeAds) {
    if (onReward) onReward(true);
    return;
  }
  if (!s_adsManager) {
    if (onReward) onReward(false);
    return;
  }
  if (!s_adsManager->IsRewardedReady()) {
    if (onReward) onReward(false);
    return;
  }
  LogAd(GameLoggerAdsType::REWARDED, GameLoggerAdsState::SHOW, placement, parameters);
  // A rewarded ad also delays the next interstitial, though it is not itself held back by pacing
  // or _isRemoveAds.
  s_lastTimeShowInter = UnscaledNow();
  // onReward runs before the reference time moves, so an interstitial asked
  // for from inside it is measured against the start of this rewarded ad.
  s_adsManager->ShowRewarded([onReward, placement, parameters](bool success) {
    LogAd(GameLoggerAdsType::REWARDED, success ? GameLoggerAdsState::COMPLETE : GameLoggerAdsState::FAIL,
                      placement, parameters);
    if (onReward) onReward(success);
    s_lastTimeShowInter = UnscaledNow();
  });
}

bool TarvelAdsSdk::IsRewardedReady() { return s_adsManager && s_adsManager->IsRewardedReady(); }
bool TarvelAdsSdk::IsInterstitialReady() { return s_adsManager && s_adsManager->IsInterstitialReady(); }
bool TarvelAdsSdk::IsFullscreenAdShowing() { return s_adsManager && s_adsManager->IsFullscreenAdShowing(); }

bool TarvelAdsSdk::IsBannerOKToShow(int32_t atLevel) {
  if (_isRemoveAds) return false;
  if (SecondsSinceInstall() < RemoteConfig::CONFIG.timeStartToShowBanner) return false;
  // The threshold is inclusive: with a minimum of 3, level 3 gets a banner and level 2 does not.
  return static_cast<int64_t>(atLevel) >= RemoteConfig::CONFIG.minLevelToShowBanner;
}

void TarvelAdsSdk::ShowBanner(int32_t /*atMode*/, int32_t atLevel, AdsBannerPosition position) {
  // A refusal leaves the back-end untouched, so a banner already on screen is not hidden by it.
  if (TarvelConfig::CONFIG.freeAds || !s_adsManager || !IsBannerOKToShow(atLevel)) return;
  s_adsManager->SetBannerPosition(position);
  s_adsManager->ShowBanner();
}

void TarvelAdsSdk::HideBanner() {
  if (s_adsManager) s_adsManager->HideBanner();
}

void TarvelAdsSdk::SetBannerPosition(AdsBannerPosition position) {
  if (s_adsManager) s_adsManager->SetBannerPosition(position);
}

engine::Vector2 TarvelAdsSdk::GetBannerSize() {
  return s_adsManager ? s_adsManager->GetBannerSize() : engine::Vector2{0, 0};
}

// Takes ownership and destroys the previous back-end, so pointers obtained earlier from
// CurrentAdsManager must not be used afterwards.
void TarvelAdsSdk::InstallAdsManager(std::unique_ptr<IAdsManager> adsManager) { s_adsManager = std::move(adsManager); }

}  // namespace Tarvel
