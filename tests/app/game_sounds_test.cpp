// The game's sounds as the application registers them with the desktop
// front-end (app/game_sounds.hpp): four recipes by name, each making what
// its declared length says.
#include <gtest/gtest.h>

#include <cmath>
#include <stop_token>
#include <string>
#include <vector>

#include "app/game_sounds.hpp"

namespace {

TEST(GameSounds, AreTheFourNamedClipsWithSamplesInRange) {
  const auto recipes = app::GameSounds();
  ASSERT_EQ(recipes.size(), 4u);
  const char* names[] = {"Music", "Lift", "CoinCollected", "Click"};
  std::vector<engine::AudioClip> clips;
  for (size_t i = 0; i < recipes.size(); ++i) {
    const engine::AudioClip clip = recipes[i].Make();
    EXPECT_EQ(clip.name, names[i]);
    EXPECT_EQ(clip.frequency, 44100) << clip.name;
    EXPECT_EQ(clip.channels, 1) << clip.name;
    ASSERT_FALSE(clip.samples.empty()) << clip.name;
    EXPECT_NEAR(clip.length, clip.samples.size() / 44100.0, 1e-3) << clip.name;
    float peak = 0;
    for (float s : clip.samples) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.1f) << clip.name;
    EXPECT_LE(peak, 1.0f) << clip.name;
    clips.push_back(clip);
  }
  EXPECT_GT(clips[0].length, 8.f);   // music long enough not to nag
  EXPECT_LT(clips[3].length, 0.2f);  // a click is short
}

// Registered before anything is made, the clips without samples carry the
// names and lengths the made ones will have.
TEST(GameSounds, AreKnownByNameAndLengthWithoutBeingMade) {
  for (const engine::SoundRecipe& recipe : app::GameSounds()) {
    const engine::AudioClip known = recipe.WithoutSamples();
    const engine::AudioClip made = recipe.Make();
    EXPECT_EQ(known.name, made.name);
    EXPECT_EQ(known.length, made.length) << known.name;
    EXPECT_TRUE(known.samples.empty()) << known.name;
  }
}

TEST(GameSounds, MusicStopsBeingMadeWhenAsked) {
  std::stop_source source;
  source.request_stop();
  EXPECT_TRUE(app::SynthesizeMusic(source.get_token()).empty());
  EXPECT_TRUE(app::GameSounds().front().Make(source.get_token()).samples.empty());
}

TEST(GameSounds, MusicLoopsWithoutASeam) {
  auto music = app::SynthesizeMusic();
  ASSERT_GT(music.size(), 100u);
  EXPECT_LT(std::fabs(music.front()), 0.01f);
  EXPECT_LT(std::fabs(music.back()), 0.01f);
  EXPECT_LT(std::fabs(music.back() - music.front()), 0.01f);
}

TEST(GameSounds, AreTheSameEveryRun) { EXPECT_EQ(app::SynthesizeLift(), app::SynthesizeLift()); }

}  // namespace
