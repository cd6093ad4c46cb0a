/*
 * Keeps playback state as a flag, the started clip and its start time, and passes sound commands
 * to the current audio device under voice(). Whether a clip has ended is computed from the
 * device's clock on each query, so playing_ stays true after a natural end.
 */
#include "platform/audio/audio_source.hpp"

#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"

namespace engine {

namespace {
// Frame times add up in doubles: a clip of 0.5 s started at 0.3 has ended at
// a frame time of 0.8 even if the sum reads 0.7999999999999999.
constexpr double kEndTolerance = 1e-6;
}  // namespace

// Slot in the high 32 bits, generation below: slot 2, generation 5 gives 0x200000005.
VoiceId AudioSource::voice() const { return (static_cast<VoiceId>(slot()) << 32) | generation(); }

void AudioSource::SetVolume(float volume) {
  volume_ = std::isnan(volume) ? 0.f : Clamp01(volume);
  if (isPlaying()) AudioDevice::Current().SetVolume(voice(), EffectiveVolume());
}

void AudioSource::SetMute(bool mute) {
  mute_ = mute;
  if (isPlaying()) AudioDevice::Current().SetVolume(voice(), EffectiveVolume());
}

void AudioSource::Play() {
  if (!IsActiveAndEnabled()) {
    Log::Message("Can not play a disabled audio source ('" + gameObject->name + "')");
    return;
  }
  if (!clip) return;
  playing_ = true;
  // Held apart from clip, so reassigning clip mid-play does not change the length isPlaying() and
  // time() use.
  playingClip_ = clip;
  startedAt_ = AudioDevice::soundTime();
  AudioDevice::Current().Play(voice(), clip, EffectiveVolume(), loop);
}

void AudioSource::Stop() {
  // Tests the flag, not isPlaying(), so a clip that ran out is still released here.
  if (!playing_) return;
  playing_ = false;
  playingClip_.reset();
  AudioDevice::Current().Stop(voice());
}

bool AudioSource::isPlaying() const {
  if (!playing_ || !playingClip_) return false;
  return loop || AudioDevice::soundTime() - startedAt_ < playingClip_->length - kEndTolerance;
}

float AudioSource::time() const {
  if (!isPlaying()) return 0;
  double t = AudioDevice::soundTime() - startedAt_;
  double length = playingClip_->length;
  return static_cast<float>(loop && length > 0 ? std::fmod(t, length) : t);
}

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace engine
