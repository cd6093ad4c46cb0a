// The game screen's toast: one short line that answers a tap which could not
// do what it asks ("Not enough coins: 43 needed", "Unlocks after the Book").
// It sits above the popups and takes no presses, shows one text at a time
// (a new one replaces the one showing) and hides itself after
// SHOW_SECONDS of real time, so it also runs out while the game is paused.
//
// The component stays on an active holder and shows or hides `toast`, the
// pill with the label. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/behaviour.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"
#include "platform/ui/text.hpp"

class ViewToast : public engine::Behaviour {
 public:
  static constexpr float SHOW_SECONDS = 2;

  // The toast created last.
  static inline engine::ProcessLocal<engine::Ref<ViewToast>> INSTANCE{};

  engine::Ref<engine::GameObject> toast;  // hidden until a text is shown
  engine::Ref<engine::Text> textToast;

  void Awake() override;
  void Update() override;

  void Show(const std::string& text);
  bool IsShowing() const;
  // What the label reads (empty before the first toast).
  std::string Text() const;

  // Shows `text` on the toast of the screen, with a log line; a screen
  // without a toast only logs it.
  static void Say(const std::string& text);

  // The answers of the game's taps.
  static std::string NotEnoughCoins(int64_t price, int64_t coins);
  static std::string UnlocksAfter(const std::string& itemName);

 private:
  double until = 0;
};
