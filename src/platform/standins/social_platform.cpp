/*
 * Plays the part of a social service with timers and queued notifications instead of a network.
 * Initialize starts a delayed step that settles the outcome, may schedule a covering screen and
 * then calls back. Opening or closing the screen changes the shared State at once, while the
 * hide-game callback hears of it later through the main-thread queue. Each delayed step carries
 * the generation it was made in and is dropped if a reset has happened since.
 */
#include "platform/standins/social_platform.hpp"

#include <cstdint>
#include <utility>

#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/process_state.hpp"
#include "platform/core/tween.hpp"

namespace engine::standins {

namespace {

struct State {
  SocialPlatformSettings settings;
  bool initialized = false;
  bool starting = false;
  bool screenShown = false;
  int activations = 0;
  SocialPlatform::HideGameCallback onHideGame;
  uint64_t generation = 1;  // moves on at a reset, so steps of before do nothing
};

State& S() {
  static State state;
  return state;
}

// Not initialized, no callbacks, default settings; the generation moves on,
// so steps still pending from before do nothing.
const ProcessReset kReset{[] {
  // Read before the state is replaced, because a fresh State starts at 1 again: going from 1 to 2
  // keeps steps made under 1 from matching.
  const uint64_t next = S().generation + 1;
  S() = State{};
  S().generation = next;
}};

// Runs `step` after `seconds` of unscaled time, unless reset meanwhile.
void After(double seconds, std::function<void()> step) {
  Tweens::DelayedCall(
      static_cast<float>(seconds),
      [generation = S().generation, step = std::move(step)] {
        if (generation == S().generation) step();
      },
      /*ignoreTimeScale=*/true);
}

// Hands a notification to the caller through the main-thread queue.
void Deliver(std::function<void()> notify) {
  MainThread::Post([generation = S().generation, notify = std::move(notify)] {
    if (generation == S().generation) notify();
  });
}

void TellHideGame(bool isGameShown) {
  Deliver([isGameShown] {
    // The callback is looked up at delivery, so one replaced in the meantime is the one that
    // hears.
    if (S().onHideGame) S().onHideGame(isGameShown);
  });
}

void CoverByItself() {
  const SocialPlatformSettings& s = S().settings;
  if (s.coverAt < 0) return;
  After(s.coverAt, [] {
    SocialPlatform::ShowOwnScreen();
    // The closing timer starts when the cover time comes, and coverFor is read then, so a
    // Configure made before that still counts.
    After(S().settings.coverFor, [] { SocialPlatform::CloseOwnScreen(); });
  });
}

}  // namespace

const SettingsSchema<SocialPlatformSettings>& SocialPlatformSettings::Schema() {
  using P = SocialPlatformSettings;
  static const SettingsSchema<P> schema = [] {
    SettingsSchema<P> s("social platform settings");
    s.Seconds("initLatency", &P::initLatency)
        .Flag("initFails", &P::initFails)
        .Seconds("coverAt", &P::coverAt)
        .Seconds("coverFor", &P::coverFor);
    return s;
  }();
  return schema;
}

SocialPlatformSettings SocialPlatformSettings::Load(std::string_view fileOrList) { return Schema().Load(fileOrList); }

void SocialPlatform::Configure(const SocialPlatformSettings& settings) { S().settings = settings; }
const SocialPlatformSettings& SocialPlatform::Settings() { return S().settings; }

bool SocialPlatform::IsInitialized() { return S().initialized; }

void SocialPlatform::Initialize(InitCompleteCallback onInitComplete, HideGameCallback onHideGame) {
  State& s = S();
  if (s.starting) {
    Log::Error("social platform: initialize while a start is under way; ignored");
    return;
  }
  s.starting = true;
  s.onHideGame = std::move(onHideGame);
  After(s.settings.initLatency, [onInitComplete = std::move(onInitComplete)] {
    State& state = S();
    // Cleared before the callback runs, so the callback may itself call Initialize again, for
    // example after a failed start.
    state.starting = false;
    state.initialized = !state.settings.initFails;
    // A failed start schedules no cover; the caller is still told below.
    if (state.initialized) CoverByItself();
    if (onInitComplete) onInitComplete();
  });
}

void SocialPlatform::ActivateApp() {
  if (!S().initialized) {
    Log::Error("social platform: activation reported before initialization; ignored");
    return;
  }
  ++S().activations;
}

int SocialPlatform::ActivationCount() { return S().activations; }

void SocialPlatform::ShowOwnScreen() {
  State& s = S();
  // Opening an open screen or closing a closed one sends nothing, so the notifications alternate
  // between false and true. A timed close after a close by hand therefore has no effect.
  if (!s.initialized || s.screenShown) return;
  s.screenShown = true;
  TellHideGame(false);
}

void SocialPlatform::CloseOwnScreen() {
  State& s = S();
  if (!s.screenShown) return;
  s.screenShown = false;
  TellHideGame(true);
}

void SocialPlatform::ToggleOwnScreen() {
  if (S().screenShown)
    CloseOwnScreen();
  else
    ShowOwnScreen();
}

bool SocialPlatform::IsOwnScreenShown() { return S().screenShown; }


}  // namespace engine::standins
