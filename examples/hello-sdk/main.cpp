// hello-sdk: a second game on the Tarvel SDK, headless. It keeps a record
// (its runs), logs events, reads a remote value with a default, shows an
// interstitial and a rewarded ad, and sends its session and a score to the
// development server.
//   hello-sdk [SERVER [DATA_DIR]]   SERVER: http://127.0.0.1:8888 by default
// The SDK's log lines go to standard error.
// Game time runs fast on a manual clock (the wall clock moves with it); the
// server answers in real time, so the game waits for its first connection.
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "platform/core/clock.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/time.hpp"
#include "platform/core/worker_pool.hpp"
#include "platform/frontend/headless/headless_loop.hpp"
#include "platform/storage/pref_store.hpp"
#include "services/firebase_manager.hpp"
#include "services/tarvel_ads_sdk.hpp"
#include "tarvel/version.hpp"
#include "telemetry/sdk_start.hpp"
#include "telemetry/tarvel_sdk.hpp"

using Tarvel::TarvelAdsSdk;
using Tarvel::TarvelSdk;

int main(int argc, char** argv) {
  const std::string server = argc > 1 ? argv[1] : "http://127.0.0.1:8888";
  engine::Log::AddSink(std::make_shared<engine::StderrSink>());
  engine::ManualClock clock;
  engine::Runtime runtime(clock);
  engine::HeadlessLoop loop(runtime, clock, 0.1);
  // The services' work on other threads lands in the next frame.
  loop.SetAfterFrame([] { engine::WorkerPool::Shared().WaitIdle(); });
  engine::WallClock::Set(engine::WallClock::NowMillis());
  runtime.MoveWallClockWithFrames(engine::WallClock::NowMillis());
  // Frames until `done`, for at most `seconds` of game time.
  auto runUntil = [&](auto done, double seconds) {
    const double end = engine::Time::unscaledTimeAsDouble() + seconds;
    loop.RunUntil([&] { return done() || engine::Time::unscaledTimeAsDouble() >= end; });
  };

  Tarvel::SdkOptions options;
  options.appId = 42;
  options.packageId = "com.example.hello";
  options.version = "1.0";
  options.dataFolderName = "hello-sdk";
  if (argc > 2) options.dataDirectory = argv[2];
  // The build configuration: here in code; a game may ship assets/tarvel-service.txt.
  options.keys = {{"maxInterstitial", "4d1f0c9a7e3b2a61"}, {"maxRewarded", "9b7e2c4f1a0d3e58"}};
  options.serverAddress = "ws" + server.substr(server.find(':')) + "/socket.io/";
  options.remoteConfigSource = server + "/remote-config";
  options.services.attribution = false;  // no attribution keys
  options.quitWait = std::chrono::seconds(5);
  try {
    Tarvel::Sdk::Start(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hello-sdk: the SDK did not start: %s\n", e.what());
    Tarvel::Sdk::Stop();
    return 1;
  }

  // The record: one more run, kept in the SDK's store.
  engine::PrefStore& store = engine::PrefStore::Default();
  const int run = store.GetInt("hello_runs", 0) + 1;
  store.SetInt("hello_runs", run);

  // The first frame opens the connection; the game waits for its outcome.
  loop.RunFrames(1);
  TarvelSdk::WaitForFirstConnection(std::chrono::seconds(5));
  const bool online = TarvelSdk::IsOnline();
  loop.RunSeconds(5);  // the remote values arrive, the ads load

  // A remote value, with the default the game uses until one is published.
  const int floors = Tarvel::FirebaseManager::GetIntValueConfig("hello_floors", 3);
  // Events carry at least one parameter (an event without any is dropped).
  TarvelSdk::LogGameEvent("hello_start", {"run", run, "floors", floors});

  // A rewarded ad: the answer says whether it ran to its reward.
  bool answered = false, rewarded = false;
  TarvelAdsSdk::ShowRewarded(
      [&](bool ok) {
        answered = true;
        rewarded = ok;
      },
      "Hello_Reward");
  runUntil([&] { return answered; }, 30);
  TarvelSdk::LogGameEvent("hello_reward", {"granted", rewarded});

  // An interstitial: not before timeStartToShowInterstitial after install
  // (a remote value; the time counts in steps of 128 s), then spaced.
  loop.RunSeconds(330);
  bool closed = false;
  const bool shown = TarvelAdsSdk::ShowInterstitial([&] { closed = true; }, "Hello_Break");
  runUntil([&] { return closed; }, 30);

  // The score, as a player property the boards rank by.
  const int score = floors * 100 + run;
  TarvelSdk::UpdateUserInfo({"score", std::to_string(score)});
  loop.RunSeconds(1);

  // The clean quit: the session goes, the store and the connection close.
  Tarvel::Sdk::Stop();
  std::printf("hello-sdk on Tarvel %s: run %d, %s, floors %d, rewarded %s, interstitial %s, score %d\n",
              Tarvel::Version::text, run, online ? "online" : "offline", floors, rewarded ? "yes" : "no",
              shown ? "shown" : "not shown", score);
  return 0;
}
