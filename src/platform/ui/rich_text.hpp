// Text styling shared by screen text and world text: alignment, and the
// small rich-text markup the labels use (<b>, <i>, <color=#rrggbb[aa]>,
// <size=n>), split into runs for a front-end to draw. A tag that is not one
// of these, or is malformed, or closes nothing, stays in the text as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"

namespace engine {

enum class TextAlignment {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

struct TextStyle {
  Color color = Color::Black();
  int size = 32;
  bool bold = false;
  bool italic = false;
  bool operator==(const TextStyle&) const = default;
};

struct TextRun {
  std::string text;
  TextStyle style;
  bool operator==(const TextRun&) const = default;
};

// Runs of equal style, in order; the text between tags is kept byte for byte
// (line breaks included). Empty runs are left out.
std::vector<TextRun> ParseRichText(std::string_view text, const TextStyle& base);

// The text without its recognised tags.
std::string StripRichText(std::string_view text);

}  // namespace engine
