// The layers' dependencies point one way (docs/ARCHITECTURE.md): every
// quoted include in src/ (sources, headers and the .ipp parts of headers)
// is checked against the layer of the file that holds it. A new include
// that crosses a layer the wrong way fails here, naming the file and the
// include. The platform speaks no game either: its code (comments aside)
// names none of the game's words for its keys, commands and sounds, which
// belong to the app and game layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The sources, headers and header parts (.ipp) under src/.
bool IsSource(const fs::directory_entry& entry) {
  const std::string ext = entry.path().extension().string();
  return entry.is_regular_file() && (ext == ".cpp" || ext == ".hpp" || ext == ".ipp");
}

// Words of the game that the platform does not name.
constexpr const char* GAME_WORDS[] = {"Lift", "Sell", "Bag", "Upgrade", "Leaderboard", "CoinCollected"};
// Where one of them is the platform's own word: engine.io's upgrade packet.
bool IsPlatformsOwn(const std::string& file, const std::string& word) {
  return word == "Upgrade" && file.rfind("platform/net/", 0) == 0;
}

// `text` without its comments; string and character literals are kept
// whole (a "//" in an address starts no comment).
std::string WithoutComments(const std::string& text) {
  std::string code;
  code.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '/' && next == '/') {
      i = std::min(text.find('\n', i), text.size()) - 1;
      code += ' ';
    } else if (c == '/' && next == '*') {
      const size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? text.size() : end + 1;
      code += ' ';
    } else if (c == '"' || c == '\'') {
      code += c;
      for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) code += text[i++];
        code += text[i];
      }
      if (i < text.size()) code += text[i];
    } else {
      code += c;
    }
  }
  return code;
}

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The game words that `text` of `file` (a path under src/platform/) names
// as whole words outside its comments.
std::vector<std::string> GameWordsIn(const std::string& file, const std::string& text) {
  const std::string code = WithoutComments(text);
  std::vector<std::string> found;
  for (const char* gameWord : GAME_WORDS) {
    const std::string word = gameWord;
    if (IsPlatformsOwn(file, word)) continue;
    for (size_t at = code.find(word); at != std::string::npos; at = code.find(word, at + 1)) {
      const bool starts = at == 0 || !IsWordCharacter(code[at - 1]);
      const bool ends = at + word.size() == code.size() || !IsWordCharacter(code[at + word.size()]);
      if (starts && ends) {
        found.push_back(word);
        break;
      }
    }
  }
  return found;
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
    if (!IsSource(entry)) continue;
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

TEST(Layering, TheWordCheckFindsTheGamesWordsInCodeButNotInComments) {
  struct Case {
    const char* file;
    const char* text;
    std::vector<std::string> found;
  } const cases[] = {
      {"platform/frontend/desktop.hpp", "enum class Command { Lift, Sell, Bag, Back };", {"Lift", "Sell", "Bag"}},
      {"platform/frontend/sdl/sound.cpp", "Register(\"CoinCollected\");", {"CoinCollected"}},
      {"platform/ui/keys.ipp", "case 'L': Open(Leaderboard::Upgrade);", {"Upgrade", "Leaderboard"}},
      {"platform/core/signal.hpp", "//   class Lift {\nint x; /* a Sell\n and a Bag */", {}},
      {"platform/core/words.cpp", "bool lifting = Lifted || Sells || Bags;", {}},
      {"platform/net/engine_io_packet.hpp", "enum class EnginePacketType { Upgrade = '5' };", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(GameWordsIn(c.file, c.text), c.found) << c.file << ": " << c.text;
}

TEST(Layering, ThePlatformNamesNoneOfTheGamesWords) {
  const fs::path src = fs::path(TARVEL_SOURCE_DIR) / "src";
  std::vector<std::string> named;
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src / "platform")) {
    if (!IsSource(entry)) continue;
    ++files;
    const std::string file = fs::relative(entry.path(), src).generic_string();
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& word : GameWordsIn(file, text)) named.push_back(file + ": " + word);
  }
  EXPECT_GT(files, 50u) << "the platform's sources were not found under " << src;
  EXPECT_TRUE(named.empty()) << ::testing::PrintToString(named);
}
