// Shared by the game-server tests: the service layer from scratch, a fresh
// device record (RemotePref), the development server on a loopback port, and
// readers of what the server received, with the keys in the order they came.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "../services/sdk_test_support.hpp"
#include "platform/json/json.hpp"
#include "platform/net/http_get.hpp"
#include "support/devserver_fixture.hpp"
#include "telemetry/remote_pref.hpp"
#include "telemetry/server_logger.hpp"

namespace gameservertest {

using Tarvel::Core::Pref::RemotePref;

// The keys of a JSON object, in order.
inline std::vector<std::string> Keys(const engine::json::Value& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

class GameServerTest : public sdktest::SdkTest {
 protected:
  // A client on its own object, set up as scene data would; `activate` runs
  // its first frame (which opens the connection).
  Tarvel::ServerLogger* MakeClient(bool activate = true) {
    Tarvel::ServerLogger* made = nullptr;
    h.Build([&] {
      auto* go = engine::GameObject::Create("TarvelSdk");
      made = go->AddComponent<Tarvel::ServerLogger>();
      made->serverAddress = server.Url();
      made->userProperties = {"bestHeightFt"};
      return go;
    });
    if (activate) h.Frames(1);
    return made;
  }

  bool WaitFor(const std::function<bool()>& done) { return testsupport::DrainUntil(done); }

  // The first argument of every `eventName` the server received, in order.
  std::vector<engine::json::Value> Received(const std::string& eventName) const {
    const auto response = server.GetAsOperator("/debug/state");
    EXPECT_TRUE(response.Ok()) << response.error;
    std::vector<engine::json::Value> out;
    if (!response.Ok()) return out;
    const engine::json::Value state = engine::json::Parse(response.body);
    for (const auto& r : state["received"])
      if (r["event"] == eventName) out.push_back(r["args"].empty() ? engine::json::Value() : r["args"][0]);
    return out;
  }

  // Waits until the server has received `count` events of `eventName`.
  std::vector<engine::json::Value> WaitForReceived(const std::string& eventName, size_t count) {
    std::vector<engine::json::Value> got;
    auto nextLook = std::chrono::steady_clock::now();
    WaitFor([&] {
      // The main-thread queue is drained between looks; the server is asked less often.
      if (std::chrono::steady_clock::now() < nextLook) return false;
      nextLook = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
      got = Received(eventName);
      return got.size() >= count;
    });
    EXPECT_GE(got.size(), count) << eventName;
    return got;
  }

  testsupport::DevServer server;
};

}  // namespace gameservertest
