// Our socket.io client against the official Node.js client, in one run, on
// one development server on loopback: acknowledged "echo" round trips (the
// server's ack carries the payload back) for every row of the matrix
//   clients {1, 8} x in flight per client {1, 32} x payload {100 B, 10 KB, 999 KB}.
// Each round runs every row for both clients, the order of the two
// alternating from row to row and from round to round. Per row it prints the
// round trips per second and the p50/p99 latency of each client (median over
// the rounds, with the range), and the ratios ours/official paired round by
// round (median and range).
//
//   bench_net [--rounds 5] [--seconds 1] [--warmup 0.25] [--url http://127.0.0.1:PORT]
//             [--row SUBSTRING]...   (only the rows whose name contains it)
//
// Without --url it starts tools/devserver/server.js on a free port. The
// official client runs in tools/devserver/bench/client_driver.js, one
// long-lived node process fed one request per row.
//
// Both clients keep K emits in flight per connection, the next sent when an
// ack arrives. The window: a warm-up of --warmup seconds and at least one ack
// per emit in flight, then at least --seconds and as many acks again; the
// latency is from an emit to its ack's arrival. The
// payload is a JSON array of small records (ids, names, scores, flags) cut to
// the row's size, the same text for both. Ours is driven as a game drives
// it: emits on the main thread, acks delivered through the main-thread
// queue, which this loop drains (when there is nothing to run it looks again
// for 100 us, then waits for work, as the Node client waits in its event
// loop).
// Our acks come as parsed documents (DocumentAckCallback), read in place,
// where the Node client's come as parsed values. Each run also reports the
// processor time of the client's process and of the server's, and the
// server's time per round trip: the server is shared, and where it is near
// a full core it caps both clients alike.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "process_cpu.hpp"
#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/net/socket_io_client.hpp"

namespace {

using Clock = std::chrono::steady_clock;
const std::filesystem::path kSourceDir = TARVEL_SOURCE_DIR;

struct Row {
  int clients;
  int inFlight;
  size_t payloadBytes;
  std::string Name() const {
    const std::string size = payloadBytes >= 1000000 ? std::to_string(payloadBytes / 1000000) + " MB"
                             : payloadBytes >= 1000  ? std::to_string(payloadBytes / 1000) + " KB"
                                                     : std::to_string(payloadBytes) + " B";
    return std::to_string(clients) + (clients == 1 ? " client  " : " clients ") + std::to_string(inFlight) +
           " in flight " + size;
  }
};

struct Sample {
  double rps = 0, p50us = 0, p99us = 0;
  int count = 0;
  // Processor time over the whole run (connecting, warm-up, window), as a
  // share of one core: the client's process and the server's.
  double clientCpu = 0, serverCpu = 0;
};

using benchsupport::CpuSeconds;

// Measures the processor time two processes spend between its making and Stop.
class CpuMeter {
 public:
  CpuMeter(pid_t client, pid_t server)
      : client_(client), server_(server), start_(Clock::now()), client0_(CpuSeconds(client)),
        server0_(CpuSeconds(server)) {}
  void Stop(Sample& into) const {
    const double wall = std::chrono::duration<double>(Clock::now() - start_).count();
    into.clientCpu = (CpuSeconds(client_) - client0_) / wall;
    into.serverCpu = (CpuSeconds(server_) - server0_) / wall;
  }

 private:
  pid_t client_, server_;
  Clock::time_point start_;
  double client0_, server0_;
};

struct Settings {
  int rounds = 5;
  double seconds = 1.0;
  double warmup = 0.25;
  std::string url;
  pid_t serverPid = 0;  // 0: a server of --url, not measured
};

// A child process with pipes to its standard input and output, told to
// end (its input closed, SIGTERM) with the run.
class Child {
 public:
  explicit Child(std::vector<std::string> args) : process_(std::move(args), testsupport::ChildPipes{.input = true}) {}
  ~Child() {
    process_.CloseInput();
    process_.Kill(SIGTERM);
    process_.Wait(std::chrono::seconds(10));
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t Pid() const { return process_.Pid(); }

  void WriteLine(const std::string& line) { process_.Write(line + "\n"); }
  std::string ReadLine(std::chrono::seconds patience) {
    std::optional<std::string> line = process_.ReadLine(patience);
    if (!line) throw std::runtime_error("no answer from the child process");
    return *std::move(line);
  }

 private:
  testsupport::ChildProcess process_;
};

// The devserver for the length of the run; its first line names its address.
class Server {
 public:
  Server() : child_({"node", (kSourceDir / "tools/devserver/server.js").string(), "--port", "0", "--quiet"}) {
    const std::string line = child_.ReadLine(std::chrono::seconds(20));
    const auto at = line.find("http://");
    if (at == std::string::npos) throw std::runtime_error("unexpected devserver output: " + line);
    url_ = line.substr(at, line.find("/socket.io/", at) - at);
  }
  const std::string& Url() const { return url_; }
  pid_t Pid() const { return child_.Pid(); }

 private:
  Child child_;
  std::string url_;
};

// Counts our client's error lines and shows the first few: an emit dropped
// for its size would otherwise only show as a missing ack.
class ErrorSink final : public engine::LogSink {
 public:
  void Write(const engine::LogLine& line) override {
    if (line.level == engine::LogLevel::Message) return;
    if (errors_++ < 5) std::fprintf(stderr, "bench_net: our client: %s\n", line.text.c_str());
  }
  int Errors() const { return errors_; }

 private:
  std::atomic<int> errors_{0};
};

// A JSON array of small records, then one string that pads it to `bytes`.
std::string MakePayload(size_t bytes) {
  std::string text = "[";
  for (int i = 0;; ++i) {
    const std::string record = std::string(i ? "," : "") + "{\"id\":" + std::to_string(100000 + i) +
                               ",\"name\":\"player-" + std::to_string(i) + "\",\"score\":" +
                               std::to_string(1000 + i) + "." + std::to_string(i % 100) +
                               ",\"rank\":" + std::to_string(i + 1) + ",\"active\":" + (i % 3 ? "true" : "false") +
                               ",\"tags\":[\"lift\",\"idle\"]}";
    if (text.size() + record.size() + 4 > bytes) break;
    text += record;
  }
  const size_t pad = bytes - text.size() - (text.size() > 1 ? 4 : 3);
  text += std::string(text.size() > 1 ? ",\"" : "\"") + std::string(pad, 'x') + "\"]";
  return text;
}

double Percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p / 100 * static_cast<double>(sorted.size())))];
}

template <class Pred>
bool DrainUntil(Pred done, std::chrono::seconds patience) {
  const auto deadline = Clock::now() + patience;
  while (!done()) {
    if (engine::MainThread::Drain() > 0) continue;
    // Nothing to run: look again for a short while (a reply is often a few
    // microseconds away), then wait without burning the processor.
    const auto spinUntil = Clock::now() + std::chrono::microseconds(100);
    while (engine::MainThread::Pending() == 0 && Clock::now() < spinUntil) std::this_thread::yield();
    if (engine::MainThread::Pending() == 0) engine::MainThread::WaitForWork(std::chrono::milliseconds(1));
    if (Clock::now() > deadline) return false;
  }
  return true;
}

// The measured window, the same rule as the Node driver's: the warm-up
// lasts `warmup` seconds and at least one ack per emit in flight (so the
// pipeline has turned over once); the window then lasts `seconds` and at
// least as many acks again. Latency is from an emit to its ack's arrival.
class Window {
 public:
  Window(const Settings& s, const Row& row)
      : start_(Clock::now()), warmup_(s.warmup), seconds_(s.seconds), turnover_(row.clients * row.inFlight) {}

  // Counts an ack that arrived at `t1` for an emit of `t0`; false once the
  // window is over (send no more).
  bool Arrived(Clock::time_point t0, Clock::time_point t1) {
    if (done_) return false;
    if (!measuring_) {
      if (++warm_ >= turnover_ && Seconds(start_, t1) >= warmup_) {
        measuring_ = true;
        from_ = t1;
      }
      return true;
    }
    latencies_.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    if (static_cast<int>(latencies_.size()) >= turnover_ && Seconds(from_, t1) >= seconds_) {
      done_ = true;
      until_ = t1;
      return false;
    }
    return true;
  }

  Sample Result() {
    if (!done_) throw std::runtime_error("the window never closed");
    std::sort(latencies_.begin(), latencies_.end());
    return {static_cast<double>(latencies_.size()) / Seconds(from_, until_), Percentile(latencies_, 50),
            Percentile(latencies_, 99), static_cast<int>(latencies_.size())};
  }

 private:
  static double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

  Clock::time_point start_, from_, until_;
  double warmup_, seconds_;
  int turnover_;
  int warm_ = 0;
  bool measuring_ = false, done_ = false;
  std::vector<double> latencies_;
};

Sample RunOurs(const Settings& s, const Row& row, const nlohmann::json& args) {
  const CpuMeter cpu(getpid(), s.serverPid);
  std::vector<std::unique_ptr<engine::net::SocketIoClient>> clients;
  for (int i = 0; i < row.clients; ++i) {
    engine::net::SocketIoClient::Options options;
    options.url = s.url + "/socket.io/";
    options.reconnection = false;
    clients.push_back(std::make_unique<engine::net::SocketIoClient>(options));
    clients.back()->Open();
  }
  auto allConnected = [&] {
    return std::all_of(clients.begin(), clients.end(), [](auto& c) { return c->IsConnected(); });
  };
  if (!DrainUntil(allConnected, std::chrono::seconds(20))) throw std::runtime_error("our clients did not connect");

  Window window(s, row);
  int outstanding = 0;
  std::function<void(engine::net::SocketIoClient&)> send = [&](engine::net::SocketIoClient& client) {
    const auto t0 = Clock::now();
    ++outstanding;
    // The ack's arguments come parsed, as the Node client's do, but read in
    // place (a document) rather than built into values nobody reads.
    client.Emit("echo", args, engine::net::DocumentAckCallback([&, t0](const engine::JsonDocument&) {
      --outstanding;
      if (window.Arrived(t0, Clock::now())) send(client);
    }));
  };
  for (auto& c : clients)
    for (int k = 0; k < row.inFlight; ++k) send(*c);
  const bool finished = DrainUntil([&] { return outstanding == 0; }, std::chrono::seconds(120));
  for (auto& c : clients) c->Close();
  engine::MainThread::Clear();
  if (!finished) throw std::runtime_error("our client: " + std::to_string(outstanding) + " acks never came");
  Sample sample = window.Result();
  cpu.Stop(sample);
  return sample;
}

Sample RunOfficial(Child& driver, const Settings& s, const Row& row, const std::string& payloadFile) {
  const nlohmann::json request = {{"url", s.url},         {"path", "/socket.io/"},     {"clients", row.clients},
                                  {"inFlight", row.inFlight}, {"payloadFile", payloadFile}, {"warmup", s.warmup},
                                  {"seconds", s.seconds}};
  const CpuMeter cpu(driver.Pid(), s.serverPid);
  driver.WriteLine(request.dump());
  const auto answer = nlohmann::json::parse(
      driver.ReadLine(std::chrono::seconds(180)), nullptr, false);
  if (answer.is_discarded() || answer.contains("error") || !answer.contains("rps"))
    throw std::runtime_error("official client: " + (answer.is_discarded() ? std::string("no JSON") : answer.dump()));
  Sample sample{answer["rps"].get<double>(), answer["p50_us"].get<double>(), answer["p99_us"].get<double>(),
                answer["count"].get<int>()};
  cpu.Stop(sample);
  return sample;
}

struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {median, v.front(), v.back()};
}

std::string Show(const Spread& s, const char* format) {
  char buf[96];
  std::string f = std::string(format) + " [" + format + "-" + format + "]";
  std::snprintf(buf, sizeof buf, f.c_str(), s.median, s.low, s.high);
  return buf;
}

template <class Get>
std::vector<double> Each(const std::vector<Sample>& samples, Get get) {
  std::vector<double> out;
  for (const auto& s : samples) out.push_back(get(s));
  return out;
}

template <class Get>
std::vector<double> Ratios(const std::vector<Sample>& ours, const std::vector<Sample>& official, Get get) {
  std::vector<double> out;
  for (size_t i = 0; i < ours.size(); ++i) out.push_back(get(ours[i]) / std::max(1e-9, get(official[i])));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  std::vector<std::string> filters;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--rounds") s.rounds = std::max(1, std::stoi(argv[i + 1]));
    else if (flag == "--seconds") s.seconds = std::max(0.1, std::stod(argv[i + 1]));
    else if (flag == "--warmup") s.warmup = std::max(0.0, std::stod(argv[i + 1]));
    else if (flag == "--url") s.url = argv[i + 1];
    else if (flag == "--row") filters.push_back(argv[i + 1]);
    else {
      std::fprintf(stderr, "bench_net: unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  engine::Log::ClearSinks();
  auto errors = std::make_shared<ErrorSink>();
  engine::Log::AddSink(errors);
  try {
    std::optional<Server> server;
    if (s.url.empty()) {
      s.url = server.emplace().Url();
      s.serverPid = server->Pid();
    }
    Child driver({"node", (kSourceDir / "tools/devserver/bench/client_driver.js").string()});

    std::vector<Row> rows;
    for (int clients : {1, 8})
      for (int inFlight : {1, 32})
        for (size_t bytes : {size_t{100}, size_t{10000}, size_t{999000}}) {
          Row row{clients, inFlight, bytes};
          const std::string name = row.Name();
          if (filters.empty() || std::any_of(filters.begin(), filters.end(),
                                             [&](const auto& f) { return name.find(f) != std::string::npos; }))
            rows.push_back(row);
        }

    const auto dir = std::filesystem::temp_directory_path() / ("bench_net." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    struct Payload {
      std::string file;
      nlohmann::json args;
    };
    std::vector<Payload> payloads;
    for (const Row& row : rows) {
      const std::string text = MakePayload(row.payloadBytes);
      const auto file = dir / ("payload-" + std::to_string(row.payloadBytes) + ".json");
      std::ofstream(file) << text;
      payloads.push_back({file.string(), nlohmann::json::array({nlohmann::json::parse(text)})});
    }

    std::printf("acknowledged echo round trips against %s: %d rounds, %.2f s measured after %.2f s warm-up\n",
                s.url.c_str(), s.rounds, s.seconds, s.warmup);
    std::fflush(stdout);
    std::vector<std::vector<Sample>> ours(rows.size()), official(rows.size());
    for (int round = 0; round < s.rounds; ++round) {
      for (size_t r = 0; r < rows.size(); ++r) {
        const bool oursFirst = (round + static_cast<int>(r)) % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
          if ((turn == 0) == oursFirst) ours[r].push_back(RunOurs(s, rows[r], payloads[r].args));
          else official[r].push_back(RunOfficial(driver, s, rows[r], payloads[r].file));
        }
      }
      std::fprintf(stderr, "bench_net: round %d of %d done\n", round + 1, s.rounds);
    }
    std::filesystem::remove_all(dir);

    std::printf("\n%-28s %-8s %-26s %-26s %-28s %-10s %-10s %-12s\n", "row", "client", "round trips/s", "p50 us",
                "p99 us", "client %", "server %", "server us/rt");
    auto rps = [](const Sample& x) { return x.rps; };
    auto p50 = [](const Sample& x) { return x.p50us; };
    auto p99 = [](const Sample& x) { return x.p99us; };
    auto clientCpu = [](const Sample& x) { return 100 * x.clientCpu; };
    auto serverCpu = [](const Sample& x) { return 100 * x.serverCpu; };
    auto serverPerTrip = [](const Sample& x) { return 1e6 * x.serverCpu / std::max(1e-9, x.rps); };
    auto line = [&](const std::string& name, const char* who, const std::vector<Sample>& samples) {
      std::printf("%-28s %-8s %-26s %-26s %-28s %-10.0f %-10.0f %-12.0f\n", name.c_str(), who,
                  Show(SpreadOf(Each(samples, rps)), "%.0f").c_str(), Show(SpreadOf(Each(samples, p50)), "%.0f").c_str(),
                  Show(SpreadOf(Each(samples, p99)), "%.0f").c_str(), SpreadOf(Each(samples, clientCpu)).median,
                  SpreadOf(Each(samples, serverCpu)).median, SpreadOf(Each(samples, serverPerTrip)).median);
    };
    for (size_t r = 0; r < rows.size(); ++r) {
      line(rows[r].Name(), "ours", ours[r]);
      line("", "node", official[r]);
      std::printf("%-28s %-8s %-26s %-26s %-28s\n", "", "ratio",
                  Show(SpreadOf(Ratios(ours[r], official[r], rps)), "%.2f").c_str(),
                  Show(SpreadOf(Ratios(ours[r], official[r], p50)), "%.2f").c_str(),
                  Show(SpreadOf(Ratios(ours[r], official[r], p99)), "%.2f").c_str());
    }
    std::printf("\nratio = ours / node, paired by round (median [min-max]); targets: round trips >= 1.20, p99 <= 0.80\n"
                "client %%, server %%: processor time of the client's and the server's process over the run, in %% of "
                "one core (median); server us/rt: the server's processor time per round trip (server %% / round "
                "trips per second; a server near 100 %% caps both clients)\n");
    if (errors->Errors() > 0) std::printf("our client logged %d errors (first ones on standard error)\n", errors->Errors());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_net: %s\n", e.what());
    return 1;
  }
  return 0;
}
