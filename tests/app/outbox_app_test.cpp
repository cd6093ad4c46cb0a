// The game's reports across runs: a run without a server keeps them in the
// store, the next run with one delivers them after its introduction.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "devserver_fixture.hpp"
#include "platform/storage/pref_store.hpp"
#include "test_paths.hpp"

namespace {

app::AppOptions BotRun(const testsupport::TempDir& data, const std::string& server) {
  app::AppOptions o;
  o.headless = true;
  o.fast = true;
  o.autoplay = true;
  o.seconds = 120;
  o.dataDir = data.Path().string();
  o.server = server;
  return o;
}

// Opens and closes the default store itself, so the test calls it only after the App's block has
// ended and the store is free again.
size_t KeptReports(const testsupport::TempDir& data) {
  engine::PrefStore::OpenDefault(data.Path() / "prefs.db");
  const size_t n = engine::PrefStore::Default().OutboxCount();
  engine::PrefStore::CloseDefault();
  return n;
}

TEST(ApplicationReports, AnOfflineRunsReportsReachTheServerInTheNextRun) {
  testsupport::TempDir data;
  {
    // Nothing is expected to answer at this loopback address, so what the run reports can only
    // pile up in the outbox.
    app::App offline(BotRun(data, "ws://127.0.0.1:9/socket.io/"));
    ASSERT_EQ(offline.Run(), 0);
  }
  const size_t kept = KeptReports(data);
  ASSERT_GT(kept, 0u) << "the offline run made no report to keep";

  testsupport::DevServer server;
  {
    app::App online(BotRun(data, server.Url()));
    ASSERT_EQ(online.Run(), 0);
  }
  EXPECT_EQ(KeptReports(data), 0u) << "every report was written to the server";
  const nlohmann::json state = server.DebugState();
  // The introduction must be the first thing received, ahead of the kept reports.
  ASSERT_FALSE(state["received"].empty());
  EXPECT_EQ(state["received"][0]["event"], "init_session");
  size_t reports = 0;
  for (const auto& r : state["received"])
    if (r["event"] == "log" || r["event"] == "game_session" || r["event"] == "update_property") ++reports;
  // At least, not exactly, because the online run makes reports of its own: with 3 kept and 2 new
  // ones the count is 5.
  EXPECT_GE(reports, kept);
}

}  // namespace
