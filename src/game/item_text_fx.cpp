/*
 * Places a pooled text at random, tweens it upward and deactivates it on completion.
 */
#include "game/item_text_fx.hpp"

#include "game/app_utils.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/core/tween.hpp"

void ItemTextFx::Show(const std::string& text) {
  SetText(text);
  gameObject->SetActive(true);
  const float x = AppUtils::RandomFloat(-RANGE_X, RANGE_X);
  const float y = AppUtils::RandomFloat(-RANGE_Y, RANGE_Y);
  transform->SetLocalPosition({x, y, 0});
  engine::Ref<engine::GameObject> entry(gameObject);
  // Only y changes, so a text placed at y = 120 ends at 170. The callback holds a Ref and does
  // nothing if the object is gone.
  engine::Tweens::LocalMove(transform, {x, y + RISE, 0}, RISE_SECONDS).OnComplete([entry] {
    if (engine::GameObject* go = entry.Get()) go->SetActive(false);
  });
}

void ItemTextFx::SetText(const std::string& text) {
  if (engine::Text* label = textValue.Get()) label->text = text;
}
