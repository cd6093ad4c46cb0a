// The game under a flooding server: the whole application, headless in real
// time against the development server (started here on a free loopback
// port with --debug), which sends COUNT leader_board replies of SIZE bytes
// as fast as its socket takes them (debug_flood). Reports the frame times
// while the flood is handled (max, p99, median), the resident memory before,
// at its peak and a few seconds after, and the log file's size.
//
//   bench_flood [--count 400] [--size 921600] [--after 3]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "child_process.hpp"
#include "platform/core/application.hpp"
#include "telemetry/remote_pref.hpp"
#include "telemetry/server_logger.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
fs::path SourceDir() { return TARVEL_SOURCE_DIR; }

// The devserver as a child process, for the length of the run.
class Server {
 public:
  // Port 0 lets the system pick a free port, so the address is known only from the first line the
  // child prints, awaited for up to 20 seconds. A throw from this constructor skips ~Server,
  // leaving the process to child_'s own destructor.
  Server()
      : child_({"node", (SourceDir() / "tools/devserver/server.js").string(), "--host", "127.0.0.1", "--port", "0",
                "--debug", "--quiet"}) {
    const std::optional<std::string> line = child_.ReadLine(std::chrono::seconds(20));
    if (!line) throw std::runtime_error("devserver did not start");
    auto at = line->find("http://");
    auto end = line->find("/socket.io/", at);
    if (at == std::string::npos || end == std::string::npos) throw std::runtime_error("devserver said: " + *line);
    url_ = "ws://" + line->substr(at + 7, end - at - 7) + "/socket.io/";
  }
  ~Server() {
    child_.Kill(SIGTERM);
    child_.Wait(std::chrono::seconds(10));
  }
  const std::string& Url() const { return url_; }

 private:
  testsupport::ChildProcess child_;
  std::string url_;
};

// The second field of statm is the resident size in pages: 25600 pages of 4096 bytes make 100 MB.
// An unreadable file gives 0.
double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Frames {
  std::vector<double> ms;
  double peakMb = 0;

  // One paced frame (60 per second), timed without its sleep.
  void One(app::App& game) {
    const auto start = Clock::now();
    game.runtime().Frame();
    const auto spent = Clock::now() - start;
    ms.push_back(std::chrono::duration<double, std::milli>(spent).count());
    // Sampled after the frame's time is taken, so reading /proc doesn't count as frame time.
    peakMb = std::max(peakMb, ResidentMb());
    // A frame longer than 16.667 ms gets no sleep, and later frames don't catch up.
    const auto frame = std::chrono::microseconds(16667);
    if (spent < frame) std::this_thread::sleep_for(frame - spent);
  }
  // Sorts a copy, so ms stays in frame order. With 200 frames, 99 picks index 198, and 100 would
  // pick 200 but is clamped to 199, the maximum. Needs at least one frame.
  double At(double percent) const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(percent / 100 * static_cast<double>(sorted.size())))];
  }
};

// The server is made first and so outlives the application. Returns 0 only when as many replies
// were handled as were asked for.
int Run(int count, int size, double afterSeconds) {
  Server server;
  const fs::path data = fs::temp_directory_path() / ("bench_flood_" + std::to_string(getpid()));
  fs::remove_all(data);
  app::AppOptions options;
  options.headless = true;
  options.dataDir = data.string();
  options.server = server.Url();
  // These live outside the block below because the handler keeps a reference to heard and the
  // report is printed after the application is gone.
  int heard = 0;
  double beforeMb = 0, afterMb = 0, seconds = 0;
  Frames flood;
  {
    app::App game(options);
    Frames warmup;
    const auto connectBy = Clock::now() + std::chrono::seconds(20);
    Tarvel::ServerLogger* client = nullptr;
    // Past the splash, connected and introduced.
    while (Clock::now() < connectBy) {
      warmup.One(game);
      client = Tarvel::ServerLogger::Instance();
      // More than 240 frames is about 4 seconds at 60 a second, even if the connection and token
      // come sooner.
      if (client && client->IsConnected() && Tarvel::Core::Pref::RemotePref::Instance().AccessToken &&
          warmup.ms.size() > 240)
        break;
    }
    if (!client || !client->IsConnected()) throw std::runtime_error("the game did not connect");
    client->OnLeaderBoard.ConnectForLife([&](const com::tarvel::sdk::message::SCLeaderBoard&) { ++heard; });
    // About one more second of frames before the baseline, kept in warmup so they don't enter the
    // flood's percentiles.
    for (int i = 0; i < 60; ++i) warmup.One(game);
    beforeMb = ResidentMb();

    const auto start = Clock::now();
    // The innermost pairs form one object, sent as the single argument:
    // [{"count":400,"size":921600}].
    client->SocketManager()->Emit("debug_flood", nlohmann::json::array({{{"count", count}, {"size", size}}}));
    // Ends the wait if replies go missing; heard then stays below count and the run reports
    // failure.
    const auto giveUp = start + std::chrono::seconds(300);
    while (heard < count && Clock::now() < giveUp) flood.One(game);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Frames after;
    // 3 seconds make 180 frames, recorded apart from the flood's times and peak.
    for (int i = 0; i < static_cast<int>(afterSeconds * 60); ++i) after.One(game);
    afterMb = ResidentMb();
  }
  std::error_code ec;
  size_t logBytes = 0;
  // Counts each file whose name begins with the log's name, so suffixed ones are included; this
  // has to precede the folder's removal.
  for (const auto& entry : fs::directory_iterator(data, ec))
    if (entry.path().filename().string().rfind("tarvel-lift.log", 0) == 0) logBytes += entry.file_size(ec);
  fs::remove_all(data, ec);

  std::printf("flood: %d replies of %d bytes, %d handled in %.1f s over %zu frames\n", count, size, heard, seconds,
              flood.ms.size());
  std::printf("frame time ms: max %.1f  p99 %.1f  median %.2f\n", flood.At(100), flood.At(99), flood.At(50));
  std::printf("resident MB: before %.0f  peak %.0f  %.0f s after %.0f (after - before %+.0f)\n", beforeMb,
              std::max(flood.peakMb, beforeMb), afterSeconds, afterMb, afterMb - beforeMb);
  std::printf("log files: %.1f MB\n", static_cast<double>(logBytes) / (1024.0 * 1024.0));
  return heard == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 400, size = 900 * 1024;
  double after = 3;
  // Arguments are read in pairs: a last flag without a value is ignored, as is an unknown flag
  // with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--count") count = std::stoi(argv[i + 1]);
    else if (a == "--size") size = std::stoi(argv[i + 1]);
    else if (a == "--after") after = std::stod(argv[i + 1]);
  }
  // Catching here guarantees that the stack unwinds, so ~Server stops the child process even when
  // Run fails.
  try {
    return Run(count, size, after);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_flood: %s\n", e.what());
    return 1;
  }
}
