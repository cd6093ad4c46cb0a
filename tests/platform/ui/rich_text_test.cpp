/*
 * Checks how marked-up text is cut into styled runs and how it is stripped to plain text. Each
 * table row pairs a text with the exact runs expected, and one parameterised test parses the text
 * over kBase and compares the whole list. Expected styles are built as changes to kBase, so a row
 * names just the fields its tags alter.
 */
#include <gtest/gtest.h>

#include <string>

#include "param_names.hpp"
#include "platform/ui/rich_text.hpp"

using namespace engine;

namespace {

const TextStyle kBase{Color::Black(), 32, false, false};

TextStyle With(void (*change)(TextStyle&)) {
  TextStyle s = kBase;
  change(s);
  return s;
}

struct Markup {
  const char* text;
  std::vector<TextRun> runs;
  std::string Name() const { return '"' + std::string(text) + '"'; }
};
using testsupport::PrintTo;
class RichText : public ::testing::TestWithParam<Markup> {};

}  // namespace

TEST_P(RichText, SplitsIntoStyledRunsAndKeepsWhatItDoesNotKnow) {
  EXPECT_EQ(ParseRichText(GetParam().text, kBase), GetParam().runs);
}

// In the eight-digit colour the last two digits are the alpha: hex 80 is 128, hence 128 / 255. The
// row of unknown, unmatched or unusable tags expects a single run holding the text unchanged, and
// an empty pair of tags gives no run at all rather than an empty one.
INSTANTIATE_TEST_SUITE_P(
    Markups, RichText,
    ::testing::Values(
        Markup{"Best: 7ft", {{"Best: 7ft", kBase}}},
        Markup{"<b>+12</b> strength",
               {{"+12", With([](TextStyle& s) { s.bold = true; })}, {" strength", kBase}}},
        Markup{"<color=#ff0000>red <size=20>small</size></color>!",
               {{"red ", With([](TextStyle& s) { s.color = Color::Hex(0xff0000); })},
                {"small", With([](TextStyle& s) { s.color = Color::Hex(0xff0000); s.size = 20; })},
                {"!", kBase}}},
        Markup{"<color=#00ff0080>half</color>", {{"half", With([](TextStyle& s) { s.color = Color::Hex(0x00ff00, 128 / 255.f); })}}},
        // Badly nested: each style still ends at its own closing tag.
        Markup{"<b>a<size=10>b</b>c</size>d",
               {{"a", With([](TextStyle& s) { s.bold = true; })},
                {"b", With([](TextStyle& s) { s.bold = true; s.size = 10; })},
                {"c", With([](TextStyle& s) { s.size = 10; })},
                {"d", kBase}}},
        Markup{"1 < 2 <u>x</u> <color=red>y</b> <size=0>", {{"1 < 2 <u>x</u> <color=red>y</b> <size=0>", kBase}}},
        Markup{"<b></b>", {}}));

TEST(RichTextStrip, LeavesTheVisibleText) {
  EXPECT_EQ(StripRichText("<b>Sell</b> <color=#ffcc00>x2</color>"), "Sell x2");
}
