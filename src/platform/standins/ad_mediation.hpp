// Stand-in for the ad-mediation service: interstitial and rewarded units that
// load, become ready and are shown, banners (and medium rectangles) that load
// by themselves once created, and impression revenue. It behaves toward its
// caller as the real service does: everything it answers later arrives as a
// notification, delivered on the main thread through the runtime's queue.
//
// Its timing runs on the runtime's unscaled frame time (an ad runs whatever
// the game's time scale), so headless tests drive it with the manual clock.
// Loads, display failures, ad length and revenue follow AdMediationSettings.
//
// A shown full-screen ad is plain state for a front-end to draw (Showing()):
// which unit, its format, the seconds left on its count-down, whether the
// close control may be shown, whether the reward was earned; CloseShownAd()
// is the close control. Banners() lists the banners with their place and
// whether they are visible. Without a player (autoClose, the default) an ad
// closes itself at the end of its count-down, or half way with closeEarly.
//
// Main thread only. It needs a live engine::Runtime for its timers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/signal.hpp"
#include "platform/standins/ad_mediation_settings.hpp"

namespace engine::standins {

class AdMediation;

enum class AdFormat { Interstitial, Rewarded, Banner, MRec };
// "INTER", "REWARDED", "BANNER", "MREC": the format text of impression data.
const char* AdFormatName(AdFormat format);

enum class BannerPosition { TopCenter, BottomCenter, Centered };

struct AdError {
  AdErrorCode code = AdErrorCode::Unspecified;
  std::string message;
};

// What the service tells about one ad it served.
struct AdImpression {
  std::string adUnitIdentifier;
  std::string adFormat;
  std::string networkName;
  std::string networkPlacement;
  std::string placement;
  std::string creativeIdentifier;
  double revenue = 0;  // US dollars
};

struct AdReward {
  std::string label;
  int amount = 0;
};

// Notifications of interstitial and rewarded units. The reward one is only
// raised for rewarded units, before their hidden notification.
struct FullscreenAdEvents {
  Signal<AdMediation, std::string, AdImpression> loaded;
  Signal<AdMediation, std::string, AdError> loadFailed;
  Signal<AdMediation, std::string, AdError, AdImpression> displayFailed;
  Signal<AdMediation, std::string, AdImpression> displayed;
  Signal<AdMediation, std::string, AdImpression> clicked;
  Signal<AdMediation, std::string, AdImpression> hidden;
  Signal<AdMediation, std::string, AdReward, AdImpression> rewardReceived;
  Signal<AdMediation, std::string, AdImpression> revenuePaid;
};

// Notifications of banners and medium rectangles.
struct AdViewEvents {
  Signal<AdMediation, std::string, AdImpression> loaded;
  Signal<AdMediation, std::string, AdError> loadFailed;
  Signal<AdMediation, std::string, AdImpression> clicked;
  Signal<AdMediation, std::string, AdImpression> revenuePaid;
};

// A full-screen ad now on screen, as a front-end draws it.
struct ShownAd {
  std::string adUnitIdentifier;
  AdFormat format = AdFormat::Interstitial;
  double secondsLeft = 0;     // of its count-down
  bool canClose = false;      // the close control may be shown
  bool rewardEarned = false;  // rewarded only: the count-down ran out
};

// A created banner or medium rectangle, as a front-end draws it.
struct AdView {
  std::string adUnitIdentifier;
  AdFormat format = AdFormat::Banner;
  BannerPosition position = BannerPosition::BottomCenter;
  Color background = Color::Clear();
  Vector2 size;       // in points
  bool loaded = false;
  bool visible = false;  // shown by the app (draw it when loaded too)
};

class AdMediation {
 public:
  static AdMediation& Instance();

  void Configure(const AdMediationSettings& settings);
  const AdMediationSettings& settings() const { return settings_; }
  // Forgets every unit, ad, timer and subscriber and takes the settings
  // (a new process, as far as the service can tell).
  void Reset(const AdMediationSettings& settings = {});

  // --- the service's operations ---
  void SetSdkKey(const std::string& key);
  void Initialize();
  bool IsInitialized() const { return initialized_; }

  void LoadInterstitial(const std::string& adUnitIdentifier);
  bool IsInterstitialReady(const std::string& adUnitIdentifier) const;
  void ShowInterstitial(const std::string& adUnitIdentifier);

  void LoadRewardedAd(const std::string& adUnitIdentifier);
  bool IsRewardedAdReady(const std::string& adUnitIdentifier) const;
  void ShowRewardedAd(const std::string& adUnitIdentifier);

  void CreateBanner(const std::string& adUnitIdentifier, BannerPosition position);
  void SetBannerBackgroundColor(const std::string& adUnitIdentifier, Color color);
  void ShowBanner(const std::string& adUnitIdentifier);
  void HideBanner(const std::string& adUnitIdentifier);

  void CreateMRec(const std::string& adUnitIdentifier, BannerPosition position);
  void ShowMRec(const std::string& adUnitIdentifier);
  void HideMRec(const std::string& adUnitIdentifier);

  bool IsTablet() const { return settings_.tablet; }

  // --- notifications ---
  Signal<AdMediation> initialized;
  FullscreenAdEvents interstitial;
  FullscreenAdEvents rewarded;
  AdViewEvents banner;
  AdViewEvents mrec;

  // --- what a front-end reads and does ---
  std::optional<ShownAd> Showing() const;
  // Whether a full-screen ad is up, without copying its state (checked every frame).
  bool IsShowing() const { return showing_.has_value(); }
  // The close control; ignored while it may not be shown.
  void CloseShownAd();
  // The player tapped the ad.
  void ClickShownAd();
  std::vector<AdView> Views() const;
  void ClickView(const std::string& adUnitIdentifier);

 private:
  struct FullscreenUnit {
    bool loading = false;
    std::optional<AdImpression> ad;  // the loaded ad
  };
  struct ShowingAd {
    std::string unit;
    AdFormat format;
    AdImpression impression;
    double startedAt = 0;  // unscaled seconds
    bool rewardEarned = false;
    uint64_t id = 0;
  };
  struct ViewState {
    AdView view;
    bool loading = false;
    bool impressionPaid = false;  // for the ad now loaded
    AdImpression impression;
  };

  AdMediation();

  using Units = std::map<std::string, FullscreenUnit>;
  Units& UnitsOf(AdFormat format) { return format == AdFormat::Rewarded ? rewardeds_ : interstitials_; }
  const Units& UnitsOf(AdFormat format) const { return format == AdFormat::Rewarded ? rewardeds_ : interstitials_; }
  FullscreenAdEvents& EventsOf(AdFormat format) { return format == AdFormat::Rewarded ? rewarded : interstitial; }
  AdViewEvents& ViewEventsOf(AdFormat format) { return format == AdFormat::MRec ? mrec : banner; }

  void Load(AdFormat format, const std::string& unit);
  void FinishLoad(AdFormat format, const std::string& unit);
  bool IsReady(AdFormat format, const std::string& unit) const;
  void Show(AdFormat format, const std::string& unit);
  void FailDisplay(AdFormat format, const std::string& unit, AdErrorCode code, const AdImpression& impression);
  void EndCountdown(uint64_t showId);
  void Close();

  void CreateView(AdFormat format, const std::string& unit, BannerPosition position);
  void LoadView(const std::string& unit);
  void SetViewVisible(const std::string& unit, bool visible);
  void PayViewImpression(ViewState& state);

  AdImpression MakeImpression(AdFormat format, const std::string& unit);
  bool Draw(double chance);
  double Now() const;
  // A one-shot timer on unscaled frame time; dropped by Reset.
  void After(double seconds, std::function<void()> step);
  // A notification through the main-thread queue; dropped by Reset.
  void Deliver(std::function<void()> notify);

  AdMediationSettings settings_;
  std::mt19937_64 random_;
  uint64_t generation_ = 1;  // moves at Reset so that old timers and posts do nothing
  std::string sdkKey_;
  bool initializing_ = false;
  bool initialized_ = false;
  Units interstitials_;
  Units rewardeds_;
  std::optional<ShowingAd> showing_;
  uint64_t nextShowId_ = 1;
  uint64_t nextCreative_ = 1;
  std::map<std::string, ViewState> views_;
};

}  // namespace engine::standins
