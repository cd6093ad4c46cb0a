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

#include "drain_until.hpp"
#include "harness.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_device.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/audio/sound_recipe.hpp"
#include "platform/frontend/sdl/mixer_audio_device.hpp"
#include "platform/frontend/sdl/sdl_frontend.hpp"

using namespace engine;
using testsupport::LogCapture;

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
  bool made = false;
  options.sounds = {{"Lift", 0.42f, 44100, 1, [&made](std::stop_token) {
                       made = true;
                       return std::vector<float>(18522, 0.5f);
                     }}};
  sdl::Frontend frontend(h.runtime(), options);
  EXPECT_TRUE(frontend.isOpen());
  EXPECT_FALSE(frontend.hasSound());
  EXPECT_TRUE(h.log().Contains("No audio device"));

  // The clips are registered all the same, with their lengths (nothing is
  // synthesized for no device), and playing one is harmless.
  auto lift = AudioClips::Find("Lift");
  ASSERT_NE(lift, nullptr);
  EXPECT_EQ(lift->length, 0.42f);
  EXPECT_TRUE(lift->samples.empty());
  EXPECT_FALSE(made);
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
  testsupport::WaitUntil([&] { return started || device->Poll() != sdl::MixerAudioDevice::State::Opening; });
  if (!started) GTEST_SKIP() << "SDL has no dummy audio driver here";
  device.reset();  // returns: the making saw the stop
  SUCCEED();
}

TEST(MixerAudioDevice, PlaysStopsAndReplacesVoicesOnTheDummyDriver) {
  ScopedAudioDriver driver("dummy");
  LogCapture log;
  std::map<std::string, std::shared_ptr<const AudioClip>> voices;
  for (const auto& [name, seconds] : {std::pair{"Music", 2.0f}, {"Lift", 0.4f}, {"Click", 0.05f}}) {
    const auto samples = static_cast<size_t>(seconds * 44100);
    voices[name] = AudioClips::FromSamples(name, std::vector<float>(samples, 0.25f));
  }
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

// A sound the application registers by name with the front-end: its clip
// is there at once with its length, for the scene's sources to find; its
// samples are made once, on the device's thread, and a source that plays the
// clip by name is mixed on the device.
TEST(NamedSounds, ARegisteredSoundIsMadeForTheDeviceAndPlayedByName) {
  ScopedAudioDriver driver("dummy");
  testsupport::Harness h;
  std::atomic<int> made{0};
  sdl::FrontendOptions options;
  options.window = false;
  options.width = 72;
  options.height = 128;
  options.sounds = {{"Chime", 0.5f, 22050, 1, [&made](std::stop_token) {
                       ++made;
                       return std::vector<float>(11025, 0.5f);
                     }}};
  sdl::Frontend frontend(h.runtime(), options);
  auto chime = AudioClips::Find("Chime");
  ASSERT_NE(chime, nullptr);
  EXPECT_EQ(chime->length, 0.5f);
  EXPECT_TRUE(chime->samples.empty());
  if (!frontend.hasSound()) GTEST_SKIP() << "SDL has no dummy audio driver here";
  EXPECT_EQ(made, 1);
  auto* device = dynamic_cast<sdl::MixerAudioDevice*>(&AudioDevice::Current());
  ASSERT_NE(device, nullptr);

  GameObject* speaker = nullptr;
  h.Build([&] {
    speaker = GameObject::Create("Speaker");
    speaker->AddComponent<AudioSource>()->clip = chime;
    return speaker;
  });
  auto* source = speaker->GetComponent<AudioSource>();
  source->Play();
  h.Frames(1);
  EXPECT_TRUE(device->IsPlaying(source->voice())) << "the clip without samples was not mixed";
  EXPECT_FALSE(h.log().ContainsError(""));
}

}  // namespace
