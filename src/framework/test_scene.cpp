/*
 * Gives the button, when one is set, an empty click listener.
 */
#include "framework/test_scene.hpp"

namespace TarvelCommon {

void TestScene::Awake() {
  if (auto* button = btnTest.Get()) button->onClick.AddListener([] {});
}

}  // namespace TarvelCommon
