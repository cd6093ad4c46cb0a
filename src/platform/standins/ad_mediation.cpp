/*
 * Simulates an ad service with timers and posted notifications: a request changes the unit's state
 * at once, After schedules the answer, and Deliver posts the matching signal to the main thread.
 * Full-screen units go through Load, FinishLoad, Show, EndCountdown and Close, and share the
 * single showing_ slot, so one ad is up at a time. Banners and medium rectangles live together in
 * views_, load themselves after creation and retry when a load fails. After and Deliver both
 * remember generation_, which lets Reset silence whatever is still pending. Posted callbacks carry
 * copies, because the state may have changed by the time they run.
 */
#include "platform/standins/ad_mediation.hpp"

#include <algorithm>

#include "platform/core/process_state.hpp"
#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/time.hpp"
#include "platform/core/tween.hpp"

namespace engine::standins {

namespace {

constexpr const char* kNetworkName = "Stand-in Exchange";
// Banners that failed to load try again by themselves after this long.
constexpr double kViewRetrySeconds = 30;

// The tablet setting matters for banners alone. CreateView stores the result in the view, so a
// later Configure does not resize views that already exist.
Vector2 ViewSize(AdFormat format, bool tablet) {
  if (format == AdFormat::MRec) return {300, 250};
  return tablet ? Vector2{728, 90} : Vector2{320, 50};
}

}  // namespace

const char* AdFormatName(AdFormat format) {
  switch (format) {
    case AdFormat::Interstitial: return "INTER";
    case AdFormat::Rewarded: return "REWARDED";
    case AdFormat::Banner: return "BANNER";
    case AdFormat::MRec: return "MREC";
  }
  return "INTER";
}

AdMediation& AdMediation::Instance() {
  static AdMediation s_instance;
  return s_instance;
}

AdMediation::AdMediation() { Reset(); }

namespace {
const ProcessReset kReset{[] { AdMediation::Instance().Reset(); }};
}  // namespace

// Units, timers and a shown ad stay as they are. Loads already waiting keep their delay but draw
// against the new fill when they finish. The generator is reseeded too, so a fixed seed starts its
// sequence again.
void AdMediation::Configure(const AdMediationSettings& settings) {
  settings_ = settings;
  random_.seed(settings_.seed ? *settings_.seed : std::random_device{}());
}

// The show and creative counters are not set back, so their numbers are not reused after a reset.
void AdMediation::Reset(const AdMediationSettings& settings) {
  ++generation_;
  Configure(settings);
  sdkKey_.clear();
  initializing_ = initialized_ = false;
  interstitials_.clear();
  rewardeds_.clear();
  showing_.reset();
  views_.clear();
  initialized.DisconnectAll();
  // The signals are emptied one by one, here and in the loop below; a signal added to either
  // struct needs its own line, or its subscribers would outlive the reset.
  for (FullscreenAdEvents* e : {&interstitial, &rewarded}) {
    e->loaded.DisconnectAll();
    e->loadFailed.DisconnectAll();
    e->displayFailed.DisconnectAll();
    e->displayed.DisconnectAll();
    e->clicked.DisconnectAll();
    e->hidden.DisconnectAll();
    e->rewardReceived.DisconnectAll();
    e->revenuePaid.DisconnectAll();
  }
  for (AdViewEvents* e : {&banner, &mrec}) {
    e->loaded.DisconnectAll();
    e->loadFailed.DisconnectAll();
    e->clicked.DisconnectAll();
    e->revenuePaid.DisconnectAll();
  }
}

// --- initialization ---

void AdMediation::SetSdkKey(const std::string& key) { sdkKey_ = key; }

void AdMediation::Initialize() {
  if (initializing_) return;  // the pending notification reaches every subscriber
  if (initialized_) {
    // A second initialize (a new back-end) is told again, as the service does.
    Deliver([this] { initialized.Raise(); });
    return;
  }
  // Nothing has changed at this point, so Initialize can be called again once a key is set.
  if (sdkKey_.empty()) {
    // The key is never written to the log: it identifies the studio's account.
    Log::Error("AdMediation: initialize called without an SDK key; the service stays uninitialized");
    return;
  }
  initializing_ = true;
  // The flags change when the timer fires, before the notification is posted, so a handler of
  // initialized already sees IsInitialized() return true and its loads can fill.
  After(settings_.initLatency, [this] {
    initializing_ = false;
    initialized_ = true;
    Deliver([this] { initialized.Raise(); });
  });
}

// --- interstitial and rewarded units ---

void AdMediation::LoadInterstitial(const std::string& unit) { Load(AdFormat::Interstitial, unit); }
bool AdMediation::IsInterstitialReady(const std::string& unit) const { return IsReady(AdFormat::Interstitial, unit); }
void AdMediation::ShowInterstitial(const std::string& unit) { Show(AdFormat::Interstitial, unit); }

void AdMediation::LoadRewardedAd(const std::string& unit) { Load(AdFormat::Rewarded, unit); }
bool AdMediation::IsRewardedAdReady(const std::string& unit) const { return IsReady(AdFormat::Rewarded, unit); }
void AdMediation::ShowRewardedAd(const std::string& unit) { Show(AdFormat::Rewarded, unit); }

// A unit that already holds an ad may be loaded again: a fill replaces the ad, while a failure
// leaves the old one ready.
void AdMediation::Load(AdFormat format, const std::string& unit) {
  FullscreenUnit& state = UnitsOf(format)[unit];
  if (state.loading) return;  // one request per unit at a time
  state.loading = true;
  After(settings_.latency, [this, format, unit] { FinishLoad(format, unit); });
}

// Initialization is checked when the answer is due, not when the load was requested. With both
// latencies at 1, Initialize at 0 s and a load at 0.5 s, the answer comes at 1.5 s and can fill.
void AdMediation::FinishLoad(AdFormat format, const std::string& unit) {
  FullscreenUnit& state = UnitsOf(format)[unit];
  state.loading = false;
  if (!initialized_) {
    AdError error{AdErrorCode::NotInitialized, "load requested before the service was initialized"};
    Deliver([this, format, unit, error] { EventsOf(format).loadFailed.Raise(unit, error); });
    return;
  }
  // An empty unit fails before Draw is reached, so it takes no number from a seeded sequence.
  if (unit.empty() || !Draw(settings_.fill)) {
    const AdErrorCode code = unit.empty() ? AdErrorCode::Unspecified : settings_.loadError;
    AdError error{code, unit.empty() ? "no ad unit identifier" : "the exchange returned no ad"};
    Deliver([this, format, unit, error] { EventsOf(format).loadFailed.Raise(unit, error); });
    return;
  }
  state.ad = MakeImpression(format, unit);
  AdImpression ad = *state.ad;
  Deliver([this, format, unit, ad] { EventsOf(format).loaded.Raise(unit, ad); });
}

// Uses find instead of the indexing in Load and Show, so asking about an unknown unit adds no
// entry.
bool AdMediation::IsReady(AdFormat format, const std::string& unit) const {
  const Units& units = UnitsOf(format);
  auto it = units.find(unit);
  return initialized_ && it != units.end() && it->second.ad.has_value();
}

void AdMediation::Show(AdFormat format, const std::string& unit) {
  FullscreenUnit& state = UnitsOf(format)[unit];
  // displayFailed also carries an impression, so one is prepared even when no ad is loaded; it
  // then holds just the unit and the format.
  AdImpression impression;
  if (state.ad) {
    impression = *state.ad;
  } else {
    impression.adUnitIdentifier = unit;
    impression.adFormat = AdFormatName(format);
  }
  // This check and the next come before the ad is taken, so a unit refused because another ad is
  // up stays ready for a later show.
  if (showing_) return FailDisplay(format, unit, AdErrorCode::AlreadyShowing, impression);
  if (!IsReady(format, unit)) return FailDisplay(format, unit, AdErrorCode::AdNotReady, impression);
  state.ad.reset();  // a loaded ad is shown once, whatever comes of it
  if (Draw(settings_.fail)) return FailDisplay(format, unit, settings_.displayError, impression);

  // Timers are not cancelled when an ad closes, so they carry this id. If an ad is closed at 2 s
  // and another is shown at 3 s, the first one's 5 s timer finds a different id and leaves the
  // second alone.
  const uint64_t id = nextShowId_++;
  showing_ = ShowingAd{unit, format, impression, Now(), false, id};
  Deliver([this, format, unit, impression] {
    EventsOf(format).displayed.Raise(unit, impression);
    EventsOf(format).revenuePaid.Raise(unit, impression);
  });
  const double length = settings_.length;
  // With length 5, closeAfter 0 gives an early close at 2.5 s and closeAfter 4 gives one at 4 s.
  // With closeAfter 5 or more there is no early close, and the ad runs to its end.
  const double earlyAt = std::max(settings_.closeAfter, length / 2);
  const bool leavesEarly = settings_.autoClose && settings_.closeEarly && earlyAt < length;
  if (leavesEarly)
    After(earlyAt, [this, id] {
      if (showing_ && showing_->id == id) Close();
    });
  // Scheduled even when the ad leaves early: by then showing_ no longer holds this id, so
  // EndCountdown returns without a reward.
  After(length, [this, id] { EndCountdown(id); });
}

void AdMediation::FailDisplay(AdFormat format, const std::string& unit, AdErrorCode code,
                              const AdImpression& impression) {
  AdError error{code, "the ad could not be displayed"};
  Deliver([this, format, unit, error, impression] { EventsOf(format).displayFailed.Raise(unit, error, impression); });
}

void AdMediation::EndCountdown(uint64_t showId) {
  if (!showing_ || showing_->id != showId) return;  // closed before its end
  if (showing_->format == AdFormat::Rewarded) {
    showing_->rewardEarned = true;
    const std::string unit = showing_->unit;
    const AdImpression impression = showing_->impression;
    // Posted before Close posts hidden, which is what puts the reward first. Moving it after Close
    // would reverse the two.
    Deliver([this, unit, impression] { rewarded.rewardReceived.Raise(unit, AdReward{"reward", 1}, impression); });
  }
  // Without autoClose the ad stays up with no seconds left until CloseShownAd is called.
  if (settings_.autoClose) Close();
}

// The slot is emptied before hidden is posted, so a handler of hidden can show the next ad at
// once.
void AdMediation::Close() {
  if (!showing_) return;
  const ShowingAd ended = *showing_;
  showing_.reset();
  Deliver([this, ended] { EventsOf(ended.format).hidden.Raise(ended.unit, ended.impression); });
}

std::optional<ShownAd> AdMediation::Showing() const {
  if (!showing_) return std::nullopt;
  const double elapsed = Now() - showing_->startedAt;
  ShownAd shown;
  shown.adUnitIdentifier = showing_->unit;
  shown.format = showing_->format;
  shown.secondsLeft = std::max(0.0, settings_.length - elapsed);
  shown.canClose = elapsed >= settings_.closeAfter;
  shown.rewardEarned = showing_->rewardEarned;
  return shown;
}

// Honours closeAfter, which Close itself does not check. A rewarded ad closed here before its
// count-down ends earns nothing.
void AdMediation::CloseShownAd() {
  auto shown = Showing();
  if (shown && shown->canClose) Close();
}

void AdMediation::ClickShownAd() {
  if (!showing_) return;
  const ShowingAd ad = *showing_;
  Deliver([this, ad] { EventsOf(ad.format).clicked.Raise(ad.unit, ad.impression); });
}

// --- banners and medium rectangles ---

void AdMediation::CreateBanner(const std::string& unit, BannerPosition position) {
  CreateView(AdFormat::Banner, unit, position);
}
void AdMediation::ShowBanner(const std::string& unit) { SetViewVisible(unit, true); }
void AdMediation::HideBanner(const std::string& unit) { SetViewVisible(unit, false); }

void AdMediation::CreateMRec(const std::string& unit, BannerPosition position) {
  CreateView(AdFormat::MRec, unit, position);
}
void AdMediation::ShowMRec(const std::string& unit) { SetViewVisible(unit, true); }
void AdMediation::HideMRec(const std::string& unit) { SetViewVisible(unit, false); }

void AdMediation::SetBannerBackgroundColor(const std::string& unit, Color color) {
  auto it = views_.find(unit);
  if (it == views_.end()) {
    Log::Error("AdMediation: no banner \"" + unit + "\" to colour");
    return;
  }
  it->second.view.background = color;
}

void AdMediation::CreateView(AdFormat format, const std::string& unit, BannerPosition position) {
  if (unit.empty()) {
    Log::Error("AdMediation: an ad view needs an ad unit identifier; nothing created");
    return;
  }
  // Units are keyed by name alone, whatever their format, so creating one again keeps the first
  // format and position.
  if (views_.count(unit)) return;
  ViewState state;
  state.view = AdView{unit, format, position, Color::Clear(), ViewSize(format, settings_.tablet), false, false};
  views_.emplace(unit, std::move(state));
  LoadView(unit);
}

void AdMediation::LoadView(const std::string& unit) {
  ViewState& state = views_.at(unit);
  if (state.loading) return;
  state.loading = true;
  After(settings_.latency, [this, unit] {
    auto it = views_.find(unit);
    if (it == views_.end()) return;
    ViewState& s = it->second;
    s.loading = false;
    const AdFormat format = s.view.format;
    // The loading flag is already cleared, so the retry can pass the guard in LoadView. With a
    // latency of 1, a view created at 0 s fails at 1 s, asks again at 31 s and is answered at 32
    // s.
    if (!initialized_ || !Draw(settings_.fill)) {
      AdError error{initialized_ ? settings_.loadError : AdErrorCode::NotInitialized, "the ad view did not load"};
      Deliver([this, format, unit, error] { ViewEventsOf(format).loadFailed.Raise(unit, error); });
      After(kViewRetrySeconds, [this, unit] {
        if (views_.count(unit)) LoadView(unit);
      });
      return;
    }
    s.view.loaded = true;
    s.impressionPaid = false;
    s.impression = MakeImpression(format, unit);
    const AdImpression ad = s.impression;
    Deliver([this, format, unit, ad] { ViewEventsOf(format).loaded.Raise(unit, ad); });
    // Revenue is paid when the view is both loaded and visible. This covers a view shown before
    // its load ended; SetViewVisible covers the opposite order.
    if (s.view.visible) PayViewImpression(s);
  });
}

void AdMediation::SetViewVisible(const std::string& unit, bool visible) {
  auto it = views_.find(unit);
  if (it == views_.end()) {
    Log::Error("AdMediation: no ad view \"" + unit + "\" to " + (visible ? "show" : "hide"));
    return;
  }
  it->second.view.visible = visible;
  // Hiding and showing again pays nothing more, because impressionPaid is cleared only by a new
  // load.
  if (visible && it->second.view.loaded) PayViewImpression(it->second);
}

void AdMediation::PayViewImpression(ViewState& state) {
  if (state.impressionPaid) return;  // one impression per loaded ad
  state.impressionPaid = true;
  const AdFormat format = state.view.format;
  const std::string unit = state.view.adUnitIdentifier;
  const AdImpression ad = state.impression;
  Deliver([this, format, unit, ad] { ViewEventsOf(format).revenuePaid.Raise(unit, ad); });
}

// Views come out sorted by unit, not in order of creation, and include those hidden or not yet
// loaded.
std::vector<AdView> AdMediation::Views() const {
  std::vector<AdView> out;
  for (const auto& [unit, state] : views_) out.push_back(state.view);
  return out;
}

// A tap counts only on a view that would be drawn, so one that is hidden or not loaded is ignored.
void AdMediation::ClickView(const std::string& unit) {
  auto it = views_.find(unit);
  if (it == views_.end() || !it->second.view.visible || !it->second.view.loaded) return;
  const AdFormat format = it->second.view.format;
  const AdImpression ad = it->second.impression;
  Deliver([this, format, unit, ad] { ViewEventsOf(format).clicked.Raise(unit, ad); });
}

// --- helpers ---

AdImpression AdMediation::MakeImpression(AdFormat format, const std::string& unit) {
  AdImpression ad;
  ad.adUnitIdentifier = unit;
  ad.adFormat = AdFormatName(format);
  ad.networkName = kNetworkName;
  ad.networkPlacement = std::string("standin-") + AdFormatName(format) + "-placement";
  ad.placement = "";  // the caller passes no placement
  ad.creativeIdentifier = "creative-" + std::to_string(nextCreative_++);
  // An ecpm of 10 makes each impression worth 0.01.
  ad.revenue = settings_.ecpm / 1000.0;
  return ad;
}

// Chances of 0 or less and 1 or more are settled without using the generator, so moving a setting
// from 1 to 0.5 also shifts the later draws of a seeded run.
bool AdMediation::Draw(double chance) {
  if (chance >= 1) return true;
  if (chance <= 0) return false;
  return std::uniform_real_distribution<double>(0, 1)(random_) < chance;
}

double AdMediation::Now() const { return Time::unscaledTimeAsDouble(); }

void AdMediation::After(double seconds, std::function<void()> step) {
  // The copy is compared with the member when the timer fires: a step scheduled in generation 2
  // does nothing once Reset has moved it to 3.
  const uint64_t generation = generation_;
  Tweens::DelayedCall(
      static_cast<float>(seconds),
      [this, generation, step = std::move(step)] {
        if (generation == generation_) step();
      },
      /*ignoreTimeScale=*/true);
}

// Checks the generation again for itself, since a Reset can fall between the timer that posted a
// notification and the moment it runs.
void AdMediation::Deliver(std::function<void()> notify) {
  const uint64_t generation = generation_;
  MainThread::Post([this, generation, notify = std::move(notify)] {
    if (generation == generation_) notify();
  });
}

}  // namespace engine::standins
