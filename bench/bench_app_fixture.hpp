#pragma once
// The real application for a benchmark: headless, fast, in a data folder of
// its own (removed at the end), with no game server, run past its splash.
// Its start-up is once per process, so a benchmark binary keeps one.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/app.hpp"
#include "platform/core/game_object.hpp"

namespace bench {

class BenchApp {
 public:
  explicit BenchApp(const std::string& name)
      : dataDir_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dataDir_);
    app::AppOptions options;
    options.headless = true;
    options.fast = true;
    options.dataDir = dataDir_.string();
    options.server = "ws://127.0.0.1:9";
    app_ = std::make_unique<app::App>(options);
    Seconds(5);  // past the splash
    ready_ = engine::GameObject::Find("Canvas/BtnLifting") != nullptr;
  }
  ~BenchApp() {
    app_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }
  BenchApp(const BenchApp&) = delete;
  BenchApp& operator=(const BenchApp&) = delete;

  app::App& app() { return *app_; }
  bool ready() const { return ready_; }
  void Seconds(double s) { app_->loop().RunSeconds(s); }
  void Frame() { app_->loop().RunFrames(1); }

 private:
  std::filesystem::path dataDir_;
  std::unique_ptr<app::App> app_;
  bool ready_ = false;
};

}  // namespace bench
