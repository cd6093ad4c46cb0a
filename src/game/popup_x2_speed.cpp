#include "game/popup_x2_speed.hpp"

#include "game/view_current_item.hpp"
#include "services/remote_config.hpp"

int64_t PopupX2Speed::Duration() { return Tarvel::RemoteConfig::CONFIG.timeX2Speed; }

// A boost that already runs is left as it is (SetX2Speed ignores the call).
void PopupX2Speed::StartBoost() {
  if (ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get()) view->SetX2Speed();
}
