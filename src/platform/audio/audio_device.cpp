/*
 * Holds the process-wide sound device and the pause clock, and implements the device that only
 * records. Callers reach the device through Current. The pause state lives outside it, so it
 * survives an Install and is passed on to the new device. SetPaused brings the clock up to date
 * first and then tells the device.
 */
#include "platform/audio/audio_device.hpp"

#include "platform/core/process_state.hpp"
#include "platform/core/time.hpp"

namespace engine {

namespace {
// Created at first use and not left null by Install, so Current can dereference it.
std::shared_ptr<AudioDevice>& Installed() {
  static std::shared_ptr<AudioDevice> device = std::make_shared<HeadlessAudioDevice>();
  return device;
}

struct PauseState {
  bool paused = false;
  double since = 0;      // unscaled time the pause began
  double pausedFor = 0;  // unscaled seconds of the pauses that ended
};
ProcessLocal<PauseState> g_pause{};
}  // namespace

AudioDevice& AudioDevice::Current() { return *Installed(); }

std::shared_ptr<AudioDevice> AudioDevice::Install(std::shared_ptr<AudioDevice> device) {
  std::shared_ptr<AudioDevice> previous = Installed();
  Installed() = device ? std::move(device) : std::make_shared<HeadlessAudioDevice>();
  if (g_pause.paused) Installed()->OnPaused(true);
  return previous;
}

void AudioDevice::SetPaused(bool paused) {
  // A repeated call has to stop here: a second pause would move `since` forward and lose the
  // paused time so far.
  if (paused == g_pause.paused) return;
  const double now = Time::unscaledTimeAsDouble();
  if (paused) g_pause.since = now;
  else g_pause.pausedFor += now - g_pause.since;
  g_pause.paused = paused;
  Current().OnPaused(paused);
}

bool AudioDevice::paused() { return g_pause.paused; }

double AudioDevice::soundTime() {
  const double now = Time::unscaledTimeAsDouble();
  // A pause still running is taken off as well, which keeps the result still. With one pause from
  // 10 to 14, it reads 10 at time 12 and 16 at time 20.
  return now - g_pause.pausedFor - (g_pause.paused ? now - g_pause.since : 0);
}

void HeadlessAudioDevice::Play(VoiceId voice, const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) {
  static const std::string kNoClip;
  const std::string& name = clip ? clip->name : kNoClip;
  // Dropping the oldest play first keeps the record within kKeptPlays; playCounts_ still counts
  // the dropped ones.
  if (played_.size() == kKeptPlays) played_.pop_front();
  played_.push_back({name, volume, loop, voice});
  auto count = playCounts_.find(name);
  if (count == playCounts_.end()) count = playCounts_.emplace(name, 0).first;
  ++count->second;
  // Playing creates the voice's entry if needed, while Stop and SetVolume ignore a voice they do
  // not know.
  Voice& state = voices_[voice];
  state.clip = name;
  state.volume = volume;
  state.loop = loop;
  state.playing = true;
}

void HeadlessAudioDevice::Stop(VoiceId voice) {
  // Counts the calls, including those for a voice that is unknown or already stopped.
  ++stops_;
  if (auto it = voices_.find(voice); it != voices_.end()) it->second.playing = false;
}

void HeadlessAudioDevice::SetVolume(VoiceId voice, float volume) {
  if (auto it = voices_.find(voice); it != voices_.end()) it->second.volume = volume;
}

int HeadlessAudioDevice::PlayCount(const std::string& clip) const {
  auto it = playCounts_.find(clip);
  return it == playCounts_.end() ? 0 : it->second;
}

HeadlessAudioDevice::Voice HeadlessAudioDevice::voice(VoiceId id) const {
  auto it = voices_.find(id);
  return it == voices_.end() ? Voice{} : it->second;
}

void HeadlessAudioDevice::Clear() {
  played_.clear();
  playCounts_.clear();
  voices_.clear();
  stops_ = 0;
}

}  // namespace engine
