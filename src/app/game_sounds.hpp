// The game's four sounds, made in code: "Music" (a seamless loop), "Lift"
// (the heave of a lift), "CoinCollected" (a two-note chime) and "Click" (a
// short tick). Mono, 44.1 kHz, samples in -1..1; the same clips every run
// (noise comes from a fixed generator). RunWindowed registers them with the
// desktop front-end as recipes (platform/audio/sound_recipe.hpp): the music
// takes tens of milliseconds to make, so the audio device makes them on its
// own thread, and only when there is a device to play them.
#pragma once

#include <stop_token>
#include <vector>

#include "platform/audio/sound_recipe.hpp"

namespace app {

inline constexpr int SYNTH_RATE = 44100;

// Empty when `stop` is requested before it is done.
std::vector<float> SynthesizeMusic(std::stop_token stop = {});
std::vector<float> SynthesizeLift();
std::vector<float> SynthesizeCoinCollected();
std::vector<float> SynthesizeClick();

// All four by name, with their lengths, and how each is made.
std::vector<engine::SoundRecipe> GameSounds();

}  // namespace app
