// The game server's reports through one client to one development server,
// in one run, in two forms:
//   acknowledged  the game's delivery (telemetry/report_delivery.hpp): each
//                 report kept in the outbox, sent with its id and an
//                 acknowledgement, erased when the server has stored it (on
//                 its journal, --data);
//   written       the form before it: the report erased once written to the
//                 socket, no acknowledgement (the end of a burst is known by
//                 one acknowledged report after it, which the server handles
//                 after the others).
// Each round runs both, in alternating order. A burst makes --count reports
// at once and times them until the server has them all (reports a second);
// a paced stream then makes --rate a second for --seconds and measures, for
// the acknowledged form, the time from a report's making to its
// acknowledgement (p50, p99). Prints the median and range over the rounds,
// and the ratio acknowledged/written paired round by round.
//
//   bench_reports [--rounds 5] [--count 20000] [--rate 500] [--seconds 2]
//
// It starts tools/devserver/server.js on a free port with --data in a
// temporary folder (the journal's durable path).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "drain.hpp"
#include "process_cpu.hpp"
#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/paths.hpp"
#include "platform/net/socket_io_client.hpp"
#include "platform/storage/pref_store.hpp"
#include "telemetry/json_encoder.hpp"
#include "telemetry/report_delivery.hpp"

namespace {

using Clock = std::chrono::steady_clock;
const std::filesystem::path kSourceDir = TARVEL_SOURCE_DIR;

struct Settings {
  int rounds = 5;
  int count = 20000;
  int rate = 500;
  double seconds = 2;
};

// The devserver for the length of the run, with its state in `dataDir`.
class Server {
 public:
  explicit Server(const std::filesystem::path& dataDir)
      : child_({"node", (kSourceDir / "tools/devserver/server.js").string(), "--port", "0", "--quiet", "--data",
                (dataDir / "state.json").string(),
                // a burst is many times the events a second one client may send
                "--max-events-per-second", "0"}) {
    // The pipe stays open: the server writes a line more (the dashboard's address).
    const std::string line = child_.ReadLine(std::chrono::seconds(20)).value_or("");
    const auto at = line.find("ws://") != std::string::npos ? line.find("ws://") : line.find("http://");
    if (at == std::string::npos) throw std::runtime_error("unexpected devserver output: " + line);
    url_ = line.substr(at, line.find("/socket.io/", at) + 11 - at);
  }
  ~Server() {
    child_.Kill(SIGTERM);
    child_.Wait(std::chrono::seconds(10));
  }
  const std::string& Url() const { return url_; }
  pid_t Pid() const { return child_.Pid(); }

 private:
  testsupport::ChildProcess child_;
  std::string url_;
};

using benchsupport::CpuSeconds;

// The processor time of this process and of the server over a burst, in
// microseconds a report.
struct Cost {
  double clientUs = 0, serverUs = 0;
};

class CostMeter {
 public:
  explicit CostMeter(pid_t server) : server_(server), client0_(CpuSeconds(getpid())), server0_(CpuSeconds(server)) {}
  Cost Per(int reports) const {
    return {(CpuSeconds(getpid()) - client0_) * 1e6 / reports, (CpuSeconds(server_) - server0_) * 1e6 / reports};
  }

 private:
  pid_t server_;
  double client0_, server0_;
};

using benchsupport::DrainUntil;

// One introduced connection with a fresh outbox.
class Session {
 public:
  Session(const std::string& url, const std::filesystem::path& dir) {
    engine::Paths::SetDataDirectory(dir);
    engine::PrefStore::OpenDefault(dir / "prefs.db");
    engine::net::SocketIoClient::Options options;
    options.url = url;
    client_ = std::make_unique<engine::net::SocketIoClient>(options);
    client_->SetEncoder(std::make_shared<Tarvel::JsonEncoder>());
    client_->Open();
    if (!DrainUntil([&] { return client_->IsConnected(); }, std::chrono::seconds(10)))
      throw std::runtime_error("no connection");
    bool introduced = false;
    client_->EmitOnCurrentConnection(
        "init_session", nlohmann::json::array({{{"accessToken", nullptr}, {"platform", 4}, {"appId", 1}}}),
        [&](const nlohmann::json&) { introduced = true; });
    if (!DrainUntil([&] { return introduced; }, std::chrono::seconds(10))) throw std::runtime_error("not introduced");
  }
  ~Session() {
    client_->Close();
    engine::PrefStore::CloseDefault();
  }
  engine::net::SocketIoClient& Client() { return *client_; }

 private:
  std::unique_ptr<engine::net::SocketIoClient> client_;
};

std::string Payload(int i) {
  return R"({"type":"rewarded","state":"show","placement":"x2_speed","n":")" + std::to_string(i) +
         R"(","event":"ad_show"})";
}

// The game's delivery: a burst, then reports a second.
struct Acknowledged {
  double burstRps = 0;
  double p50ms = 0, p99ms = 0;
  Cost cost;
};

struct Written {
  double burstRps = 0;
  Cost cost;
};

Acknowledged RunAcknowledged(const Settings& s, pid_t server, const std::string& url, const std::filesystem::path& dir) {
  Session session(url, dir);
  Tarvel::ReportDelivery delivery;
  delivery.Kept().BeginRun();
  if (!delivery.Kept().RunIsDurable()) throw std::runtime_error("the store cannot save");
  // The emitter notes when each report is answered, through its ack.
  std::map<uint64_t, Clock::time_point> madeAt;
  std::vector<double> latencies;
  bool timing = false;
  uint64_t lastSeq = 0;
  uint64_t timedThrough = 0;  // reports answered so far
  delivery.Open([&](const std::string& eventName, nlohmann::json args, engine::net::DocumentAckCallback ack) {
    const uint64_t seq = ++lastSeq;  // the outbox's numbers follow each other
    if (!ack) {
      // Answered with a later report: timed from there.
      session.Client().EmitOnCurrentConnection(eventName, args, engine::net::DocumentAckCallback{});
      return;
    }
    session.Client().EmitOnCurrentConnection(eventName, args, [&, seq, ack](const engine::JsonDocument& answer) {
      if (timing) {
        // The answer stands for each report made since the last one answered.
        const auto now = Clock::now();
        for (; timedThrough < seq; ++timedThrough) {
          const auto made = madeAt.find(timedThrough + 1);
          if (made != madeAt.end()) latencies.push_back(std::chrono::duration<double, std::milli>(now - made->second).count());
        }
      }
      ack(answer);
    });
  });
  auto& store = engine::PrefStore::Default();
  const CostMeter meter(server);
  const auto start = Clock::now();
  for (int i = 0; i < s.count; ++i) delivery.Report("log", Payload(i));
  if (!DrainUntil([&] { return store.OutboxCount() == 0; }, std::chrono::seconds(120)))
    throw std::runtime_error("the burst was not acknowledged");
  Acknowledged out;
  out.burstRps = s.count / std::chrono::duration<double>(Clock::now() - start).count();
  out.cost = meter.Per(s.count);

  timing = true;
  timedThrough = lastSeq;
  const int paced = static_cast<int>(s.rate * s.seconds);
  const auto step = std::chrono::duration<double>(1.0 / s.rate);
  const auto paceStart = Clock::now();
  for (int i = 0; i < paced; ++i) {
    const auto due = paceStart + std::chrono::duration_cast<Clock::duration>(step * i);
    DrainUntil([&] { return Clock::now() >= due; }, std::chrono::seconds(10));
    madeAt[lastSeq + 1] = Clock::now();
    delivery.Report("log", Payload(i));
  }
  DrainUntil([&] { return store.OutboxCount() == 0; }, std::chrono::seconds(60));
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) {
    out.p50ms = latencies[latencies.size() / 2];
    out.p99ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
  }
  return out;
}

// The form before: erased once written, no acknowledgement.
Written RunWritten(const Settings& s, pid_t server, const std::string& url, const std::filesystem::path& dir) {
  Session session(url, dir);
  Tarvel::Outbox outbox;
  outbox.BeginRun();
  auto& store = engine::PrefStore::Default();
  session.Client().SetWrittenHandler([&](uint64_t seq) { outbox.Acknowledged(seq); });
  const CostMeter meter(server);
  const auto start = Clock::now();
  for (int i = 0; i < s.count; ++i) {
    const uint64_t seq = outbox.Keep("log", Payload(i));
    session.Client().EmitTracked("log", nlohmann::json::array({Tarvel::JsonEncoder::Carry(Payload(i))}), seq);
  }
  bool last = false;
  session.Client().EmitOnCurrentConnection("log", nlohmann::json::array({Tarvel::JsonEncoder::Carry(Payload(-1))}),
                                           [&](const nlohmann::json&) { last = true; });
  if (!DrainUntil([&] { return last && store.OutboxCount() == 0; }, std::chrono::seconds(120)))
    throw std::runtime_error("the burst did not arrive");
  return {s.count / std::chrono::duration<double>(Clock::now() - start).count(), meter.Per(s.count)};
}

struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

void Print(const char* what, const std::vector<double>& v, const char* unit) {
  const Spread s = SpreadOf(v);
  std::printf("%-34s %10.2f %s [%.2f-%.2f]\n", what, s.median, unit, s.low, s.high);
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const double value = std::stod(argv[i + 1]);
    if (flag == "--rounds") s.rounds = static_cast<int>(value);
    else if (flag == "--count") s.count = static_cast<int>(value);
    else if (flag == "--rate") s.rate = static_cast<int>(value);
    else if (flag == "--seconds") s.seconds = value;
    else {
      std::fprintf(stderr, "usage: bench_reports [--rounds N] [--count N] [--rate N] [--seconds S]\n");
      return 2;
    }
  }
  const auto root = std::filesystem::temp_directory_path() / ("bench_reports." + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  std::vector<double> acked, written, ratio, p50, p99, ackedClient, ackedServer, writtenClient, writtenServer;
  {
    Server server(root);
    for (int round = 0; round < s.rounds; ++round) {
      const auto dir = root / ("round" + std::to_string(round));
      Written w;
      Acknowledged a;
      // Alternating order: neither form always runs on a warmer server.
      if (round % 2 == 0) {
        a = RunAcknowledged(s, server.Pid(), server.Url(), dir / "a");
        w = RunWritten(s, server.Pid(), server.Url(), dir / "w");
      } else {
        w = RunWritten(s, server.Pid(), server.Url(), dir / "w");
        a = RunAcknowledged(s, server.Pid(), server.Url(), dir / "a");
      }
      acked.push_back(a.burstRps);
      written.push_back(w.burstRps);
      ratio.push_back(a.burstRps / w.burstRps);
      p50.push_back(a.p50ms);
      p99.push_back(a.p99ms);
      ackedClient.push_back(a.cost.clientUs);
      ackedServer.push_back(a.cost.serverUs);
      writtenClient.push_back(w.cost.clientUs);
      writtenServer.push_back(w.cost.serverUs);
      std::fprintf(stderr, "round %d: acknowledged %.0f/s, written %.0f/s, p50 %.2f ms, p99 %.2f ms\n", round + 1,
                   a.burstRps, w.burstRps, a.p50ms, a.p99ms);
    }
  }
  std::filesystem::remove_all(root);
  std::printf("%d reports a burst, %d rounds; median [range]\n", s.count, s.rounds);
  Print("acknowledged (the game's delivery)", acked, "reports/s");
  Print("written, no acknowledgement", written, "reports/s");
  Print("ratio acknowledged/written", ratio, "");
  Print("  client time, acknowledged", ackedClient, "us/report");
  Print("  client time, written", writtenClient, "us/report");
  Print("  server time, acknowledged", ackedServer, "us/report");
  Print("  server time, written", writtenServer, "us/report");
  Print("acknowledgement p50 at the rate", p50, "ms");
  Print("acknowledgement p99 at the rate", p99, "ms");
  return 0;
}
