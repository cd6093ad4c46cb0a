// The game's reports reach the server exactly once, whatever the game's
// pace or its process's end: the game's executable against the real
// development server.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devserver_fixture.hpp"
#include "game_process.hpp"
#include "redis_fixture.hpp"
#include "test_paths.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

bool IsReport(const std::string& event) {
  return event == "log" || event == "game_session" || event == "update_property";
}

// The ids of the reports the server received, by installation: seq -> times.
std::map<std::string, std::map<uint64_t, int>> ReceivedReports(const testsupport::DevServer& server) {
  std::map<std::string, std::map<uint64_t, int>> out;
  const nlohmann::json state = server.DebugState();
  for (const auto& r : state["received"]) {
    if (!IsReport(r["event"].get<std::string>())) continue;
    const auto& args = r["args"];
    if (args.size() < 2 || !args[1].is_object()) continue;
    ++out[args[1]["install"].get<std::string>()][args[1]["seq"].get<uint64_t>()];
  }
  return out;
}

// What the game's store holds: its kept reports and its installation id.
struct Kept {
  int reports = -1;
  std::string install;
};

Kept KeptIn(const fs::path& dataDir) {
  Kept kept;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((dataDir / "prefs.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return kept;
  }
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM outbox", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    kept.reports = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'server_install_id'", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    kept.install = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return kept;
}

constexpr const char* kScript = R"(wait-for Canvas/BtnLifting
tap Canvas/BtnLifting
wait 1
tap Canvas/BtnSell
focus false
focus true
pause true
pause false
wait 3
tap Canvas/BtnLifting
wait 1
focus false
focus true
quit
)";

}  // namespace

// However fast the machine runs the frames, a fast run waits for its
// connection and for the acknowledgements: every run of the same script
// delivers the same reports, all of them, each once.
TEST(ReportDeliveryApp, TheSameFastScriptDeliversAllItsReportsInEveryRun) {
  testsupport::DevServer server;
  testsupport::TempDir dir;
  const fs::path script = dir.Path() / "reports.txt";
  Write(script, kScript);
  std::set<size_t> counts;
  for (int run = 0; run < 20; ++run) {
    const fs::path data = dir.Path() / ("data" + std::to_string(run));
    testsupport::GameProcess game({"--headless", "--fast", "--script", script.string(), "--data-dir", data.string(),
                                   "--server", server.Url()});
    ASSERT_EQ(game.Wait(60s), 0) << game.Output();
    const Kept kept = KeptIn(data);
    ASSERT_EQ(kept.reports, 0) << "run " << run << ": every report acknowledged before the quit\n" << game.Output();
    const auto seqs = ReceivedReports(server)[kept.install];
    ASSERT_FALSE(seqs.empty()) << "run " << run;
    // One run's numbers follow each other: none missing, none twice.
    uint64_t expected = seqs.begin()->first;
    for (const auto& [seq, times] : seqs) {
      EXPECT_EQ(seq, expected++) << "run " << run;
      EXPECT_EQ(times, 1) << "run " << run << ", report " << seq;
    }
    counts.insert(seqs.size());
  }
  EXPECT_EQ(counts.size(), 1u) << "the same script, the same reports";
  // Each run said in its handshake that it was QA, not a player.
  const nlohmann::json state = server.DebugState();
  ASSERT_FALSE(state["handshakes"].empty());
  for (const auto& handshake : state["handshakes"]) EXPECT_EQ(handshake["query"].value("qa", ""), "fast+script");
}

namespace {

// A real-time script that makes a report every few frames (each lost focus
// reports the session) for about `seconds`.
std::string BusyScript(int seconds) {
  std::string text = "wait-for Canvas/BtnLifting\n";
  for (int i = 0; i < seconds * 10; ++i) text += "tap Canvas/BtnLifting\nfocus false\nfocus true\nwait 0.1\n";
  return text + "quit\n";
}

// A short fast run on `data`: it sends what the store kept and waits for
// the acknowledgements before it quits.
void Drain(const fs::path& data, const fs::path& script, const std::string& url) {
  testsupport::GameProcess game({"--headless", "--fast", "--script", script.string(), "--data-dir", data.string(),
                                 "--server", url});
  ASSERT_EQ(game.Wait(60s), 0) << game.Output();
  ASSERT_EQ(KeptIn(data).reports, 0) << game.Output();
}

// Every report the server received from `install`, each once in its
// store: as many stored as there were distinct ids received.
void ExpectStoredOnceEach(const testsupport::DevServer& server, const std::string& install) {
  const auto received = ReceivedReports(server)[install];
  ASSERT_FALSE(received.empty());
  const nlohmann::json state = server.DebugState();
  ASSERT_TRUE(state["installs"].contains(install)) << state["installs"].dump();
  EXPECT_EQ(state["installs"][install]["stored"].get<size_t>(), received.size())
      << "each report the server received stored once (duplicates received: "
      << std::count_if(received.begin(), received.end(), [](const auto& r) { return r.second > 1; }) << ")";
  EXPECT_EQ(state["installs"][install]["seq"].get<uint64_t>(), received.rbegin()->first);
}

}  // namespace

// A game killed again and again while it reports loses nothing the server
// should have and doubles nothing: what a killed run had sent but not seen
// acknowledged goes again in the next run, and the server stores it once.
TEST(ReportDeliveryApp, TenKilledRunsOnOneFolderLoseAndDoubleNoReport) {
  testsupport::DevServer server;
  testsupport::TempDir dir;
  const fs::path data = dir.Path() / "data";
  const fs::path busy = dir.Path() / "busy.txt";
  const fs::path drain = dir.Path() / "drain.txt";
  Write(busy, BusyScript(30));
  Write(drain, "wait 1\nfocus false\nfocus true\nquit\n");
  std::mt19937 random(std::random_device{}());
  for (int run = 0; run < 10; ++run) {
    testsupport::GameProcess game({"--headless", "--script", busy.string(), "--data-dir", data.string(), "--server",
                                   server.Url()});
    // Once reports are answered, at a moment of its reporting.
    ASSERT_TRUE(game.WaitForLine("OnGameSession", 30s)) << game.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 700));
    game.Kill(SIGKILL);
    game.Wait(10s);
  }
  Drain(data, drain, server.Url());
  ExpectStoredOnceEach(server, KeptIn(data).install);
}

// The server's Redis dies for ten seconds while two games play in real
// time: the reports they made meanwhile wait in their outboxes and arrive
// once Redis is back, each stored once.
TEST(ReportDeliveryApp, ARedisOutageUnderTwoPlayingGamesLosesAndDoublesNoReport) {
  testsupport::RedisOptions persistent;
  persistent.persistent = true;
  testsupport::RedisServer redis(persistent);
  testsupport::DevServerOptions options;
  options.redisUrl = redis.Url();
  testsupport::DevServer server(options);
  testsupport::TempDir dir;
  const fs::path busy = dir.Path() / "busy.txt";
  const fs::path drain = dir.Path() / "drain.txt";
  Write(busy, BusyScript(16));
  Write(drain, "wait 1\nfocus false\nfocus true\nquit\n");
  const fs::path data[2] = {dir.Path() / "a", dir.Path() / "b"};
  {
    testsupport::GameProcess a({"--headless", "--script", busy.string(), "--data-dir", data[0].string(), "--server",
                                server.Url()});
    testsupport::GameProcess b({"--headless", "--script", busy.string(), "--data-dir", data[1].string(), "--server",
                                server.Url()});
    ASSERT_TRUE(a.WaitForLine("OnInitSession", 20s)) << a.Output();
    ASSERT_TRUE(b.WaitForLine("OnInitSession", 20s)) << b.Output();
    std::this_thread::sleep_for(2s);
    redis.Kill();
    std::this_thread::sleep_for(10s);
    redis.Start();
    EXPECT_EQ(a.Wait(60s), 0) << a.Output();
    EXPECT_EQ(b.Wait(60s), 0) << b.Output();
    EXPECT_NE(a.Output().find("the server did not take report"), std::string::npos) << "the outage was seen";
  }
  for (const fs::path& d : data) Drain(d, drain, server.Url());
  for (const fs::path& d : data) ExpectStoredOnceEach(server, KeptIn(d).install);
}

// A quit reports the session as a phone's pause before a kill would: the end
// of a timed run and a SIGTERM each send one, and the server has it before
// the game exits.
TEST(ReportDeliveryApp, AQuitReportsTheSession) {
  testsupport::DevServer server;
  testsupport::TempDir dir;
  struct Case {
    const char* how;
    std::vector<std::string> args;
    bool terminate;
  };
  const Case cases[] = {
      {"the end of --seconds", {"--headless", "--seconds", "4"}, false},
      {"SIGTERM", {"--headless"}, true},
  };
  for (const Case& c : cases) {
    const fs::path data = dir.Path() / c.how;
    std::vector<std::string> args = c.args;
    for (const std::string& a : {std::string("--data-dir"), data.string(), std::string("--server"), server.Url()})
      args.push_back(a);
    testsupport::GameProcess game(args);
    ASSERT_TRUE(game.WaitForLine("OnInitSession", 20s)) << c.how << "\n" << game.Output();
    if (c.terminate) game.Kill(SIGTERM);
    const int code = game.Wait(30s);
    EXPECT_EQ(code, c.terminate ? 128 + SIGTERM : 0) << c.how;
    const Kept kept = KeptIn(data);
    EXPECT_EQ(kept.reports, 0) << c.how << ": acknowledged before the exit";
    size_t sessions = 0;
    const nlohmann::json state = server.DebugState();
    for (const auto& r : state["received"])
      if (r["event"] == "game_session" && r["args"].size() > 1 && r["args"][1]["install"] == kept.install) ++sessions;
    EXPECT_EQ(sessions, 1u) << c.how;
  }
  // A player's run, not QA.
  const nlohmann::json state = server.DebugState();
  for (const auto& handshake : state["handshakes"]) EXPECT_FALSE(handshake["query"].contains("qa"));
}
