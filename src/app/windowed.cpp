/*
 * Runs the game through the desktop front-end and prepares headless play when that fails.
 * RunWindowed settles how ads close, then hands the runtime and a filled WindowRun to the
 * front-end. A failed load and a failed run end in the same result, so one fallback serves both.
 */
#include "app/windowed.hpp"

#include "app/app.hpp"
#include "app/content/content.hpp"
#include "app/game_keys.hpp"
#include "app/game_sounds.hpp"
#include "build_settings.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/frontend/desktop.hpp"
#include "platform/standins/ad_mediation.hpp"

namespace app {

int RunWindowed(App& app) {
  // A player is at the window: shown ads wait for the close control (unless
  // the bot plays, which does not look for it).
  auto& ads = engine::standins::AdMediation::Instance();
  auto settings = ads.settings();
  settings.autoClose = app.options().autoplay;
  ads.Configure(settings);

  engine::Result<void> shown = engine::Failure{""};
  if (auto desktop = engine::frontend::LoadDesktop(); !desktop) {
    shown = engine::Failure{desktop.error()};
  } else {
    engine::frontend::WindowRun run;
    run.title = App::kWindowTitle;
    run.console = app.consoleLines();
    run.consoleButton = build_settings::DEV_BUILD;
    run.keys = GameKeys();
    run.sounds = GameSounds();
    const std::optional<double> limit = app.options().seconds;
    // Unscaled time keeps the game's time scale from stretching the limit: with 5 seconds, the
    // first check at 5.0 or later stops the run; without a limit this stays false.
    run.stop = [limit] { return limit && engine::Time::unscaledTimeAsDouble() >= *limit; };
    shown = (*desktop)->RunWindow(app.runtime(), run);
  }
  if (!shown) {
    engine::Log::Message("No game window (" + shown.error() + "): the game plays itself headless");
    // Headless play has nobody to close an ad, so this overrides the autoplay choice above.
    settings.autoClose = true;
    ads.Configure(settings);
    content::RegisterSilentSounds();
    return NO_WINDOW;
  }
  return 0;
}

engine::Result<void> SaveScreenshot(engine::Runtime& runtime, const std::string& file) {
  auto desktop = engine::frontend::LoadDesktop();
  if (!desktop) return engine::Failure{"cannot write " + file + ": " + desktop.error()};
  return (*desktop)->SaveScreenshot(runtime, file);
}

}  // namespace app
