/*
 * Drives the two scene switchers through changes, back steps and reloads between two tiny
 * registered scenes. A request updates the scene names at once, but the active scene changes at
 * the end of the frame, so the tests run frames between asking and checking. The framework's
 * switcher also keeps a flag up until a fixed step finds the load done. It outlives scene
 * switches, while the splash switcher goes with the scene that holds it.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/scene_manager.hpp"
#include "framework/tarvel_scene_manager.hpp"
#include "framework/test_scene.hpp"
#include "harness.hpp"
#include "platform/core/scene.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/pointer_input.hpp"

using engine::GameObject;
using engine::SceneManagement;

namespace {

class SceneSwitchers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each scene builds a single root named after it, so "Game" yields "GameRoot", which the
    // reload test looks up.
    for (const char* name : {"Splash", "Game"})
      SceneManagement::Register(name, [name] { GameObject::Create(std::string(name) + "Root"); });
    h.runtime().LoadSceneImmediately("Splash");
  }
  // The registry is static and would otherwise carry these builders into the next test.
  void TearDown() override { SceneManagement::ClearRegistry(); }

  static std::string ActiveScene() { return SceneManagement::GetActiveScene()->name(); }

  // The framework's switcher survives the switches, so every step can be
  // watched to its end.
  std::string Step(void (TarvelCommon::SceneManager::*operation)()) {
    (TarvelCommon::SceneManager::INSTANCE()->*operation)();
    // The first frame ends with the switch; the second gives a fixed step the chance to lower
    // isChangeScene.
    h.Frames(2);
    return ActiveScene();
  }

  testsupport::Harness h;
};

}  // namespace

TEST_F(SceneSwitchers, BackStepsSwapTheTwoNamesStartingFromSplash) {
  auto* manager = TarvelCommon::SceneManager::INSTANCE();
  // Before any change both names are "Splash", so swapping them loads Splash again.
  EXPECT_EQ(Step(&TarvelCommon::SceneManager::BackScene), "Splash");
  EXPECT_EQ(manager->oldScene, "Splash");
  EXPECT_EQ(manager->currentScene, "Splash");

  manager->ChangeScene("Game");
  EXPECT_TRUE(manager->isChangeScene);
  EXPECT_EQ(manager->oldScene, "Splash");
  EXPECT_EQ(manager->currentScene, "Game");
  h.Frames(2);
  EXPECT_EQ(ActiveScene(), "Game");
  EXPECT_FALSE(manager->isChangeScene);

  struct Expected {
    const char* loaded;
    const char* oldScene;
    const char* currentScene;
  };
  // Traced from old Splash, current Game: one back step gives Game/Splash, the next gives
  // Splash/Game again.
  for (Expected e : {Expected{"Splash", "Game", "Splash"}, Expected{"Game", "Splash", "Game"}}) {
    EXPECT_EQ(Step(&TarvelCommon::SceneManager::BackScene), e.loaded);
    EXPECT_EQ(manager->oldScene, e.oldScene);
    EXPECT_EQ(manager->currentScene, e.currentScene);
  }
  EXPECT_EQ(TarvelCommon::SceneManager::INSTANCE(), manager);
}

TEST_F(SceneSwitchers, AReloadLoadsTheCurrentSceneAgainAndKeepsBothNames) {
  auto* manager = TarvelCommon::SceneManager::INSTANCE();
  manager->ChangeScene("Game");
  h.Frames(2);
  // A Ref reads as empty once its object is destroyed, so it can tell the old root from a new one
  // of the same name.
  engine::Ref<GameObject> before(GameObject::Find("GameRoot"));

  EXPECT_EQ(Step(&TarvelCommon::SceneManager::ReloadScene), "Game");
  EXPECT_EQ(manager->oldScene, "Splash");
  EXPECT_EQ(manager->currentScene, "Game");
  EXPECT_FALSE(manager->isChangeScene);
  EXPECT_NE(GameObject::Find("GameRoot"), nullptr);
  EXPECT_FALSE(before);  // built anew
}

TEST_F(SceneSwitchers, TheLoadIsCheckedOnFixedStepsUntilItIsDone) {
  auto* manager = TarvelCommon::SceneManager::INSTANCE();
  manager->ChangeScene("Game");
  h.Frames(1);  // the switch happens at the end of this frame
  EXPECT_EQ(ActiveScene(), "Game");
  EXPECT_TRUE(manager->isChangeScene);
  h.Seconds(0.02);  // the next fixed step
  EXPECT_FALSE(manager->isChangeScene);
}

TEST_F(SceneSwitchers, AnUnknownSceneIsLoggedAndTheSwitchNeverFinishes) {
  auto* manager = TarvelCommon::SceneManager::INSTANCE();
  manager->ChangeScene("Nowhere");
  // Half a second spans many fixed steps, so the flag is not merely waiting for its first check.
  h.Seconds(0.5);
  EXPECT_TRUE(h.log().ContainsError("Nowhere"));
  EXPECT_TRUE(manager->isChangeScene);
  EXPECT_EQ(ActiveScene(), "Splash");
}

TEST_F(SceneSwitchers, TheFrameworkSwitcherIsOnlyRegisteredWhenMadeThroughInstance) {
  // A component added by hand is not adopted: INSTANCE() still makes its own object, and places it
  // in the persistent scene.
  auto* stray = GameObject::Create("stray")->AddComponent<TarvelCommon::SceneManager>();
  auto* made = TarvelCommon::SceneManager::INSTANCE();
  EXPECT_NE(made, stray);
  EXPECT_EQ(made->gameObject->name, "SceneManager");
  EXPECT_EQ(made->gameObject->scene(), h.runtime().persistentScene());
}

TEST_F(SceneSwitchers, TheSplashSwitcherPublishesItselfAndGoesWithItsScene) {
  auto* first = GameObject::Create("first")->AddComponent<Tarvel::SceneManager>();
  auto* last = GameObject::Create("last")->AddComponent<Tarvel::SceneManager>();
  // The switcher created last takes over INSTANCE.
  EXPECT_EQ(Tarvel::SceneManager::INSTANCE.Get(), last);
  EXPECT_NE(first, last);

  Tarvel::SceneManager::INSTANCE->BackScene();
  EXPECT_EQ(last->oldScene, "Splash");
  EXPECT_EQ(last->currentScene, "Splash");
  Tarvel::SceneManager::INSTANCE->ChangeScene("Game");
  EXPECT_EQ(last->oldScene, "Splash");
  EXPECT_EQ(last->currentScene, "Game");
  h.Frames(1);
  EXPECT_EQ(ActiveScene(), "Game");
  EXPECT_FALSE(Tarvel::SceneManager::INSTANCE);
}

TEST_F(SceneSwitchers, TheTestScenesButtonDoesNothing) {
  auto* button = GameObject::Create("btnTest")->AddComponent<engine::Button>();
  h.Build([&] {
    auto* scene = GameObject::Create("TestScene")->AddComponent<TarvelCommon::TestScene>();
    scene->btnTest = button;
    return scene->gameObject;
  });
  // Proves the button is wired up; without a listener the click below would show nothing.
  EXPECT_EQ(button->onClick.listenerCount(), 1u);
  engine::PointerInput::SendClick(button->gameObject);
  EXPECT_FALSE(h.log().ContainsError(""));
}
