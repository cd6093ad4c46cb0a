// The game's reports reach the server exactly once, whatever the game's
// pace or its process's end: the game's executable against the real
// development server.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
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
}
