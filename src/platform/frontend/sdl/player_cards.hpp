// Two cards a player at the window calls up: "Paused" (the P key, or the
// window losing focus: the game's time and its sound stand still until the
// player goes on) and the list of keys (H), as the front-end gives it. Either card takes every press
// and key while it is up, and goes away at the first one (which does nothing
// else). While one is up the screen counts as covered (ScreenCover), so the
// game opens nothing of its own accord under it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/core/math.hpp"

namespace engine::sdl {

class DrawTarget;
class TextPainter;

class PlayerCards {
 public:
  explicit PlayerCards(TextPainter& text) : text_(text) {}

  bool paused() const { return paused_; }
  bool helpShown() const { return help_; }
  bool Showing() const { return paused_ || help_; }

  // Time scale 0 while paused; the scale from before comes back on resume.
  void Pause();
  void Resume();
  void TogglePause() { paused_ ? Resume() : Pause(); }
  void ToggleHelp();
  // The keys card's lines: each key with what it does.
  void ListKeys(std::vector<std::pair<std::string, std::string>> keys) { keys_ = std::move(keys); }
  // Puts away whatever card is up.
  void Dismiss();
  ~PlayerCards();

  void Draw(const DrawTarget& target);
  // True when a card was up and took the press (and went away).
  bool Press();

 private:
  void Card(const DrawTarget& target, const std::string& title, const std::vector<std::string>& lines);
  void NoteShown() const;

  TextPainter& text_;
  bool paused_ = false;
  bool help_ = false;
  float scaleBefore_ = 1;
  std::vector<std::pair<std::string, std::string>> keys_;
};

}  // namespace engine::sdl
