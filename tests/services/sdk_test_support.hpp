// Shared by the service-layer tests (test_services, test_telemetry): a
// fixture that starts every stand-in and static facade from scratch on a
// fresh harness, readers of the stand-ins' JSON-lines records, and a bounded
// wait for work that the analytics stand-in runs on its worker threads.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "harness.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/process_state.hpp"
#include "platform/json/json.hpp"
#include "platform/standins/ad_mediation.hpp"
#include "platform/standins/analytics.hpp"
#include "platform/standins/attribution.hpp"
#include "platform/core/worker_pool.hpp"
#include "services/firebase_manager.hpp"
#include "services/remote_config.hpp"
#include "services/tarvel_ads_sdk.hpp"
#include "services/tarvel_app_utils.hpp"
#include "services/tarvel_config.hpp"
#include "telemetry/tarvel_sdk.hpp"

namespace sdktest {

// A new run of the service layer: the process's first state, with these
// ad-mediation settings.
inline void ResetServiceLayer(const engine::standins::AdMediationSettings& ads = {}) {
  engine::ProcessState::Reset();
  engine::standins::AdMediation::Instance().Reset(ads);
}

// Ad-mediation settings that answer within a frame and draw nothing at random.
inline engine::standins::AdMediationSettings QuickAds() {
  engine::standins::AdMediationSettings s;
  s.latency = 0;
  s.initLatency = 0;
  s.seed = 1;
  return s;
}

class SdkTest : public ::testing::Test {
 protected:
  SdkTest() { engine::standins::AdMediation::Instance().Reset(QuickAds()); }

  // The first start of the application is `secondsAgo` before the wall clock.
  void InstalledSecondsAgo(int64_t secondsAgo) {
    Tarvel::TarvelAdsSdk::SetInstallTime(static_cast<float>(wall.NowMillis() / 1000 - secondsAgo));
  }

  // Runs frames until `done` holds, letting the analytics workers finish
  // between frames; false if it never does within `frames`.
  bool RunUntil(const std::function<bool()>& done, int frames = 200) {
    for (int i = 0; i < frames; ++i) {
      engine::WorkerPool::Shared().WaitIdle();
      if (done()) return true;
      h.Frames(1);
    }
    engine::WorkerPool::Shared().WaitIdle();
    return done();
  }

  std::filesystem::path WriteDataFile(const std::string& name, const std::string& text) {
    auto path = h.dataDir() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  engine::ManualWallClock wall;
  testsupport::Harness h{0.1};
};

inline std::vector<engine::json::Value> ReadJsonLines(const std::filesystem::path& path) {
  std::vector<engine::json::Value> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(engine::json::Parse(line));
  return out;
}

inline std::vector<engine::json::Value> AnalyticsEvents(const testsupport::Harness& h) {
  return ReadJsonLines(h.dataDir() / "analytics.jsonl");
}

inline std::vector<engine::json::Value> AttributionRecords(const testsupport::Harness& h) {
  return ReadJsonLines(h.dataDir() / "attribution.jsonl");
}

// The names of the analytics events in the order they were logged.
inline std::vector<std::string> AnalyticsEventNames(const testsupport::Harness& h) {
  std::vector<std::string> names;
  for (const auto& e : AnalyticsEvents(h)) names.push_back(e["event"].get<std::string>());
  return names;
}

// The tokens of the attribution events in the order they were tracked.
inline std::vector<std::string> AttributionTokens(const testsupport::Harness& h) {
  std::vector<std::string> tokens;
  for (const auto& r : AttributionRecords(h))
    if (r["kind"] == "event") tokens.push_back(r["token"].get<std::string>());
  return tokens;
}

}  // namespace sdktest
