#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/storage/instance_lock.hpp"
#include "test_paths.hpp"

// The note in the lock file is the holder's process id alone, whatever a
// copy before it left there (a longer id, or more lines).
TEST(InstanceLock, TheFileHoldsTheHoldersProcessIdAloneOverAnOlderNote) {
  testsupport::TempDir dir;
  for (const char* older : {"", "4194304\n", "12\n", "4194304\nand a second line\n"}) {
    std::ofstream(dir.Path() / "tarvel-lift.lock") << older;
    engine::InstanceLock lock(dir.Path(), "tarvel-lift.lock");
    ASSERT_TRUE(lock.Held()) << lock.Problem();
    std::ifstream in(lock.File());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), std::to_string(::getpid()) + "\n") << "over \"" << older << '"';
  }
}
