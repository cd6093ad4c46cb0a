// The settings popup: vibration, sound effects and music, each a pair of
// buttons of which the one for the present state is shown. Each press
// switches, stores and applies at once. Main thread only.
#pragma once

#include "framework/base_popup.hpp"
#include "platform/core/object.hpp"
#include "platform/ui/button.hpp"

class PopupSetting : public TarvelCommon::BasePopup<PopupSetting> {
 public:
  static constexpr const char* PREFAB_PATH = "Prefabs/Popup/PopupSetting";

  engine::Ref<engine::Button> btnClose;
  // Shown while the switch is on; a press turns it off (and the reverse).
  engine::Ref<engine::Button> btnVibrationOn;
  engine::Ref<engine::Button> btnVibrationOff;
  engine::Ref<engine::Button> btnSoundOn;
  engine::Ref<engine::Button> btnSoundOff;
  engine::Ref<engine::Button> btnMusicOn;
  engine::Ref<engine::Button> btnMusicOff;

  void Awake() override;

 protected:
  void PopupShowBegin() override {}
  void PopupShowComplete() override {}

 private:
  void OnVibration(bool on);
  void OnSound(bool on);
  void OnMusic(bool on);
};
TARVEL_PREFAB(PopupSetting, PopupSetting::PREFAB_PATH, 100);
