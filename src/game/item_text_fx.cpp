/*
 * Plays one floating label: a tween moves it upwards and deactivates its object on completion. The
 * object's active flag is the only showing state.
 */
#include "game/item_text_fx.hpp"

#include "platform/core/game_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/core/tween.hpp"

void ItemTextFx::Show(const std::string& text, engine::Vector2 start) {
  // The old tween goes first, or its completion could hide the entry partway through the new rise.
  engine::Tweens::Kill(transform);
  SetText(text);
  gameObject->SetActive(true);
  transform->SetLocalPosition({start.x, start.y, 0});
  engine::Ref<engine::GameObject> entry(gameObject);
  engine::Tweens::LocalMove(transform, {start.x, start.y + RISE, 0}, RISE_SECONDS).OnComplete([entry] {
    if (engine::GameObject* go = entry.Get()) go->SetActive(false);
  });
}

void ItemTextFx::Hide() {
  engine::Tweens::Kill(transform);
  gameObject->SetActive(false);
}

void ItemTextFx::SetText(const std::string& text) {
  if (engine::Text* label = textValue.Get()) label->text = text;
}

bool ItemTextFx::IsShowing() const { return gameObject->activeSelf(); }
