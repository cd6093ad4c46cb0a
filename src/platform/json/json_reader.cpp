/*
 * A recursive descent parser that goes through the text once, with a single cursor that all the
 * reading methods share and move forward. Each value is chosen by its first character and built in
 * place, inside the container that holds it. A false from any step passes straight up through
 * every caller, leaving the cursor and the half-built value as they are. TryParseFast therefore
 * builds into a local value and hands it over only when the whole text was read.
 */
#include "platform/json/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace engine::json::detail {
namespace {

using Value = nlohmann::ordered_json;

// Parse refuses deeper text before it gets here.
constexpr int kMaxDepth = 128;

class Reader {
 public:
  // Keeps pointers into the caller's text, which must outlive the reader. No terminator is
  // assumed, so reads are checked against end_.
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // Exactly one value may stand in the text: "1 2" fails because the cursor stops before the 2,
  // and empty text fails in ReadValue.
  bool Document(Value& out) {
    SkipSpace();
    if (!ReadValue(out, 0)) return false;
    SkipSpace();
    return p_ == end_;
  }

 private:
  void SkipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // What follows the word is not checked here: "truex" passes, and the caller then refuses the x.
  bool Literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  // `depth` counts the containers already open around this value. Only '{' and '[' add to it, so
  // 128 nested arrays are read and the 129th is refused.
  bool ReadValue(Value& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return ReadObject(out, depth + 1);
      case '[': return ReadArray(out, depth + 1);
      case '"': {
        std::string s;
        if (!ReadString(s)) return false;
        out = std::move(s);
        return true;
      }
      // The value is set before the word is checked, which does no harm because a failure discards
      // the whole result.
      case 't': out = true; return Literal("true");
      case 'f': out = false; return Literal("false");
      case 'n': out = nullptr; return Literal("null");
      default: return ReadNumber(out);
    }
  }

  bool ReadObject(Value& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;  // '{'
    out = Value::object();
    auto& members = out.get_ref<Value::object_t&>();
    members.reserve(8);  // records are small: one allocation instead of four
    SkipSpace();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (p_ == end_ || *p_ != '"') return false;
      std::string key;
      if (!ReadString(key)) return false;
      SkipSpace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      SkipSpace();
      // As the library does: a repeated key keeps its first place and takes
      // the last value.
      Value* slot = nullptr;
      // A linear search, so the cost grows with the square of the member count.
      // {"a":1,"b":2,"a":3} gives a = 3, then b = 2.
      for (auto& [k, v] : members)
        if (k == key) slot = &v;
      if (!slot) slot = &members.emplace_back(std::move(key), Value()).second;
      // `slot` stays valid during the recursion, since nested reads fill only that value and add
      // nothing to `members`. Each read assigns its target anew, so a repeated key's old object is
      // replaced, not merged.
      if (!ReadValue(*slot, depth)) return false;
      SkipSpace();
      if (p_ == end_) return false;
      // The next round insists on a quote, so a comma before '}' is refused.
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != '}') return false;
      ++p_;
      return true;
    }
  }

  bool ReadArray(Value& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;  // '['
    out = Value::array();
    auto& items = out.get_ref<Value::array_t&>();
    SkipSpace();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      SkipSpace();
      // In "[1,]" the ']' reaches ReadNumber, which refuses it; that is how a trailing comma
      // fails.
      if (!ReadValue(items.emplace_back(), depth)) return false;
      SkipSpace();
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != ']') return false;
      ++p_;
      return true;
    }
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Moves the cursor only when all four digits are good.
  bool Hex4(unsigned& code) {
    if (end_ - p_ < 4) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      int d = HexDigit(p_[i]);
      if (d < 0) return false;
      code = code * 16 + static_cast<unsigned>(d);
    }
    p_ += 4;
    return true;
  }

  // Expects a code point that is no surrogate and at most 0x10FFFF, which the caller's checks
  // ensure. For example, 0x20AC becomes E2 82 AC.
  static void AppendUtf8(std::string& s, unsigned cp) {
    if (cp < 0x80) {
      s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Copies whole runs between escapes instead of single characters. Checking UTF-8 run by run is
  // enough: a backslash is ASCII, so it cannot stand inside a valid multibyte sequence.
  bool ReadString(std::string& s) {
    ++p_;  // opening quote
    for (;;) {
      const char* run = p_;
      bool wide = false;
      while (p_ != end_ && *p_ != '"' && *p_ != '\\') {
        unsigned char c = static_cast<unsigned char>(*p_);
        if (c < 0x20) return false;
        // Pure ASCII runs skip the UTF-8 check.
        wide |= c >= 0x80;
        ++p_;
      }
      if (p_ == end_) return false;
      std::string_view chunk(run, static_cast<std::size_t>(p_ - run));
      // Invalid UTF-8 is the library's to reject.
      if (wide && !IsValidUtf8(chunk)) return false;
      s.append(chunk);
      if (*p_ == '"') {
        ++p_;
        return true;
      }
      ++p_;  // backslash
      if (p_ == end_) return false;
      char e = *p_++;
      switch (e) {
        case '"': s.push_back('"'); break;
        case '\\': s.push_back('\\'); break;
        case '/': s.push_back('/'); break;
        case 'b': s.push_back('\b'); break;
        case 'f': s.push_back('\f'); break;
        case 'n': s.push_back('\n'); break;
        case 'r': s.push_back('\r'); break;
        case 't': s.push_back('\t'); break;
        case 'u': {
          unsigned cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // lone low surrogate
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(s, cp);
          break;
        }
        default: return false;
      }
    }
  }

  // JSON's grammar exactly; integers as the library keeps them (unsigned
  // when not negative, signed when negative), the rest as doubles.
  bool ReadNumber(Value& out) {
    const char* start = p_;
    bool negative = false;
    if (*p_ == '-') {
      negative = true;
      ++p_;
    }
    if (p_ == end_) return false;
    // A leading zero ends the integer part, so in "01" the 1 is left over and the caller refuses
    // it.
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    } else {
      return false;
    }
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      integral = false;
      ++p_;
      const char* digits = p_;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      if (p_ == digits) return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      const char* digits = p_;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      if (p_ == digits) return false;
    }
    if (integral) {
      // The sign in the text decides the type, not the value: "-0" becomes a signed 0.
      // 18446744073709551615 still fits unsigned; one more falls through to the double below.
      if (negative) {
        std::int64_t n = 0;
        auto r = std::from_chars(start, p_, n);
        if (r.ec == std::errc() && r.ptr == p_) {
          out = n;
          return true;
        }
      } else {
        std::uint64_t n = 0;
        auto r = std::from_chars(start, p_, n);
        if (r.ec == std::errc() && r.ptr == p_) {
          out = n;
          return true;
        }
      }
      // Too large for 64 bits: the library reads it as a double.
    }
    // The scan above has already fixed the extent, so from_chars must use all of it, and its "inf"
    // and "nan" forms never get here.
    double d = 0;
    auto r = std::from_chars(start, p_, d);
    if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(d)) return false;  // overflow: the library's error
    out = d;
    return true;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

// `out` is left untouched on failure, so the caller can go on to another parser.
bool TryParseFast(std::string_view text, Value& out) {
  Reader reader(text);
  Value result;
  if (!reader.Document(result)) return false;
  out = std::move(result);
  return true;
}

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra;
    // Bounds for the second byte only; later bytes take the full 80 to BF. The narrowed cases shut
    // out overlong forms (E0, F0), surrogates (ED) and values past 0x10FFFF (F4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // A sequence cut off by the end is refused before its bytes are read: a lone C3 gives 0 + 1 >=
    // 1.
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace engine::json::detail
