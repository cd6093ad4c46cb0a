// Round trips per second and p50/p99 latency of an acknowledged emit
// ("echo", answered by the development server's ack) for our socket.io
// client, then for the official Node.js client driven the same way
// (tools/devserver/bench/ack_bench.js), against one devserver on loopback.
//
//   bench_net [--count N] [--warmup N] [--url http://127.0.0.1:PORT]
//
// Without --url it starts tools/devserver/server.js on a free port itself.
// Our client is driven as a game would: the emit on the main thread, the ack
// delivered through the main-thread queue, which this loop drains.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/net/socket_io_client.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
const std::filesystem::path kSourceDir = std::filesystem::path(__FILE__).parent_path().parent_path();

struct Result {
  std::string client;
  int count = 0;
  double seconds = 0, rps = 0, p50us = 0, p99us = 0;
};

// The devserver as a child process, for the length of the run.
class Server {
 public:
  Server() {
    const std::string script = (kSourceDir / "tools/devserver/server.js").string();
    std::vector<std::string> args = {"node", script, "--port", "0", "--quiet"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) throw std::runtime_error("cannot start node");
    fd_ = fds[0];
    std::string out;
    while (out.find('\n') == std::string::npos) {
      pollfd p{fd_, POLLIN, 0};
      char buf[256];
      ssize_t n = poll(&p, 1, 20000) > 0 ? read(fd_, buf, sizeof buf) : -1;
      if (n <= 0) throw std::runtime_error("devserver did not start");
      out.append(buf, static_cast<size_t>(n));
    }
    auto at = out.find("http://");
    if (at == std::string::npos) throw std::runtime_error("unexpected devserver output: " + out);
    auto end = out.find("/socket.io/", at);
    url_ = out.substr(at, end - at);
  }
  ~Server() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    close(fd_);
  }
  const std::string& Url() const { return url_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string url_;
};

template <class Pred>
bool DrainUntil(Pred done, std::chrono::seconds patience = std::chrono::seconds(20)) {
  const auto deadline = Clock::now() + patience;
  while (!done()) {
    engine::MainThread::Drain();
    if (Clock::now() > deadline) return false;
  }
  return true;
}

Result Summarize(std::string client, std::vector<double> latenciesUs, double seconds) {
  std::sort(latenciesUs.begin(), latenciesUs.end());
  auto at = [&](double p) {
    return latenciesUs[std::min(latenciesUs.size() - 1, static_cast<size_t>(p / 100 * latenciesUs.size()))];
  };
  Result r;
  r.client = std::move(client);
  r.count = static_cast<int>(latenciesUs.size());
  r.seconds = seconds;
  r.rps = r.count / seconds;
  r.p50us = at(50);
  r.p99us = at(99);
  return r;
}

Result RunOurs(const std::string& url, int count, int warmup) {
  engine::net::SocketIoClient::Options options;
  options.url = url + "/socket.io/";
  engine::net::SocketIoClient client(options);
  client.Open();
  if (!DrainUntil([&] { return client.IsConnected(); })) throw std::runtime_error("our client did not connect");
  auto roundTrip = [&](int i) {
    bool answered = false;
    client.Emit("echo", nlohmann::json::array({i}), [&](const nlohmann::json&) { answered = true; });
    if (!DrainUntil([&] { return answered; })) throw std::runtime_error("no ack");
  };
  for (int i = 0; i < warmup; ++i) roundTrip(i);
  std::vector<double> latencies;
  latencies.reserve(static_cast<size_t>(count));
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    const auto t0 = Clock::now();
    roundTrip(i);
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  client.Close();
  return Summarize("ours (engine::net::SocketIoClient)", std::move(latencies), seconds);
}

std::optional<Result> RunOfficial(const std::string& url, int count, int warmup) {
  const std::string command = "node " + (kSourceDir / "tools/devserver/bench/ack_bench.js").string() + " --url " +
                              url + " --count " + std::to_string(count) + " --warmup " + std::to_string(warmup);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  if (pclose(pipe) != 0) return std::nullopt;
  auto j = nlohmann::json::parse(out, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return Result{"official socket.io-client (Node.js)", j["count"], j["seconds"], j["rps"], j["p50_us"], j["p99_us"]};
}

void Print(const Result& r) {
  std::printf("%-38s %7d round trips  %9.0f /s   p50 %7.1f us   p99 %7.1f us\n", r.client.c_str(), r.count, r.rps,
              r.p50us, r.p99us);
}

}  // namespace

int main(int argc, char** argv) {
  int count = 5000;
  int warmup = 500;
  std::string url;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--count") count = std::max(1, std::stoi(argv[i + 1]));
    else if (flag == "--warmup") warmup = std::max(0, std::stoi(argv[i + 1]));
    else if (flag == "--url") url = argv[i + 1];
  }
  engine::Log::ClearSinks();  // connection chatter would only slow the loop
  try {
    std::optional<Server> server;
    if (url.empty()) url = server.emplace().Url();
    std::printf("acknowledged emit round trips against %s\n", url.c_str());
    const Result ours = RunOurs(url, count, warmup);
    Print(ours);
    auto official = RunOfficial(url, count, warmup);
    if (!official) {
      std::printf("official client: could not run (npm ci in tools/devserver installs it)\n");
      return 1;
    }
    Print(*official);
    std::printf("ours / official: %.2fx round trips per second, p50 %.2fx, p99 %.2fx\n", ours.rps / official->rps,
                ours.p50us / official->p50us, ours.p99us / official->p99us);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_net: %s\n", e.what());
    return 1;
  }
  return 0;
}
