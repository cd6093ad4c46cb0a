/*
 * Passes button presses on to the sound manager's switches and keeps no copy of their state here.
 * Each handler hands over the new state and then redraws its own pair of buttons, and Awake runs
 * the same handlers with the present values.
 */
#include "game/popup_setting.hpp"

#include "framework/sound.hpp"

namespace {

using TarvelCommon::SoundManager;

void ShowPair(const engine::Ref<engine::Button>& onButton, const engine::Ref<engine::Button>& offButton, bool on) {
  if (engine::Button* b = onButton.Get()) b->gameObject->SetActive(on);
  if (engine::Button* b = offButton.Get()) b->gameObject->SetActive(!on);
}

// The value is fixed at binding time and handed to the action at every press; the weak reference
// makes a press after the popup is gone do nothing.
void Bind(const engine::Ref<engine::Button>& button, PopupSetting* popup, void (PopupSetting::*action)(bool),
          bool on) {
  engine::Button* b = button.Get();
  if (!b) return;
  engine::Ref<PopupSetting> ref(popup);
  b->onClick.AddListener([ref, action, on] {
    if (PopupSetting* p = ref.Get()) (p->*action)(on);
  });
}

}  // namespace

// The present switches are applied (and stored again) before the buttons
// are bound, so the popup opens showing them.
void PopupSetting::Awake() {
  BasePopup::Awake();
  OnVibration(SoundManager::onVibration);
  OnSound(SoundManager::onSound);
  OnMusic(SoundManager::onMusic);
  // Each button passes the opposite of the state it stands for: btnVibrationOn, visible while
  // vibration is on, calls OnVibration(false), which hides it and shows btnVibrationOff.
  Bind(btnVibrationOn, this, &PopupSetting::OnVibration, false);
  Bind(btnVibrationOff, this, &PopupSetting::OnVibration, true);
  Bind(btnSoundOn, this, &PopupSetting::OnSound, false);
  Bind(btnSoundOff, this, &PopupSetting::OnSound, true);
  Bind(btnMusicOn, this, &PopupSetting::OnMusic, false);
  Bind(btnMusicOff, this, &PopupSetting::OnMusic, true);
  if (engine::Button* b = btnClose.Get()) {
    engine::Ref<PopupSetting> ref(this);
    b->onClick.AddListener([ref] {
      if (PopupSetting* p = ref.Get()) p->Close();
    });
  }
}

void PopupSetting::OnVibration(bool on) {
  SoundManager::OnVibration(on);
  ShowPair(btnVibrationOn, btnVibrationOff, on);
}

void PopupSetting::OnSound(bool on) {
  SoundManager::OnSound(on);
  ShowPair(btnSoundOn, btnSoundOff, on);
}

void PopupSetting::OnMusic(bool on) {
  SoundManager::OnMusic(on);
  ShowPair(btnMusicOn, btnMusicOff, on);
}
