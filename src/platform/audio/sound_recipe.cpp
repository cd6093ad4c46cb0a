/*
 * Builds clips from a recipe, with the declared length standing until made samples replace it.
 */
#include "platform/audio/sound_recipe.hpp"

#include <algorithm>
#include <utility>

namespace engine {

AudioClip SoundRecipe::WithoutSamples() const {
  AudioClip clip;
  clip.name = name;
  clip.length = seconds;
  clip.frequency = frequency;
  clip.channels = channels;
  return clip;
}

AudioClip SoundRecipe::Make(std::stop_token stop) const {
  AudioClip clip = WithoutSamples();
  if (!make) return clip;
  clip.samples = make(std::move(stop));
  // Samples are interleaved: 88200 over 2 channels make 44100 frames, 1 s at 44100. The max calls
  // prevent division by zero.
  const size_t frames = clip.samples.size() / static_cast<size_t>(std::max(1, channels));
  clip.length = static_cast<float>(frames) / static_cast<float>(std::max(1, frequency));
  return clip;
}

}  // namespace engine
