/*
 * Sets a label's defaults and gives its text as styled runs or bare, reading markup only when
 * richText is on.
 */
#include "platform/ui/text.hpp"

namespace engine {

Text::Text() {
  AddComponentKind(kComponentKind);
  raycastTarget = false;
  color = Color::Black();
}

std::vector<TextRun> Text::Runs() const {
  // Italic can come only from markup.
  TextStyle base{color, fontSize, bold, false};
  if (!richText) return text.empty() ? std::vector<TextRun>{} : std::vector<TextRun>{{text, base}};
  return ParseRichText(text, base);
}

std::string Text::VisibleText() const { return richText ? StripRichText(text) : text; }

}  // namespace engine
