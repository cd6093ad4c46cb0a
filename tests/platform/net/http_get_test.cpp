/*
 * Runs HttpGet against a development server on the loopback interface and checks the two ways a
 * request can end. An answer from the server sets the status and leaves the error empty, even for
 * a 404; a request that gets no answer leaves the status at 0 and says why in the error. Each test
 * starts its own server, so pausing or killing one does not disturb the others.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/net/http_get.hpp"
#include "support/devserver_fixture.hpp"

using namespace engine::net;
using testsupport::DevServer;
using testsupport::DevServerOptions;

TEST(HttpGet, FetchesTheRemoteConfigAsTextValuesAndReportsStatusesAsTheyCome) {
  DevServer server;
  auto config = HttpGet(server.HttpUrl("/remote-config"));
  // Stops here on failure, since parsing an error body would throw.
  ASSERT_TRUE(config.Ok()) << config.error << " " << config.status;
  auto values = nlohmann::json::parse(config.body);
  EXPECT_EQ(values["timeX2Speed"], "120");
  EXPECT_EQ(values["timeBetweenShowInterstitial"], "120");
  EXPECT_EQ(values.size(), 12u);

  auto missing = HttpGet(server.HttpUrl("/no-such-thing"));
  EXPECT_TRUE(missing.error.empty());
  EXPECT_EQ(missing.status, 404);
  EXPECT_FALSE(missing.Ok());
}

// An address is connected to as it is, a host name is resolved first: both
// reach the server.
TEST(HttpGet, AnAddressAndAHostNameBothReachTheServer) {
  DevServer server;
  const std::string port = std::to_string(server.Port());
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    auto config = HttpGet("http://" + host + ":" + port + "/remote-config");
    EXPECT_TRUE(config.Ok()) << host << ": " << config.error << " " << config.status;
  }
}

TEST(HttpGet, ABrokenRemoteConfigFileIsAServerErrorNotACrash) {
  testsupport::TempDir dir;
  auto file = dir.Path() / "remote.json";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // server starts. The reply turns 45 into "45" and leaves out the nested object.
  std::ofstream(file) << R"({"timeX2Speed": 45, "nested": {"no": 1}})";
  DevServerOptions options;
  options.extraArgs = {"--remote-config", file.string()};
  DevServer server(options);
  auto good = HttpGet(server.HttpUrl("/remote-config"));
  ASSERT_TRUE(good.Ok());
  EXPECT_EQ(nlohmann::json::parse(good.body), (nlohmann::json{{"timeX2Speed", "45"}}));

  // Rewritten under the running server: the 500 shows that the file is read again after startup.
  std::ofstream(file) << "{ not json";
  auto broken = HttpGet(server.HttpUrl("/remote-config"));
  EXPECT_EQ(broken.status, 500);
  EXPECT_FALSE(broken.Ok());
}

TEST(HttpGet, FailuresComeBackAsClearErrors) {
  DevServer server;
  // Taken while the server is up, then reused after the kill, when nothing listens on that port.
  const std::string url = server.HttpUrl("/remote-config");
  server.Pause();  // accepts nothing, answers nothing
  HttpGetOptions quick;
  quick.timeout = std::chrono::milliseconds(300);
  auto slow = HttpGet(url, quick);
  EXPECT_EQ(slow.error, "timed out after 300 ms");
  server.Resume();
  server.Kill();

  struct Case {
    std::string url;
    std::string error;
  };
  const Case cases[] = {
      {url, "cannot connect to 127.0.0.1:" + std::to_string(server.Port())},
      {"https://127.0.0.1:1/", "only http:// is supported"},
      {"not a url", "bad address"},
      {"no-scheme/config?token=Hx7Qsecret", "bad address \"no-scheme/config?token=***\""},
  };
  for (const auto& c : cases) {
    auto r = HttpGet(c.url);
    EXPECT_EQ(r.status, 0) << c.url;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.url << ": " << r.error;
    // Checked for every case, though only the last address carries a token.
    EXPECT_EQ(r.error.find("Hx7Qsecret"), std::string::npos) << r.error;
  }
}

TEST(HttpGet, ABodyOverTheLimitIsRefused) {
  DevServer server;
  HttpGetOptions tight;
  // The entry "timeX2Speed":"120" alone takes 19 bytes, so the body cannot fit in 16.
  tight.maxBodySize = 16;
  auto r = HttpGet(server.HttpUrl("/remote-config"), tight);
  EXPECT_EQ(r.error, "response body over the size limit");
}
