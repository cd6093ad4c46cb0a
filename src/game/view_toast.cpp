/*
 * Shows one line of text for a limited time and words the answers to refused taps. Say logs the
 * text and hands it to the current toast's Show, which sets the deadline that Update checks.
 */
#include "game/view_toast.hpp"

#include "game/app_utils.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"

void ViewToast::Awake() {
  INSTANCE = this;
  if (engine::GameObject* t = toast.Get()) t->SetActive(false);
}

void ViewToast::Update() {
  engine::GameObject* t = toast.Get();
  if (t && t->activeSelf() && engine::Time::unscaledTimeAsDouble() >= until) t->SetActive(false);
}

void ViewToast::Show(const std::string& text) {
  if (engine::Text* label = textToast.Get()) label->text = text;
  if (engine::GameObject* t = toast.Get()) t->SetActive(true);
  // Each text starts the time afresh: one shown at 10 s stays until 12 s, whatever it replaced.
  until = engine::Time::unscaledTimeAsDouble() + SHOW_SECONDS;
}

bool ViewToast::IsShowing() const {
  const engine::GameObject* t = toast.Get();
  return t && t->activeSelf();
}

std::string ViewToast::Text() const {
  const engine::Text* label = textToast.Get();
  return label ? label->text : std::string();
}

void ViewToast::Say(const std::string& text) {
  engine::Log::Message("Toast: " + text);
  if (ViewToast* view = INSTANCE.Get()) view->Show(text);
}

std::string ViewToast::NotEnoughCoins(int64_t price, int64_t coins) {
  // Meant for a price above the balance: 100 against 57 coins gives 43.
  return "Not enough coins: " + AppUtils::FormatSortNumber(price - coins) + " needed";
}

std::string ViewToast::UnlocksAfter(const std::string& itemName) { return "Unlocks after the " + itemName; }
