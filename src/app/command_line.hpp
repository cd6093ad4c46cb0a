// tarvel-lift's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/result.hpp"

namespace app {

struct AppOptions {
  bool headless = false;
  bool fast = false;        // frames back to back on the manual clock
  bool autoplay = false;
  bool help = false;
  bool newGame = false;     // move the current save aside and start over
  std::optional<std::string> dataDir;
  std::optional<std::string> assetsDir;
  std::optional<std::string> server;        // game-server address
  std::optional<std::string> remoteConfig;  // URL or JSON file
  // QA settings of the service stand-ins, each a file or an inline list.
  std::optional<std::string> ads;
  std::optional<std::string> analytics;
  std::optional<std::string> attribution;
  std::optional<std::string> social;
  std::optional<double> seconds;            // stop after N seconds of game time
  double dt = 1.0 / 60.0;                   // headless frame length
  std::optional<std::string> script;
  std::optional<std::string> screenshot;
};

// The options, or the first bad one named ("unknown option '--bogus'").
engine::Result<AppOptions> ParseCommandLine(const std::vector<std::string>& args);
std::string Usage();

}  // namespace app
