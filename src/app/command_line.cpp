#include "app/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/frontend/window_keys.hpp"

namespace app {

namespace {

// A finite decimal number and nothing else ("inf", "nan" and "1e999" are not).
bool ParseFinite(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && p == end && std::isfinite(out);
}

constexpr double kMinDt = 0.0001;
constexpr double kMaxDt = 1.0;

// Why `path` cannot be read as a script, or empty when it can.
std::string ScriptProblem(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return "'" + path + "' does not exist";
  if (!std::filesystem::is_regular_file(status)) return "'" + path + "' is not a regular file";
  std::ifstream in(path);
  if (!in) return "'" + path + "' cannot be read";
  return {};
}

}  // namespace

std::string Usage() {
  std::string keys = "\nkeys in the game window:\n";
  for (const auto& [key, does] : engine::WINDOW_KEYS) {
    std::string line = "  " + std::string(key);
    line.resize(std::max<size_t>(line.size() + 1, 26), ' ');
    keys += line + std::string(does) + "\n";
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

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult r;
  AppOptions& o = r.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
        r.error = "option " + a + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    // A finite number in [min, max]; `range` says it in words.
    auto number = [&](double& into, double min, double max, const char* range) {
      std::optional<std::string> text;
      if (!value(text)) return false;
      if (!ParseFinite(*text, into) || into < min || into > max) {
        r.error = "option " + a + " needs " + range + ", got '" + *text + "'";
        return false;
      }
      return true;
    };
    bool ok = true;
    if (a == "--headless") o.headless = true;
    else if (a == "--fast") o.fast = true;
    else if (a == "--autoplay") o.autoplay = true;
    else if (a == "--help" || a == "-h") o.help = true;
    else if (a == "--new-game") o.newGame = true;
    else if (a == "--data-dir") ok = value(o.dataDir);
    else if (a == "--assets") ok = value(o.assetsDir);
    else if (a == "--server") ok = value(o.server);
    else if (a == "--remote-config") ok = value(o.remoteConfig);
    else if (a == "--ads") ok = value(o.ads);
    else if (a == "--analytics") ok = value(o.analytics);
    else if (a == "--attribution") ok = value(o.attribution);
    else if (a == "--social") ok = value(o.social);
    else if (a == "--script") {
      ok = value(o.script);
      if (ok) {
        if (std::string problem = ScriptProblem(*o.script); !problem.empty()) {
          r.error = "option --script needs a readable file: " + problem;
          ok = false;
        }
      }
    }
    else if (a == "--screenshot") ok = value(o.screenshot);
    else if (a == "--seconds") {
      double s = 0;
      ok = number(s, 0, std::numeric_limits<double>::max(), "a number of seconds, 0 or more");
      if (ok) o.seconds = s;
    } else if (a == "--dt") {
      ok = number(o.dt, kMinDt, kMaxDt, "a frame length from 0.0001 to 1 second");
    } else {
      r.error = "unknown option '" + a + "'";
      ok = false;
    }
    if (!ok) return r;
  }
  return r;
}

}  // namespace app
