// The audio device of the desktop: SDL_mixer channels, one per playing voice.
// A clip is converted once to the device's rate and channel count. Clips
// that carry no samples (content registered only their length) play the
// synthesized clip of the same name when there is one, else nothing.
// Without an audio device Open() logs one line and returns null: the game
// then keeps the silent headless device.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_device.hpp"

struct Mix_Chunk;

namespace engine::sdl {

class MixerAudioDevice : public AudioDevice {
 public:
  // `voices`: clips by name for clips without samples.
  static std::shared_ptr<MixerAudioDevice> Open(std::map<std::string, std::shared_ptr<const AudioClip>> voices);
  ~MixerAudioDevice() override;

  void Play(VoiceId voice, const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) override;
  void Stop(VoiceId voice) override;
  void SetVolume(VoiceId voice, float volume) override;

  int rate() const { return rate_; }
  int channels() const { return channels_; }

 private:
  struct Chunk {
    std::weak_ptr<const AudioClip> clip;
    std::vector<int16_t> pcm;
    Mix_Chunk* chunk = nullptr;
  };

  MixerAudioDevice(int rate, int channels, std::map<std::string, std::shared_ptr<const AudioClip>> voices);
  Mix_Chunk* ChunkFor(const std::shared_ptr<const AudioClip>& clip);
  int ChannelOf(VoiceId voice) const;

  int rate_;
  int channels_;
  std::map<std::string, std::shared_ptr<const AudioClip>> voices_;
  std::map<const AudioClip*, std::unique_ptr<Chunk>> chunks_;
  std::map<VoiceId, int> voiceChannel_;
  std::vector<VoiceId> channelVoice_;
};

}  // namespace engine::sdl
