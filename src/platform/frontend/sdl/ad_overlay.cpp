/*
 * Draws the test ads over the game's screen and turns presses and releases into calls on
 * AdMediation, which is asked afresh each time for what is showing. The overlay itself remembers
 * only what a press took hold of and when a full-screen ad appeared. Press records the hold and
 * Release acts on it, so the two must come in that order. Drawing and hit testing share the same
 * placement functions, which keeps the touch areas on the picture. Heights are measured upwards
 * from the bottom edge.
 */
#include "platform/frontend/sdl/ad_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/frontend/sdl/draw_target.hpp"
#include "platform/frontend/sdl/text_painter.hpp"
#include "platform/standins/ad_mediation.hpp"
#include "platform/ui/pointer_input.hpp"
#include "platform/ui/selectable.hpp"
#include "platform/ui/ui_elements.hpp"

namespace engine::sdl {

namespace {

using standins::AdFormat;
using standins::AdMediation;
using standins::AdView;
using standins::BannerPosition;

// View sizes are scaled as if the target were this many points wide: on a target 1080 wide a point
// is 3, so a 320 by 50 view becomes 960 by 150.
constexpr float kPhonePointsWide = 360;
constexpr Color kBackdrop = Color::Hex(0x141820);
constexpr Color kInterstitialCard = Color::Hex(0xF2994A);
constexpr Color kRewardedCard = Color::Hex(0x7E57C2);
constexpr Color kWhite = Color::Hex(0xFFFFFF);
constexpr Color kMuted = Color::Hex(0xB8C0CC);
constexpr Color kPill = Color::Hex(0x000000, 0.55f);
constexpr Color kEarned = Color::Hex(0x27AE60);
constexpr Color kBannerFace = Color::Hex(0xF4F5F7);
constexpr Color kBannerBadge = Color::Hex(0xF2C94C);
constexpr Color kBannerText = Color::Hex(0x333842);

// Used for drawing, for presses and for BannerRect alike, so a view that is hidden or still
// loading can't be clicked.
bool IsDrawnView(const AdView& view) {
  return view.visible && view.loaded && (view.format == AdFormat::Banner || view.format == AdFormat::MRec);
}

ScreenRect PlaceView(const DrawTarget& target, const AdView& view) {
  float points = static_cast<float>(target.width()) / kPhonePointsWide;
  float w = view.size.x * points, h = view.size.y * points;
  float x = (static_cast<float>(target.width()) - w) * 0.5f;
  // Stays 0, the bottom edge, for every position other than the two tested below.
  float y = 0;
  if (view.position == BannerPosition::TopCenter) y = static_cast<float>(target.height()) - h;
  if (view.position == BannerPosition::Centered) y = (static_cast<float>(target.height()) - h) * 0.5f;
  return {x, y, w, h};
}

// The count-down's pill, top left.
ScreenRect CountdownPill(const DrawTarget& target) {
  const float u = target.unit();
  return {24 * u, static_cast<float>(target.height()) - 108 * u, 330 * u, 84 * u};
}

// The comparisons are strict, so boxes that merely share an edge don't overlap.
bool Overlaps(const ScreenRect& a, const ScreenRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The boxes of the interactable controls on the screen under the ad.
std::vector<ScreenRect> GameButtons() {
  std::vector<ScreenRect> boxes;
  for (const UIElement& element : ui::CollectElements()) {
    const auto* control = element.object->GetComponent<Selectable>();
    if (!control || !control->IsActiveAndEnabled() || !control->IsInteractable()) continue;
    // Grows a box from the first corner around all of them; a rotated control thus yields its
    // enclosing upright rectangle.
    float x0 = element.screenCorners[0].x, x1 = x0, y0 = element.screenCorners[0].y, y1 = y0;
    for (const Vector2& c : element.screenCorners) {
      x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
      y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    boxes.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  return boxes;
}

}  // namespace

bool AdOverlay::FullscreenShowing() { return AdMediation::Instance().IsShowing(); }

// Lists the candidate places in order of preference and returns the first that keeps clear of the
// game's buttons, so that a tap meant for one of them doesn't close the ad. The place is worked
// out anew on each call, so it follows the buttons as they are at that moment.
ScreenRect AdOverlay::CloseControl(const DrawTarget& target) {
  const float u = target.unit();
  const float w = static_cast<float>(target.width()), h = static_cast<float>(target.height());
  // With a unit of 1 on a 1080 by 1920 target, the first spot is at 972, 1812 and the next one
  // down at 972, 1704.
  const float size = 84 * u, edge = 24 * u, margin = 24 * u, step = size + edge;
  const ScreenRect topRight{w - size - edge, h - size - edge, size, size};
  std::vector<ScreenRect> spots{topRight};
  // Down the right edge, then along the top towards the count-down, then up
  // the left edge from the bottom.
  for (float y = topRight.y - step; y >= edge; y -= step) spots.push_back({topRight.x, y, size, size});
  const ScreenRect pill = CountdownPill(target);
  for (float x = topRight.x - step; x >= pill.x + pill.w + edge; x -= step)
    spots.push_back({x, topRight.y, size, size});
  for (float y = edge; y + size <= pill.y - edge; y += step) spots.push_back({edge, y, size, size});
  const std::vector<ScreenRect> buttons = GameButtons();
  for (const ScreenRect& spot : spots) {
    // The spot widened by the margin on each side: 84 becomes 132 at a unit of 1.
    const ScreenRect clear{spot.x - margin, spot.y - margin, spot.w + 2 * margin, spot.h + 2 * margin};
    if (std::none_of(buttons.begin(), buttons.end(), [&](const ScreenRect& b) { return Overlaps(clear, b); }))
      return spot;
  }
  return topRight;  // a screen full of buttons: nowhere is clear
}

std::optional<ScreenRect> AdOverlay::BannerRect(const DrawTarget& target, const std::string& adUnitIdentifier) {
  for (const AdView& view : AdMediation::Instance().Views())
    if (view.adUnitIdentifier == adUnitIdentifier && IsDrawnView(view)) return PlaceView(target, view);
  return std::nullopt;
}

// Banners go first so that the full-screen backdrop covers them.
void AdOverlay::Draw(const DrawTarget& target) {
  DrawBanners(target);
  NoteShown();
  if (FullscreenShowing()) DrawFullscreen(target);
}

// `size` is given unscaled, as the layout receives the unit separately, while `box` is already in
// target coordinates.
void AdOverlay::Label(const DrawTarget& target, const std::string& text, float size, Color color, ScreenRect box,
                      bool bold) {
  TextStyle style{color, static_cast<int>(size), bold, false};
  const TextLayout& layout = text_.Layout({{text, style}}, target.unit(), box.w, 1);
  text_.Draw(target, layout, TextBox{box.x, box.y, box.w, box.h, 1}, TextAlignment::MiddleCenter);
}

// Needs a full-screen ad to be showing, since the result of Showing() is read without a test; Draw
// checks that first.
void AdOverlay::DrawFullscreen(const DrawTarget& target) {
  auto shown = AdMediation::Instance().Showing();
  const float u = target.unit();
  const float w = static_cast<float>(target.width()), h = static_cast<float>(target.height());
  bool rewarded = shown->format == AdFormat::Rewarded;
  target.FillRect(0, 0, w, h, kBackdrop);

  ScreenRect card{80 * u, 380 * u, w - 160 * u, 560 * u};
  target.FillRect(card.x, card.y, card.w, card.h, rewarded ? kRewardedCard : kInterstitialCard);
  target.FillRect(card.x, card.y, card.w, 12 * u, Color::Hex(0x000000, 0.18f));
  Label(target, "Test Ad", 88, kWhite, {card.x, card.y + 330 * u, card.w, 140 * u}, true);
  Label(target, rewarded ? "Rewarded video" : "Interstitial", 44, kWhite, {card.x, card.y + 240 * u, card.w, 80 * u});
  Label(target, "This is a test advertisement.", 30, Color::Hex(0xFFFFFF, 0.85f),
        {card.x, card.y + 150 * u, card.w, 60 * u});
  Label(target, shown->adUnitIdentifier, 24, Color::Hex(0xFFFFFF, 0.7f), {card.x, card.y + 40 * u, card.w, 50 * u});

  // The count-down, top left.
  int seconds = static_cast<int>(std::ceil(std::max(0.0, shown->secondsLeft)));
  std::string countdown;
  Color pill = kPill;
  if (rewarded && shown->rewardEarned) {
    countdown = "Reward earned";
    pill = kEarned;
  } else if (rewarded) {
    countdown = "Reward in " + std::to_string(seconds) + " s";
  } else {
    countdown = seconds > 0 ? "Ad ends in " + std::to_string(seconds) + " s" : "Ad ended";
  }
  const ScreenRect pillBox = CountdownPill(target);
  target.FillRect(pillBox.x, pillBox.y, pillBox.w, pillBox.h, pill);
  Label(target, countdown, 34, kWhite, pillBox, true);

  if (shown->canClose) {
    ScreenRect close = CloseControl(target);
    Vector2 centre{close.x + close.w * 0.5f, close.y + close.h * 0.5f};
    Color face = held_ == Held::Close ? Color::Hex(0xDDDDDD) : kWhite;
    target.FillCircle(centre, close.w * 0.5f, face);
    Label(target, "\u2715", 46, Color::Hex(0x141820), close, true);
  }
  Label(target, "Tap the ad to visit the advertiser", 28, kMuted, {0, 200 * u, w, 60 * u});
}

void AdOverlay::DrawBanners(const DrawTarget& target) {
  const float u = target.unit();
  for (const AdView& view : AdMediation::Instance().Views()) {
    if (!IsDrawnView(view)) continue;
    ScreenRect r = PlaceView(target, view);
    // The background strip spans the whole width of the target, not just the view.
    if (view.background.a > 0) target.FillRect(0, r.y, static_cast<float>(target.width()), r.h, view.background);
    target.FillRect(r.x, r.y, r.w, r.h, kBannerFace);
    target.FillRect(r.x, r.y + r.h - 2 * u, r.w, 2 * u, Color::Hex(0xD0D4DB));
    float badge = std::min(r.h * 0.6f, 56 * u);
    ScreenRect badgeBox{r.x + 12 * u, r.y + (r.h - badge * 0.7f) * 0.5f, badge, badge * 0.7f};
    target.FillRect(badgeBox.x, badgeBox.y, badgeBox.w, badgeBox.h, kBannerBadge);
    Label(target, "Ad", 22, kBannerText, badgeBox, true);
    std::string title = view.format == AdFormat::MRec ? "Test medium rectangle" : "Test banner";
    // The title starts where the badge ends and stops 12 units short of the right edge, matching
    // the gap left of the badge.
    Label(target, title, 28, kBannerText, {badgeBox.x + badgeBox.w, r.y, r.w - badgeBox.w - 24 * u, r.h});
  }
}

// Acts only on the change from no ad to an ad. Both Draw and Press call it, so whichever notices
// the ad first sets the start of the guard time.
void AdOverlay::NoteShown() {
  const bool showing = FullscreenShowing();
  if (showing && !wasShowing_) {
    shownSince_ = Time::unscaledTimeAsDouble();
    // What was under the finger is out of sight: no release acts on it.
    PointerInput::DropPressesSince(-std::numeric_limits<double>::infinity(), "the test ad");
    held_ = Held::None;
  }
  wasShowing_ = showing;
}

// Returns true when the overlay takes the press, false when it is left for others. While a
// full-screen ad shows, every press is taken and banners aren't considered.
bool AdOverlay::Press(const DrawTarget& target, Vector2 point) {
  held_ = Held::None;
  NoteShown();
  if (auto shown = AdMediation::Instance().Showing()) {
    // An ad that has just appeared under the pointer takes the press, and
    // does nothing with it: it was meant for the game.
    if (Time::unscaledTimeAsDouble() < shownSince_ + PointerInput::ARRIVAL_GUARD_SECONDS) {
      Log::Message("A press came as the test ad appeared and was not taken");
      return true;
    }
    // Anywhere outside the close control counts as the ad itself, as does the control's own place
    // until closing is allowed.
    held_ = shown->canClose && CloseControl(target).Contains(point) ? Held::Close : Held::Fullscreen;
    return true;
  }
  for (const AdView& view : AdMediation::Instance().Views()) {
    if (IsDrawnView(view) && PlaceView(target, view).Contains(point)) {
      held_ = Held::Banner;
      // Kept by identifier, so Release can look the view up again and find out whether it is still
      // drawn.
      heldBanner_ = view.adUnitIdentifier;
      return true;
    }
  }
  return false;
}

void AdOverlay::Release(const DrawTarget& target, Vector2 point) {
  // Cleared before acting, so each press leads to one action at most.
  Held held = held_;
  held_ = Held::None;
  AdMediation& ads = AdMediation::Instance();
  switch (held) {
    case Held::Close:
      if (CloseControl(target).Contains(point)) ads.CloseShownAd();
      break;
    case Held::Fullscreen:
      // The point isn't compared here: a release anywhere counts as a click while the ad is still
      // up. The close control and banners need the release inside them, so sliding off cancels.
      if (FullscreenShowing()) ads.ClickShownAd();
      break;
    case Held::Banner:
      if (auto r = BannerRect(target, heldBanner_); r && r->Contains(point)) ads.ClickView(heldBanner_);
      break;
    case Held::None:
      break;
  }
}

}  // namespace engine::sdl
