// The desktop front-end is a module the game loads only for a window or a
// screenshot: a headless run maps none of SDL's libraries, a screenshot
// loads it, and a copy of the game without the module says so and plays on.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game_process.hpp"
#include "test_paths.hpp"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Reads to the end of the stream without asking for the size, which matters for files under /proc,
// as they report a size of 0. A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The eight bytes that begin each PNG file. The hex escape ends before the P only because P is not
// a hex digit; a letter from A to F there would become part of it.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

}  // namespace

TEST(DesktopModule, AHeadlessRunMapsNoneOfTheWindowAndSoundLibraries) {
  testsupport::TempDir data;
  // Runs without --fast and with thirty seconds to play, so that the process is still alive when
  // its memory map is read.
  testsupport::GameProcess game({"--headless", "--seconds", "30", "--data-dir", data.Path().string(), "--server",
                                 "ws://127.0.0.1:9/socket.io/"});
  // The line about coins shows that play has begun, so what a headless start loads has been mapped
  // by now.
  ASSERT_TRUE(game.WaitForLine("coins", seconds(20))) << game.Output();
  const std::string maps = ReadFile("/proc/" + std::to_string(game.Pid()) + "/maps");
  ASSERT_NE(maps.find("tarvel-lift"), std::string::npos);  // the map was read
  // These are beginnings of file names, so "libSDL2" also catches its companion libraries and any
  // version suffix. An empty map would pass each of these checks, which is why the game's own name
  // is looked for first.
  for (const char* library : {"libSDL2", "libasound", "libpulse", "libfluidsynth", "libjack", "libfreetype",
                              "libX11", "tarvel-lift-desktop"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped by a headless run";
}

#ifdef TARVEL_TEST_DESKTOP_MODULE

TEST(DesktopModule, AScreenshotOfAHeadlessRunLoadsTheFrontEnd) {
  testsupport::TempDir data;
  const fs::path shot = data.Path() / "shot.png";
  testsupport::GameProcess game({"--headless", "--fast", "--seconds", "1", "--data-dir", data.Path().string(),
                                 "--server", "ws://127.0.0.1:9/socket.io/", "--screenshot", shot.string()});
  EXPECT_EQ(game.Wait(std::chrono::seconds(60)), 0) << game.Output();
  // A missing or short file gives a shorter string, which fails the comparison without an
  // exception.
  EXPECT_EQ(ReadFile(shot).substr(0, kPngSignature.size()), kPngSignature);
}

// A copy of the executable alone in a folder finds no module beside it.
TEST(DesktopModule, WithoutTheModuleTheGameSaysSoAndPlaysHeadless) {
  testsupport::TempDir dir;
  const fs::path copy = dir.Path() / "tarvel-lift";
  fs::copy_file(testsupport::GameExecutable(), copy);
  // The copy has no assets beside it, so both runs are pointed to the folder of the original
  // executable. Only the module is then missing.
  const std::string assets = (fs::path(testsupport::GameExecutable()).parent_path() / "assets").string();
  const std::string module = (dir.Path() / "tarvel-lift-desktop.so").string();

  // Without --headless the game tries to open a window. The missing module costs it only the
  // window: it reports the full path it tried, plays its half second and ends with code 0.
  testsupport::GameProcess windowed(copy.string(), {"--seconds", "0.5", "--data-dir", (dir.Path() / "w").string(),
                                                    "--assets", assets, "--server", "ws://127.0.0.1:9/socket.io/"});
  EXPECT_EQ(windowed.Wait(std::chrono::seconds(60)), 0) << windowed.Output();
  EXPECT_NE(windowed.Output().find("No game window (cannot load the desktop front-end " + module),
            std::string::npos)
      << windowed.Output();

  const fs::path shot = dir.Path() / "shot.png";
  // Here a screenshot was asked for and cannot be made, so the same missing module ends the run
  // with code 1 and leaves no file.
  testsupport::GameProcess headless(copy.string(), {"--headless", "--fast", "--seconds", "0.5", "--data-dir",
                                                    (dir.Path() / "h").string(), "--assets", assets, "--server",
                                                    "ws://127.0.0.1:9/socket.io/", "--screenshot", shot.string()});
  EXPECT_EQ(headless.Wait(std::chrono::seconds(60)), 1) << headless.Output();
  EXPECT_NE(headless.Output().find("cannot load the desktop front-end " + module), std::string::npos)
      << headless.Output();
  EXPECT_FALSE(fs::exists(shot));
}

#else

// The exit code is the same as for a module that cannot be loaded; only the text tells the two
// reasons apart.
TEST(DesktopModule, ABuildWithoutTheFrontEndTakesNoScreenshotAndSaysWhy) {
  testsupport::TempDir data;
  const fs::path shot = data.Path() / "shot.png";
  testsupport::GameProcess game({"--headless", "--fast", "--seconds", "0.5", "--data-dir", data.Path().string(),
                                 "--server", "ws://127.0.0.1:9/socket.io/", "--screenshot", shot.string()});
  EXPECT_EQ(game.Wait(std::chrono::seconds(60)), 1) << game.Output();
  EXPECT_NE(game.Output().find("built without the desktop front-end"), std::string::npos) << game.Output();
  EXPECT_FALSE(fs::exists(shot));
}

#endif
