// What the two scene switchers (Tarvel::SceneManager, TarvelCommon::
// SceneManager) share: the names of the current and previous scene, and the
// load routine that watches an asynchronous scene load on the fixed steps.
//
// Both names start at "Splash". A back step swaps them (a back step right
// after start, with both names "Splash", loads "Splash" again); a reload
// leaves them as they are. A load of a scene that is not registered is
// logged by the runtime and never completes, so isChangeScene stays set.
#pragma once

#include <memory>
#include <string>

#include "platform/core/routine.hpp"
#include "platform/core/scene.hpp"

namespace TarvelCommon {

template <class Base>
class SceneSwitching : public Base {
 public:
  std::string oldScene = "Splash";
  std::string currentScene = "Splash";
  // From a switch request until its load has finished.
  bool isChangeScene = false;

  void ChangeScene(const std::string& scene) {
    isChangeScene = true;
    oldScene = currentScene;
    currentScene = scene;
    this->StartCoroutine(StartChangeScene(scene));
  }

  void BackScene() {
    if (oldScene == currentScene) oldScene = "Splash";
    std::string target = oldScene;
    isChangeScene = true;
    oldScene = currentScene;
    currentScene = target;
    this->StartCoroutine(StartChangeScene(std::move(target)));
  }

  void ReloadScene() { this->StartCoroutine(StartChangeScene(currentScene)); }

 private:
  // Checks at once, then after every fixed step; the scene switch itself
  // happens at the end of the frame that requested it.
  engine::Routine StartChangeScene(std::string sceneName) {
    std::shared_ptr<engine::AsyncOperation> load = engine::SceneManagement::LoadSceneAsync(sceneName);
    while (!(load->isDone() && load->progress() >= 1)) co_await engine::WaitForFixedUpdate{};
    isChangeScene = false;
  }
};

}  // namespace TarvelCommon
