// A Redis server as a test peer: `redis-server` on a free loopback port,
// persistence off, its working folder in the fixture's own temporary
// directory. Stop and Start keep the port, so a devserver configured with
// Url() finds it again (empty: nothing is kept across a stop).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "test_paths.hpp"

namespace testsupport {

class RedisServer {
 public:
  RedisServer();  // starts it; throws when it does not come up
  ~RedisServer();
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  // Starts and waits until it answers PING; throws when it does not.
  void Start();
  // SIGTERM and wait for the exit.
  void Stop();

  bool Running() const { return pid_ > 0; }
  uint16_t Port() const { return port_; }
  // redis://127.0.0.1:<port>
  std::string Url() const;

 private:
  bool Spawn();  // false when it exited at once (the port was taken)
  bool AnswersPing() const;
  void Reap();

  TempDir dir_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

}  // namespace testsupport
