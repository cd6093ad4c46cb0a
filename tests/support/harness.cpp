#include "harness.hpp"

#include "platform/storage/pref_store.hpp"

namespace testsupport {

Harness::Harness(double frameSeconds) {
  engine::Paths::SetDataDirectory(dataDir_.Path());
  engine::PrefStore::CloseDefault();  // the next use opens the store in this test's data dir
  runtime_ = std::make_unique<engine::Runtime>(clock_);
  loop_ = std::make_unique<engine::HeadlessLoop>(*runtime_, clock_, frameSeconds);
}

Harness::~Harness() {
  loop_.reset();
  runtime_.reset();
  engine::PrefStore::CloseDefault();
  engine::Paths::Reset();
}

}  // namespace testsupport
