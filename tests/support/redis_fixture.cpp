/*
 * Runs redis-server as a child process for tests. Start settles the port, Spawn launches the
 * server and polls AnswersPing until it replies or exits, and Stop and Kill differ only in the
 * signal before Reap. A non-null process_ is what Running reports, while port_ outlives the child
 * so that Url stays the same across restarts.
 */
#include "redis_fixture.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "drain_until.hpp"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartPatience = 10s;
constexpr int kPortTries = 5;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A port the kernel just gave out and took back; another process may take
// it first, which Start sees and answers with a new one.
uint16_t FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("redis: socket failed");
  // Port 0 lets the kernel choose; getsockname then reads the choice back into `a`.
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    throw std::runtime_error("redis: no free port");
  }
  close(fd);
  return ntohs(a.sin_port);
}

}  // namespace

RedisServer::RedisServer(RedisOptions options) : options_(options) { Start(); }

RedisServer::~RedisServer() { Stop(); }

std::string RedisServer::Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

void RedisServer::Start() {
  if (Running()) return;
  // Only a first start may move to another port. A restart tries the same one up to five times,
  // since clients already hold the Url.
  const bool keepPort = port_ != 0;
  for (int attempt = 0; attempt < kPortTries; ++attempt) {
    if (!keepPort) port_ = FreePort();
    if (Spawn()) return;
  }
  throw std::runtime_error("redis: redis-server did not come up on 127.0.0.1:" + std::to_string(port_));
}

bool RedisServer::Spawn() {
  std::vector<std::string> args = {"redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1",
                                   "--save", "", "--dir", dir_.Path().string(),
                                   "--logfile", (dir_.Path() / "redis.log").string(), "--daemonize", "no"};
  if (options_.persistent) {
    for (const char* a : {"--appendonly", "yes", "--appendfsync", "always"}) args.emplace_back(a);
  } else {
    for (const char* a : {"--appendonly", "no"}) args.emplace_back(a);
  }
  // Its log goes to its file, so its output is left to the test's own.
  process_ = std::make_unique<ChildProcess>(std::move(args), ChildPipes{.output = false});
  // Ended is asked again after the wait: if another server holds the port, it may answer the PING
  // while our own child has failed to bind and exited.
  const bool up = WaitUntil([&] { return process_->Ended() || AnswersPing(); }, kStartPatience) && !process_->Ended();
  if (!up) Stop();  // reaps one that ended, kills one that never answered
  return up;
}

bool RedisServer::AnswersPing() const {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a = Loopback(port_);
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    // Limits the read to one second, so a peer that accepts but stays silent cannot block the
    // polling past its deadline for long.
    timeval tv{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const char ping[] = "PING\r\n";
    char buf[16] = {};
    // The `- 1` keeps the string's closing NUL off the wire, so 6 bytes are sent; in the read it
    // leaves `buf` terminated.
    ok = write(fd, ping, sizeof ping - 1) == static_cast<ssize_t>(sizeof ping - 1) && read(fd, buf, sizeof buf - 1) > 0 &&
         std::strncmp(buf, "+PONG", 5) == 0;
  }
  close(fd);
  return ok;
}

void RedisServer::Stop() {
  if (!Running()) return;
  process_->Kill(SIGTERM);
  Reap();
}

void RedisServer::Kill() {
  if (!Running()) return;
  process_->Kill(SIGKILL);
  Reap();
}

// Callers must have checked Running and sent the signal. Resetting process_ comes last, as the
// wait needs it, and lets Start work again.
void RedisServer::Reap() {
  process_->Wait(5s);
  process_.reset();
}

}  // namespace testsupport
