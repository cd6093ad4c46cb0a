#include "app/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/frontend/window_keys.hpp"

namespace app {

namespace {

bool ParsePositive(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out) && out > 0;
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
         "  --seconds N             stop after N seconds of game time\n"
         "  --dt S                  headless frame length in seconds (default 1/60)\n"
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
    auto number = [&](double& into) {
      std::optional<std::string> text;
      if (!value(text)) return false;
      if (!ParsePositive(*text, into)) {
        r.error = "option " + a + " needs a positive number, got '" + *text + "'";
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
    else if (a == "--script") ok = value(o.script);
    else if (a == "--screenshot") ok = value(o.screenshot);
    else if (a == "--seconds") {
      double s = 0;
      ok = number(s);
      if (ok) o.seconds = s;
    } else if (a == "--dt") {
      ok = number(o.dt);
    } else {
      r.error = "unknown option '" + a + "'";
      ok = false;
    }
    if (!ok) return r;
  }
  return r;
}

}  // namespace app
