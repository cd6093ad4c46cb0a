// wss:// against the development server serving a self-signed certificate.
#include <gtest/gtest.h>

#include <cstdlib>

#include "drain_until.hpp"
#include "log_capture.hpp"
#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/net/socket_io_client.hpp"
#include "support/devserver_fixture.hpp"

using namespace engine;
using namespace engine::net;
using testsupport::LogCapture;
using testsupport::DevServer;
using testsupport::DrainUntil;

namespace {

// Each test gets a new key, certificate and server, because gtest builds the fixture afresh for
// every test. The tests then differ in which TLS option they set on top of Options().
class SocketIoTls : public ::testing::Test {
 protected:
  void SetUp() override {
    cert_ = (dir_.Path() / "cert.pem").string();
    key_ = (dir_.Path() / "key.pem").string();
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout " + key_ + " -out " + cert_ +
                                " >/dev/null 2>&1";
    // The command's output goes to /dev/null, so the exit status is the only sign of failure.
    // Stopping here keeps the server from being started with missing PEM files.
    ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";
    testsupport::DevServerOptions options;
    options.extraArgs = {"--tls-cert", cert_, "--tls-key", key_};
    server_ = std::make_unique<DevServer>(options);
    ASSERT_EQ(server_->Url().rfind("wss://", 0), 0u);
  }

  SocketIoClient::Options Options() const {
    SocketIoClient::Options o;
    o.url = server_->Url();
    return o;
  }

  // Members are destroyed in reverse order, so server_ goes before the directory that holds its
  // PEM files.
  testsupport::TempDir dir_;
  std::string cert_, key_;
  std::unique_ptr<DevServer> server_;
};

// A null echoed stands for "no answer yet", so running out of time gives false, as does an answer
// that differs from what was sent.
bool EchoWorks(SocketIoClient& client) {
  nlohmann::json echoed;
  client.Emit("echo", nlohmann::json::array({"over tls"}), [&](const nlohmann::json& args) { echoed = args; });
  return DrainUntil([&] { return !echoed.is_null(); }) && echoed == nlohmann::json::array({"over tls"});
}

}  // namespace

TEST_F(SocketIoTls, AnUntrustedCertificateIsRefusedByDefault) {
  LogCapture capture;
  SocketIoClient client(Options());
  std::string error;
  client.On(SocketEventType::Error, [&](auto&, auto&, const nlohmann::json& args) { error = args.at(0); });
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return !error.empty(); }));
  EXPECT_NE(error.find("certificate verify failed"), std::string::npos) << error;
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(SocketIoTls, TheDevelopmentCertificateIsTrustedWhenNamedAsCaFile) {
  auto options = Options();
  // A self-signed certificate is its own issuer, so naming it as the CA completes the chain with
  // verification still on.
  options.tlsCaFile = cert_;
  SocketIoClient client(options);
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  EXPECT_TRUE(EchoWorks(client));
}

TEST_F(SocketIoTls, VerificationCanBeTurnedOffOnlyWithAWarning) {
  LogCapture capture;
  auto options = Options();
  options.tlsAllowUnverified = true;
  SocketIoClient client(options);
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  EXPECT_TRUE(EchoWorks(client));
  EXPECT_TRUE(capture.ContainsError("TLS certificate verification is OFF"));
}
