// What covers the game's screen from outside its scenes: the desktop
// front-end's cards (Paused, the keys), the social platform's screen and the
// full-screen test ads it draws. The front-end says what it shows; the game
// asks before it puts anything up of its own accord (an offer, an
// interstitial), so that nothing opens over what the player is looking at.
// Main thread only.
#pragma once

#include <cstdint>

namespace engine {

class ScreenCover {
 public:
  ScreenCover() = delete;

  enum class Source : uint8_t { PlayerCard = 1, SocialScreen = 2, FullscreenAd = 4 };

  static void Set(Source source, bool shown);
  static bool Shown(Source source);
  // True while any source covers the screen.
  static bool Covered();
};

}  // namespace engine
