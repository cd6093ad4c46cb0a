// The lifter in the middle of the game screen. Its body grows with the
// strength carried (every "UPDATE_STRENGTH" animates the body to the scale
// of the new strength and sends the camera along), and a sale brings it back
// to the starting size. After each resize the animator's "state" picks the
// animation set by two scale thresholds. The character holds a copy of the
// equipped item's model (replaced on every "USE_ITEM") and plays the swing,
// a haptic and the "Lift" sound when a lifting phase starts. Its height, in
// feet, is what the game shows and records.
//
// Needs the game's start-up to have run (configuration and progress record)
// and CameraFollow to have taken the camera's starting position before its
// creation step. Main thread only.
#pragma once

#include <array>

#include "framework/event_mono_behaviour.hpp"
#include "game/game_events.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"
#include "platform/world/animator.hpp"
#include "platform/world/box_collider.hpp"

class Character : public TarvelCommon::EventMonoBehaviour {
 public:
  static inline engine::ProcessLocal<engine::Ref<Character>> INSTANCE{};

  static constexpr float UNIT_TO_FT = 3.28f;
  static constexpr float RESIZE_SECONDS = 0.2f;
  static constexpr const char* SWING_STATE = "Armature|Swing";
  static constexpr int SWING_LAYER = 1;
  static constexpr const char* STATE_PARAMETER = "state";

  engine::Ref<engine::GameObject> body;
  engine::Ref<engine::Animator> animator;
  engine::Ref<engine::BoxCollider> bodyCollider;
  // Entry 0: the scale from which the body uses its middle animation set;
  // entry 1: its large one.
  std::array<float, 2> arrScaleToChangeSize{1.2f, 1.5f};
  engine::Ref<engine::GameObject> obParent;

  void Awake() override;
  void Start() override;

  void UpdateSize();
  void LoadItem();
  // The argument is not used: the swing does not follow double speed.
  void Lifting(bool x2Speed);
  // The vertical extent of the body's collider, in scene units and in feet.
  float GetHeight() const;
  float GetHeightFt() const;

  void EventUpdateStrength(UpdateStrengthEvent& e);
  void EventUseItem(UseItemEvent& e);

  // The body scale for a strength: (strength / strengthPerSizeBody + 1) to
  // the power 1 / ratioScaleBody, in 32-bit floats.
  static float ScaleForStrength(int64_t strength);

  float OldScale() const { return oldScale; }
  float NewScale() const { return newScale; }
  engine::GameObject* AttachedItem() const { return obItem.Get(); }

 private:
  // Run when a resize animation ends, with the fields as the latest resize
  // left them.
  void ChooseAnimationSet();

  engine::Ref<engine::GameObject> obItem;
  float oldScale = 1;
  float newScale = 1;
};
TARVEL_EVENT_HANDLER(Character, EventUpdateStrength, EventConst::UPDATE_STRENGTH, true);
TARVEL_EVENT_HANDLER(Character, EventUseItem, EventConst::USE_ITEM, true);
