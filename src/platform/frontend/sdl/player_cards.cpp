/*
 * Keeps the pause and help states, draws a card for whichever is up, and reports to ScreenCover
 * whether the screen is covered. Pausing stops the game's time and sound together, and resuming
 * restores the time scale saved at that moment. The help card leaves time and sound alone. Each
 * change of state ends in NoteShown, which works the cover out afresh from both flags, so closing
 * one card while the other is up keeps the screen covered.
 */
#include "platform/frontend/sdl/player_cards.hpp"

#include "platform/audio/audio_device.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/frontend/sdl/draw_target.hpp"
#include "platform/frontend/sdl/text_painter.hpp"
#include "platform/ui/screen_cover.hpp"

namespace engine::sdl {

namespace {
constexpr Color kDim = Color::Hex(0x000000, 0.6f);
constexpr Color kCard = Color::Hex(0x1F2A3C);
constexpr Color kTitle = Color::Hex(0xFFD23F);
constexpr Color kInk = Color::Hex(0xFFFFFF);
constexpr Color kMuted = Color::Hex(0xAFBACB);
}  // namespace

// A front-end that goes leaves neither the game's time nor its sound held.
PlayerCards::~PlayerCards() {
  if (paused_) {
    Time::SetTimeScale(scaleBefore_);
    AudioDevice::SetPaused(false);
  }
  ScreenCover::Set(ScreenCover::Source::PlayerCard, false);
}

void PlayerCards::NoteShown() const { ScreenCover::Set(ScreenCover::Source::PlayerCard, Showing()); }

void PlayerCards::Pause() {
  // A second Pause would save the scale of 0 set by the first, and Resume would then leave the
  // game frozen.
  if (paused_) return;
  paused_ = true;
  scaleBefore_ = Time::timeScale();
  Time::SetTimeScale(0);
  AudioDevice::SetPaused(true);
  NoteShown();
  Log::Message("Paused");
}

void PlayerCards::Resume() {
  if (!paused_) return;
  paused_ = false;
  Time::SetTimeScale(scaleBefore_);
  AudioDevice::SetPaused(false);
  NoteShown();
  Log::Message("Going on");
}

void PlayerCards::ToggleHelp() {
  help_ = !help_;
  NoteShown();
}

void PlayerCards::Dismiss() {
  help_ = false;
  Resume();
  // Resume returns early when only the help card was up, so the cover has to be updated here as
  // well.
  NoteShown();
}

bool PlayerCards::Press() {
  if (!Showing()) return false;
  Dismiss();
  return true;
}

void PlayerCards::Card(const DrawTarget& target, const std::string& title, const std::vector<std::string>& lines) {
  const float u = target.unit();
  const float w = static_cast<float>(target.width()), h = static_cast<float>(target.height());
  target.FillRect(0, 0, w, h, kDim);
  const float lineH = 46 * u;
  // Heights are in units of u, and y grows upwards. With three lines the card is 150 + 138 + 70 =
  // 358 high, the title's box starts at 248, and the lines sit at 172, 126 and 80. The last line
  // ends up at 80 for any number of lines, clear of the footer, which spans 20 to 66.
  const float cardH = 150 * u + lineH * static_cast<float>(lines.size()) + 70 * u;
  const float cardW = 600 * u, x = (w - cardW) / 2, y = (h - cardH) / 2;
  target.FillRect(x, y, cardW, cardH, kCard);
  auto label = [&](const std::string& text, int size, Color color, float top, TextAlignment alignment, bool bold) {
    const TextLayout& layout = text_.Layout({{text, TextStyle{color, size, bold, false}}}, u, cardW - 80 * u, 1);
    text_.Draw(target, layout, TextBox{x + 40 * u, top, cardW - 80 * u, lineH, 1}, alignment);
  };
  float top = y + cardH - 110 * u;
  label(title, 52, kTitle, top, TextAlignment::MiddleCenter, true);
  top -= 30 * u;
  for (const std::string& line : lines) {
    top -= lineH;
    label(line, 28, kInk, top, TextAlignment::MiddleLeft, false);
  }
  label("A click or a key goes on", 24, kMuted, y + 20 * u, TextAlignment::MiddleCenter, false);
}

void PlayerCards::Draw(const DrawTarget& target) {
  // With both up, the keys card hides the paused one.
  if (help_) {
    std::vector<std::string> lines;
    for (const auto& [key, does] : keys_) {
      std::string line = key + "   " + does;
      // A remark in brackets is cut off: "P   pause (or go on)" becomes "P   pause".
      if (auto cut = line.find(" ("); cut != std::string::npos) line.resize(cut);  // the card is narrow
      lines.push_back(line);
    }
    Card(target, "Keys", lines);
  } else if (paused_) {
    Card(target, "Paused", {"The game waits for you."});
  }
}

}  // namespace engine::sdl
