/*
 * Runs the Node development server as a child process and keeps its port for it between runs.
 * Start builds the command line, spawns the server and blocks until its listening line has given
 * the scheme and port from which the URLs are built. Stop and Kill both end in Reap, which drops
 * the process and then binds the freed port with a socket that never listens. The next successful
 * start, or the destructor, gives up that hold.
 */
#include "devserver_fixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "platform/net/http_get.hpp"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartPatience = 20s;
// WaitForListening expects this text in the server's first line of output and reads the URL that
// follows it.
constexpr std::string_view kListening = "devserver listening on ";

}  // namespace

DevServer::DevServer(DevServerOptions options) : options_(std::move(options)) {
  // The default file lies in the fixture's own directory and its path does not change, so a
  // restarted server is given the same state file.
  dataFile_ = options_.dataFile.empty() ? dir_.Path() / "devserver-state.json" : options_.dataFile;
  if (options_.start) Start();
}

DevServer::~DevServer() {
  if (Running()) Stop();
  // Comes after Stop, because stopping the server takes the hold on the port again.
  ReleasePort();
}

void DevServer::Start() {
  if (Running()) return;
  const std::string script = std::string(TARVEL_SOURCE_DIR) + "/tools/devserver/server.js";
  // After a first start port_ is the port the server reported, so a later start asks for the same
  // one and URLs handed out earlier still apply.
  std::vector<std::string> args = {"node", script, "--host", "127.0.0.1", "--port", std::to_string(port_)};
  if (options_.redisUrl.empty()) {
    args.insert(args.end(), {"--data", dataFile_.string()});
  } else {
    // With Redis the server gets no data file.
    args.insert(args.end(), {"--redis", options_.redisUrl});
  }
  if (options_.debug) args.push_back("--debug");
  // The operator token opens GET /debug/state; a test may give its own.
  if (std::find(options_.extraArgs.begin(), options_.extraArgs.end(), "--dashboard-token") == options_.extraArgs.end())
    args.insert(args.end(), {"--dashboard-token", kOperatorToken});
  args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
  try {
    process_ = std::make_unique<ChildProcess>(std::move(args));
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("devserver: ") + e.what());
  }
  // Kill ends a paused server without resuming it, so the flag can still be set from the previous
  // process.
  paused_ = false;
  WaitForListening();
}

void DevServer::WaitForListening() {
  // ReadLine returns nothing both when time runs out and when the output closes; comparing the
  // clock with this deadline tells the two apart.
  const auto deadline = std::chrono::steady_clock::now() + kStartPatience;
  const std::optional<std::string> line = process_->ReadLine(kStartPatience);
  if (!line) {
    // Copied because Reap and Kill both destroy process_, which owns the output.
    const std::string out = process_->Output();
    if (std::chrono::steady_clock::now() < deadline) {  // it closed its output: it ended
      Reap(1s);
      throw std::runtime_error("devserver: exited before listening; output: " + out);
    }
    Kill();
    throw std::runtime_error("devserver: no listening line within the start patience; output: " + out);
  }
  const std::string& out = *line;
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
  // There is nothing to hold before a port is known, and a hold already taken is kept.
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

// The order matters: on Linux, binding to a port that another socket listens on fails even with
// address reuse, so the hold waits until the server has gone. Wait sends SIGKILL once patience
// runs out.
void DevServer::Reap(std::chrono::milliseconds patience) {
  if (!process_) return;
  process_->Wait(patience);
  process_.reset();
  HoldPort();
}

void DevServer::Stop() {
  if (!Running()) return;
  // A stopped process does not act on SIGTERM until it is continued, so without this the wait
  // would run its full 5 s and end in SIGKILL.
  if (paused_) Resume();
  process_->Kill(SIGTERM);
  Reap(5s);
}

void DevServer::Kill() {
  if (!Running()) return;
  // SIGKILL also ends a stopped process, so no Resume is needed.
  process_->Kill(SIGKILL);
  Reap(5s);
}

void DevServer::Restart() {
  Stop();
  Start();
}

void DevServer::Pause() {
  if (!Running() || paused_) return;
  // The server's sockets stay open while it is stopped, so clients see silence rather than a
  // closed connection.
  process_->Kill(SIGSTOP);
  paused_ = true;
}

void DevServer::Resume() {
  if (!Running() || !paused_) return;
  process_->Kill(SIGCONT);
  paused_ = false;
}

std::string DevServer::Url() const {
  return std::string(tls_ ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port_) + "/socket.io/";
}

std::string DevServer::HttpUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Sends the token that Start passes when extraArgs does not name one.
engine::net::HttpResponse DevServer::GetAsOperator(const std::string& path) const {
  engine::net::HttpGetOptions options;
  options.headers = {{"Authorization", std::string("Bearer ") + kOperatorToken}};
  return engine::net::HttpGet(HttpUrl(path), options);
}

nlohmann::json DevServer::DebugState() const {
  auto response = GetAsOperator("/debug/state");
  // Covers a request that failed as well as an error status, so the message carries both.
  if (!response.Ok()) {
    throw std::runtime_error("devserver: /debug/state failed: " + response.error + " status " +
                             std::to_string(response.status));
  }
  return nlohmann::json::parse(response.body);
}

}  // namespace testsupport
