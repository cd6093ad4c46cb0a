// The ad-mediation stand-in's ads on screen (services/ad_mediation.hpp): a
// full-screen test ad over the game while one is shown (what it is, its
// count-down, the close control once it may be closed, "Reward earned" for
// a rewarded ad that ran out), and the test banners the app shows. While a
// full-screen ad is up it takes every press; a shown banner takes the
// presses on it. A press on the game held down as the ad appears clicks
// nothing at its release. The close control never lies over a game button:
// a second tap that comes after the ad closed lands on nothing. Sizes follow
// the 720x1280 reference; banner sizes are in points of a 360-point-wide
// phone.
#pragma once

#include <optional>
#include <string>

#include "platform/core/math.hpp"

namespace engine::sdl {

class DrawTarget;
class TextPainter;

struct ScreenRect {
  float x = 0, y = 0, w = 0, h = 0;  // lower-left corner, screen points
  bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

class AdOverlay {
 public:
  explicit AdOverlay(TextPainter& text) : text_(text) {}

  void Draw(const DrawTarget& target);

  // A press at a screen point: true when an ad took it. The release of a
  // press it took closes the ad (on the close control) or counts as a click.
  bool Press(const DrawTarget& target, Vector2 point);
  void Release(const DrawTarget& target, Vector2 point);

  static bool FullscreenShowing();
  // The first of a few places along the screen's edges (the top right
  // first) clear of the count-down and, by a margin, of every interactable
  // control of the game's screen, covered or not.
  static ScreenRect CloseControl(const DrawTarget& target);
  // The place of the banner of that unit when it is drawn, else nothing.
  static std::optional<ScreenRect> BannerRect(const DrawTarget& target, const std::string& adUnitIdentifier);

 private:
  void DrawFullscreen(const DrawTarget& target);
  void DrawBanners(const DrawTarget& target);
  void Label(const DrawTarget& target, const std::string& text, float size, Color color, ScreenRect box,
             bool bold = false);

  // When the full-screen ad now up first showed (unscaled time): for
  // PointerInput::ARRIVAL_GUARD_SECONDS it takes presses without acting on
  // them. The presses held then, on the game or a banner, are dropped.
  void NoteShown();

  enum class Held { None, Fullscreen, Close, Banner };
  TextPainter& text_;
  bool wasShowing_ = false;
  double shownSince_ = 0;
  Held held_ = Held::None;
  std::string heldBanner_;
};

}  // namespace engine::sdl
