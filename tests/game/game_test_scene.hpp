// A small game scene for the game's tests: the controller, the camera with
// its follower, the character (body, collider, animator with the swing
// state, item holder, height label) and the screen controls the controller
// and the equipped-item panel drive, on the shipped configuration and a
// fresh progress record. Built through the harness, so creation steps run
// in the scene's order: controller (the one-time start-up), camera,
// character, screen.
#pragma once

#include "framework/text_count_down.hpp"
#include "game/camera_follow.hpp"
#include "game/character.hpp"
#include "game/game_controller.hpp"
#include "game/view_current_item.hpp"
#include "harness.hpp"
#include "platform/world/camera.hpp"

namespace gametest {

inline constexpr engine::Vector3 CAMERA_START{0, 1, 8};
// 1.8 units tall at scale 1: 5.9 feet.
inline constexpr engine::Vector3 BODY_BOX{0.8f, 1.8f, 0.5f};

// Points the assets at the source tree, runs the one-time start-up (once
// per process), loads this test's fresh record and the step cache, and
// registers a plain model template for every configured item.
void PrepareGame();
// Clears what the game keeps process-wide (records, caches, templates).
void ForgetGame();

struct GameTestScene {
  explicit GameTestScene(testsupport::Harness& harness);
  ~GameTestScene();

  testsupport::Harness& h;
  GameController* controller = nullptr;
  ViewCurrentItem* view = nullptr;
  Character* character = nullptr;
  engine::Camera* camera = nullptr;
  engine::Text* textCoin = nullptr;
  engine::Text* textStrength = nullptr;
  engine::Text* textBestHeight = nullptr;
  engine::WorldText* textHeight = nullptr;
  engine::Text* textItemName = nullptr;
  engine::Text* textItemStrength = nullptr;
  engine::Image* imgProgress = nullptr;
  engine::GameObject* hand = nullptr;
  engine::GameObject* badge = nullptr;
  TarvelCommon::TextCountDown* countDownX2Speed = nullptr;
  TarvelCommon::TextCountDown* countDownAutoClick = nullptr;
};

}  // namespace gametest
