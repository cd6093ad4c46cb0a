/*
 * Keeps one bit per covering source in a single byte, so sources can overlap and end in any order.
 */
#include "platform/ui/screen_cover.hpp"

#include "platform/core/process_state.hpp"

namespace engine {

namespace {
ProcessLocal<uint8_t> g_shown{0};
}  // namespace

void ScreenCover::Set(Source source, bool shown) {
  const auto bit = static_cast<uint8_t>(source);
  // Clearing PlayerCard (1) from 5 leaves 4, so FullscreenAd still covers.
  g_shown = static_cast<uint8_t>(shown ? (g_shown | bit) : (g_shown & ~bit));
}

bool ScreenCover::Shown(Source source) { return (g_shown & static_cast<uint8_t>(source)) != 0; }

bool ScreenCover::Covered() { return g_shown != 0; }

}  // namespace engine
