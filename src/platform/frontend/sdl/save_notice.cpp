/*
 * Paints a strip with the reason while the default preference store reports a state other than
 * Saving. The status is asked anew at each draw, so the notice keeps no state of its own and
 * disappears by itself.
 */
#include "platform/frontend/sdl/save_notice.hpp"

#include <string>

#include "platform/frontend/sdl/draw_target.hpp"
#include "platform/frontend/sdl/text_painter.hpp"
#include "platform/storage/pref_store.hpp"

namespace engine::sdl {

namespace {
constexpr Color kStrip = Color::Hex(0xB3261E, 0.92f);
constexpr int kFontSize = 17;
}  // namespace

ScreenRect SaveNotice::Area(const DrawTarget& target) {
  const float u = target.unit();
  const float h = 30 * u;
  return {0, static_cast<float>(target.height()) - h, static_cast<float>(target.width()), h};
}

void SaveNotice::Draw(const DrawTarget& target) {
  const PrefStore::Health health = PrefStore::DefaultStatus();
  if (health.state == PrefStore::State::Saving) return;
  const float u = target.unit();
  const float margin = 8 * u;
  ScreenRect area = Area(target);
  const std::string line = "Progress not saved: " + health.reason;
  TextStyle style{Color::Hex(0xFFFFFF), kFontSize, true, false};
  // The text may use the width less a margin on both sides, and its height is known only after
  // this layout, so the strip is sized afterwards.
  const TextLayout& layout = text_.Layout({{line, style}}, u, area.w - 2 * margin, 1);
  // A reason too long for one line gets a taller strip, never text outside it.
  const float needed = layout.height + margin;
  if (needed > area.h) {
    // Moves the start by as much as the height grows, so the strip still ends at the target's
    // height: from 30 to 48 high, y drops by 18.
    area.y -= needed - area.h;
    area.h = needed;
  }
  target.FillRect(area.x, area.y, area.w, area.h, kStrip);
  text_.Draw(target, layout, TextBox{area.x + margin, area.y, area.w - 2 * margin, area.h, 1},
             TextAlignment::MiddleCenter);
}

}  // namespace engine::sdl
