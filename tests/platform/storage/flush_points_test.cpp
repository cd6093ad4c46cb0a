// The moments the runtime flushes the store at once: pause, focus loss, scene
// switch and quit. The store here never flushes by itself, so only those
// moments can bring a change to the file.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <string>

#include "harness.hpp"
#include "param_names.hpp"
#include "platform/core/scene.hpp"
#include "platform/storage/pref_store.hpp"

using engine::PrefStore;

namespace {

using testsupport::PrintTo;

bool OnDisk(const std::filesystem::path& file, const char* key) {
  sqlite3* db = nullptr;
  bool found = false;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM prefs WHERE key = ?1", -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
      found = sqlite3_step(s) == SQLITE_ROW;
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return found;
}

// A component that saves when it hears the moment, as game code does: the
// flush comes after every component has been told.
struct SavesOnNotice : engine::Behaviour {
  void OnApplicationPause(bool paused) override {
    if (paused) PrefStore::Default().SetInt("saved_by_component", 1);
  }
  void OnApplicationFocus(bool focused) override {
    if (!focused) PrefStore::Default().SetInt("saved_by_component", 1);
  }
  void OnApplicationQuit() override { PrefStore::Default().SetInt("saved_by_component", 1); }
};

struct Moment {
  const char* name;
  void (*send)(testsupport::Harness& h);
};

class FlushPoints : public ::testing::TestWithParam<Moment> {};

TEST_P(FlushPoints, BringEveryChangeToTheFileAtOnce) {
  testsupport::Harness h;
  const auto file = h.dataDir() / "prefs.db";
  PrefStore::Options manual;
  manual.flushDelay = std::chrono::milliseconds(0);
  PrefStore::OpenDefault(file, manual);
  engine::SceneManagement::Register("Next", [] {});
  h.Build([] {
    auto* go = engine::GameObject::Create("Saver");
    go->AddComponent<SavesOnNotice>();
    engine::GameObject::DontDestroyOnLoad(go);
    return go;
  });
  PrefStore::Default().SetString("level", "3");
  h.Frames(2);
  ASSERT_FALSE(OnDisk(file, "level")) << "nothing else flushes here";

  GetParam().send(h);
  EXPECT_TRUE(OnDisk(file, "level"));
  if (std::string(GetParam().name) != "SceneSwitch") {
    EXPECT_TRUE(OnDisk(file, "saved_by_component")) << "the flush comes after the components' saves";
  }
  engine::SceneManagement::ClearRegistry();
}

INSTANTIATE_TEST_SUITE_P(
    PrefStore, FlushPoints,
    ::testing::Values(Moment{"Pause", [](testsupport::Harness& h) { h.Pause(true); }},
                      Moment{"FocusLoss", [](testsupport::Harness& h) { h.Focus(false); }},
                      Moment{"Quit", [](testsupport::Harness& h) { h.Quit(); }},
                      Moment{"SceneSwitch",
                             [](testsupport::Harness& h) {
                               engine::SceneManagement::LoadSceneAsync("Next");
                               h.Frames(1);
                             }}),
    testsupport::CaseName());

}  // namespace
