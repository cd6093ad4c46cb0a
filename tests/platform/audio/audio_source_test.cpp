/*
 * Checks how an AudioSource drives the installed AudioDevice, with a headless device that records
 * plays and voices for the tests to read back. The fixture installs that device, registers a
 * half-second clip and sets frames of 0.1 s, so a clip that is not looped ends on the fifth frame
 * after Play. The installed device, the clip registry and the pause are reached through static
 * calls and outlive a single source, which is why the fixture restores the first and clears the
 * second.
 */
#include <gtest/gtest.h>

#include <vector>

#include "harness.hpp"
#include "platform/audio/audio_device.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/core/time.hpp"

using namespace engine;

namespace {

class AudioSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_shared<HeadlessAudioDevice>();
    // Install hands back the device it replaces; it is kept so that TearDown can put it back.
    previous = AudioDevice::Install(device);
    h.SetFrameSeconds(0.1);
    source = GameObject::Create("Lift")->AddComponent<AudioSource>();
    source->clip = AudioClips::Register({"Lift", 0.5f, 44100, 1, {}});
  }
  void TearDown() override {
    AudioDevice::Install(previous);
    AudioClips::Clear();
  }

  // Declared first, so it is built before the other members and destroyed after them.
  testsupport::Harness h;
  std::shared_ptr<HeadlessAudioDevice> device;
  std::shared_ptr<AudioDevice> previous;
  AudioSource* source = nullptr;
};

}  // namespace

TEST_F(AudioSourceTest, AClipPlaysForItsLengthInRealTimeEvenWhileGameTimeStands) {
  // Game time stands still from here, so the clip can end only if its length is measured in
  // unscaled time.
  Time::SetTimeScale(0);
  source->SetVolume(0.8f);
  source->Play();
  ASSERT_EQ(device->played().size(), 1u);
  EXPECT_EQ(device->played()[0].clip, "Lift");
  EXPECT_FLOAT_EQ(device->played()[0].volume, 0.8f);
  EXPECT_FALSE(device->played()[0].loop);
  EXPECT_TRUE(source->isPlaying());
  h.Frames(4);
  EXPECT_TRUE(source->isPlaying());
  h.Frames(1);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, PlayingAPlayingSourceRestartsItFromTheBeginning) {
  source->Play();
  h.Frames(3);
  source->Play();
  EXPECT_EQ(device->PlayCount("Lift"), 2);
  // The second Play reuses the same source: the device counts two plays, while the source's own
  // time goes back to zero.
  EXPECT_NEAR(source->time(), 0, 1e-6f);
  h.Frames(4);
  EXPECT_TRUE(source->isPlaying());  // 0.7 s after the first start, 0.4 s after the second
  h.Frames(1);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, ALoopPlaysUntilStoppedAndFollowsVolumeAndMute) {
  source->loop = true;
  source->Play();
  // Twenty frames are 2 s, four times the clip's length, so only the loop can keep it playing.
  h.Frames(20);
  EXPECT_TRUE(source->isPlaying());
  source->SetVolume(0.25f);
  EXPECT_FLOAT_EQ(device->voice(source->voice()).volume, 0.25f);
  // Muting takes the voice's volume to 0 but does not end the play.
  source->SetMute(true);
  EXPECT_FLOAT_EQ(device->voice(source->voice()).volume, 0);
  EXPECT_TRUE(source->isPlaying());
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  // The source still gives its voice after Stop, so the device can be asked about it.
  EXPECT_FALSE(device->voice(source->voice()).playing);
}

TEST_F(AudioSourceTest, DisablingStopsItAndADisabledSourceDoesNotPlay) {
  source->loop = true;
  source->Play();
  source->gameObject->SetActive(false);
  EXPECT_FALSE(device->voice(source->voice()).playing);
  source->Play();
  // The count stays at 1 because the refused Play never reaches the device; it leaves a log line
  // instead.
  EXPECT_EQ(device->PlayCount("Lift"), 1);
  EXPECT_TRUE(h.log().Contains("Can not play a disabled audio source ('Lift')"));
}

TEST_F(AudioSourceTest, VolumeIsClampedAndBadClipsAreRefused) {
  source->SetVolume(3);
  EXPECT_FLOAT_EQ(source->volume(), 1);
  source->SetVolume(-1);
  EXPECT_FLOAT_EQ(source->volume(), 0);
  // A negative length is refused with null and nothing is registered, so the look-up that follows
  // fails and logs an error.
  EXPECT_EQ(AudioClips::Register({"Broken", -1, 44100, 1, {}}), nullptr);
  EXPECT_EQ(AudioClips::Find("Broken"), nullptr);
  EXPECT_TRUE(h.log().ContainsError("Audio clip not found: Broken"));
  // No rate is passed: 22050 samples lasting 0.5 s means the default is 44100 a second.
  auto synthesized = AudioClips::FromSamples("Click", std::vector<float>(22050, 0.f));
  ASSERT_NE(synthesized, nullptr);
  EXPECT_FLOAT_EQ(synthesized->length, 0.5f);
}

TEST_F(AudioSourceTest, TheHeadlessRecordKeepsTheLatestPlaysAndCountsThemAll) {
  auto other = AudioClips::Register({"Sell", 0.5f, 44100, 1, {}});
  // Ten more than the record holds, so the plays with i from 0 to 9 drop out of it while the
  // counts still include them.
  const size_t plays = HeadlessAudioDevice::kKeptPlays + 10;
  for (size_t i = 0; i < plays; ++i) {
    source->clip = i % 2 ? other : AudioClips::Find("Lift");
    source->Play();
  }
  EXPECT_EQ(device->PlayCount("Lift") + device->PlayCount("Sell"), static_cast<int>(plays));
  EXPECT_EQ(device->PlayCount("Sell"), static_cast<int>(plays / 2));
  ASSERT_EQ(device->played().size(), HeadlessAudioDevice::kKeptPlays);
  EXPECT_EQ(device->played().back().clip, "Sell");   // the last play, i = plays - 1 (odd)
  EXPECT_EQ(device->played().front().clip, "Lift");  // the oldest kept, i = 10 (even)
  device->Clear();
  EXPECT_EQ(device->PlayCount("Lift"), 0);
  EXPECT_TRUE(device->played().empty());
}

namespace {
// Notes what the device was told about pausing.
class PauseRecorder : public HeadlessAudioDevice {
 public:
  std::vector<bool> pauses;

 protected:
  void OnPaused(bool paused) override { pauses.push_back(paused); }
};
}  // namespace

// While the sound is paused a clip neither advances nor runs out, and the
// device is told; one installed meanwhile starts paused.
TEST_F(AudioSourceTest, APauseHoldsEveryClipWhereItIsUntilTheSoundGoesOn) {
  auto recorder = std::make_shared<PauseRecorder>();
  AudioDevice::Install(recorder);
  source->Play();
  h.Frames(3);
  AudioDevice::SetPaused(true);
  // The list holds just this one entry, so installing a device while the sound is on reports
  // nothing to it.
  EXPECT_EQ(recorder->pauses, std::vector<bool>{true});
  h.Frames(20);
  EXPECT_TRUE(source->isPlaying());
  // Three frames ran before the pause; the twenty paused ones would have added 2 s.
  EXPECT_NEAR(source->time(), 0.3f, 1e-6f);

  auto later = std::make_shared<PauseRecorder>();
  // The source began on the other device, yet it keeps its 0.3 s across the change and goes on
  // from there.
  AudioDevice::Install(later);
  EXPECT_EQ(later->pauses, std::vector<bool>{true});
  AudioDevice::SetPaused(false);
  EXPECT_EQ(later->pauses, (std::vector<bool>{true, false}));
  h.Frames(1);
  EXPECT_NEAR(source->time(), 0.4f, 1e-6f);
  h.Frames(1);
  EXPECT_FALSE(source->isPlaying()) << "half a second of sound has played";
}
