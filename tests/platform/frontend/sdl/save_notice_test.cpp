// The window tells the player when progress is not being saved, and stops
// telling once it is again.
#include <gtest/gtest.h>

#include "faulty_vfs.hpp"
#include "frontend_fixture.hpp"
#include "platform/storage/pref_store.hpp"

using frontendtest::FrontendFixture;
using frontendtest::Rgb;

namespace {

// Grey and white fail on green and blue. A point outside the picture reads as -1 in each channel,
// so it counts as no warning too.
bool Warning(Rgb c) { return c.r > 140 && c.g < 90 && c.b < 90; }

TEST(SaveNotice, ShowsAlongTheTopWhileNothingIsSavedAndGoesOnceItIs) {
  FrontendFixture f;
  // Set before the store opens, so that opening already meets the fault.
  testsupport::FaultScope fault(testsupport::StoreFault::NoAccess);
  engine::PrefStore::Options options;
  options.flushDelay = std::chrono::milliseconds(0);
  options.vfs = testsupport::FaultyVfs::Name();
  engine::PrefStore::OpenDefault(f.harness.dataDir() / "prefs.db", options);
  ASSERT_EQ(engine::PrefStore::DefaultStatus().state, engine::PrefStore::State::NotSaving);

  // At counts y from the bottom, so 1276 is near the top edge.
  const engine::Vector2 top{4, 1276}, middle{4, 640};  // left of the text
  auto shot = f.Shot("not-saving");
  EXPECT_TRUE(Warning(shot->At(top))) << shot->At(top).r << "," << shot->At(top).g << "," << shot->At(top).b;
  EXPECT_FALSE(Warning(shot->At(middle))) << "a small notice, not a screen";

  // The order matters: lift the fault, get one write flushed, and only then take the second
  // picture.
  fault.Set(testsupport::StoreFault::None);
  engine::PrefStore::Default().SetInt("level", 1);
  ASSERT_TRUE(engine::PrefStore::Default().Flush());
  shot = f.Shot("saving");
  EXPECT_FALSE(Warning(shot->At(top)));
}

}  // namespace
