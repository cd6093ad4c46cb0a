/*
 * Reads the duration from the remote configuration on each call and starts the boost through the
 * equipped-item panel, if present.
 */
#include "game/popup_auto_click.hpp"

#include "game/view_current_item.hpp"
#include "services/remote_config.hpp"

int64_t PopupAutoClick::Duration() { return Tarvel::RemoteConfig::CONFIG.timeAutoClick; }

void PopupAutoClick::StartBoost() {
  if (ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get()) view->SetAutoClick();
}
