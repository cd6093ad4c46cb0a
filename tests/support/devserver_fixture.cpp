#include "devserver_fixture.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/core/main_thread.hpp"
#include "platform/net/http_get.hpp"

extern char** environ;

namespace testsupport {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartPatience = 20s;
constexpr std::string_view kListening = "devserver listening on ";

}  // namespace

DevServer::DevServer(DevServerOptions options) : options_(std::move(options)) {
  dataFile_ = options_.dataFile.empty() ? dir_.Path() / "devserver-state.json" : options_.dataFile;
  if (options_.start) Start();
}

DevServer::~DevServer() {
  if (Running()) Stop();
  ReleasePort();
}

void DevServer::Start() {
  if (Running()) return;
  const std::string script = std::string(TARVEL_SOURCE_DIR) + "/tools/devserver/server.js";
  std::vector<std::string> args = {"node", script, "--host", "127.0.0.1", "--port", std::to_string(port_)};
  if (options_.redisUrl.empty()) {
    args.insert(args.end(), {"--data", dataFile_.string()});
  } else {
    args.insert(args.end(), {"--redis", options_.redisUrl});
  }
  if (options_.debug) args.push_back("--debug");
  // The operator token opens GET /debug/state; a test may give its own.
  if (std::find(options_.extraArgs.begin(), options_.extraArgs.end(), "--dashboard-token") == options_.extraArgs.end())
    args.insert(args.end(), {"--dashboard-token", kOperatorToken});
  args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("devserver: pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    throw std::runtime_error(std::string("devserver: cannot start node: ") + std::strerror(rc));
  }
  pid_ = pid;
  stdoutFd_ = fds[0];
  paused_ = false;
  WaitForListening();
}

void DevServer::WaitForListening() {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + kStartPatience;
  while (out.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{stdoutFd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      Kill();
      throw std::runtime_error("devserver: no listening line within the start patience");
    }
    char buf[512];
    ssize_t n = read(stdoutFd_, buf, sizeof buf);
    if (n <= 0) {
      Reap(0ms);
      throw std::runtime_error("devserver: exited before listening; output: " + out);
    }
    out.append(buf, static_cast<size_t>(n));
  }
  auto at = out.find(kListening);
  if (at == std::string::npos) {
    Kill();
    throw std::runtime_error("devserver: unexpected output: " + out);
  }
  // devserver listening on http://127.0.0.1:PORT/socket.io/
  std::string url = out.substr(at + kListening.size());
  tls_ = url.rfind("https://", 0) == 0;
  auto hostStart = url.find("://") + 3;
  auto colon = url.find(':', hostStart);
  port_ = static_cast<uint16_t>(std::stoi(url.substr(colon + 1)));
  ReleasePort();  // the server holds it now
}

// Both the hold and the server's socket allow address reuse, and the hold
// never listens: the server can bind and listen beside it.
void DevServer::HoldPort() {
  if (port_ == 0 || portHold_ >= 0) return;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const int on = 1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port_);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);  // taken in the moment since the server ended: Start will say so
    return;
  }
  portHold_ = fd;
}

void DevServer::ReleasePort() {
  if (portHold_ >= 0) close(portHold_);
  portHold_ = -1;
}

void ReapChild(pid_t pid, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(5ms);
  }
}

void DevServer::Reap(std::chrono::milliseconds patience) {
  if (pid_ <= 0) return;
  ReapChild(pid_, patience);
  pid_ = -1;
  if (stdoutFd_ >= 0) close(stdoutFd_);
  stdoutFd_ = -1;
  HoldPort();
}

void DevServer::Stop() {
  if (!Running()) return;
  if (paused_) Resume();
  kill(pid_, SIGTERM);
  Reap(5s);
}

void DevServer::Kill() {
  if (!Running()) return;
  kill(pid_, SIGKILL);
  Reap(5s);
}

void DevServer::Restart() {
  Stop();
  Start();
}

void DevServer::Pause() {
  if (Running() && !paused_ && kill(pid_, SIGSTOP) == 0) paused_ = true;
}

void DevServer::Resume() {
  if (Running() && paused_ && kill(pid_, SIGCONT) == 0) paused_ = false;
}

std::string DevServer::Url() const {
  return std::string(tls_ ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port_) + "/socket.io/";
}

std::string DevServer::HttpUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

engine::net::HttpResponse DevServer::GetAsOperator(const std::string& path) const {
  engine::net::HttpGetOptions options;
  options.headers = {{"Authorization", std::string("Bearer ") + kOperatorToken}};
  return engine::net::HttpGet(HttpUrl(path), options);
}

nlohmann::json DevServer::DebugState() const {
  auto response = GetAsOperator("/debug/state");
  if (!response.Ok()) {
    throw std::runtime_error("devserver: /debug/state failed: " + response.error + " status " +
                             std::to_string(response.status));
  }
  return nlohmann::json::parse(response.body);
}

bool DrainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    engine::MainThread::Drain();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace testsupport
