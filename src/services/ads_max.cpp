/*
 * Drives the ad-mediation service through its notifications. The constructor subscribes, then
 * starts the service; the set-up of interstitials, rewarded ads and banners waits for the
 * initialized notification. From there each full-screen type runs in a cycle: load, show on
 * request, and load again once the ad is hidden or fails to display, while a failed load goes
 * through a timer whose delay grows with a per-type failure count. The show methods store the
 * caller's completion, and the hidden handlers call it. Banner calls act on whichever unit id
 * `_bannerID` holds.
 */
#include "services/ads_max.hpp"

#include <algorithm>

#include "platform/core/log.hpp"
#include "platform/standins/analytics.hpp"
#include "platform/standins/attribution.hpp"
#include "services/tarvel_config.hpp"

namespace Tarvel {

namespace {

using engine::Log;
using engine::standins::AdErrorCodeName;
using engine::standins::AdMediation;

AdMediation& Service() { return AdMediation::Instance(); }
const TarvelConfig& Config() { return TarvelConfig::CONFIG; }

}  // namespace

// Wraps a member function in a lambda that passes on whatever the signal sends, so the handler's
// parameters must accept the signal's. The lambda captures a bare `this`; keeping the connection
// in `connections_` ties it to this object's lifetime.
template <class Sig, class Handler>
void AdsMax::Subscribe(Sig& signal, Handler handler) {
  connections_.push_back(signal.Connect([this, handler](const auto&... args) { (this->*handler)(args...); }));
}

// `self_` holds a pointer to this object without owning it: destroying the shared pointer frees
// only the pointer's own storage, and makes the weak copies in reload timers expire.
AdsMax::AdsMax() : self_(std::make_shared<AdsMax*>(this)) {
  // An empty unit id in the configuration means the build has no banner at that edge;
  // InitializeBannerAds then makes no service call for it.
  hasTopBanner = !Config().maxBannerTop.empty();
  hasBottomBanner = !Config().maxBannerBottom.empty();
  AdMediation& service = Service();
  // Connected before Initialize, so the notification is not missed even if the service sends it
  // during that call.
  Subscribe(service.initialized, &AdsMax::OnInitialized);
  // The impression reporter comes before each type's own revenue handler,
  // which the type's set-up subscribes later.
  Subscribe(service.interstitial.revenuePaid, &AdsMax::OnImpressionPaid);
  Subscribe(service.rewarded.revenuePaid, &AdsMax::OnImpressionPaid);
  Subscribe(service.banner.revenuePaid, &AdsMax::OnImpressionPaid);
  Subscribe(service.mrec.revenuePaid, &AdsMax::OnImpressionPaid);
  service.SetSdkKey(Config().maxSdkKey);
  service.Initialize();
}

// Members go in reverse order of declaration: `self_` first, so pending reloads find nothing to
// lock, then the connections, and only afterwards the completions and timers that handlers use.
AdsMax::~AdsMax() = default;

void AdsMax::OnInitialized() {
  Log::Message("MAX: Initialized");
  InitializeInterstitialAds();
  InitializeRewardedAds();
  InitializeBannerAds();
}

// Shared by all four ad formats, and independent of `trackAdRevenue`: that flag stops only the
// attribution report in LogAdRevenueMax, which the per-type revenue handlers call. For mrec this
// is the only handler connected.
void AdsMax::OnImpressionPaid(const std::string& /*adUnitId*/, const Impression& impression) {
  engine::standins::Analytics::LogEvent("ad_impression", {
                                                             {"ad_platform", std::string("AppLovin")},
                                                             {"ad_source", impression.networkName},
                                                             {"ad_unit_name", impression.adUnitIdentifier},
                                                             {"ad_format", impression.adFormat},
                                                             {"value", impression.revenue},
                                                             {"currency", std::string("USD")},
                                                         });
}

void AdsMax::LogAdRevenueMax(const Impression& impressionData) {
  if (!trackAdRevenue) return;
  engine::standins::AttributionAdRevenue adRevenue("applovin_max_sdk");
  adRevenue.SetRevenue(impressionData.revenue, "USD");
  adRevenue.adRevenueNetwork = impressionData.networkName;
  adRevenue.adRevenueUnit = impressionData.adUnitIdentifier;
  adRevenue.adRevenuePlacement = impressionData.placement;
  engine::standins::Attribution::TrackAdRevenue(adRevenue);
}

// The delay doubles with each failure in a row and stops growing at the sixth: attempt 1 gives 1
// << 1 = 2 seconds, attempt 3 gives 8, attempts 6 and 9 both give 64. Callers raise their counter
// before calling, so the first wait is 2 seconds, not 1. Each ad type passes its own timer, so
// cancelling one leaves the other's retry pending.
void AdsMax::ScheduleReload(engine::TweenHandle& timer, int32_t attempt, void (AdsMax::*load)()) {
  const int delay = 1 << std::min(6, attempt);
  timer.Kill();
  std::weak_ptr<AdsMax*> weak = self_;
  timer = engine::Tweens::DelayedCall(
      static_cast<float>(delay),
      [weak, load] {
        // The lock fails once the back-end is destroyed; otherwise it yields the object on which
        // the load method is called.
        if (auto self = weak.lock()) ((*self)->*load)();
      },
      /*ignoreTimeScale=*/true);
}

// --- interstitials ---

void AdsMax::InitializeInterstitialAds() {
  AdMediation& service = Service();
  Subscribe(service.interstitial.loaded, &AdsMax::OnInterstitialLoaded);
  Subscribe(service.interstitial.loadFailed, &AdsMax::OnInterstitialLoadFailed);
  Subscribe(service.interstitial.displayFailed, &AdsMax::OnInterstitialDisplayFailed);
  Subscribe(service.interstitial.hidden, &AdsMax::OnInterstitialHidden);
  Subscribe(service.interstitial.revenuePaid, &AdsMax::OnInterstitialRevenuePaid);
  // The first load comes after the subscriptions, so its outcome reaches the handlers above.
  LoadInterstitial();
}

// Takes no arguments so that ScheduleReload can keep it as a member pointer; set-up and the hidden
// and display-failed handlers call it directly.
void AdsMax::LoadInterstitial() {
  Log::Message("MAX: Interstitial is loading...");
  Service().LoadInterstitial(Config().maxInterstitial);
}

void AdsMax::OnInterstitialLoaded(const std::string&, const Impression&) {
  Log::Message("MAX: Interstitial is loaded");
  // Ends the run of failures, so the next failed load waits 2 seconds again.
  _interstitialRetryAttempt = 0;
}

void AdsMax::OnInterstitialLoadFailed(const std::string&, const Error& error) {
  ++_interstitialRetryAttempt;
  // The message works out the delay with the same formula as ScheduleReload; change both together
  // or the log will name the wrong wait.
  Log::Message(std::string("MAX: Interstital load failed with error code ") + AdErrorCodeName(error.code) +
               "\nRetrying in " + std::to_string(1 << std::min(6, _interstitialRetryAttempt)) + "s...");
  ScheduleReload(_tweenInterstitial, _interstitialRetryAttempt, &AdsMax::LoadInterstitial);
}

void AdsMax::OnInterstitialDisplayFailed(const std::string&, const Error& error, const Impression&) {
  Log::Message(std::string("MAX: Interstitial failed to display with error code ") + AdErrorCodeName(error.code));
  // Loads again at once, with no timer and no change to the retry count, which tracks failed loads
  // only.
  LoadInterstitial();
}

void AdsMax::OnInterstitialHidden(const std::string&, const Impression&) {
  Log::Message("MAX: Interstitial dismissed");
  // The completion runs before the next load is requested. It may be empty, and calling an empty
  // std::function would throw, hence the test.
  if (_onInterstitialClosed) _onInterstitialClosed();
  LoadInterstitial();
}

void AdsMax::OnInterstitialRevenuePaid(const std::string&, const Impression& impression) {
  Log::Message("MAX: Interstitial revenue paid");
  LogAdRevenueMax(impression);
}

// --- rewarded ads ---

void AdsMax::InitializeRewardedAds() {
  AdMediation& service = Service();
  Subscribe(service.rewarded.loaded, &AdsMax::OnRewardedLoaded);
  Subscribe(service.rewarded.loadFailed, &AdsMax::OnRewardedLoadFailed);
  Subscribe(service.rewarded.displayFailed, &AdsMax::OnRewardedDisplayFailed);
  Subscribe(service.rewarded.displayed, &AdsMax::OnRewardedDisplayed);
  Subscribe(service.rewarded.clicked, &AdsMax::OnRewardedClicked);
  Subscribe(service.rewarded.hidden, &AdsMax::OnRewardedHidden);
  Subscribe(service.rewarded.rewardReceived, &AdsMax::OnRewardedReceivedReward);
  Subscribe(service.rewarded.revenuePaid, &AdsMax::OnRewardedRevenuePaid);
  LoadRewardedAd();
}

// The rewarded counterpart of LoadInterstitial, with its own retry count and timer.
void AdsMax::LoadRewardedAd() {
  Log::Message("MAX: Rewarded video is loading...");
  Service().LoadRewardedAd(Config().maxRewarded);
}

void AdsMax::OnRewardedLoaded(const std::string&, const Impression&) {
  Log::Message("MAX: Rewarded Video is loaded");
  _rewardedRetryAttempt = 0;
}

void AdsMax::OnRewardedLoadFailed(const std::string&, const Error& error) {
  ++_rewardedRetryAttempt;
  Log::Message(std::string("MAX: Rewarded Video load failed with error code ") + AdErrorCodeName(error.code) +
               "\nRetrying in " + std::to_string(1 << std::min(6, _rewardedRetryAttempt)) + "s...");
  ScheduleReload(_tweenRewardedVideo, _rewardedRetryAttempt, &AdsMax::LoadRewardedAd);
}

void AdsMax::OnRewardedDisplayFailed(const std::string&, const Error& error, const Impression&) {
  Log::Message(std::string("MAX: Rewarded Video failed to display with error code: ") + AdErrorCodeName(error.code));
  LoadRewardedAd();
}

void AdsMax::OnRewardedDisplayed(const std::string&, const Impression&) {
  Log::Message("MAX: Rewarded Video displayed");
}

void AdsMax::OnRewardedClicked(const std::string&, const Impression&) { Log::Message("MAX: Rewarded video clicked"); }

void AdsMax::OnRewardedHidden(const std::string&, const Impression&) {
  Log::Message("MAX: Rewarded Video dismissed");
  // Passes on whether a reward notification came since the last ShowRewarded; one that arrives
  // after this point is not seen by the completion.
  if (_onRewardedClosed) _onRewardedClosed(_rewarded);
  LoadRewardedAd();
}

void AdsMax::OnRewardedReceivedReward(const std::string&, const engine::standins::AdReward&, const Impression&) {
  Log::Message("Rewarded Video received reward");
  // Only records the reward; the caller hears of it when the ad is hidden.
  _rewarded = true;
}

void AdsMax::OnRewardedRevenuePaid(const std::string&, const Impression& impression) {
  Log::Message("MAX: Rewarded ad revenue paid");
  LogAdRevenueMax(impression);
}

// --- banners ---

void AdsMax::InitializeBannerAds() {
  AdMediation& service = Service();
  Subscribe(service.banner.loaded, &AdsMax::OnBannerLoaded);
  Subscribe(service.banner.loadFailed, &AdsMax::OnBannerLoadFailed);
  Subscribe(service.banner.clicked, &AdsMax::OnBannerClicked);
  Subscribe(service.banner.revenuePaid, &AdsMax::OnBannerRevenuePaid);
  const std::string bottom = Config().maxBannerBottom;
  const std::string top = Config().maxBannerTop;
  using engine::standins::BannerPosition;
  if (hasBottomBanner) service.CreateBanner(bottom, BannerPosition::BottomCenter);
  if (hasTopBanner) service.CreateBanner(top, BannerPosition::TopCenter);
  if (hasBottomBanner) service.SetBannerBackgroundColor(bottom, engine::Color{0, 0, 0, 0});
  if (hasTopBanner) service.SetBannerBackgroundColor(top, engine::Color{0, 0, 0, 0});
  // The bottom unit is the one shown and hidden until SetBannerPosition picks another.
  _bannerID = bottom;
  // Created banners start hidden, and appear only through ShowBanner.
  if (hasBottomBanner) service.HideBanner(bottom);
  if (hasTopBanner) service.HideBanner(top);
}

void AdsMax::OnBannerLoaded(const std::string&, const Impression&) {
  Log::Message("MAX: Banner loaded");
  if (_onBannerLoaded) _onBannerLoaded();
}

void AdsMax::OnBannerLoadFailed(const std::string&, const Error& error) {
  Log::Message(std::string("MAX: Banner ad failed to load with error code ") + AdErrorCodeName(error.code));
}

void AdsMax::OnBannerClicked(const std::string&, const Impression&) { Log::Message("MAX: Banner ad clicked"); }

void AdsMax::OnBannerRevenuePaid(const std::string&, const Impression& impression) {
  Log::Message("MAX: Banner ad revenue paid");
  LogAdRevenueMax(impression);
}

// --- the facade's operations ---

void AdsMax::ConstructPaidCallback(std::function<void(int64_t, const std::string&)>) {}

void AdsMax::ConstructBannerLoadedCallback(std::function<void()> onLoaded) { _onBannerLoaded = std::move(onLoaded); }

// The completion is stored before the service is asked to show, so it is in place whenever the
// hidden notification comes. It replaces the one from the previous show.
void AdsMax::ShowInterstitial(std::function<void()> onClosed) {
  _onInterstitialClosed = std::move(onClosed);
  Service().ShowInterstitial(Config().maxInterstitial);
}

void AdsMax::ShowRewarded(std::function<void(bool)> onRewarded) {
  _onRewardedClosed = std::move(onRewarded);
  // Clears the previous ad's result: after one rewarded ad is earned, closing the next one early
  // must report false.
  _rewarded = false;
  Service().ShowRewardedAd(Config().maxRewarded);
}

// Changes only the id that later ShowBanner and HideBanner calls use; no banner is moved, shown or
// hidden here.
void AdsMax::SetBannerPosition(AdsBannerPosition position) {
  if (position == AdsBannerPosition::Top)
    _bannerID = Config().maxBannerTop;
  else if (position == AdsBannerPosition::Bottom)
    _bannerID = Config().maxBannerBottom;
}

void AdsMax::ShowBanner() { Service().ShowBanner(_bannerID); }
void AdsMax::HideBanner() { Service().HideBanner(_bannerID); }
bool AdsMax::IsRewardedReady() { return Service().IsRewardedAdReady(Config().maxRewarded); }
bool AdsMax::IsInterstitialReady() { return Service().IsInterstitialReady(Config().maxInterstitial); }
bool AdsMax::IsFullscreenAdShowing() { return Service().IsShowing(); }

// Chosen by device kind alone, so the answer is the same whether or not a banner is loaded or
// visible.
engine::Vector2 AdsMax::GetBannerSize() {
  return Service().IsTablet() ? engine::Vector2{728, 90} : engine::Vector2{320, 50};
}

}  // namespace Tarvel
