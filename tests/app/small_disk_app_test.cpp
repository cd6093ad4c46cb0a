// The save comes first on a small disk: a data folder on a file system of
// 512 KB (a tmpfs mounted in a user and mount namespace of the game's own,
// so the test needs no privilege) holds the save all through ten hours of
// fast play without a server, while the reports kept for the server and
// the stand-ins' records keep within their share of the space.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "game_process.hpp"
#include "test_paths.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The last line of `text` that starts with "[" (a status line).
std::string LastStatus(const std::string& text) {
  const auto at = text.rfind("\n[");
  return at == std::string::npos ? "" : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// What a status line says of the progress: its coins, best and item fields.
std::string Progress(const std::string& status) {
  std::string out;
  for (const char* field : {"coins ", "best ", "item "}) {
    const auto at = status.find(field);
    if (at == std::string::npos) return status;
    out += status.substr(at, status.find(" |", at) - at) + "; ";
  }
  return out;
}

}  // namespace

TEST(SmallDisk, TenHoursOfPlayOnA512KbDiskKeepItsSave) {
  testsupport::TempDir dir;
  const fs::path mount = dir.Path() / "disk";
  const fs::path copy = dir.Path() / "copy";
  fs::create_directories(mount);
  fs::create_directories(copy);
  const std::string run = "mount -t tmpfs -o size=512k tmpfs '" + mount.string() + "' || exit 77; '" +
                          testsupport::GameExecutable() + "' --headless --fast --autoplay --seconds 36000 --data-dir '" +
                          mount.string() + "' --server ws://127.0.0.1:9/socket.io/ 2>/dev/null; code=$?; cp -a '" +
                          mount.string() + "/.' '" + copy.string() + "/'; exit $code";
  if (!fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "no /usr/bin/unshare";
  testsupport::GameProcess game("/usr/bin/unshare", {"--user", "--map-root-user", "--mount", "sh", "-c", run});
  const int code = game.Wait(300s);
  if (code == 77) GTEST_SKIP() << "no tmpfs in a user namespace here: " << game.Output();
  ASSERT_EQ(code, 0) << game.Output();
  const std::string played = game.Output();
  EXPECT_EQ(played.find("NOT SAVED"), std::string::npos) << "the save was written all along";
  const std::string last = LastStatus(played);
  ASSERT_NE(last.find("[36000s]"), std::string::npos) << played.substr(played.size() > 2000 ? played.size() - 2000 : 0);

  // The next run starts from what the last one ended with.
  testsupport::GameProcess next({"--headless", "--fast", "--seconds", "1", "--data-dir", copy.string(), "--server",
                                 "ws://127.0.0.1:9/socket.io/"});
  ASSERT_EQ(next.Wait(60s), 0) << next.Output();
  EXPECT_EQ(Progress(LastStatus(next.Output())), Progress(last));
}
