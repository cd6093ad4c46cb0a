// The "Game" scene: the world (camera, floor, the character with its body,
// animator, collider and item holder, the height label) and the screen (the
// top bar, the boost and bag buttons, the next-item panels, the current-item
// panel with its bar and count-downs, the sell / lift / upgrade row, the tap
// hint, the upgrade badge, the text effects and the coin flight, and the
// "PopupCanvas" the popups open in), the game controller and the sound
// manager with its four sounds.
//
// Objects are made in the order their creation steps must run: the
// controller first (its creation runs the game's one-time start-up when the
// scene is loaded without the splash scene), the camera follower before the
// character, the character's animator parts before the character.
#pragma once

#include "platform/world/animator.hpp"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace app::content {

void BuildGameScene();

// The character's procedural animations: layer 0 holds the states "0", "1"
// and "2" (chosen by the integer "state": the small, middle and large body),
// layer 1 "Hold" (the item held overhead) and "Armature|Swing" (one press of
// the item, back to "Hold"). Parts are found by name under `body`.
void AddCharacterAnimations(engine::Animator& animator, engine::GameObject& body);

}  // namespace app::content
