/*
 * Keeps a process-wide table of sound clips by name. FromSamples works out a clip's length and
 * passes it to Register, the one place that stores clips. Ownership is shared, so a clip that is
 * replaced or cleared from the table lives on for whoever still holds it.
 */
#include "platform/audio/audio_clip.hpp"

#include <cmath>
#include <map>

#include "platform/core/log.hpp"
#include "platform/core/process_state.hpp"

namespace engine {

namespace {
// Built on first use, so it does not depend on the order in which files initialise their statics.
// The transparent comparison lets Find search by string_view without making a string.
std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>>& Clips() {
  static std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips;
  return clips;
}
}  // namespace

std::shared_ptr<const AudioClip> AudioClips::Register(AudioClip clip) {
  if (clip.name.empty() || !std::isfinite(clip.length) || clip.length < 0) {
    Log::Error("Audio clip '" + clip.name + "' refused: it needs a name and a length of 0 seconds or more");
    return nullptr;
  }
  auto shared = std::make_shared<const AudioClip>(std::move(clip));
  Clips()[shared->name] = shared;
  return shared;
}

std::shared_ptr<const AudioClip> AudioClips::FromSamples(std::string name, std::vector<float> samples, int frequency,
                                                         int channels) {
  if (frequency < 1 || channels < 1) {
    Log::Error("Audio clip '" + name + "' refused: " + std::to_string(frequency) + " Hz, " +
               std::to_string(channels) + " channels");
    return nullptr;
  }
  AudioClip clip;
  clip.name = std::move(name);
  clip.frequency = frequency;
  clip.channels = channels;
  // The integer division counts whole frames and drops an incomplete last one: 88200 samples in 2
  // channels are 44100 frames, 1 second at 44100 Hz. The count is read before the samples are
  // moved away.
  clip.length = static_cast<float>(samples.size() / static_cast<size_t>(channels)) / static_cast<float>(frequency);
  clip.samples = std::move(samples);
  return Register(std::move(clip));
}

std::shared_ptr<const AudioClip> AudioClips::Find(std::string_view name) {
  if (auto it = Clips().find(name); it != Clips().end()) return it->second;
  Log::Error("Audio clip not found: " + std::string(name));
  return nullptr;
}

void AudioClips::Clear() { Clips().clear(); }

namespace {
const ProcessReset kReset{[] { AudioClips::Clear(); }};
}  // namespace

}  // namespace engine
