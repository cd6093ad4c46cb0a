#include "platform/frontend/sdl/system_noise.hpp"
#include "platform/frontend/sdl/mixer_audio_device.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "platform/core/log.hpp"

namespace engine::sdl {

namespace {

constexpr int kInitialChannels = 16;

// Linear resampling to the device rate, each source channel spread over
// (or mixed into) the device channels.
std::vector<int16_t> ToDevicePcm(const AudioClip& clip, int rate, int channels) {
  int srcChannels = std::max(1, clip.channels);
  size_t frames = clip.samples.size() / static_cast<size_t>(srcChannels);
  int srcRate = clip.frequency > 0 ? clip.frequency : rate;
  size_t outFrames = static_cast<size_t>(static_cast<double>(frames) * rate / srcRate);
  std::vector<int16_t> pcm(outFrames * static_cast<size_t>(channels));
  auto sample = [&](size_t frame, int ch) {
    frame = std::min(frame, frames ? frames - 1 : 0);
    return clip.samples[frame * srcChannels + std::min(ch, srcChannels - 1)];
  };
  for (size_t f = 0; f < outFrames; ++f) {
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

std::shared_ptr<MixerAudioDevice> MixerAudioDevice::Open(
    std::map<std::string, std::shared_ptr<const AudioClip>> voices) {
  QuietSystemLibraries();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Message(std::string("No audio device, the game plays silent: ") + SDL_GetError());
    return nullptr;
  }
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    Log::Message(std::string("No audio device, the game plays silent: ") + Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  if (format != AUDIO_S16SYS || channels < 1 || rate < 1) {
    Log::Message("The audio device took an unusual format, the game plays silent");
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  Mix_AllocateChannels(kInitialChannels);
  return std::shared_ptr<MixerAudioDevice>(new MixerAudioDevice(rate, channels, std::move(voices)));
}

MixerAudioDevice::MixerAudioDevice(int rate, int channels,
                                   std::map<std::string, std::shared_ptr<const AudioClip>> voices)
    : rate_(rate), channels_(channels), voices_(std::move(voices)), channelVoice_(kInitialChannels, 0) {}

MixerAudioDevice::~MixerAudioDevice() {
  Mix_HaltChannel(-1);
  for (auto& [key, chunk] : chunks_) Mix_FreeChunk(chunk->chunk);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerAudioDevice::ChunkFor(const std::shared_ptr<const AudioClip>& given) {
  std::shared_ptr<const AudioClip> clip = given;
  if (clip && clip->samples.empty()) {
    auto it = voices_.find(clip->name);
    clip = it != voices_.end() ? it->second : nullptr;
  }
  if (!clip || clip->samples.empty()) return nullptr;
  auto it = chunks_.find(clip.get());
  if (it != chunks_.end() && it->second->clip.lock() == clip) return it->second->chunk;
  if (it != chunks_.end()) {
    Mix_FreeChunk(it->second->chunk);
    chunks_.erase(it);
  }
  auto chunk = std::make_unique<Chunk>();
  chunk->clip = clip;
  chunk->pcm = ToDevicePcm(*clip, rate_, channels_);
  if (chunk->pcm.empty()) return nullptr;
  chunk->chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(chunk->pcm.data()),
                                   static_cast<Uint32>(chunk->pcm.size() * sizeof(int16_t)));
  if (!chunk->chunk) return nullptr;
  Mix_Chunk* raw = chunk->chunk;
  chunks_[clip.get()] = std::move(chunk);
  return raw;
}

int MixerAudioDevice::ChannelOf(VoiceId voice) const {
  auto it = voiceChannel_.find(voice);
  if (it == voiceChannel_.end()) return -1;
  int ch = it->second;
  return ch >= 0 && ch < static_cast<int>(channelVoice_.size()) && channelVoice_[ch] == voice ? ch : -1;
}

void MixerAudioDevice::Play(VoiceId voice, const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) {
  Stop(voice);
  Mix_Chunk* chunk = ChunkFor(clip);
  if (!chunk) return;
  int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
  if (ch < 0) {
    // Every channel is busy: make more rather than cut a sound short.
    int more = static_cast<int>(channelVoice_.size()) * 2;
    Mix_AllocateChannels(more);
    channelVoice_.resize(static_cast<size_t>(more), 0);
    ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0) return;
  }
  if (ch >= static_cast<int>(channelVoice_.size())) channelVoice_.resize(static_cast<size_t>(ch) + 1, 0);
  Mix_Volume(ch, static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
  channelVoice_[ch] = voice;
  voiceChannel_[voice] = ch;
}

void MixerAudioDevice::Stop(VoiceId voice) {
  int ch = ChannelOf(voice);
  if (ch >= 0) {
    Mix_HaltChannel(ch);
    channelVoice_[ch] = 0;
  }
  voiceChannel_.erase(voice);
}

void MixerAudioDevice::SetVolume(VoiceId voice, float volume) {
  int ch = ChannelOf(voice);
  if (ch >= 0) Mix_Volume(ch, static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
}

}  // namespace engine::sdl
