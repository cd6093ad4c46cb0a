// A load driver for the game server: N simulated players, each on its own
// connection of our socket.io client (engine::net::SocketIoClient), spread
// round-robin over the given server addresses. Each player introduces itself
// (init_session and its best height so far, so every player is on the board
// before the measured play), then sends a "log" event every --interval ms, and now and
// then an update_property of a growing best height (every --update-every
// ticks, default 10) and a board look-up (leader_board or my_rank, every
// --lookup-every ticks, default 15), each player at its own offset. Every
// request asks for an ack; a player keeps at most --in-flight of them
// outstanding and skips a tick beyond that (counted as "skipped"), so an
// overloaded server shows in fewer accepted events, not in an ever-growing
// queue.
//
//   load_driver --url ws://127.0.0.1:8888/socket.io/ [--url ...] [--players 2000]
//               [--seconds 20] [--warmup 5] [--interval 1000] [--in-flight 4] [--grace 15]
//
// After the warm-up it measures for --seconds and prints one JSON line:
// accepted events per second (acks without an error, every kind), the p50
// and p99 latency of those acks, and the counts of errors, skipped ticks and
// requests never answered (given --grace seconds after the last tick). The loop is bounded in time: the
// ramp-up waits at most 60 s for the connections.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <queue>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "drain.hpp"
#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/net/socket_io_client.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

struct Options {
  std::vector<std::string> urls;
  int players = 2000;
  double seconds = 20;
  double warmup = 5;
  double grace = 15;  // seconds the requests still on their way get at the end
  int intervalMs = 1000;
  int inFlight = 4;
  int updateEvery = 10;  // ticks; 0: never
  int lookupEvery = 15;  // ticks; 0: never
};

struct Stats {
  bool measuring = false;
  uint64_t accepted = 0;
  uint64_t errors = 0;
  uint64_t skipped = 0;
  uint64_t sent = 0;
  uint64_t pushes = 0;  // update_rank and rank_notify received
  std::vector<uint32_t> latenciesUs;
};

class SimPlayer {
 public:
  SimPlayer(int index, const std::string& url, Stats& stats) : index_(index), stats_(stats) {
    engine::net::SocketIoClient::Options o;
    o.url = url;
    o.sendBufferLimit = 64;
    // A request the server had not answered when it went (a process
    // restarted behind the balancer) goes again to the next one: the
    // driver's requests read, or store what may be stored twice in a test.
    o.resendUnanswered = true;
    client_ = std::make_unique<engine::net::SocketIoClient>(o);
    for (const char* push : {"update_rank", "rank_notify"}) {
      client_->On(push, [this](auto&, auto&, const json&) {
        if (stats_.measuring) ++stats_.pushes;
      });
    }
    height_ = 7 + (index * 37) % 1000;  // spread over the board, as real players are
  }

  void Open() { client_->Open(); }
  bool Connected() const { return client_->IsConnected(); }
  bool Introduced() const { return introduced_; }
  int Outstanding() const { return outstanding_; }

  void Introduce() {
    Request("init_session", {{"accessToken", nullptr}, {"platform", 4}, {"version", 1}, {"timeZone", "Asia/Tokyo"},
                             {"launchCount", 1}, {"packageName", "com.tarvel.lift"}, {"appId", 1},
                             {"properties", {"bestHeightFt"}}},
            [this] {
              // The player's best so far: everyone is on the board before the ticks start.
              Request("update_property",
                      {{"keyValues", {{"bestHeightFt", std::to_string(height_)}}}, {"properties", nullptr}},
                      [this] { introduced_ = true; });
            });
  }

  // One tick of play: the log, and now and then a property or a look-up.
  void Tick() {
    ++tick_;
    if (outstanding_ >= limit) {
      if (stats_.measuring) ++stats_.skipped;
      return;
    }
    Request("log", {{"event", "log_play"}, {"state", "PLAY"}, {"tick", std::to_string(tick_)}});
    if (updateEvery > 0 && tick_ % updateEvery == index_ % updateEvery) {
      height_ += 1 + (index_ + tick_) % 3;
      Request("update_property", {{"keyValues", {{"bestHeightFt", std::to_string(height_)}}}, {"properties", nullptr}});
    }
    if (lookupEvery > 0 && tick_ % lookupEvery == index_ % lookupEvery) {
      if (tick_ % 2)
        Request("leader_board", {{"leaderBoardId", 0}, {"from", 0}, {"to", 10}, {"properties", {"bestHeightFt"}}});
      else
        Request("my_rank", {{"leaderBoardId", 0}, {"above", 3}, {"below", 3}, {"properties", {"bestHeightFt"}}});
    }
  }

  static inline int limit = 4;
  static inline int updateEvery = 10;
  static inline int lookupEvery = 15;

 private:
  void Request(const std::string& event, const json& message, std::function<void()> then = nullptr) {
    ++outstanding_;
    if (stats_.measuring) ++stats_.sent;
    const auto t0 = Clock::now();
    client_->Emit(event, json::array({message}), [this, t0, then = std::move(then)](const json& args) {
      --outstanding_;
      const bool ok = !(args.size() == 1 && args[0].is_object() && args[0].contains("error"));
      if (ok && then) then();
      if (!stats_.measuring) return;
      if (!ok) {
        ++stats_.errors;
        return;
      }
      ++stats_.accepted;
      stats_.latenciesUs.push_back(
          static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count()));
    });
  }

  int index_;
  Stats& stats_;
  std::unique_ptr<engine::net::SocketIoClient> client_;
  int outstanding_ = 0;
  int64_t tick_ = 0;
  int64_t height_;
  bool introduced_ = false;
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) throw std::invalid_argument(flag + " needs a value");
    const std::string value = argv[++i];
    if (flag == "--url") o.urls.push_back(value);
    else if (flag == "--players") o.players = std::max(1, std::stoi(value));
    else if (flag == "--seconds") o.seconds = std::max(1.0, std::stod(value));
    else if (flag == "--warmup") o.warmup = std::max(0.0, std::stod(value));
    else if (flag == "--grace") o.grace = std::max(0.0, std::stod(value));
    else if (flag == "--interval") o.intervalMs = std::max(1, std::stoi(value));
    else if (flag == "--in-flight") o.inFlight = std::max(1, std::stoi(value));
    else if (flag == "--update-every") o.updateEvery = std::max(0, std::stoi(value));
    else if (flag == "--lookup-every") o.lookupEvery = std::max(0, std::stoi(value));
    else throw std::invalid_argument("unknown option " + flag);
  }
  if (o.urls.empty()) throw std::invalid_argument("give at least one --url ws://HOST:PORT/socket.io/");
  return o;
}

using benchsupport::DrainUntil;

uint32_t Percentile(std::vector<uint32_t>& sorted, double p) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p / 100 * static_cast<double>(sorted.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = Parse(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "load_driver: %s\n", e.what());
    return 2;
  }
  engine::Log::ClearSinks();  // connection chatter would only slow the loop
  SimPlayer::limit = options.inFlight;
  SimPlayer::updateEvery = options.updateEvery;
  SimPlayer::lookupEvery = options.lookupEvery;
  Stats stats;
  std::vector<std::unique_ptr<SimPlayer>> players;
  for (int i = 0; i < options.players; ++i)
    players.push_back(std::make_unique<SimPlayer>(i, options.urls[static_cast<size_t>(i) % options.urls.size()], stats));

  // Ramp-up: connect in batches, then introduce everyone.
  constexpr int BATCH = 100;
  for (size_t i = 0; i < players.size(); i += BATCH) {
    for (size_t k = i; k < std::min(players.size(), i + BATCH); ++k) players[k]->Open();
    DrainUntil([&] { return std::all_of(players.begin(), players.begin() + static_cast<long>(std::min(players.size(), i + BATCH)), [](auto& p) { return p->Connected(); }); },
               std::chrono::seconds(60));
  }
  for (auto& p : players) p->Introduce();
  if (!DrainUntil([&] { return std::all_of(players.begin(), players.end(), [](auto& p) { return p->Introduced(); }); },
                  std::chrono::seconds(60))) {
    std::fprintf(stderr, "load_driver: not every player got its session within 60 s\n");
    return 1;
  }

  // Each player ticks every interval, the first ticks spread over one interval.
  using Due = std::pair<Clock::time_point, size_t>;
  std::priority_queue<Due, std::vector<Due>, std::greater<>> due;
  const auto interval = std::chrono::milliseconds(options.intervalMs);
  const auto start = Clock::now();
  std::mt19937 random(12345);
  for (size_t i = 0; i < players.size(); ++i)
    due.push({start + std::chrono::microseconds(random() % (options.intervalMs * 1000)), i});
  const auto measureFrom = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.warmup));
  const auto measureTo = measureFrom + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
  stats.latenciesUs.reserve(static_cast<size_t>(options.seconds * options.players * 1500.0 / options.intervalMs));

  for (;;) {
    const auto now = Clock::now();
    if (!stats.measuring && now >= measureFrom) stats.measuring = true;
    if (now >= measureTo) break;
    while (!due.empty() && due.top().first <= now) {
      auto [at, i] = due.top();
      due.pop();
      players[i]->Tick();
      due.push({at + interval, i});
    }
    if (engine::MainThread::Drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stats.measuring = false;
  // No more ticks; what is still on its way gets --grace seconds to be
  // answered (a player whose server restarted reconnects first), so
  // "unanswered" counts the requests lost, not those in flight at the end.
  auto outstanding = [&] {
    uint64_t n = 0;
    for (auto& p : players) n += static_cast<uint64_t>(p->Outstanding());
    return n;
  };
  DrainUntil([&] { return outstanding() == 0; },
             std::chrono::duration_cast<std::chrono::seconds>(std::chrono::duration<double>(options.grace)));
  const uint64_t unanswered = outstanding();

  std::sort(stats.latenciesUs.begin(), stats.latenciesUs.end());
  json out = {{"players", options.players},
              {"servers", options.urls.size()},
              {"seconds", options.seconds},
              {"interval_ms", options.intervalMs},
              {"sent_per_s", static_cast<double>(stats.sent) / options.seconds},
              {"accepted_per_s", static_cast<double>(stats.accepted) / options.seconds},
              {"pushes_per_s", static_cast<double>(stats.pushes) / options.seconds},
              {"p50_ms", Percentile(stats.latenciesUs, 50) / 1000.0},
              {"p99_ms", Percentile(stats.latenciesUs, 99) / 1000.0},
              {"errors", stats.errors},
              {"skipped", stats.skipped},
              {"unanswered", unanswered}};
  std::printf("%s\n", out.dump().c_str());
  std::fflush(stdout);
  // Closing 2,000 connections one by one takes long; the process ends them.
  std::_Exit(0);
}
