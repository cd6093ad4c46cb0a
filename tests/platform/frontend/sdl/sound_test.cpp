#include <gtest/gtest.h>

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "harness.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_device.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/frontend/sdl/mixer_audio_device.hpp"
#include "platform/frontend/sdl/sdl_frontend.hpp"
#include "platform/frontend/sdl/sound_synth.hpp"

using namespace engine;

namespace {

// SDL_AUDIODRIVER set for a scope.
class ScopedAudioDriver {
 public:
  explicit ScopedAudioDriver(const char* driver) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    saved_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("SDL_AUDIODRIVER", driver, 1);
  }
  ~ScopedAudioDriver() {
    if (saved_) setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
  }

 private:
  std::optional<std::string> saved_;
};

// An audio driver that does not exist stands for a machine without sound.
class NoAudioDevice : ScopedAudioDriver {
 public:
  NoAudioDevice() : ScopedAudioDriver("no-such-audio-driver") {}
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

// Registered before anything is made, the clips without samples carry the
// names and lengths the synthesized ones will have.
TEST(GameSounds, AreKnownByNameAndLengthWithoutBeingMade) {
  auto made = sdl::SynthesizeGameSounds();
  auto known = sdl::GameSoundsWithoutSamples();
  ASSERT_EQ(known.size(), made.size());
  for (size_t i = 0; i < known.size(); ++i) {
    EXPECT_EQ(known[i].name, made[i].name);
    EXPECT_EQ(known[i].length, made[i].length) << known[i].name;
    EXPECT_TRUE(known[i].samples.empty()) << known[i].name;
  }
}

TEST(GameSounds, MusicStopsBeingMadeWhenAsked) {
  std::stop_source source;
  source.request_stop();
  EXPECT_TRUE(sdl::SynthesizeMusic(source.get_token()).empty());
  EXPECT_TRUE(sdl::SynthesizeGameSounds(source.get_token()).empty());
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

  // The clips are registered all the same, with their lengths (nothing is
  // synthesized for no device), and playing one is harmless.
  auto lift = AudioClips::Find("Lift");
  ASSERT_NE(lift, nullptr);
  EXPECT_GT(lift->length, 0.f);
  EXPECT_TRUE(lift->samples.empty());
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

// Each voice at its volume, looping ones wrapped, the sum clipped to 16
// bits; voices that ended leave the mix.
TEST(MixVoices, AddsTheVoicesAtTheirVolumesAndClipsTheSum) {
  auto pcm = [](std::vector<int16_t> v) { return std::make_shared<const std::vector<int16_t>>(std::move(v)); };
  struct Case {
    const char* what;
    std::vector<sdl::MixVoice> voices;
    std::vector<int16_t> out;
    size_t left;
  };
  const Case cases[] = {
      {"half volume", {{1, pcm({1000, -1000, 400}), 0, false, 0.5f}}, {500, -500, 200, 0}, 0},
      {"two voices add up", {{1, pcm({100, 200}), 0, false, 1}, {2, pcm({10, 20, 30}), 0, false, 1}}, {110, 220, 30, 0}, 0},
      {"clipped", {{1, pcm({30000, -30000}), 0, false, 1}, {2, pcm({30000, -30000}), 0, false, 1}}, {32767, -32768, 0, 0}, 0},
      {"a loop wraps", {{1, pcm({1, 2, 3}), 1, true, 1}}, {2, 3, 1, 2}, 1},
      {"muted", {{1, pcm({1000, 1000}), 0, true, 0}}, {0, 0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    std::vector<sdl::MixVoice> voices = c.voices;
    std::vector<int16_t> out(4, 77);
    std::vector<int32_t> sum;
    sdl::MixVoices(voices, out.data(), out.size(), sum);
    EXPECT_EQ(out, c.out) << c.what;
    EXPECT_EQ(voices.size(), c.left) << c.what;
  }
}

// The device opens on its own thread and makes its voices only then; the
// music asked for meanwhile starts once the device is taken over.
TEST(MixerAudioDevice, OpenedInTheBackgroundStartsTheLoopAskedForMeanwhile) {
  ScopedAudioDriver driver("dummy");
  LogCapture log;
  auto device = sdl::MixerAudioDevice::OpenInBackground([](std::stop_token) {
    std::vector<AudioClip> clips(1);
    clips[0].name = "Music";
    clips[0].samples.assign(4410, 0.25f);
    clips[0].length = 0.1f;
    return clips;
  });
  auto lengthOnly = std::make_shared<AudioClip>();
  lengthOnly->name = "Music";
  lengthOnly->length = 0.1f;
  auto click = std::make_shared<AudioClip>();
  click->name = "Click";
  click->samples.assign(441, 0.5f);
  device->Play(1, lengthOnly, 0.5f, true);
  device->Play(2, click, 1, false);  // a one-shot is not played late
  if (device->Wait() == sdl::MixerAudioDevice::State::None) GTEST_SKIP() << "SDL has no dummy audio driver here";
  EXPECT_TRUE(device->IsPlaying(1));
  EXPECT_FALSE(device->IsPlaying(2));
  device->Stop(1);
  EXPECT_FALSE(device->IsPlaying(1));
  EXPECT_FALSE(log.ContainsError(""));
}

// No device: nothing is made for it, and the one line says so.
TEST(MixerAudioDevice, OpenedInTheBackgroundWithoutADeviceMakesNothing) {
  NoAudioDevice none;
  LogCapture log;
  bool made = false;
  auto device = sdl::MixerAudioDevice::OpenInBackground([&made](std::stop_token) {
    made = true;
    return std::vector<AudioClip>{};
  });
  device->Play(1, AudioClips::FromSamples("Music", {0.1f, 0.2f}), 1, true);
  EXPECT_EQ(device->Wait(), sdl::MixerAudioDevice::State::None);
  EXPECT_FALSE(made);
  EXPECT_FALSE(device->IsPlaying(1));
  EXPECT_EQ(log.Count("No audio device"), 1u);
}

// Quitting while the sounds are still being made does not wait for them.
TEST(MixerAudioDevice, ClosingStopsTheMakingOfItsVoices) {
  ScopedAudioDriver driver("dummy");
  std::atomic<bool> started{false};
  auto device = sdl::MixerAudioDevice::OpenInBackground([&started](std::stop_token stop) {
    started = true;
    while (!stop.stop_requested()) std::this_thread::yield();
    return std::vector<AudioClip>{};
  });
  for (int i = 0; i < 2000 && !started && device->Poll() == sdl::MixerAudioDevice::State::Opening; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!started) GTEST_SKIP() << "SDL has no dummy audio driver here";
  device.reset();  // returns: the making saw the stop
  SUCCEED();
}

TEST(MixerAudioDevice, PlaysStopsAndReplacesVoicesOnTheDummyDriver) {
  ScopedAudioDriver driver("dummy");
  LogCapture log;
  auto clips = sdl::SynthesizeGameSounds();
  std::map<std::string, std::shared_ptr<const AudioClip>> voices;
  for (auto& c : clips) voices[c.name] = std::make_shared<AudioClip>(c);
  auto device = sdl::MixerAudioDevice::Open(voices);
  if (!device) GTEST_SKIP() << "SDL has no dummy audio driver here";

  // A clip registered with only its length plays the synthesized one.
  auto lengthOnly = std::make_shared<AudioClip>();
  lengthOnly->name = "Click";
  lengthOnly->length = 0.05f;
  device->Play(1, lengthOnly, 1, false);
  device->Play(2, voices["Music"], 0.5f, true);
  device->SetVolume(2, 0.2f);
  device->Play(2, voices["Lift"], 1, false);  // a voice replaces its sound
  EXPECT_TRUE(device->IsPlaying(2));
  device->Stop(2);
  EXPECT_FALSE(device->IsPlaying(2));
  device->Stop(99);  // unknown voices are ignored
  EXPECT_FALSE(log.ContainsError(""));
}

}  // namespace
