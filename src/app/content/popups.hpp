// The popup templates of the game scene, registered by path with the
// runtime's template registry: "Prefabs/Popup/PopupBag", "PopupUpgrade",
// "PopupX2Speed", "PopupAutoClick", "PopupSetting", "PopupLeaderboard",
// "PopupWelcomeBack" under "Prefabs/Popup/",
// and the bag's cell. Each popup covers the screen with a dimmed backdrop
// (which takes every tap meant for the game below) and shows its panel, the
// popup's body, in the middle of the 720x1280 canvas.
#pragma once

namespace app::content {

inline constexpr const char* ITEM_BAG_PREFAB = "Prefabs/Popup/ItemBag";

// Registers the seven popups and the bag cell; registering again replaces
// them.
void RegisterPopups();

}  // namespace app::content
