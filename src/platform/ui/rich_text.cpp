/*
 * Splits marked-up text into runs that share one style. The parser gathers characters in a buffer,
 * and at a '<' with a later '>' it offers what lies between to the list of open tags. A tag that
 * is accepted changes the current style, so the buffer is then written out in the style from
 * before it. A refused tag stays in the buffer as ordinary text.
 */
#include "platform/ui/rich_text.hpp"

#include <charconv>
#include <optional>

namespace engine {

namespace {

// Takes off one pair of matching quotes, then wants '#' and exactly 6 or 8 hex digits. The number
// must reach the end of the value, so #12g456 is refused whole.
std::optional<Color> ParseHexColor(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  if (v.empty() || v.front() != '#' || (v.size() != 7 && v.size() != 9)) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(v.data() + 1, v.data() + v.size(), value, 16);
  if (ec != std::errc{} || end != v.data() + v.size()) return std::nullopt;
  if (v.size() == 7) return Color::Hex(value);
  // With 8 digits the low byte is alpha: #ff000080 gives 0xff0000 and 128 / 255, about 0.5.
  return Color::Hex(value >> 8, static_cast<float>(value & 0xff) / 255.f);
}

std::optional<int> ParseSize(std::string_view v) {
  int size = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), size);
  if (ec != std::errc{} || end != v.data() + v.size() || size <= 0) return std::nullopt;
  return size;
}

// The open tags, innermost last. A closing tag removes the innermost open
// tag of its kind, so badly nested markup still ends each style where its
// own closing tag is.
class OpenTags {
 public:
  explicit OpenTags(const TextStyle& base) : base_(base), style_(base) {}
  const TextStyle& style() const { return style_; }

  // False (and no change) for a tag this markup does not know.
  bool Apply(std::string_view tag) {
    bool known = !tag.empty() && tag.front() == '/' ? Close(tag.substr(1)) : Open(tag);
    if (known) Fold();
    return known;
  }

 private:
  struct Tag {
    std::string kind;
    Color color;
    int size = 0;
  };

  bool Open(std::string_view tag) {
    size_t eq = tag.find('=');
    std::string_view kind = tag.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : tag.substr(eq + 1);
    Tag t{std::string(kind), {}, 0};
    if (eq == std::string_view::npos && (kind == "b" || kind == "i")) {
    } else if (kind == "color" && ParseHexColor(value)) {
      t.color = *ParseHexColor(value);
    } else if (kind == "size" && ParseSize(value)) {
      t.size = *ParseSize(value);
    } else {
      return false;
    }
    open_.push_back(std::move(t));
    return true;
  }

  bool Close(std::string_view kind) {
    for (size_t i = open_.size(); i-- > 0;)
      if (open_[i].kind == kind) {
        open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
    return false;
  }

  // Starts again from the base each time, because a tag closed in the middle must uncover what
  // lies under it. Later tags win: with sizes 20 and 40 open, closing one leaves 20.
  void Fold() {
    style_ = base_;
    for (const Tag& t : open_) {
      if (t.kind == "b") style_.bold = true;
      else if (t.kind == "i") style_.italic = true;
      else if (t.kind == "color") style_.color = t.color;
      else if (t.kind == "size") style_.size = t.size;
    }
  }

  TextStyle base_;
  TextStyle style_;
  std::vector<Tag> open_;
};

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view text, const TextStyle& base) {
  std::vector<TextRun> runs;
  OpenTags tags(base);
  std::string pending;
  auto flush = [&](const TextStyle& style) {
    if (pending.empty()) return;
    // Tags that enclose nothing leave no seam: "a<b></b>c" gives one run, "ac".
    if (!runs.empty() && runs.back().style == style) runs.back().text += pending;
    else runs.push_back({pending, style});
    pending.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    size_t close = text[i] == '<' ? text.find('>', i + 1) : std::string_view::npos;
    if (close != std::string_view::npos) {
      // A copy, since Apply changes the style that style() refers to.
      TextStyle before = tags.style();
      if (tags.Apply(text.substr(i + 1, close - i - 1))) {
        flush(before);
        i = close + 1;
        continue;
      }
    }
    // Only the '<' is taken as text, so in "1 < 2 <b>x</b>" the later <b> is still found.
    pending += text[i++];
  }
  flush(tags.style());
  return runs;
}

std::string StripRichText(std::string_view text) {
  std::string out;
  for (const TextRun& run : ParseRichText(text, TextStyle{})) out += run.text;
  return out;
}

}  // namespace engine
