// A sound player on a scene object: one clip at a time on its own voice of
// the audio device. Playing starts the clip from its beginning (a playing
// source restarts). A clip that does not loop stops playing once its length
// has passed in real time (unscaled frame time: a time scale of 0 does not
// hold sound back), not counting the time the sound was paused
// (AudioDevice::SetPaused). Disabling the source or its object stops it.
#pragma once

#include <memory>

#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_device.hpp"
#include "platform/core/behaviour.hpp"

namespace engine {

class AudioSource : public Behaviour {
 public:
  std::shared_ptr<const AudioClip> clip;
  bool loop = false;
  // Plays each time the source is enabled (creation included).
  bool playOnAwake = false;

  float volume() const { return volume_; }
  // Clamped to 0..1; a playing voice follows at once.
  void SetVolume(float volume);
  bool mute() const { return mute_; }
  void SetMute(bool mute);

  void Play();
  void Stop();
  bool isPlaying() const;
  // Seconds since the clip started (wrapped when looping); 0 when stopped.
  float time() const;

  VoiceId voice() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  float EffectiveVolume() const { return mute_ ? 0.f : volume_; }

  float volume_ = 1;
  bool mute_ = false;
  bool playing_ = false;
  double startedAt_ = 0;
  std::shared_ptr<const AudioClip> playingClip_;
};

}  // namespace engine
