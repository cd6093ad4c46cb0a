/*
 * Turns the program's arguments into an AppOptions, or into a Failure whose text names the
 * problem. ParseCommandLine walks the list once, left to right, and stops at the first argument it
 * cannot accept, so a caller gets complete options or none. Numbers are checked for form and range
 * and a script path for being readable, while the other values are stored as given. Usage builds
 * the help text and takes its key list from WindowKeys.
 */
#include "app/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app/game_keys.hpp"

namespace app {

namespace {

// A finite decimal number and nothing else ("inf", "nan" and "1e999" are not).
bool ParseFinite(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  // from_chars stops at the first character that does not fit, so "5s" stores 5 in `out` but fails
  // on p != end. Callers must not use `out` after a false return.
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && p == end && std::isfinite(out);
}

// These limits are also written out in the usage text and in the --dt error message; change all
// three together.
constexpr double kMinDt = 0.0001;
constexpr double kMaxDt = 1.0;

// Whether `path` can be read as a script.
engine::Result<void> CheckScript(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return engine::Failure{"'" + path + "' does not exist"};
  // Tested before opening, because opening a directory can succeed on some systems and opening a
  // named pipe can block.
  if (!std::filesystem::is_regular_file(status)) return engine::Failure{"'" + path + "' is not a regular file"};
  std::ifstream in(path);
  if (!in) return engine::Failure{"'" + path + "' cannot be read"};
  return {};
}

}  // namespace

std::string Usage() {
  std::string keys = "\nkeys in the game window:\n";
  for (const auto& [key, does] : WindowKeys()) {
    std::string line = "  " + key;
    // Descriptions line up at column 26: a 7-character line is padded to 26. A 32-character one
    // becomes 33, so at least one space follows the key.
    line.resize(std::max<size_t>(line.size() + 1, 26), ' ');
    keys += line + does + "\n";
  }
  return "usage: tarvel-lift [options]\n"
         "  --headless              run without a window\n"
         "  --fast                  headless frames back to back (game time, not wall time)\n"
         "  --autoplay              a bot plays: lifts, sells, buys and upgrades\n"
         "  --seconds N             stop after N seconds of game time (0 or more)\n"
         "  --dt S                  headless frame length in seconds, 0.0001 to 1 (default 1/60)\n"
         "  --script FILE           run a play script (see docs/scripts.md)\n"
         "  --screenshot FILE       render the last frame to a PNG\n"
         "  --data-dir DIR          where saves and logs go\n"
         "  --assets DIR            packaged assets directory\n"
         "  --server URL            game-server address\n"
         "  --remote-config SRC     remote configuration URL or JSON file\n"
         "  --ads SETTINGS          ad stand-in settings (file or key=value,...)\n"
         "  --analytics SETTINGS    analytics and remote-configuration stand-in settings\n"
         "  --attribution SETTINGS  attribution stand-in settings\n"
         "  --social SETTINGS       social-platform stand-in settings\n"
         "  --new-game              start over: the current save is moved aside (kept) first\n"
         "  --help                  this text\n" +
         keys;
}

engine::Result<AppOptions> ParseCommandLine(const std::vector<std::string>& args) {
  using engine::Failure;
  AppOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The option's value: the next argument, unless that is an option.
    auto value = [&](std::optional<std::string>& into) -> engine::Result<void> {
      // Two dashes mark an option, so "--seconds -5" takes "-5" as its value and is then refused
      // by the range check.
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) return Failure{"option " + a + " needs a value"};
      // Moves the loop's own index, so the value is not read again as an option.
      into = args[++i];
      return {};
    };
    // A finite number in [min, max]; `range` says it in words.
    auto number = [&](double min, double max, const char* range) -> engine::Result<double> {
      std::optional<std::string> text;
      if (auto given = value(text); !given) return Failure{given.error()};
      double n = 0;
      if (!ParseFinite(*text, n) || n < min || n > max)
        return Failure{"option " + a + " needs " + range + ", got '" + *text + "'"};
      return n;
    };
    // Starts as success; the plain flags leave it that way.
    engine::Result<void> step;
    if (a == "--headless") o.headless = true;
    else if (a == "--fast") o.fast = true;
    else if (a == "--autoplay") o.autoplay = true;
    else if (a == "--help" || a == "-h") o.help = true;
    else if (a == "--new-game") o.newGame = true;
    else if (a == "--data-dir") step = value(o.dataDir);
    else if (a == "--assets") step = value(o.assetsDir);
    else if (a == "--server") step = value(o.server);
    else if (a == "--remote-config") step = value(o.remoteConfig);
    else if (a == "--ads") step = value(o.ads);
    else if (a == "--analytics") step = value(o.analytics);
    else if (a == "--attribution") step = value(o.attribution);
    else if (a == "--social") step = value(o.social);
    else if (a == "--script") {
      step = value(o.script);
      if (step) {
        // Checked at parse time, so a bad path is reported before App is built; App::RunScript
        // opens the file later.
        if (auto readable = CheckScript(*o.script); !readable)
          step = Failure{"option --script needs a readable file: " + readable.error()};
      }
    }
    else if (a == "--screenshot") step = value(o.screenshot);
    else if (a == "--seconds") {
      // The upper bound excludes no finite number. Without the option, o.seconds stays empty and
      // App::RunFreely has no time limit.
      auto s = number(0, std::numeric_limits<double>::max(), "a number of seconds, 0 or more");
      if (s) o.seconds = *s;
      else step = Failure{s.error()};
    } else if (a == "--dt") {
      auto dt = number(kMinDt, kMaxDt, "a frame length from 0.0001 to 1 second");
      if (dt) o.dt = *dt;
      else step = Failure{dt.error()};
    } else {
      step = Failure{"unknown option '" + a + "'"};
    }
    if (!step) return Failure{step.error()};
  }
  return o;
}

}  // namespace app
