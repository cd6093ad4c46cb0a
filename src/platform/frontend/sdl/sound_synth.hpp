// The game's four sounds, made in code at start-up: "Music" (a seamless
// loop), "Lift" (the heave of a lift), "CoinCollected" (a two-note chime)
// and "Click" (a short tick). Mono, 44.1 kHz, samples in -1..1; the same
// clips every run (noise comes from a fixed generator). The music takes
// tens of milliseconds to make: the audio device makes it on its own thread,
// and only when there is a device to play it (mixer_audio_device.hpp).
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.hpp"

namespace engine::sdl {

inline constexpr int kSynthRate = 44100;

// Empty when `stop` is requested before it is done.
std::vector<float> SynthesizeMusic(std::stop_token stop = {});
std::vector<float> SynthesizeLift();
std::vector<float> SynthesizeCoinCollected();
std::vector<float> SynthesizeClick();

// All four as clips, by name (fewer when `stop` is requested).
std::vector<AudioClip> SynthesizeGameSounds(std::stop_token stop = {});
// The same four names and lengths, without samples: known without making
// anything.
std::vector<AudioClip> GameSoundsWithoutSamples();

}  // namespace engine::sdl
