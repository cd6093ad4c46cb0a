/*
 * Builds each sound as a mono float buffer: notes and noise are summed at whatever level they
 * reach, then Normalize scales the result to a chosen peak. AddNote mixes one enveloped wave into
 * the buffer, while the lift and the click compute their samples directly. GameSounds only
 * describes the clips; the synthesis runs when a recipe's make is called. Synthesizers and recipes
 * share the length constants, so the announced duration and the buffer size agree.
 */
#include "app/game_sounds.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

#include "game/sound_constant.hpp"

namespace app {

namespace {

constexpr double kTau = 6.283185307179586;

// A fixed little generator, so every run makes the same noise.
class Noise {
 public:
  float Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    // The top 24 bits are taken because the low bits of such a generator repeat with short
    // periods; dividing by 2^24 gives 0 to just under 1, stretched here to -1 to just under 1.
    return static_cast<float>(static_cast<double>(state_ >> 40) / static_cast<double>(1ull << 24) * 2.0 - 1.0);
  }

 private:
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// Equal temperament: note 69 is 440 Hz and 12 steps double it, so 81 gives 880.
double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

size_t Samples(double seconds) { return static_cast<size_t>(std::lround(seconds * SYNTH_RATE)); }

// Attack, then an exponential decay; 0 outside the note.
double Envelope(double t, double length, double attack, double decay) {
  if (t < 0 || t >= length) return 0;
  double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
  double release = std::min(1.0, (length - t) / 0.01);  // no click at the cut
  return a * std::exp(-t / decay) * release;
}

double Triangle(double phase) {
  // Phase counts cycles, not radians. A whole phase gives 1, a quarter 0 and a half -1, so a note
  // starts at the peak and needs the attack to come in without a jump.
  double p = phase - std::floor(phase);
  return 4 * std::fabs(p - 0.5) - 1;
}

// A square softened by keeping only its first odd harmonics.
double SoftSquare(double phase) {
  double s = 0;
  for (int k = 1; k <= 7; k += 2) s += std::sin(kTau * phase * k) / k;
  return s * 0.9;
}

void Normalize(std::vector<float>& samples, float peak) {
  float top = 0;
  for (float s : samples) top = std::max(top, std::fabs(s));
  // Silence stays as it is; scaling it would divide by zero.
  if (top <= 0) return;
  for (float& s : samples) s *= peak / top;
}

void AddNote(std::vector<float>& out, double start, double length, double hz, double gain,
             double (*wave)(double), double attack, double decay) {
  size_t from = Samples(start), count = Samples(length);
  // A note running past the buffer is cut off there. Overlapping notes add up, hence the Normalize
  // pass afterwards.
  for (size_t i = 0; i < count && from + i < out.size(); ++i) {
    double t = static_cast<double>(i) / SYNTH_RATE;
    out[from + i] += static_cast<float>(gain * Envelope(t, length, attack, decay) * wave(hz * t));
  }
}

double Sine(double phase) { return std::sin(kTau * phase); }

// Eight bars of music at 120 beats a minute (16 s).
constexpr double kBeat = 0.5;
constexpr int kBars = 8;
constexpr double kMusicSeconds = kBars * 4 * kBeat;
constexpr double kLiftSeconds = 0.42;
constexpr double kCoinSeconds = 0.55;
constexpr double kClickSeconds = 0.05;

}  // namespace

std::vector<float> SynthesizeMusic(std::stop_token stop) {
  // Every note ends inside the loop, so the end meets the start without a
  // seam.
  const int roots[kBars] = {48, 45, 41, 43, 48, 45, 41, 43};     // C, A, F, G (bass octave)
  const int thirds[kBars] = {4, 3, 4, 4, 4, 3, 4, 4};            // major or minor chord
  std::vector<float> out(Samples(kMusicSeconds), 0.f);
  Noise noise;
  for (int bar = 0; bar < kBars; ++bar) {
    // Checked once a bar, so a stop request waits for at most the bar in progress.
    if (stop.stop_requested()) return {};
    double barStart = bar * 4 * kBeat;
    int root = roots[bar];
    for (int beat = 0; beat < 4; ++beat) {
      int bassNote = root + (beat == 2 ? 7 : 0);
      AddNote(out, barStart + beat * kBeat, kBeat * 0.9, NoteHz(bassNote), 0.55, Triangle, 0.01, 0.35);
    }
    const int chord[4] = {root + 24, root + 24 + thirds[bar], root + 31, root + 36};
    for (int step = 0; step < 8; ++step) {
      // Even bars climb the chord and odd ones descend: bar 0 plays 72, 76, 79, 84 twice, bar 1
      // plays 81, 76, 72, 69 twice.
      int note = chord[(bar % 2 == 0) ? step % 4 : 3 - step % 4];
      AddNote(out, barStart + step * kBeat / 2, kBeat / 2 * 0.85, NoteHz(note), 0.16, SoftSquare, 0.005, 0.12);
    }
    // A soft shaker on the off-beats.
    for (int beat = 0; beat < 4; ++beat) {
      size_t from = Samples(barStart + beat * kBeat + kBeat / 2), count = Samples(0.05);
      for (size_t i = 0; i < count && from + i < out.size(); ++i) {
        double t = static_cast<double>(i) / SYNTH_RATE;
        out[from + i] += static_cast<float>(0.08 * std::exp(-t / 0.012) * noise.Next());
      }
    }
  }
  Normalize(out, 0.32f);
  return out;
}

std::vector<float> SynthesizeLift() {
  // A rising heave: a tone gliding up an octave, with a breath of noise.
  constexpr double kLength = kLiftSeconds;
  std::vector<float> out(Samples(kLength), 0.f);
  Noise noise;
  double phase = 0, low = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / SYNTH_RATE;
    // Starts at 160 Hz and nears 380; the exponent below 1 makes the pitch rise faster at first,
    // reaching about 295 Hz at half time.
    double hz = 160 + 220 * std::pow(t / kLength, 0.7);
    // The phase is accumulated because the pitch changes: hz * t would apply the current pitch to
    // all the time already past and overshoot the glide.
    phase += hz / SYNTH_RATE;
    double env = Envelope(t, kLength, 0.03, 0.22);
    low += (noise.Next() - low) * 0.08;  // low-passed noise
    out[i] = static_cast<float>(env * (0.7 * SoftSquare(phase) * 0.6 + 0.5 * Sine(phase * 0.5) + 0.6 * low));
  }
  Normalize(out, 0.6f);
  return out;
}

std::vector<float> SynthesizeCoinCollected() {
  constexpr double kLength = kCoinSeconds;
  std::vector<float> out(Samples(kLength), 0.f);
  auto bell = [](double phase) { return std::sin(kTau * phase) + 0.35 * std::sin(kTau * phase * 2.0); };
  AddNote(out, 0.0, 0.09, NoteHz(83), 0.8, +bell, 0.002, 0.08);   // B5
  // Starts 10 ms before the first note ends, so it comes in under that note's release; 0.08 + 0.47
  // fills the 0.55 s clip.
  AddNote(out, 0.08, 0.47, NoteHz(88), 0.9, +bell, 0.002, 0.16);  // E6
  Normalize(out, 0.6f);
  return out;
}

std::vector<float> SynthesizeClick() {
  constexpr double kLength = kClickSeconds;
  std::vector<float> out(Samples(kLength), 0.f);
  Noise noise;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / SYNTH_RATE;
    double env = Envelope(t, kLength, 0.0005, 0.007);
    out[i] = static_cast<float>(env * (0.8 * Sine(1900 * t) + 0.25 * noise.Next()));
  }
  Normalize(out, 0.5f);
  return out;
}

std::vector<engine::SoundRecipe> GameSounds() {
  auto recipe = [](const char* name, double seconds, std::function<std::vector<float>(std::stop_token)> make) {
    engine::SoundRecipe r;
    r.name = name;
    // Rounded to whole samples as the buffers are, so the length matches what make returns (0.05 s
    // is 2205 samples).
    r.seconds = static_cast<float>(Samples(seconds)) / SYNTH_RATE;
    r.frequency = SYNTH_RATE;
    r.channels = 1;
    r.make = std::move(make);
    return r;
  };
  return {
      recipe(SoundConstant::MUSIC, kMusicSeconds, [](std::stop_token stop) { return SynthesizeMusic(stop); }),
      recipe(SoundConstant::LIFT, kLiftSeconds, [](std::stop_token) { return SynthesizeLift(); }),
      recipe(SoundConstant::COIN_COLLECTED, kCoinSeconds, [](std::stop_token) { return SynthesizeCoinCollected(); }),
      recipe("Click", kClickSeconds, [](std::stop_token) { return SynthesizeClick(); }),
  };
}

}  // namespace app
