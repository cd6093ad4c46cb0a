#include "app/game_keys.hpp"

#include <functional>

#include "game/game_controller.hpp"
#include "game/popup_auto_click.hpp"
#include "game/popup_bag.hpp"
#include "game/popup_leaderboard.hpp"
#include "game/popup_setting.hpp"
#include "game/popup_upgrade.hpp"
#include "game/popup_welcome_back.hpp"
#include "game/popup_x2_speed.hpp"
#include "game/view_leaderboard.hpp"
#include "platform/core/game_object.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/pointer_input.hpp"

namespace app {

namespace {

using engine::Button;
using engine::frontend::KeyBinding;

// A button of the game screen's controller, while there is one.
std::function<Button*()> ControllerButton(engine::Ref<Button> GameController::*button) {
  return [button]() -> Button* {
    GameController* game = GameController::INSTANCE.Get();
    return game ? (game->*button).Get() : nullptr;
  };
}

Button* Trophy() {
  ViewLeaderboard* view = engine::GameObject::FindObjectOfType<ViewLeaderboard>();
  return view ? view->btnLeaderboard.Get() : nullptr;
}

// An open popup as Escape sees it: its object and how Escape leaves it.
struct OpenPopup {
  engine::GameObject* root = nullptr;
  std::function<void()> leave;
};

// The popup of class P, when one is open and not on its way out. `control`
// is its close control (none: Escape leaves it open); `closesWithoutIt`:
// while that control is not there yet, Escape closes the popup as the
// control would.
template <class P>
void AddIfOpen(std::vector<OpenPopup>& open, engine::Ref<Button> P::*control, bool closesWithoutIt) {
  if (!P::IsAwake()) return;
  P* popup = P::INSTANCE();
  engine::GameObject* root = popup->gameObject;
  if (!root->activeInHierarchy() || root->IsDestroyMarked() || engine::PointerInput::IsLeaving(root)) return;
  open.push_back({root, [popup, control, closesWithoutIt] {
                    Button* button = control ? (popup->*control).Get() : nullptr;
                    if (button && button->gameObject->activeInHierarchy() && button->IsInteractable())
                      engine::PointerInput::SendClick(button->gameObject);
                    else if (closesWithoutIt)
                      popup->Close();
                  }});
}

}  // namespace

void CloseTopPopup() {
  std::vector<OpenPopup> open;
  AddIfOpen<PopupBag>(open, &PopupBag::btnClose, false);
  AddIfOpen<PopupUpgrade>(open, &PopupUpgrade::btnClose, false);
  AddIfOpen<PopupSetting>(open, &PopupSetting::btnClose, false);
  AddIfOpen<PopupLeaderboard>(open, &PopupLeaderboard::btnClose, false);
  AddIfOpen<PopupX2Speed>(open, &PopupX2Speed::btnNoThanks, true);
  AddIfOpen<PopupAutoClick>(open, &PopupAutoClick::btnNoThanks, true);
  AddIfOpen<PopupWelcomeBack>(open, nullptr, false);
  // The popups share the popup canvas: the one drawn on top is its last child.
  const OpenPopup* top = nullptr;
  for (const OpenPopup& popup : open)
    if (!top || popup.root->transform->GetSiblingIndex() > top->root->transform->GetSiblingIndex()) top = &popup;
  if (top) top->leave();
}

std::vector<KeyBinding> GameKeys() {
  return {
      {"Space", "lift", ControllerButton(&GameController::btnLifting), {}},
      {"S", "sell", ControllerButton(&GameController::btnSell), {}},
      {"B", "the bag", ControllerButton(&GameController::btnBag), {}},
      {"U", "the upgrade popup", ControllerButton(&GameController::btnUpgrade), {}},
      {"L", "the leaderboard", Trophy, {}},
      {"Escape", "close the popup on top", {}, CloseTopPopup},
  };
}

std::vector<std::pair<std::string, std::string>> WindowKeys() {
  std::vector<std::pair<std::string, std::string>> keys;
  for (const KeyBinding& binding : GameKeys()) keys.emplace_back(binding.key, binding.does);
  for (const auto& [key, does] : engine::frontend::FRONTEND_KEYS) keys.emplace_back(key, does);
  return keys;
}

}  // namespace app
