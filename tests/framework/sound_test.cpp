/*
 * Checks the sound manager, its three static switches, button sounds and haptics against a
 * headless audio device that counts starts and holds voice volumes. Each test builds a manager
 * over child objects that carry a source and a Sound, then calls the static operations by sound
 * name. The switches live in static fields and in the preference store, and creating a manager
 * reads them from the store. Stored values must therefore be set before the manager is made.
 * Turning music off mutes it, whereas turning effects off blocks new starts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/sound.hpp"
#include "harness.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_device.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/standins/haptics.hpp"
#include "platform/storage/pref_store.hpp"
#include "platform/ui/pointer_input.hpp"

using namespace TarvelCommon;
using engine::AudioSource;
using engine::GameObject;
using engine::PrefStore;
using engine::standins::Haptics;
using engine::standins::HapticType;

namespace {

std::shared_ptr<const engine::AudioClip> Clip(const std::string& name, float length) {
  engine::AudioClip clip;
  clip.name = name;
  clip.length = length;
  return engine::AudioClips::Register(std::move(clip));
}

// The defaults describe an effect at full volume, so {"Lift"} is a complete entry.
struct SoundSetup {
  std::string name;
  bool isMusic = false;
  float volume = 1;
};

class Sounds : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_shared<engine::HeadlessAudioDevice>();
    engine::AudioDevice::Install(device);
    Haptics::Clear();
    // Not what a fresh manager reads: it must read the store.
    SoundManager::onVibration = SoundManager::onSound = SoundManager::onMusic = false;
  }
  void TearDown() override {
    // The device, the clips and the haptic requests are shared by the whole process, so they are
    // taken back after each test.
    engine::AudioDevice::Install(nullptr);
    engine::AudioClips::Clear();
    Haptics::Clear();
  }

  // A manager with one child per sound, each with its own clip and source.
  SoundManager* MakeManager(const std::vector<SoundSetup>& sounds) {
    return h.Build([&] {
               auto* root = GameObject::Create("SoundManager");
               for (const SoundSetup& setup : sounds) {
                 auto* child = GameObject::Create(setup.name, root->transform);
                 auto* source = child->AddComponent<AudioSource>();
                 // The lengths matter: a one-second effect is still playing after half a second,
                 // and music lasts through every wait in these tests.
                 source->clip = Clip(setup.name, setup.isMusic ? 120.f : 1.f);
                 source->loop = setup.isMusic;
                 source->SetVolume(setup.volume);
                 child->AddComponent<Sound>()->isMusic = setup.isMusic;
               }
               // The manager is added after its children, so the sounds it registers are already
               // in place.
               root->AddComponent<SoundManager>();
               return root;
             })
        ->GetComponent<SoundManager>();
  }
  SoundManager* MakeGameSounds() {
    return MakeManager({{"Music", true, 0.6f}, {"Lift"}, {"CoinCollected"}, {"Click"}});
  }
  AudioSource* Source(const std::string& name) { return GameObject::Find(name)->GetComponent<AudioSource>(); }
  // Counts starts by clip name, which equals the object's name here, so it works even when no such
  // object plays.
  int Starts(const std::string& clip) const { return device->PlayCount(clip); }
  // Reads the volume that reached the device's voice, not the one the source reports.
  float DeviceVolume(const std::string& name) { return device->voice(Source(name)->voice()).volume; }

  std::shared_ptr<engine::HeadlessAudioDevice> device;
  // Declared after the device pointer, so the harness is destroyed first.
  testsupport::Harness h;
};

}  // namespace

TEST_F(Sounds, AFreshInstallStartsWithEverySwitchOn) {
  MakeGameSounds();
  // SetUp left all three switches false, so true here can come only from creating the manager.
  EXPECT_TRUE(SoundManager::onVibration);
  EXPECT_TRUE(SoundManager::onSound);
  EXPECT_TRUE(SoundManager::onMusic);
}

TEST_F(Sounds, StoredSwitchesAreReadWhenAManagerIsCreatedAndOnlyOneIsOn) {
  PrefStore::Default().SetInt("onVibration", 0);
  // A value of 2 is neither 0 nor 1; it reads as off because just 1 counts as on.
  PrefStore::Default().SetInt("onSound", 2);
  PrefStore::Default().SetInt("onMusic", 1);
  MakeGameSounds();
  EXPECT_FALSE(SoundManager::onVibration);
  EXPECT_FALSE(SoundManager::onSound);
  EXPECT_TRUE(SoundManager::onMusic);
}

TEST_F(Sounds, SwitchOperationsStoreOneOrZero) {
  SoundManager::OnVibration(false);
  SoundManager::OnSound(true);
  SoundManager::OnMusic(false);  // no manager: the switch and its stored value all the same
  // The fallback of -1 tells a stored 0 from a missing entry.
  EXPECT_EQ(PrefStore::Default().GetInt("onVibration", -1), 0);
  EXPECT_EQ(PrefStore::Default().GetInt("onSound", -1), 1);
  EXPECT_EQ(PrefStore::Default().GetInt("onMusic", -1), 0);
  EXPECT_FALSE(SoundManager::onMusic);
}

TEST_F(Sounds, WithMusicStoredOffPlayDoesNothingAndTurningItOnOnlySetsTheVolume) {
  PrefStore::Default().SetInt("onMusic", 0);
  MakeGameSounds();
  SoundManager::Play("Music");
  EXPECT_EQ(Starts("Music"), 0);
  // The Play request made while music was off is not remembered: switching on restores 0.6 but
  // starts nothing.
  SoundManager::OnMusic(true);
  EXPECT_EQ(Starts("Music"), 0);
  EXPECT_FALSE(Source("Music")->isPlaying());
  EXPECT_FLOAT_EQ(Source("Music")->volume(), 0.6f);
}

TEST_F(Sounds, MusicTurnedOffPlaysOnSilentlyAndGetsItsStartVolumeBack) {
  MakeGameSounds();
  SoundManager::Play("Music");
  Source("Music")->SetVolume(0.9f);  // changed after the sound was created
  SoundManager::OnMusic(false);
  h.Seconds(1);
  EXPECT_TRUE(Source("Music")->isPlaying());
  EXPECT_EQ(DeviceVolume("Music"), 0.0f);
  SoundManager::OnMusic(true);
  // The volume that comes back is 0.6, taken when the sound was created, not the later 0.9.
  EXPECT_FLOAT_EQ(DeviceVolume("Music"), 0.6f);
  // Still one start, so the music was muted and went on rather than being stopped and begun again.
  EXPECT_EQ(Starts("Music"), 1);
}

TEST_F(Sounds, SoundEffectsOffStopsNewEffectsButDoesNotCutAPlayingOne) {
  MakeGameSounds();
  SoundManager::Play("Lift");
  SoundManager::OnSound(false);
  for (const char* effect : {"Lift", "CoinCollected", "Click"}) SoundManager::Play(effect);
  // The single start is the one made before the switch went off.
  EXPECT_EQ(Starts("Lift"), 1);
  EXPECT_EQ(Starts("CoinCollected"), 0);
  EXPECT_EQ(Starts("Click"), 0);
  EXPECT_TRUE(Source("Lift")->isPlaying());
  SoundManager::Play("Music");  // music has its own switch
  EXPECT_EQ(Starts("Music"), 1);
}

TEST_F(Sounds, PlayRestartsAndStopStopsByName) {
  MakeGameSounds();
  SoundManager::Play("Lift");
  // Half of the one-second clip is left, so the second Play meets a sound that is still running.
  h.Seconds(0.5);
  SoundManager::Play("Lift");
  EXPECT_EQ(Starts("Lift"), 2);
  SoundManager::Stop("Lift");
  EXPECT_FALSE(Source("Lift")->isPlaying());
  EXPECT_NO_THROW(SoundManager::Play("NoSuchSound"));
  EXPECT_NO_THROW(SoundManager::Stop("NoSuchSound"));
}

TEST_F(Sounds, WithoutAManagerPlayAndStopDoNothing) {
  auto* loose = GameObject::Create("Lift");
  loose->AddComponent<AudioSource>()->clip = Clip("Lift", 1.f);
  // A Sound by itself is not enough; playing by name needs a manager that has registered it.
  loose->AddComponent<Sound>();
  SoundManager::Play("Lift");
  SoundManager::Stop("Lift");
  EXPECT_EQ(Starts("Lift"), 0);
}

TEST_F(Sounds, ADuplicateNameEndsTheRegistration) {
  // Lift and Click are registered, the second Lift stops the loop, and Music after it is never
  // reached. That leaves two entries and an empty music list.
  SoundManager* manager = MakeManager({{"Lift"}, {"Click"}, {"Lift"}, {"Music", true}});
  EXPECT_TRUE(h.log().Contains("Sound exist: Lift"));
  EXPECT_EQ(manager->dicSound.size(), 2u);
  EXPECT_TRUE(manager->dicSound.contains("Click"));
  EXPECT_FALSE(manager->dicSound.contains("Music"));
  EXPECT_TRUE(manager->listMusic.empty());
  SoundManager::Play("Music");
  EXPECT_EQ(Starts("Music"), 0);
}

TEST_F(Sounds, HapticsFollowTheVibrationSwitchAndTheDefaultOneMakesNoVibration) {
  MakeGameSounds();
  // The default haptic still files a request, but of type None and with no fallback to vibration.
  SoundManager::Vibrate();
  ASSERT_EQ(Haptics::Requests().size(), 1u);
  EXPECT_EQ(Haptics::Requests()[0].type, HapticType::None);
  EXPECT_FALSE(Haptics::Requests()[0].fallbackToVibration);
  EXPECT_FALSE(Haptics::Requests()[0].controllerRumble);
  SoundManager::VibrateMedium();
  EXPECT_EQ(Haptics::Requests().back().type, HapticType::MediumImpact);

  SoundManager::OnVibration(false);
  SoundManager::Vibrate();
  SoundManager::VibrateMedium();
  // The count stays at the two requests made earlier, so the switch stops them before they reach
  // the haptics.
  EXPECT_EQ(Haptics::Requests().size(), 2u);
  EXPECT_EQ(Haptics::Vibrations(), 0);
}

TEST_F(Sounds, AButtonSoundPlaysWhenThePointerGoesDown) {
  MakeGameSounds();
  auto* button = GameObject::Create("button");
  // This component keeps its default sound name, which plays "Click"; the second one on the same
  // button is set to "Lift", and one press triggers both.
  button->AddComponent<BtnSound>();
  button->AddComponent<BtnSound>()->soundName = "Lift";
  engine::PointerInput::SendClick(button);
  EXPECT_EQ(Starts("Click"), 1);
  EXPECT_EQ(Starts("Lift"), 1);
}
