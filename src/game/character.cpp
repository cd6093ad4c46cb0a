/*
 * Turns the stored strength into a body scale, and the equipped item id into a model attached to
 * the character. A strength event starts a resize tween, whose completion chooses the animation
 * set, while the camera is sent to the same scale. Strength and item id are read from GameData
 * when needed, so the event objects serve only as signals.
 */
#include "game/character.hpp"

#include <cmath>
#include <string>

#include "framework/sound.hpp"
#include "game/camera_follow.hpp"
#include "game/game_config.hpp"
#include "game/game_data.hpp"
#include "game/sound_constant.hpp"
#include "platform/core/log.hpp"
#include "platform/core/tween.hpp"
#include "platform/storage/resources.hpp"

void Character::Awake() {
  EventMonoBehaviour::Awake();
  INSTANCE = this;
  UpdateSize();
}

void Character::Start() { LoadItem(); }

float Character::ScaleForStrength(int64_t strength) {
  const GameConfig& config = *GameConfig::INSTANCE;
  // The added 1 makes zero strength give scale 1. With the default constants 100 and 1.5, strength
  // 700 gives a base of 8, and 8 to the power 2/3 is 4.
  const float base = static_cast<float>(strength) / static_cast<float>(config.strengthPerSizeBody) + 1.0f;
  return std::pow(base, 1.0f / config.ratioScaleBody);
}

void Character::UpdateSize() {
  engine::GameObject* bodyObject = body.Get();
  if (!bodyObject) return;
  // Taken from the transform, not from newScale, so a resize that interrupts another starts from
  // the size the body has at that moment.
  oldScale = bodyObject->transform->localScale().x;
  newScale = ScaleForStrength(GameData::INSTANCE->strength);
  // The tween may finish after the character is gone; the Ref lets the callback find that out.
  engine::Ref<Character> self = this;
  engine::Tweens::Scale(bodyObject->transform, {newScale, newScale, newScale}, RESIZE_SECONDS).OnComplete([self] {
    if (Character* character = self.Get()) character->ChooseAnimationSet();
  });
  if (CameraFollow* follow = CameraFollow::INSTANCE.Get()) follow->SetScale(newScale);
}

void Character::ChooseAnimationSet() {
  engine::Animator* anim = animator.Get();
  if (!anim) return;
  const float a = arrScaleToChangeSize[0];
  const float b = arrScaleToChangeSize[1];
  const float n = newScale;
  const float o = oldScale;
  int state;
  // With thresholds 1.2 and 1.5, going from 1.0 to 1.3 gives 1 and from 1.3 to 1.6 gives 2. An
  // unchanged scale of at least 1.2 leaves the animator alone.
  if (n < a) state = 0;
  else if (n < b && o < a) state = 1;  // the first threshold was just crossed upward
  else if (n >= b && o < b) state = 2;  // the second one was
  else if (n < o) state = 0;
  else if (n > o) state = 2;
  else return;
  anim->SetInteger(STATE_PARAMETER, state);
}

void Character::LoadItem() {
  if (engine::GameObject* old = obItem.Get()) engine::GameObject::Destroy(old);
  // Cleared before the lookup, so a failure below leaves no item attached, not a reference to the
  // destroyed one.
  obItem.Reset();
  const int32_t id = GameData::INSTANCE->itemIdUsed;
  const ItemConfig* item = GameConfig::INSTANCE->GetItemConfig(id);
  if (!item) {
    engine::Log::Error("Character: no item has the equipped id " + std::to_string(id) + "; nothing is attached");
    return;
  }
  engine::GameObject* parent = obParent.Get();
  try {
    engine::GameObject* copy = engine::Resources::Instantiate(item->obPrefab, parent ? parent->transform : nullptr);
    copy->transform->SetLocalScale({1, 1, 1});
    copy->transform->SetRotation(engine::Quaternion::Euler(0, 0, 0));
    copy->transform->SetLocalPosition({0, 0, 0});
    obItem = copy;
  } catch (const engine::ResourceError& e) {
    engine::Log::Error("Character: the model of item " + std::to_string(id) + " cannot be made: " + e.what());
  }
}

void Character::Lifting(bool /*x2Speed*/) {
  static const std::string swing(SWING_STATE);
  if (engine::Animator* anim = animator.Get()) anim->Play(swing, SWING_LAYER, 0);
  TarvelCommon::SoundManager::Vibrate();
  TarvelCommon::SoundManager::Play(SoundConstant::LIFT);
}

float Character::GetHeight() const {
  engine::BoxCollider* collider = bodyCollider.Get();
  return collider ? collider->bounds().size().y : 0;
}

float Character::GetHeightFt() const { return GetHeight() * UNIT_TO_FT; }

void Character::EventUpdateStrength(UpdateStrengthEvent&) { UpdateSize(); }

void Character::EventUseItem(UseItemEvent&) { LoadItem(); }
