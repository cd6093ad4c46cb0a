// A player's connection to the development server for the devserver tests:
// requests that wait for their ack, and the rank pushes it received.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "drain_until.hpp"
#include "platform/net/socket_io_client.hpp"
#include "support/devserver_fixture.hpp"

namespace devserver_test {

using json = nlohmann::json;
using testsupport::DevServer;
using testsupport::DrainUntil;

// One player's connection with a request helper that waits for the ack.
class Player {
 public:
  // Delegates to the URL constructor, so a test holding a DevServer and one holding only an
  // address connect in the same way.
  explicit Player(const DevServer& server) : Player(server.Url()) {}
  // Both push handlers are registered before Open, so no push can arrive unheard. They capture
  // this, so a Player has to stay at one address while connected.
  explicit Player(const std::string& url) : client_(Options(url)) {
    client_.On("update_rank", [this](auto&, auto&, const json& args) { updateRanks.push_back(args.at(0)); });
    client_.On("rank_notify", [this](auto&, auto&, const json& args) { rankNotifies.push_back(args.at(0)); });
    client_.Open();
    EXPECT_TRUE(DrainUntil([this] { return client_.IsConnected(); }));
  }

  // Wraps the message in a one-element array, so that even an array message travels as a single
  // argument. A null answer stands for "no ack yet": an ack whose first argument is null would
  // count as none, and a failed wait returns null.
  json Ask(const std::string& event, const json& message) {
    json answer;
    client_.Emit(event, json::array({message}), [&](const json& args) { answer = args.at(0); });
    EXPECT_TRUE(DrainUntil([&] { return !answer.is_null(); })) << event;
    return answer;
  }

  json InitSession(const json& token) {
    return Ask("init_session", {{"accessToken", token}, {"platform", 4}, {"version", 3}, {"timeZone", "Asia/Tokyo"},
                                {"advertId", nullptr}, {"remoteConfigId", 0}, {"launchCount", 1},
                                {"packageName", "com.tarvel.lift"}, {"appId", 1},
                                {"properties", {"bestHeightFt"}}});
  }

  // Pushes in order of arrival: back() is the latest, [0] the first.
  std::vector<json> updateRanks;
  std::vector<json> rankNotifies;

 private:
  static engine::net::SocketIoClient::Options Options(const std::string& url) {
    engine::net::SocketIoClient::Options o;
    o.url = url;
    return o;
  }
  // Declared after the vectors its handlers fill, so it is destroyed before them.
  engine::net::SocketIoClient client_;
};

inline json SetHeight(Player& p, const std::string& feet) {
  return p.Ask("update_property", {{"keyValues", {{"bestHeightFt", feet}}}, {"properties", nullptr}});
}

}  // namespace devserver_test
