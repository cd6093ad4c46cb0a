// The game against a development server whose board is seeded: player i
// (1..count, made in order on a fresh server, so its id is "p" and i in six
// digits) has a best height of 2*i ft, a country from one of six time zones
// and, every seventh, a name. Used by the leaderboard tests of the app and
// of the front-end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "game/game_data.hpp"
#include "platform/core/game_object.hpp"
#include "platform/ui/text.hpp"
#include "platform/net/devserver_player.hpp"
#include "devserver_fixture.hpp"
#include "test_paths.hpp"
#include "telemetry/server_logger.hpp"

namespace leaderboardtest {

inline constexpr const char* ZONES[] = {"Asia/Tokyo",    "Europe/Paris", "America/New_York",
                                        "Europe/Berlin", "Asia/Seoul",   "Australia/Sydney"};
inline constexpr const char* COUNTRIES[] = {"JP", "FR", "US", "DE", "KR", "AU"};
inline constexpr const char* NAMES[] = {"Ava", "Ben", "Chloe", "Dmitri", "Emi"};

struct Seeded {
  std::string id;
  int height;
  std::string country;
  std::string name;  // empty: none
};

inline Seeded SeededPlayer(int i) {
  char id[16];
  std::snprintf(id, sizeof id, "p%06d", i);
  return {id, 2 * i, COUNTRIES[i % 6], i % 7 == 0 ? NAMES[(i / 7) % 5] : ""};
}

inline void SeedBoard(const testsupport::DevServer& server, int count) {
  for (int i = 1; i <= count; ++i) {
    devserver_test::Player p(server);
    const Seeded s = SeededPlayer(i);
    auto init = p.Ask("init_session", {{"accessToken", nullptr}, {"timeZone", ZONES[i % 6]}});
    ASSERT_EQ(init["userInfo"]["id"], s.id);
    nlohmann::json values = {{"bestHeightFt", std::to_string(s.height)}};
    if (!s.name.empty()) values["name"] = s.name;
    p.Ask("update_property", {{"keyValues", values}});
  }
}

// The text of the label at `path`, or a line saying there is none.
inline std::string TextAt(const std::string& path) {
  engine::GameObject* object = engine::GameObject::Find(path);
  engine::Text* text = object ? object->GetComponent<engine::Text>() : nullptr;
  return text ? text->text : "<no text at " + path + ">";
}

inline bool Shown(const std::string& path) {
  engine::GameObject* object = engine::GameObject::Find(path);
  return object && object->activeInHierarchy();
}

// The whole game, headless on the manual clock, talking to `serverUrl`.
class Game {
 public:
  explicit Game(const std::string& serverUrl) {
    app::AppOptions o;
    o.headless = true;
    o.fast = true;
    o.dataDir = data_.Path().string();
    o.assetsDir = std::string(TARVEL_SOURCE_DIR) + "/assets";
    o.server = serverUrl;
    application_ = std::make_unique<app::App>(o);
    // The game's start-up runs once per process; a game run earlier in this
    // process left its progress record behind. This game starts fresh.
    GameData::Init();
    application_->loop().RunSeconds(5);  // past the splash
  }

  app::App& app() { return *application_; }
  void RunSeconds(double seconds) { application_->loop().RunSeconds(seconds); }

  // Runs the game about as fast as real time (the network's) until `done`
  // holds or `patience` has passed; returns whether it held. The lift cycle
  // goes on meanwhile, so the player's best may grow a little by itself.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      RunSeconds(0.02);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  static bool Connected() {
    Tarvel::ServerLogger* client = Tarvel::ServerLogger::Instance();
    return client && client->IsConnected();
  }

 private:
  testsupport::TempDir data_;
  std::unique_ptr<app::App> application_;
};

}  // namespace leaderboardtest
