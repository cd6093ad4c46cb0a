// The framework's sound layer: named sounds in the scene (Sound, named by
// their object), the manager that registers them and plays them by name
// under the player's three switches, the two haptic operations, and the
// click sound of buttons (BtnSound).
//
// The switches are process-wide and start on; every manager reads them from
// the preference store (plain integers "onVibration", "onSound", "onMusic";
// anything but 1 is off) when it is created, and each change is stored at
// once (without a flush). Music turned off keeps playing at volume 0; turned
// on again it gets back the volume its source had when the sound was
// created. Main thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/audio/audio_source.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"
#include "platform/ui/pointer_events.hpp"

namespace TarvelCommon {

class Sound : public engine::Behaviour {
 public:
  bool isMusic = false;

  void Awake() override;

  // Starts the source from the beginning when the sound's switch is on.
  void Play();
  void Stop();
  void ResetVolumn();
  void SetVolumn(float volumn);

 private:
  engine::Ref<engine::AudioSource> audioSound;
  float startVolumn = 1;
};

class SoundManager : public engine::Behaviour {
 public:
  static constexpr std::string_view KEY_VIBRATION = "onVibration";
  static constexpr std::string_view KEY_SOUND = "onSound";
  static constexpr std::string_view KEY_MUSIC = "onMusic";

  static inline engine::ProcessLocal<engine::Ref<SoundManager>> INSTANCE{};
  static inline engine::ProcessLocal<bool> onVibration{true};
  static inline engine::ProcessLocal<bool> onSound{true};
  static inline engine::ProcessLocal<bool> onMusic{true};

  // Looked up by any text without making a string of it.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, engine::Ref<Sound>, NameHash, std::equal_to<>> dicSound;
  std::vector<engine::Ref<Sound>> listMusic;

  void Awake() override;

  // Nothing happens without a manager or without a sound of that name.
  static void Play(std::string_view name);
  static void Stop(std::string_view name);

  static void OnVibration(bool on);
  static void OnSound(bool on);
  // Also sets the volume of every registered music (when there is a manager).
  static void OnMusic(bool on);

  // Haptic feedback, only while vibration is on. Vibrate asks for the
  // no-haptic type: it gives no feedback on any device.
  static void Vibrate();
  static void VibrateMedium();

 private:
  static Sound* Find(std::string_view name);
  void RegisterSounds();
};

// Plays a sound when a pointer goes down on its control (before the press
// is released or counted as a click).
class BtnSound : public engine::Behaviour, public engine::PointerDownHandler {
 public:
  std::string soundName = "Click";

  void OnPointerDown(const engine::PointerEventData& event) override;
};

}  // namespace TarvelCommon
