// A text label on a canvas, plain or with rich-text markup (rich_text.hpp).
// Labels do not catch the pointer unless told to, so a label on a button or
// a floating effect text never takes a tap from the control below it.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/graphic.hpp"
#include "platform/ui/rich_text.hpp"

namespace engine {

class Text : public Graphic {
 public:
  static constexpr uint32_t kComponentKind = ui_kind::kText;
  using ComponentKindOf = Text;
  Text();

  std::string text;
  int fontSize = 32;
  TextAlignment alignment = TextAlignment::MiddleCenter;
  bool richText = true;
  bool bold = false;
  float lineSpacing = 1;

  // What to draw: one run in the label's own style for plain text, the
  // markup's runs for rich text.
  std::vector<TextRun> Runs() const;
  // The text as shown, without markup.
  std::string VisibleText() const;
};

}  // namespace engine
