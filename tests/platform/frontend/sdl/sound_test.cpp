#include <gtest/gtest.h>

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "harness.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_device.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/frontend/sdl/mixer_audio_device.hpp"
#include "platform/frontend/sdl/sdl_frontend.hpp"
#include "platform/frontend/sdl/sound_synth.hpp"

using namespace engine;

namespace {

// An audio driver that does not exist stands for a machine without sound.
class NoAudioDevice {
 public:
  NoAudioDevice() {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    saved_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
  }
  ~NoAudioDevice() {
    if (saved_) setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
  }

 private:
  std::optional<std::string> saved_;
};

TEST(GameSounds, AreTheFourNamedClipsWithSamplesInRange) {
  auto clips = sdl::SynthesizeGameSounds();
  ASSERT_EQ(clips.size(), 4u);
  const char* names[] = {"Music", "Lift", "CoinCollected", "Click"};
  for (size_t i = 0; i < clips.size(); ++i) {
    const AudioClip& clip = clips[i];
    EXPECT_EQ(clip.name, names[i]);
    ASSERT_FALSE(clip.samples.empty()) << clip.name;
    EXPECT_NEAR(clip.length, clip.samples.size() / 44100.0, 1e-3) << clip.name;
    float peak = 0;
    for (float s : clip.samples) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.1f) << clip.name;
    EXPECT_LE(peak, 1.0f) << clip.name;
  }
  EXPECT_GT(clips[0].length, 8.f);   // music long enough not to nag
  EXPECT_LT(clips[3].length, 0.2f);  // a click is short
}

TEST(GameSounds, MusicLoopsWithoutASeam) {
  auto music = sdl::SynthesizeMusic();
  ASSERT_GT(music.size(), 100u);
  EXPECT_LT(std::fabs(music.front()), 0.01f);
  EXPECT_LT(std::fabs(music.back()), 0.01f);
  EXPECT_LT(std::fabs(music.back() - music.front()), 0.01f);
}

TEST(GameSounds, AreTheSameEveryRun) { EXPECT_EQ(sdl::SynthesizeLift(), sdl::SynthesizeLift()); }

TEST(NoAudioDevice, LeavesTheGameSilentWithOneLogLine) {
  NoAudioDevice none;
  LogCapture log;
  auto device = sdl::MixerAudioDevice::Open({});
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(log.Count("No audio device"), 1u);
}

// The sound library writes straight to the standard error when it finds no
// card ("ALSA lib ..." lines); the game keeps them out of its console.
TEST(NoAudioDevice, TheSoundLibrarysOwnLinesStayOffTheStandardError) {
  const char* old = std::getenv("SDL_AUDIODRIVER");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("AUDIODEV", "tarvel-no-such-card", 1);  // an ALSA device that is nowhere
  testsupport::TempDir dir;
  const std::string file = (dir.Path() / "stderr.txt").string();
  std::fflush(stderr);
  const int kept = dup(2);
  const int into = open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  dup2(into, 2);
  close(into);
  auto device = sdl::MixerAudioDevice::Open({});
  device.reset();
  std::fflush(stderr);
  dup2(kept, 2);
  close(kept);
  unsetenv("AUDIODEV");
  if (saved) setenv("SDL_AUDIODRIVER", saved->c_str(), 1);
  else unsetenv("SDL_AUDIODRIVER");
  std::ifstream in(file);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written.find("ALSA lib"), std::string::npos) << written;
}

TEST(NoAudioDevice, DoesNotStopTheFrontEndOrTheSoundsOfTheGame) {
  NoAudioDevice none;
  testsupport::Harness h;
  sdl::FrontendOptions options;
  options.window = false;
  options.width = 72;
  options.height = 128;
  sdl::Frontend frontend(h.runtime(), options);
  EXPECT_TRUE(frontend.isOpen());
  EXPECT_FALSE(frontend.hasSound());
  EXPECT_TRUE(h.log().Contains("No audio device"));

  // The clips are registered all the same, and playing one is harmless.
  auto lift = AudioClips::Find("Lift");
  ASSERT_NE(lift, nullptr);
  EXPECT_FALSE(lift->samples.empty());
  GameObject* speaker = nullptr;
  h.Build([&] {
    speaker = GameObject::Create("Speaker");
    speaker->AddComponent<AudioSource>()->clip = lift;
    return speaker;
  });
  speaker->GetComponent<AudioSource>()->Play();
  h.Frames(3);
  EXPECT_TRUE(speaker->GetComponent<AudioSource>()->isPlaying());
}

TEST(MixerAudioDevice, PlaysStopsAndReplacesVoicesOnTheDummyDriver) {
  const char* old = std::getenv("SDL_AUDIODRIVER");
  std::string saved = old ? old : "";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  LogCapture log;
  auto clips = sdl::SynthesizeGameSounds();
  std::map<std::string, std::shared_ptr<const AudioClip>> voices;
  for (auto& c : clips) voices[c.name] = std::make_shared<AudioClip>(c);
  auto device = sdl::MixerAudioDevice::Open(voices);
  if (old) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else unsetenv("SDL_AUDIODRIVER");
  if (!device) GTEST_SKIP() << "SDL has no dummy audio driver here";

  // A clip registered with only its length plays the synthesized one.
  auto lengthOnly = std::make_shared<AudioClip>();
  lengthOnly->name = "Click";
  lengthOnly->length = 0.05f;
  device->Play(1, lengthOnly, 1, false);
  device->Play(2, voices["Music"], 0.5f, true);
  device->SetVolume(2, 0.2f);
  device->Play(2, voices["Lift"], 1, false);  // a voice replaces its sound
  device->Stop(2);
  device->Stop(99);  // unknown voices are ignored
  EXPECT_FALSE(log.ContainsError(""));
}

}  // namespace
