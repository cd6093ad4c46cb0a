// Stand-in for the social-platform service: initialize (the init-complete
// callback comes later), whether it is initialized, activation reports, and
// the hide-game callback the service raises while its own screens cover the
// game. Like the real one it answers asynchronously and on the main thread.
//
// QA drives it with SocialPlatformSettings (a settings file or list): how
// long initialization takes, whether it fails, and a time at which the
// service's own screen covers the game on its own. A front-end key calls
// ToggleOwnScreen for the same effect by hand.
//
// Timing runs on the runtime's unscaled frame time: the game stops its
// scaled time while the screen is up, and the screen must still close.
// Main thread only; it needs a live engine::Runtime for its timers.
#pragma once

#include <functional>
#include <string_view>

#include "platform/core/settings_list.hpp"

namespace engine::standins {

struct SocialPlatformSettings {
  double initLatency = 0.5;  // seconds from initialize to the init-complete callback
  bool initFails = false;    // the callback comes, but the service is not initialized
  double coverAt = -1;       // seconds after initialization at which its own screen covers the game; < 0: never
  double coverFor = 3;       // seconds that screen stays up

  static const SettingsSchema<SocialPlatformSettings>& Schema();
  // From a settings file or an inline list; problems are logged, defaults kept.
  static SocialPlatformSettings Load(std::string_view fileOrList);
};

class SocialPlatform {
 public:
  using InitCompleteCallback = std::function<void()>;
  using HideGameCallback = std::function<void(bool isGameShown)>;

  static void Configure(const SocialPlatformSettings& settings);
  static const SocialPlatformSettings& Settings();

  static bool IsInitialized();
  // Starts the service; `onInitComplete` runs after initLatency, whether or
  // not the start succeeded. A call while a start is under way is ignored.
  static void Initialize(InitCompleteCallback onInitComplete, HideGameCallback onHideGame);
  // One application activation; ignored before initialization.
  static void ActivateApp();
  static int ActivationCount();

  // The service's own screen over the game: the hide-game callback hears
  // false when it opens and true when it closes. Only once initialized.
  static void ShowOwnScreen();
  static void CloseOwnScreen();
  static void ToggleOwnScreen();
  static bool IsOwnScreenShown();
};

}  // namespace engine::standins
