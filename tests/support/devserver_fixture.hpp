// The development game server (tools/devserver) as a test peer: a real
// Node.js process on a loopback port, started and stopped by the test.
// The first start takes any free port; Restart and Start after Stop reuse
// it, so a client configured with Url() finds the server again. State is
// kept in DataFile() (in the fixture's own temporary directory unless told
// otherwise), so it survives restarts like a real server's.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "drain_until.hpp"
#include "platform/net/http_get.hpp"
#include "test_paths.hpp"

namespace testsupport {

struct DevServerOptions {
  bool debug = true;                   // GET /debug/state and the debug_* socket events
  std::vector<std::string> extraArgs;  // e.g. {"--ping-interval", "200"}
  std::filesystem::path dataFile;      // empty: a file in the fixture's temp dir
  std::string redisUrl;                // set: the state lives in this Redis (no data file)
  bool start = true;                   // start in the constructor
};

class DevServer {
 public:
  explicit DevServer(DevServerOptions options = {});
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Starts and waits for the "listening" line; throws when the server does not come up.
  void Start();
  // SIGTERM: the server saves its state and exits; waits for it.
  void Stop();
  // SIGKILL: a crash; nothing is saved.
  void Kill();
  void Restart();
  // SIGSTOP / SIGCONT: a server that keeps its connections but says nothing.
  void Pause();
  void Resume();

  bool Running() const { return process_ != nullptr; }
  uint16_t Port() const { return port_; }
  // ws://127.0.0.1:<port>/socket.io/ (wss:// when started with a certificate).
  std::string Url() const;
  std::string HttpUrl(const std::string& path = "/") const;
  const std::filesystem::path& DataFile() const { return dataFile_; }
  // The operator token the fixture starts the server with (unless the test
  // gives its own --dashboard-token): it opens GET /debug/state.
  static constexpr const char* kOperatorToken = "fixture-operator-token";
  // GET `path` with the operator token.
  engine::net::HttpResponse GetAsOperator(const std::string& path) const;
  // GET /debug/state, parsed (a plain-http server only); throws when it cannot be had.
  nlohmann::json DebugState() const;

 private:
  void WaitForListening();
  void Reap(std::chrono::milliseconds patience);
  // While no server listens, a socket bound to (not listening on) the port
  // keeps it from every other bind and outgoing connection on the machine,
  // so the next Start finds it free; connections to it are still refused.
  void HoldPort();
  void ReleasePort();

  DevServerOptions options_;
  TempDir dir_;
  std::filesystem::path dataFile_;
  std::unique_ptr<ChildProcess> process_;  // while it runs
  uint16_t port_ = 0;
  int portHold_ = -1;
  bool tls_ = false;
  bool paused_ = false;
};

}  // namespace testsupport
