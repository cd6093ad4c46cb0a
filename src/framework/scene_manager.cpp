/*
 * Marks the switcher's object, on creation, to outlive scene changes.
 */
#include "framework/scene_manager.hpp"

namespace TarvelCommon {

void SceneManager::Awake() { engine::GameObject::DontDestroyOnLoad(gameObject); }

}  // namespace TarvelCommon
