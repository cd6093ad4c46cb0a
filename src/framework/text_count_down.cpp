#include "framework/text_count_down.hpp"

#include <string>
#include <utility>

#include "platform/core/time.hpp"

namespace TarvelCommon {

void TextCountDown::StartCountDown(int32_t from_, int32_t to_, std::function<void()> actionFinish_) {
  actionFinish = std::move(actionFinish_);
  left = from_;
  time = static_cast<float>(from_);
  to = static_cast<float>(to_);
  running = true;
  written = false;
}

void TextCountDown::Update() {
  if (!running) return;
  left -= engine::Time::deltaTime();
  time = static_cast<float>(left);
  if (left < to) Finish();
  if (!Shown(static_cast<int32_t>(left))) Display();
}

void TextCountDown::Finish() {
  left = to;
  time = to;
  // Stopped before the callback runs, so a callback that starts the next
  // count-down on this same object is not cancelled by this one ending.
  running = false;
  if (auto finish = actionFinish) finish();
}

bool TextCountDown::Shown(int32_t seconds) const {
  return written && seconds == writtenSeconds && textTarget == writtenTarget && textMeshTarget == writtenMeshTarget;
}

void TextCountDown::Display() {
  const int32_t seconds = static_cast<int32_t>(left);
  const std::string text = std::to_string(seconds);
  if (engine::Text* label = textTarget.Get()) label->text = text;
  if (engine::Text* label = textMeshTarget.Get()) label->text = text;
  written = true;
  writtenSeconds = seconds;
  writtenTarget = textTarget;
  writtenMeshTarget = textMeshTarget;
}

}  // namespace TarvelCommon
