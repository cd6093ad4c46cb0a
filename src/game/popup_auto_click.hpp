// The auto-lift offer: the same offer as PopupX2Speed (popup_x2_speed.hpp),
// for the boost that lifts without waiting.
#pragma once

#include <cstdint>

#include "game/popup_x2_speed.hpp"

class PopupAutoClick : public BoostOfferPopup<PopupAutoClick> {
 public:
  static constexpr const char* PREFAB_PATH = "Prefabs/Popup/PopupAutoClick";
  static constexpr const char* PLACEMENT = "PopupAutoClick";

  static int64_t Duration();
  static void StartBoost();
};
TARVEL_PREFAB(PopupAutoClick, PopupAutoClick::PREFAB_PATH, 100);
