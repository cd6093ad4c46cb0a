// A Redis server as a test peer: `redis-server` on a free loopback port,
// persistence off, its working folder in the fixture's own temporary
// directory. Stop and Start keep the port, so a devserver configured with
// Url() finds it again (empty: nothing is kept across a stop, unless it is
// persistent).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "child_process.hpp"
#include "test_paths.hpp"

namespace testsupport {

struct RedisOptions {
  // Every write in the append-only file, synced before it is answered:
  // what Redis acknowledged survives Kill and the next Start.
  bool persistent = false;
};

class RedisServer {
 public:
  explicit RedisServer(RedisOptions options = {});  // starts it; throws when it does not come up
  ~RedisServer();
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  // Starts and waits until it answers PING; throws when it does not.
  void Start();
  // SIGTERM and wait for the exit.
  void Stop();
  // SIGKILL: a crash.
  void Kill();

  bool Running() const { return process_ != nullptr; }
  uint16_t Port() const { return port_; }
  // redis://127.0.0.1:<port>
  std::string Url() const;

 private:
  bool Spawn();  // false when it exited at once (the port was taken)
  bool AnswersPing() const;
  void Reap();

  RedisOptions options_;
  TempDir dir_;
  std::unique_ptr<ChildProcess> process_;  // while it runs
  uint16_t port_ = 0;
};

}  // namespace testsupport
