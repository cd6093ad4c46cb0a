// The layers' dependencies point one way (docs/ARCHITECTURE.md): every
// quoted include in src/ is checked against the layer of the file that
// holds it. A new include that crosses a layer the wrong way fails here,
// naming the file and the include.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>


namespace {

namespace fs = std::filesystem;

// The layer of a path under src/: its first directory, except the SDL
// front-end, which is a layer of its own on top of the platform.
std::string LayerOf(const std::string& path) {
  if (path.rfind("platform/frontend/sdl/", 0) == 0) return "sdl";
  return path.substr(0, path.find('/'));
}

// What each layer may include. The SDK (services, telemetry) is one layer
// in two directories.
const std::map<std::string, std::set<std::string>>& Allowed() {
  static const std::map<std::string, std::set<std::string>> allowed{
      {"platform", {"platform"}},
      {"sdl", {"sdl", "platform"}},
      {"framework", {"framework", "platform"}},
      {"services", {"services", "telemetry", "framework", "platform"}},
      {"telemetry", {"services", "telemetry", "framework", "platform"}},
      {"game", {"game", "services", "telemetry", "framework", "platform"}},
      {"app", {"app", "game", "services", "telemetry", "framework", "platform", "sdl"}},
  };
  return allowed;
}

// Whether `file` (a path under src/) may include `include` (as written);
// includes outside the layers (generated headers, libraries) are free.
bool MayInclude(const std::string& file, const std::string& include) {
  const auto& allowed = Allowed();
  const auto to = allowed.find(LayerOf(include));
  if (include.find('/') == std::string::npos || to == allowed.end()) return true;
  const auto from = allowed.find(LayerOf(file));
  return from != allowed.end() && from->second.count(to->first) > 0;
}

}  // namespace

TEST(Layering, TheRuleRefusesAnIncludeAgainstTheDirection) {
  struct Case {
    const char* file;
    const char* include;
    bool allowed;
  } const cases[] = {
      {"game/game_controller.cpp", "framework/singleton.hpp", true},
      {"telemetry/tarvel_sdk.cpp", "services/tarvel_config.hpp", true},
      {"app/windowed.cpp", "platform/frontend/sdl/sdl_frontend.hpp", true},
      {"platform/core/runtime.cpp", "game/game_manager.hpp", false},
      {"platform/ui/button.cpp", "platform/frontend/sdl/ui_painter.hpp", false},
      {"framework/sound.cpp", "services/tarvel_ads_sdk.hpp", false},
      {"services/ads_max.cpp", "game/game_data.hpp", false},
      {"game/popup_bag.cpp", "app/content/panels.hpp", false},
      {"platform/core/application.cpp", "build_settings.hpp", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MayInclude(c.file, c.include), c.allowed) << c.file << " -> " << c.include;
}

TEST(Layering, NoIncludeInTheSourcesCrossesALayerTheWrongWay) {
  const fs::path src = fs::path(TARVEL_SOURCE_DIR) / "src";
  const std::regex quoted(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<std::string> crossings;
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    ++files;
    const std::string file = fs::relative(entry.path(), src).generic_string();
    std::ifstream in(entry.path());
    std::smatch m;
    for (std::string line; std::getline(in, line);)
      if (std::regex_search(line, m, quoted) && !MayInclude(file, m[1].str())) crossings.push_back(file + " -> " + m[1].str());
  }
  EXPECT_GT(files, 100u) << "the sources were not found under " << src;
  EXPECT_TRUE(crossings.empty()) << ::testing::PrintToString(crossings);
}
