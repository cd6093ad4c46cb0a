// The audio device of the desktop: our own mixer on an SDL audio device.
// A playing voice is a position in a clip's samples, converted once to the
// device's rate and channel count; SDL's audio thread adds the voices up,
// each with its volume, and clips the sum. Clips that carry no samples
// (content registered only their length) play the clip of the same name
// among the device's voices when there is one, else nothing.
//
// Opening an audio device can take a tenth of a second (the sound servers
// are asked in turn), and so can making the game's sounds. OpenInBackground
// does both on a thread of its own, and makes the sounds only once a device
// is open. Until Poll() sees it done, the device remembers the looping voices
// it is asked to play (the music) and starts them then; a one-shot sound
// asked for meanwhile is not played late.
//
// Without an audio device Open() logs one line and returns null; a device
// opened in the background then says State::None, with the same one line
// when Poll() or Wait() first sees it. Main thread only, except the mixing.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_device.hpp"
#include "platform/core/result.hpp"

namespace engine::sdl {

// One voice being mixed: samples at the device's rate and channel count.
struct MixVoice {
  VoiceId id = 0;
  std::shared_ptr<const std::vector<int16_t>> pcm;
  size_t at = 0;  // the next sample
  bool loop = false;
  float volume = 1;
};

// Adds `voices` into `out` (`count` interleaved samples), each at its
// volume, clipped to 16 bits; moves the voices on, wraps the looping ones
// and drops those that ended. `sum` is scratch space.
void MixVoices(std::vector<MixVoice>& voices, int16_t* out, size_t count, std::vector<int32_t>& sum);

class MixerAudioDevice : public AudioDevice {
 public:
  enum class State { Opening, Open, None };
  // Makes the clips to play by name, once a device is open; should give up
  // (return anything) when `stop` is requested.
  using MakeVoices = std::function<std::vector<AudioClip>(std::stop_token stop)>;

  // Opens the device now. `voices`: clips by name for clips without samples.
  static std::shared_ptr<MixerAudioDevice> Open(std::map<std::string, std::shared_ptr<const AudioClip>> voices);
  // Opens the device, then makes its voices, on a thread of its own.
  static std::shared_ptr<MixerAudioDevice> OpenInBackground(MakeVoices make);
  ~MixerAudioDevice() override;

  void Play(VoiceId voice, const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) override;
  void Stop(VoiceId voice) override;
  void SetVolume(VoiceId voice, float volume) override;

  // Takes over what the background opening made, once it is done.
  State Poll();
  // Blocks until the background opening is done.
  State Wait();
  State state() const { return state_; }
  // Whether the voice is being mixed (false before the device is open).
  bool IsPlaying(VoiceId voice) const;

  int rate() const;
  int channels() const;

  struct Output;  // the open SDL device and what its thread mixes

 protected:
  // SDL stops calling the mixing while paused: every voice holds its place.
  void OnPaused(bool paused) override;

 private:
  // What the background opening hands over.
  struct Opened {
    Result<std::unique_ptr<Output>> output;  // the device, or why there is none
    std::vector<std::pair<std::shared_ptr<const AudioClip>, std::shared_ptr<const std::vector<int16_t>>>> voices;
  };
  struct Waiting {
    std::shared_ptr<const AudioClip> clip;
    float volume = 1;
  };

  MixerAudioDevice();
  void TakeOver(Opened opened);
  std::shared_ptr<const std::vector<int16_t>> PcmFor(const std::shared_ptr<const AudioClip>& clip);

  State state_ = State::Opening;
  std::unique_ptr<Output> output_;
  std::map<std::string, std::shared_ptr<const AudioClip>> voices_;
  struct Converted {
    std::weak_ptr<const AudioClip> clip;
    std::shared_ptr<const std::vector<int16_t>> pcm;
  };
  std::map<const AudioClip*, Converted> converted_;
  std::map<VoiceId, Waiting> waiting_;  // looping voices asked for while opening
  std::future<Opened> opening_;
  std::jthread thread_;  // declared last: stopped and joined first
};

}  // namespace engine::sdl
