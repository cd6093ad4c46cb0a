// Linked into every test binary: each test starts from the state the process
// started in (engine::ProcessState), whatever ran before it, so the binaries
// pass in any order (--gtest_shuffle). The reset comes before the fixture is
// made, so a fixture can still set state of its own; it comes again after the
// test, so no worker is still busy with one test's work when the next test
// (or the process's exit) begins.
#include <gtest/gtest.h>

#include "platform/core/process_state.hpp"

namespace {

class FreshProcess : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { engine::ProcessState::Reset(); }
  void OnTestEnd(const ::testing::TestInfo&) override { engine::ProcessState::Reset(); }
};

const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcess);
  return true;
}();

}  // namespace
