// The game's four sounds, made in code at start-up: "Music" (a seamless
// loop), "Lift" (the heave of a lift), "CoinCollected" (a two-note chime)
// and "Click" (a short tick). Mono, 44.1 kHz, samples in -1..1; the same
// clips every run (noise comes from a fixed generator).
#pragma once

#include <string>
#include <vector>

#include "platform/audio/audio_clip.hpp"

namespace engine::sdl {

inline constexpr int kSynthRate = 44100;

std::vector<float> SynthesizeMusic();
std::vector<float> SynthesizeLift();
std::vector<float> SynthesizeCoinCollected();
std::vector<float> SynthesizeClick();

// All four as clips, by name.
std::vector<AudioClip> SynthesizeGameSounds();

}  // namespace engine::sdl
