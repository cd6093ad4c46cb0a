#include "app/app.hpp"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/content/register_content.hpp"
#include "app/content/startup_error_scene.hpp"
#include "app/script_host.hpp"
#include "app/script_runner.hpp"
#include "app/windowed.hpp"
#include "game/game_config.hpp"
#include "platform/core/application.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/process_state.hpp"
#include "platform/core/time.hpp"
#include "platform/core/worker_pool.hpp"
#include "platform/storage/instance_lock.hpp"
#include "platform/storage/pref_store.hpp"
#include "telemetry/sdk_start.hpp"

namespace app {

namespace {
volatile std::sig_atomic_t g_quitSignal = 0;

void OnQuitSignal(int signal) {
  g_quitSignal = signal;
  engine::Application::Quit();
}
}  // namespace

int QuitSignal() { return g_quitSignal; }

void InstallQuitSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

App::App(AppOptions options) : options_(std::move(options)) {
  // Frames back to back cannot be watched: a fast run has no window.
  const bool fastWithoutWindow = options_.fast && !options_.headless;
  if (fastWithoutWindow) options_.headless = true;
  // Initialization, in the order the game expects it, from the state the
  // process started in (a second application in one binary starts fresh).
  engine::ProcessState::Reset();
  SetUpPaths();
  LockDataFolder();
  SetUpLog();
  if (fastWithoutWindow) engine::Log::Message("--fast runs without a window (frames back to back, in game time)");
  CheckGameAsset();
  OpenStore();
  SetUpClocks();
  runtime_ = std::make_unique<engine::Runtime>(*clock_);
  // The wall clock of a fast run starts at the real time of the start-up and
  // then moves with the frames, so pacing rules see game time pass.
  if (manualClock_) runtime_->MoveWallClockWithFrames(fastWallStart_);
  if (manualClock_) {
    loop_ = std::make_unique<engine::HeadlessLoop>(*runtime_, *manualClock_, options_.dt);
    // What the service threads started in one frame is in the next one's
    // main-thread queue, however long it took in wall time.
    // The game server's answers come in real time: the first connection
    // attempt's outcome is waited for (app/network_pacing.hpp).
    loop_->SetAfterFrame([this] {
      engine::WorkerPool::Shared().WaitIdle();
      networkPacing_.AfterFrame();
    });
  } else {
    loop_ = std::make_unique<engine::HeadlessLoop>(*runtime_, options_.dt);
  }
  content::ContentOptions contentOptions{options_};
  content::RegisterContent(contentOptions);
  if (!startupError_.empty()) {
    content::ShowStartupError(*runtime_, startupError_);
    ShutDownAtExitIfAlive();
    return;
  }
  content::StartApplication(*runtime_, contentOptions);
  ShutDownAtExitIfAlive();
}

// A game asset that cannot be used would leave the game on its splash for
// good: refused here, with the file and the problem. A run without a window
// ends with code 3; a window shows the problem instead of the game.
void App::CheckGameAsset() {
  engine::Result<void> usable = GameConfig::CheckAsset();
  if (usable) return;
  std::string problem = usable.error();
  engine::Log::Error(problem + "; the game cannot start");
  if (options_.headless || options_.script) {
    RemoveLogSinks();
    throw StartupRefused(3, problem);
  }
  startupError_ = std::move(problem);
}

App::~App() { ShutDown(); }

namespace {
// The application of this thread that has not shut down yet.
thread_local App* t_liveApp = nullptr;

// Runs its step when the thread ends or calls exit.
struct ExitStep {
  void (*run)() = nullptr;
  ~ExitStep() {
    if (run) run();
  }
};
}  // namespace

// An application still alive when the process exits (one kept in a static,
// as a benchmark's) shuts down as the exit begins, while everything it
// reaches is there: the exiting thread's thread_local objects are destroyed
// before any static, whereas statics go in the reverse order of their
// making, so by the application's own destruction every static first made
// during its run (the audio device, the cameras' list, the event bus's
// tables, ...) would be gone, and its quit would reach freed memory.
void App::ShutDownAtExit() {
  if (App* app = std::exchange(t_liveApp, nullptr)) app->ShutDown();
}

void App::ShutDownAtExitIfAlive() {
  thread_local ExitStep step;
  step.run = &App::ShutDownAtExit;
  t_liveApp = this;
}

void App::SetUpPaths() {
  if (options_.dataDir) engine::Paths::SetDataDirectory(*options_.dataDir);
  if (options_.assetsDir) engine::Paths::SetAssetsDirectory(*options_.assetsDir);
}

void App::LockDataFolder() {
  const auto dir = engine::Paths::DataDirectory();
  lock_ = std::make_unique<engine::InstanceLock>(dir, kLockFileName);
  if (lock_->Held()) return;
  if (!lock_->Problem().empty()) {
    // A folder that refuses even the lock file is the store's matter (it
    // says so); the lock cannot keep a second copy out there.
    std::fprintf(stderr, "tarvel-lift: %s; a second copy on this folder would not be noticed\n",
                 lock_->Problem().c_str());
    return;
  }
  const std::string holder =
      lock_->Holder() > 0 ? "process " + std::to_string(lock_->Holder()) : std::string("a process");
  throw StartupRefused(3, "another copy of the game (" + holder + ") is running on the data folder " + dir.string() +
                              "; only one copy may use a folder at a time");
}

// --new-game: the save's files go into a folder of their own under
// saves-aside/, named by the time; nothing is deleted. A save that cannot be
// moved is not played over: the start is refused.
void App::MoveSaveAside() {
  namespace fs = std::filesystem;
  const fs::path dir = engine::Paths::DataDirectory();
  std::vector<fs::path> files;
  std::error_code ec;
  for (const char* name : {"prefs.db", "prefs.db-wal", "prefs.db-shm", "prefs.db-journal"}) {
    if (fs::exists(dir / name, ec)) {
      files.push_back(dir / name);
    } else if (ec) {
      // A folder that cannot be searched may hold a save all the same.
      RemoveLogSinks();
      throw StartupRefused(3, "--new-game: cannot look for the save " + (dir / name).string() + ": " + ec.message() +
                                  "; nothing was started over");
    }
  }
  if (files.empty()) {
    engine::Log::Message("New game: there was no save in " + dir.string() + " to move aside");
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  fs::path aside = dir / "saves-aside" / stamp;
  for (int n = 2; fs::exists(aside, ec); ++n) aside = dir / "saves-aside" / (std::string(stamp) + "-" + std::to_string(n));
  fs::create_directories(aside, ec);
  for (const fs::path& file : files) {
    if (!ec) fs::rename(file, aside / file.filename(), ec);
    if (ec) {
      RemoveLogSinks();
      throw StartupRefused(3, "--new-game: cannot move the save " + file.string() + " aside into " + aside.string() +
                                  ": " + ec.message() + "; nothing was started over");
    }
  }
  engine::Log::Message("New game: the previous save is kept in " + aside.string() + " (move its files back into " +
                       dir.string() + " to play it again)");
}

void App::OpenStore() {
  if (options_.newGame) MoveSaveAside();
  const auto file = engine::Paths::DataDirectory() / "prefs.db";
  engine::PrefStore::OpenDefault(file);
  const auto health = engine::PrefStore::DefaultStatus();
  if (health.state != engine::PrefStore::State::Unreadable) return;
  engine::PrefStore::CloseDefault();
  RemoveLogSinks();
  throw StartupRefused(3, health.reason +
                              ". Not starting, so that a fresh game does not replace it: make the folder and the file "
                              "readable (or free the disk) and start again, or move the file away to begin a new game");
}

void App::SetUpLog() {
  ring_ = std::make_shared<engine::RingSink>(200);
  stderrSink_ = std::make_shared<engine::StderrSink>();
  auto file = std::make_shared<engine::FileSink>((engine::Paths::DataDirectory() / "tarvel-lift.log").string());
  engine::Log::AddSink(stderrSink_);
  engine::Log::AddSink(ring_);
  if (file->IsOpen()) {
    fileSink_ = file;
    engine::Log::AddSink(fileSink_);
  } else {
    engine::Log::Error("Cannot write the log file in " + engine::Paths::DataDirectory().string());
  }
}

// One pacing rule for every run, script or not: real time, unless --fast.
void App::SetUpClocks() {
  if (options_.fast) {
    auto manual = std::make_unique<engine::ManualClock>();
    manualClock_ = manual.get();
    clock_ = std::move(manual);
    fastWallStart_ = engine::WallClock::NowMillis();
    engine::WallClock::Set(fastWallStart_);
  } else {
    clock_ = std::make_unique<engine::SteadyClock>();
  }
}

int App::Run() {
  int code = 0;
  if (!startupError_.empty()) {
    // Only a window gets here (see CheckGameAsset); without a display the
    // message is all there is.
    if (RunWindowed(*this) == NO_WINDOW) std::fprintf(stderr, "tarvel-lift: %s\n", startupError_.c_str());
    ShutDown();
    return 3;
  }
  if (options_.script) {
    code = RunScript();
  } else if (!options_.headless) {
    code = RunWindowed(*this);
    if (code == NO_WINDOW) {
      code = 0;
      content::PlayItselfHeadless();
      RunFreely();
    }
  } else {
    RunFreely();
  }
  if (options_.screenshot) {
    if (auto saved = SaveScreenshot(*runtime_, *options_.screenshot); !saved) {
      engine::Log::Error("Screenshot: " + saved.error());
      if (code == 0) code = 1;
    }
  }
  ShutDown();
  // A run ended by SIGINT or SIGTERM ended cleanly (the store is flushed)
  // but early: the shell's code for it, not success.
  if (const int signal = QuitSignal(); signal != 0) {
    std::fprintf(stderr, "tarvel-lift: stopped by signal %d; progress saved\n", signal);
    return 128 + signal;
  }
  return code;
}

void App::RunFreely() {
  const std::optional<double> limit = options_.seconds;
  loop_->RunUntil([&] { return limit && engine::Time::unscaledTimeAsDouble() >= *limit; });
}

int App::RunScript() {
  auto commands = ScriptRunner::ParseFile(*options_.script);
  if (!commands) {
    engine::Log::Error(commands.error());
    return 1;
  }
  ScriptHostForApp host(*this);
  ScriptRunner runner(std::move(*commands));
  return runner.Run(host);  // a failure is logged once, by the runner
}

void App::ShutDown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (t_liveApp == this) t_liveApp = nullptr;
  // De-initialization: the SDK's clean quit (quit notifications, the wait
  // for the server, the store's log folded, the workers, the connection),
  // the scenes' destruction steps, then the store is closed.
  Tarvel::Sdk::Stop([this] { networkPacing_.BeforeQuit(/*fast=*/manualClock_ != nullptr); });
  loop_.reset();
  runtime_.reset();
  engine::PrefStore::CloseDefault();
  engine::WallClock::Reset();
  RemoveLogSinks();
  lock_.reset();
}

void App::RemoveLogSinks() {
  if (fileSink_) engine::Log::RemoveSink(fileSink_);
  if (ring_) engine::Log::RemoveSink(ring_);
  if (stderrSink_) engine::Log::RemoveSink(stderrSink_);
  fileSink_.reset();
}

}  // namespace app
