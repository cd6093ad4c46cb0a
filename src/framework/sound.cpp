/*
 * Connects named sounds in the scene to callers that know only a name. SoundManager::Awake loads
 * the three switches and indexes the Sound components beneath it by object name. The static Play
 * and Stop then go through INSTANCE and Find to a Sound, which passes the call to its audio
 * source. The switches are static, so Sound reads them without needing a manager.
 */
#include "framework/sound.hpp"

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/standins/haptics.hpp"
#include "platform/storage/pref_store.hpp"

namespace TarvelCommon {

namespace {

// The default of 1 makes a switch that was never stored read as on.
bool ReadSwitch(std::string_view key) { return engine::PrefStore::Default().GetInt(key, 1) == 1; }

void StoreSwitch(std::string_view key, bool on) { engine::PrefStore::Default().SetInt(key, on ? 1 : 0); }

}  // namespace

// --- Sound -------------------------------------------------------------------

void Sound::Awake() {
  audioSound = gameObject->GetComponent<engine::AudioSource>();
  // Read before OnMusic can mute the source, since ResetVolumn returns to this value; without a
  // source it stays 1.
  if (audioSound) startVolumn = audioSound->volume();
}

void Sound::Play() {
  if (!(isMusic ? SoundManager::onMusic : SoundManager::onSound)) return;
  if (auto* source = audioSound.Get()) source->Play();
}

void Sound::Stop() {
  // Stop ignores the switches, so a sound started earlier can still be stopped after its switch
  // goes off.
  if (auto* source = audioSound.Get()) source->Stop();
}

void Sound::ResetVolumn() { SetVolumn(startVolumn); }

void Sound::SetVolumn(float volumn) {
  if (auto* source = audioSound.Get()) source->SetVolume(volumn);
}

// --- SoundManager --------------------------------------------------------------

void SoundManager::Awake() {
  INSTANCE = this;
  onVibration = ReadSwitch(KEY_VIBRATION);
  onSound = ReadSwitch(KEY_SOUND);
  onMusic = ReadSwitch(KEY_MUSIC);
  RegisterSounds();
}

void SoundManager::RegisterSounds() {
  for (Sound* sound : gameObject->GetComponentsInChildren<Sound>()) {
    const std::string& name = sound->gameObject->name;
    if (dicSound.contains(name)) {
      // The rest of the tree is not registered either: a duplicate name
      // is a mistake in the scene, and stopping shows it at once.
      engine::Log::Message("Sound exist: " + name);
      return;
    }
    dicSound.emplace(name, sound);
    // Reached only by sounds that entered dicSound, so OnMusic adjusts no others.
    if (sound->isMusic) listMusic.emplace_back(sound);
  }
}

Sound* SoundManager::Find(std::string_view name) {
  SoundManager* manager = INSTANCE.Get();
  if (!manager) return nullptr;
  auto it = manager->dicSound.find(name);
  return it == manager->dicSound.end() ? nullptr : it->second.Get();
}

void SoundManager::Play(std::string_view name) {
  if (Sound* sound = Find(name)) sound->Play();
}

void SoundManager::Stop(std::string_view name) {
  if (Sound* sound = Find(name)) sound->Stop();
}

void SoundManager::OnVibration(bool on) {
  onVibration = on;
  StoreSwitch(KEY_VIBRATION, on);
}

void SoundManager::OnSound(bool on) {
  onSound = on;
  StoreSwitch(KEY_SOUND, on);
}

void SoundManager::OnMusic(bool on) {
  // Set and stored before the manager check, so the choice is kept even when no manager exists.
  onMusic = on;
  StoreSwitch(KEY_MUSIC, on);
  SoundManager* manager = INSTANCE.Get();
  if (!manager) return;
  for (const auto& ref : manager->listMusic)
    if (Sound* music = ref.Get()) {
      // A track that started at 0.6 goes to 0 when switched off and back to 0.6 when switched on.
      if (on)
        music->ResetVolumn();
      else
        music->SetVolumn(0);
    }
}

void SoundManager::Vibrate() {
  if (onVibration) engine::standins::Haptics::Play(engine::standins::HapticType::None, false, false);
}

void SoundManager::VibrateMedium() {
  if (onVibration) engine::standins::Haptics::Play(engine::standins::HapticType::MediumImpact, false, false);
}

// --- BtnSound --------------------------------------------------------------------

void BtnSound::OnPointerDown(const engine::PointerEventData& event) { SoundManager::Play(soundName); }

}  // namespace TarvelCommon
