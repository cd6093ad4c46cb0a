/*
 * Hands each strength gain to the next entry of a ring of floating texts; the turn moves on even
 * when an entry is gone.
 */
#include "game/view_show_text_fx.hpp"

#include "game/app_utils.hpp"
#include "platform/core/log.hpp"

void ViewShowTextFx::Awake() { INSTANCE = this; }

void ViewShowTextFx::ShowStrengthFx(int64_t dStrength) {
  const auto count = static_cast<int32_t>(listTextFxStrength.size());
  if (count == 0) {
    engine::Log::Error("ViewShowTextFx: the pool of floating texts is empty; no text is shown");
    return;
  }
  // The list is public and may have shrunk since the last call.
  if (indexTextFxStrength >= count) indexTextFxStrength = 0;
  if (ItemTextFx* entry = listTextFxStrength[indexTextFxStrength].Get())
    entry->Show("+" + AppUtils::FormatNumber(dStrength));
  ++indexTextFxStrength;
  if (indexTextFxStrength > count - 1) indexTextFxStrength = 0;
}
