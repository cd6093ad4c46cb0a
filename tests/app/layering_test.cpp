// The layers' dependencies point one way (docs/ARCHITECTURE.md): every
// quoted include in src/ (sources, headers and the .ipp parts of headers)
// is checked against the layer of the file that holds it. A new include
// that crosses a layer the wrong way fails here, naming the file and the
// include. The platform speaks no game either: its code (comments aside)
// names none of the game's words for its keys, commands and sounds, which
// belong to the app and game layers. The SDK's two directories depend one
// way (telemetry, the event logging and the game server's client, over
// services, the ad facade, configuration and the value type), and the game
// and the app reach the SDK through its facades (TarvelSdk, TarvelAdsSdk,
// the records), never its client's insides.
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

// What each layer may include. The SDK is one layer in two directories,
// telemetry above services.
const std::map<std::string, std::set<std::string>>& Allowed() {
  static const std::map<std::string, std::set<std::string>> allowed{
      {"platform", {"platform"}},
      {"sdl", {"sdl", "platform"}},
      {"framework", {"framework", "platform"}},
      {"services", {"services", "framework", "platform"}},
      {"telemetry", {"services", "telemetry", "framework", "platform"}},
      {"game", {"game", "services", "telemetry", "framework", "platform"}},
      {"app", {"app", "game", "services", "telemetry", "framework", "platform", "sdl"}},
  };
  return allowed;
}

// The SDK's insides: its game-server client, the outbox and the loggers
// behind TarvelSdk. Only the SDK includes them.
const std::set<std::string>& SdkInsides() {
  static const std::set<std::string> insides{
      "telemetry/server_logger.hpp", "telemetry/socket_connection.hpp", "telemetry/socket_handlers.hpp",
      "telemetry/report_delivery.hpp", "telemetry/outbox.hpp",         "telemetry/tarvel_logger.hpp",
      "telemetry/adjust_logger.hpp",   "telemetry/adjust_manager.hpp",  "telemetry/event_cache.hpp",
      "telemetry/event_io.hpp",
  };
  return insides;
}

bool InSdk(const std::string& file) {
  const std::string layer = LayerOf(file);
  return layer == "services" || layer == "telemetry";
}

// Whether `file` (a path under src/) may include `include` (as written);
// includes outside the layers (generated headers, libraries) are free.
bool MayInclude(const std::string& file, const std::string& include) {
  if (SdkInsides().count(include) > 0 && !InSdk(file)) return false;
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

// Whether `code` (comments taken out) names `word` as a whole word.
bool NamesWord(const std::string& code, const std::string& word) {
  for (size_t at = code.find(word); at != std::string::npos; at = code.find(word, at + 1)) {
    const bool starts = at == 0 || !IsWordCharacter(code[at - 1]);
    const bool ends = at + word.size() == code.size() || !IsWordCharacter(code[at + word.size()]);
    if (starts && ends) return true;
  }
  return false;
}

// The game words that `text` of `file` (a path under src/platform/) names
// as whole words outside its comments.
std::vector<std::string> GameWordsIn(const std::string& file, const std::string& text) {
  const std::string code = WithoutComments(text);
  std::vector<std::string> found;
  for (const char* gameWord : GAME_WORDS) {
    const std::string word = gameWord;
    if (IsPlatformsOwn(file, word)) continue;
    if (NamesWord(code, word)) found.push_back(word);
  }
  return found;
}

// The SDK's client by name, outside the SDK: the game and the app go
// through TarvelSdk instead.
constexpr const char* SDK_INSIDE_NAMES[] = {"ServerLogger", "SocketConnection", "ReportDelivery", "Outbox"};

std::vector<std::string> SdkInsidesNamedIn(const std::string& text) {
  const std::string code = WithoutComments(text);
  std::vector<std::string> found;
  for (const char* name : SDK_INSIDE_NAMES)
    if (NamesWord(code, name)) found.push_back(name);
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
      {"services/tarvel_ads_sdk.cpp", "telemetry/tarvel_sdk.hpp", false},
      {"services/firebase_manager.hpp", "telemetry/any_value.hpp", false},
      {"services/ads_max.ipp", "telemetry/server_logger.hpp", false},
      {"telemetry/tarvel_sdk_requests.cpp", "telemetry/server_logger.hpp", true},
      {"game/popup_leaderboard.cpp", "telemetry/server_logger.hpp", false},
      {"app/network_pacing.cpp", "telemetry/report_delivery.hpp", false},
      {"app/content/splash_content.cpp", "telemetry/tarvel_logger.hpp", false},
      {"game/view_leaderboard.cpp", "telemetry/tarvel_sdk.hpp", true},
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

TEST(Layering, TheGameAndTheAppNameNoneOfTheSdksInsides) {
  struct Case {
    const char* text;
    std::vector<std::string> found;
  } const cases[] = {
      {"Tarvel::ServerLogger* c = Tarvel::ServerLogger::Instance();", {"ServerLogger"}},
      {"// not ServerLogger::Instance()\nTarvel::TarvelSdk::IsOnline();", {}},
      {"auto n = client->Reports(); Outbox o; MyServerLoggerView v;", {"Outbox"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SdkInsidesNamedIn(c.text), c.found) << c.text;

  const fs::path src = fs::path(TARVEL_SOURCE_DIR) / "src";
  std::vector<std::string> named;
  for (const char* layer : {"game", "app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(src / layer)) {
      if (!IsSource(entry)) continue;
      std::ifstream in(entry.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const std::string& name : SdkInsidesNamedIn(text))
        named.push_back(fs::relative(entry.path(), src).generic_string() + ": " + name);
    }
  }
  EXPECT_TRUE(named.empty()) << ::testing::PrintToString(named);
}
