/*
 * Opens the leaderboard from its button and turns rank notifications into a toast that hides
 * itself. Awake wires the button and Update subscribes. A notification then runs through
 * ToastText, which picks the wording or an empty string, and ShowToast, which sets the deadline
 * that Update checks later.
 */
#include "game/view_leaderboard.hpp"

#include "game/popup_leaderboard.hpp"
#include "platform/core/time.hpp"
#include "telemetry/game_server_messages.hpp"
#include "telemetry/tarvel_sdk.hpp"

void ViewLeaderboard::Awake() {
  if (engine::Button* b = btnLeaderboard.Get()) {
    engine::Ref<ViewLeaderboard> ref(this);
    b->onClick.AddListener([ref] {
      if (ViewLeaderboard* view = ref.Get()) view->OnBtnLeaderboardClick();
    });
  }
  if (engine::GameObject* t = toast.Get()) t->SetActive(false);
}

void ViewLeaderboard::Start() { Update(); }

// Listens to the client's rank notifications while the view lives: the
// connection goes with it.
void ViewLeaderboard::Update() {
  // Tested at every Update, so a lost connection is made again at the next one, and no second
  // listener is added while it holds.
  if (!rankNotices.Connected()) {
    engine::Ref<ViewLeaderboard> ref(this);
    rankNotices = Tarvel::TarvelSdk::OnRankNotify([ref](const com::tarvel::sdk::message::SCRankNotify& notify) {
      ViewLeaderboard* view = ref.Get();
      if (!view) return;
      const std::string text = ToastText(notify, PopupLeaderboard::MyId());
      if (!text.empty()) view->ShowToast(text);
    });
  }
  engine::GameObject* t = toast.Get();
  if (t && t->activeSelf() && engine::Time::unscaledTimeAsDouble() >= toastUntil) t->SetActive(false);
}

void ViewLeaderboard::OnBtnLeaderboardClick() { PopupLeaderboard::INSTANCE()->Show({}); }

std::string ViewLeaderboard::ToastText(const com::tarvel::sdk::message::SCRankNotify& notify, const std::string& myId) {
  if (myId.empty()) return "";
  // A smaller rank is better: going from 7 to 4 gives 3 passed players. A new rank of 0 or less
  // does not count as a climb.
  if (notify.above && notify.above->id == myId && notify.rankAboveFrom > notify.rankAboveTo && notify.rankAboveTo > 0) {
    const int64_t passed = notify.rankAboveFrom - notify.rankAboveTo;
    return "You passed " + std::to_string(passed) + (passed == 1 ? " player!" : " players!");
  }
  // The text names the player who passed, so without `above` there is nothing to say.
  if (notify.below && notify.below->id == myId && notify.above) {
    return PopupLeaderboard::DisplayName(*notify.above) + " passed you: now #" + std::to_string(notify.rankBelowTo);
  }
  return "";
}

void ViewLeaderboard::ShowToast(const std::string& text) {
  if (engine::Text* label = textToast.Get()) label->text = text;
  if (engine::GameObject* t = toast.Get()) t->SetActive(true);
  toastUntil = engine::Time::unscaledTimeAsDouble() + TOAST_SECONDS;
}
