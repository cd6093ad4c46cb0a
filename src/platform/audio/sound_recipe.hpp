// A sound made in code, registered with the desktop front-end by name: its
// length is known at once, its samples are made only where there is a device
// to play them (on the audio device's own thread, mixer_audio_device.hpp).
// The front-end registers every recipe's clip with its length and no
// samples (AudioClips), so sources find it by name before it is made, and
// the device plays the made samples for it. A sound whose samples are at
// hand is a recipe whose `make` returns them.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.hpp"

namespace engine {

struct SoundRecipe {
  std::string name;
  float seconds = 0;      // the length of what `make` gives
  int frequency = 44100;  // samples per second per channel
  int channels = 1;
  // The samples, interleaved, -1..1. May give up (return anything) when
  // `stop` is requested: the front-end is closing.
  std::function<std::vector<float>(std::stop_token stop)> make;

  // The clip by name and length, without samples.
  AudioClip WithoutSamples() const;
  // The clip with what `make` gives (no samples without a `make`); its
  // length follows from the samples.
  AudioClip Make(std::stop_token stop = {}) const;
};

}  // namespace engine
