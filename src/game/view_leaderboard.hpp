// The game screen's side of the leaderboard: the trophy button that opens
// PopupLeaderboard, and a short toast for every rank notification the game
// server pushes ("You passed 3 players!" for the player who climbed, "<name>
// passed you" for one who was passed). Sits on the trophy button; main
// thread only.
#pragma once

#include <string>

#include "platform/core/behaviour.hpp"
#include "platform/core/signal.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/object.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"

namespace com::tarvel::sdk::message {
class SCRankNotify;
}

class ViewLeaderboard : public engine::Behaviour {
 public:
  static constexpr float TOAST_SECONDS = 3;

  engine::Ref<engine::Button> btnLeaderboard;
  engine::Ref<engine::GameObject> toast;  // hidden until a notification
  engine::Ref<engine::Text> textToast;

  void Awake() override;
  void Start() override;
  void Update() override;

  void OnBtnLeaderboardClick();
  // The toast's text for a notification, empty when it is not about this player.
  static std::string ToastText(const com::tarvel::sdk::message::SCRankNotify& notify, const std::string& myId);
  void ShowToast(const std::string& text);

 private:
  double toastUntil = 0;
  // To the client's rank notifications while this view lives.
  engine::Connection rankNotices;
};
