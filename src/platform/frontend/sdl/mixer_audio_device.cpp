/*
 * Opens an SDL audio device, converts clips to its rate and channel count, and adds the playing
 * voices up in SDL's callback. Opening runs either on the calling thread or on a thread of its
 * own; both routes end in TakeOver, which adopts the device and replays the looping voices that
 * were asked for meanwhile. The background result travels through a future, so the main thread has
 * to call Poll or Wait before anything sounds. After that the two threads share only the list of
 * playing voices, and the main thread touches it under SDL's device lock. Converted samples are
 * cached per clip, so replaying a clip costs no second conversion.
 */
#include "platform/frontend/sdl/system_noise.hpp"
#include "platform/frontend/sdl/mixer_audio_device.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/core/log.hpp"

namespace engine::sdl {

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kFrames = 1024;

// Linear resampling to the device rate, each source channel spread over
// (or mixed into) the device channels.
std::vector<int16_t> ToDevicePcm(const AudioClip& clip, int rate, int channels) {
  // A channel count of 0 would divide by zero on the next line, so it counts as mono.
  int srcChannels = std::max(1, clip.channels);
  size_t frames = clip.samples.size() / static_cast<size_t>(srcChannels);
  // A clip without a frequency is taken to be at the device's rate already and is copied without
  // stretching.
  int srcRate = clip.frequency > 0 ? clip.frequency : rate;
  // The length in seconds stays the same: 1000 frames at 22050 Hz become 2000 at 44100 Hz.
  size_t outFrames = static_cast<size_t>(static_cast<double>(frames) * rate / srcRate);
  std::vector<int16_t> pcm(outFrames * static_cast<size_t>(channels));
  auto sample = [&](size_t frame, int ch) {
    // Interpolation asks for the frame after the current one, which does not exist at the end of
    // the clip; the last frame stands in for it.
    frame = std::min(frame, frames ? frames - 1 : 0);
    // A device channel beyond the source's takes the source's last channel, so a mono clip sounds
    // on both sides of a stereo device.
    return clip.samples[frame * srcChannels + std::min(ch, srcChannels - 1)];
  };
  for (size_t f = 0; f < outFrames; ++f) {
    // From 22050 to 44100 Hz, output frame 3 lies at source position 1.5: i is 1, k is 0.5, and
    // the result is halfway between source frames 1 and 2.
    double at = static_cast<double>(f) * srcRate / rate;
    size_t i = static_cast<size_t>(at);
    float k = static_cast<float>(at - static_cast<double>(i));
    for (int ch = 0; ch < channels; ++ch) {
      float v = sample(i, ch) * (1 - k) + sample(i + 1, ch) * k;
      pcm[f * channels + ch] = static_cast<int16_t>(std::lround(std::clamp(v, -1.f, 1.f) * 32767.f));
    }
  }
  return pcm;
}

}  // namespace

void MixVoices(std::vector<MixVoice>& voices, int16_t* out, size_t count, std::vector<int32_t>& sum) {
  // Sums are 32 bits wide so that loud voices can pass the 16-bit range and are clipped only once,
  // at the end: 30000 + 30000 comes out as 32767 instead of wrapping negative.
  sum.assign(count, 0);
  for (MixVoice& voice : voices) {
    const std::vector<int16_t>& pcm = *voice.pcm;
    // The volume becomes a whole number of 256ths: 0.5 gives 128, and a sample of 1000 then adds
    // 1000 * 128 / 256 = 500. Volumes outside 0 to 1 are clamped here, so callers may store any
    // number.
    const int32_t gain = static_cast<int32_t>(std::lround(std::clamp(voice.volume, 0.f, 1.f) * 256));
    // The empty check matters for looping voices: after wrapping to 0 there would still be no
    // sample to read.
    for (size_t i = 0; i < count && !pcm.empty(); ++i) {
      if (voice.at >= pcm.size()) {
        if (!voice.loop) break;
        // The wrap happens inside the buffer, so a loop shorter than the buffer repeats several
        // times in one call without a gap.
        voice.at = 0;
      }
      sum[i] += pcm[voice.at++] * gain / 256;
    }
  }
  // A one-shot whose last sample fell exactly at the end of this buffer goes now. A looping voice
  // in the same place stays and wraps on the next call.
  std::erase_if(voices, [](const MixVoice& v) { return v.pcm->empty() || (!v.loop && v.at >= v.pcm->size()); });
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
}

// The open SDL device. Its thread calls Fill; the main thread changes
// `voices` only with the device locked.
struct MixerAudioDevice::Output {
  SDL_AudioDeviceID id = 0;
  int rate = 0;
  int channels = 0;
  std::vector<MixVoice> voices;
  std::vector<int32_t> sum;

  // SDL gives the length in bytes, while MixVoices counts single samples: 1024 stereo frames are
  // 4096 bytes, so 2048 samples.
  static void SDLCALL Fill(void* self, Uint8* stream, int bytes) {
    auto* output = static_cast<Output*>(self);
    MixVoices(output->voices, reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / sizeof(int16_t),
              output->sum);
  }

  // The open device, or why there is none.
  static Result<std::unique_ptr<Output>> Open() {
    QuietSystemLibraries();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Failure{SDL_GetError()};
    auto output = std::make_unique<Output>();
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = kFrames;
    want.callback = &Output::Fill;
    // SDL keeps this raw pointer for as long as the device is open. The Output lives on the heap,
    // so its address holds while the unique_ptr is moved from the opening thread to the device
    // object.
    want.userdata = output.get();
    SDL_AudioSpec have{};
    // The device may keep its own rate and channel count, which ToDevicePcm then converts to; the
    // sample format is not negotiable because Fill writes 16-bit samples. SDL opens devices
    // paused, so Fill is not called until TakeOver unpauses it.
    output->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                     SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (output->id == 0) {
      // The error text is taken before the subsystem is quit, since later SDL calls may replace
      // it.
      Failure none{SDL_GetError()};
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return none;
    }
    // The output closes the device as it goes.
    if (have.format != AUDIO_S16SYS || have.channels < 1 || have.freq < 1)
      return Failure{"the device took an unusual format"};
    output->rate = have.freq;
    output->channels = have.channels;
    return output;
  }

  // Closing comes first because it ends the callbacks; only then are the members destroyed that
  // Fill reads.
  ~Output() {
    if (id == 0) return;  // no device was opened (Open quit the subsystem)
    SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
};

MixerAudioDevice::MixerAudioDevice() = default;

std::shared_ptr<MixerAudioDevice> MixerAudioDevice::Open(
    std::map<std::string, std::shared_ptr<const AudioClip>> voices) {
  Opened opened{Output::Open(), {}};
  if (!opened.output) {
    Log::Message("No audio device, the game plays silent: " + opened.output.error());
    return nullptr;
  }
  // The constructor is private, which rules out std::make_shared here.
  std::shared_ptr<MixerAudioDevice> device(new MixerAudioDevice());
  device->TakeOver(std::move(opened));
  // Assigned after TakeOver, which would otherwise add to the map; here it had no voices to add.
  device->voices_ = std::move(voices);
  return device;
}

// The thread works on its own captures and not on the device object; everything it makes crosses
// over in the promise.
std::shared_ptr<MixerAudioDevice> MixerAudioDevice::OpenInBackground(MakeVoices make) {
  std::shared_ptr<MixerAudioDevice> device(new MixerAudioDevice());
  std::promise<Opened> promise;
  device->opening_ = promise.get_future();
  device->thread_ = std::jthread([promise = std::move(promise), make = std::move(make)](std::stop_token stop) mutable {
    Opened opened{Output::Open(), {}};
    if (opened.output && make) {
      const Output& output = **opened.output;
      for (AudioClip& clip : make(stop)) {
        if (stop.stop_requested()) break;
        // Converting here spares the main thread the work at the first Play. It has to come before
        // the clip is moved from on the next line.
        auto pcm = std::make_shared<const std::vector<int16_t>>(ToDevicePcm(clip, output.rate, output.channels));
        opened.voices.emplace_back(std::make_shared<const AudioClip>(std::move(clip)), std::move(pcm));
      }
    }
    // SDL keeps per-thread state (its error text) that it frees only for
    // threads of its own: this one's goes as it ends.
    SDL_TLSCleanup();
    promise.set_value(std::move(opened));
  });
  return device;
}

// If the opening was never taken over, its Output is still inside opening_ and closes when that
// member is destroyed.
MixerAudioDevice::~MixerAudioDevice() {
  thread_ = {};  // asks the making to stop, joins
  output_.reset();
}

void MixerAudioDevice::TakeOver(Opened opened) {
  if (!opened.output) {
    state_ = State::None;
    Log::Message("No audio device, the game plays silent: " + opened.output.error());
    return;
  }
  output_ = std::move(*opened.output);
  // Has to be set before the waiting voices are played below, or Play would put them back in the
  // queue.
  state_ = State::Open;
  // Pauses asked for while the device was opening never reached it, so the current state is
  // applied now.
  SDL_PauseAudioDevice(output_->id, AudioDevice::paused() ? 1 : 0);
  for (auto& [clip, pcm] : opened.voices) {
    converted_[clip.get()] = {clip, pcm};
    voices_[clip->name] = clip;
  }
  // Moved out first because Play calls Stop, which erases from waiting_ and would break the loop
  // over it.
  std::map<VoiceId, Waiting> waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& [voice, wait] : waiting) Play(voice, wait.clip, wait.volume, true);
}

MixerAudioDevice::State MixerAudioDevice::Poll() {
  // get() leaves the future invalid, so the result is taken over once and later calls just return
  // the state.
  if (state_ == State::Opening && opening_.valid() &&
      opening_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    TakeOver(opening_.get());
    thread_ = {};
  }
  return state_;
}

MixerAudioDevice::State MixerAudioDevice::Wait() {
  if (state_ == State::Opening && opening_.valid()) opening_.wait();
  return Poll();
}

int MixerAudioDevice::rate() const { return output_ ? output_->rate : 0; }
int MixerAudioDevice::channels() const { return output_ ? output_->channels : 0; }

// Needs an open output_, which Play has checked. Returns null when there is nothing to play.
std::shared_ptr<const std::vector<int16_t>> MixerAudioDevice::PcmFor(const std::shared_ptr<const AudioClip>& given) {
  std::shared_ptr<const AudioClip> clip = given;
  if (clip && clip->samples.empty()) {
    auto it = voices_.find(clip->name);
    clip = it != voices_.end() ? it->second : nullptr;
  }
  if (!clip) return nullptr;
  auto it = converted_.find(clip.get());
  // The key is a bare address, which a new clip can get after an old one was freed; the weak
  // pointer shows whether the entry still belongs to this very clip.
  if (it != converted_.end() && it->second.clip.lock() == clip) return it->second.pcm;
  if (clip->samples.empty()) return nullptr;
  auto pcm = std::make_shared<const std::vector<int16_t>>(ToDevicePcm(*clip, output_->rate, output_->channels));
  // A very short clip can round down to no frames: one frame at 88200 Hz is half a frame at 44100.
  if (pcm->empty()) return nullptr;
  converted_[clip.get()] = {clip, pcm};
  return pcm;
}

void MixerAudioDevice::Play(VoiceId voice, const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) {
  // Stopping first keeps at most one entry per voice id, and silences the old sound even when the
  // new clip has nothing to play.
  Stop(voice);
  if (state_ == State::Opening) {
    if (loop && clip) waiting_[voice] = {clip, volume};
    return;
  }
  if (!output_) return;
  auto pcm = PcmFor(clip);
  if (!pcm) return;
  // The conversion is done before locking, so the audio thread waits only for the push.
  SDL_LockAudioDevice(output_->id);
  output_->voices.push_back({voice, std::move(pcm), 0, loop, volume});
  SDL_UnlockAudioDevice(output_->id);
}

void MixerAudioDevice::Stop(VoiceId voice) {
  waiting_.erase(voice);
  if (!output_) return;
  SDL_LockAudioDevice(output_->id);
  std::erase_if(output_->voices, [voice](const MixVoice& v) { return v.id == voice; });
  SDL_UnlockAudioDevice(output_->id);
}

void MixerAudioDevice::SetVolume(VoiceId voice, float volume) {
  if (auto it = waiting_.find(voice); it != waiting_.end()) it->second.volume = volume;
  if (!output_) return;
  SDL_LockAudioDevice(output_->id);
  for (MixVoice& v : output_->voices)
    if (v.id == voice) v.volume = volume;
  SDL_UnlockAudioDevice(output_->id);
}

void MixerAudioDevice::OnPaused(bool paused) {
  if (output_) SDL_PauseAudioDevice(output_->id, paused ? 1 : 0);
}

bool MixerAudioDevice::IsPlaying(VoiceId voice) const {
  if (!output_) return false;
  SDL_LockAudioDevice(output_->id);
  // MixVoices drops a one-shot once its last sample is mixed, so this can turn false slightly
  // before the sound has been heard to its end.
  bool playing = std::any_of(output_->voices.begin(), output_->voices.end(),
                             [voice](const MixVoice& v) { return v.id == voice; });
  SDL_UnlockAudioDevice(output_->id);
  return playing;
}

}  // namespace engine::sdl
