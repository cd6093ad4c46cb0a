// Where sound goes. Audio sources tell the process-wide device to play,
// stop and change the volume of their voice (one per source); the desktop
// front-end installs a device that mixes, headless runs keep one that only
// records what it was told. The sound pauses with the game (SetPaused): every
// voice holds where it is, and sound time (soundTime) stands still, until it
// goes on. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.hpp"

namespace engine {

using VoiceId = uint64_t;

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Starts the clip on the voice from its beginning, replacing whatever the
  // voice played.
  virtual void Play(VoiceId voice, const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) = 0;
  virtual void Stop(VoiceId voice) = 0;
  virtual void SetVolume(VoiceId voice, float volume) = 0;

  // The device sources talk to; a headless recorder until one is installed.
  static AudioDevice& Current();
  // Installs `device` (null: back to a fresh headless recorder) and
  // returns the one it replaces. A device installed while the sound is
  // paused starts paused.
  static std::shared_ptr<AudioDevice> Install(std::shared_ptr<AudioDevice> device);

  // Pauses every voice of the current device where it is, or lets them go on.
  static void SetPaused(bool paused);
  static bool paused();
  // Seconds of unscaled time during which the sound was not paused: the
  // clock a voice's position follows.
  static double soundTime();

 protected:
  // The voices stop advancing (true) or go on (false). Nothing by default.
  virtual void OnPaused(bool /*paused*/) {}
};

// Mixes nothing; keeps the voices' state, how often each clip was started,
// and the last kKeptPlays plays in order (a headless game plays for hours:
// the record must not grow with it).
class HeadlessAudioDevice : public AudioDevice {
 public:
  struct Played {
    std::string clip;
    float volume = 1;
    bool loop = false;
    VoiceId voice = 0;
  };
  struct Voice {
    std::string clip;
    float volume = 1;
    bool loop = false;
    bool playing = false;
  };

  void Play(VoiceId voice, const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) override;
  void Stop(VoiceId voice) override;
  void SetVolume(VoiceId voice, float volume) override;

  static constexpr size_t kKeptPlays = 1024;
  // The latest plays, oldest first (at most kKeptPlays).
  const std::deque<Played>& played() const { return played_; }
  // How many times a clip was started.
  int PlayCount(const std::string& clip) const;
  // The voice's last state (a default, not playing, for an unknown voice).
  Voice voice(VoiceId id) const;
  int stopCount() const { return stops_; }
  void Clear();

 private:
  std::deque<Played> played_;
  std::map<std::string, int, std::less<>> playCounts_;
  std::map<VoiceId, Voice> voices_;
  int stops_ = 0;
};

}  // namespace engine
