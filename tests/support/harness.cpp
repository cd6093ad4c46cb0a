#include "harness.hpp"

namespace testsupport {

Harness::Harness(double frameSeconds) {
  engine::MainThread::Clear();
  engine::Application::ResetForTests();
  engine::Paths::SetDataDirectory(dataDir_.Path());
  runtime_ = std::make_unique<engine::Runtime>(clock_);
  loop_ = std::make_unique<engine::HeadlessLoop>(*runtime_, clock_, frameSeconds);
}

Harness::~Harness() {
  loop_.reset();
  runtime_.reset();
  engine::MainThread::Clear();
  engine::Paths::Reset();
  engine::Application::ResetForTests();
}

}  // namespace testsupport
