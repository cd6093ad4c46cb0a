#include "platform/json/json.hpp"

#include "platform/json/json_reader.hpp"
#include "platform/json/structure_scan.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace engine::json {
namespace {

std::string WithMember(const std::string& member, const std::string& message) {
  return member.empty() ? message : "member '" + member + "': " + message;
}

const char* KindName(const Value& j) {
  switch (j.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return "boolean";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned: return "integer";
    case Value::value_t::number_float: return "number";
    case Value::value_t::string: return "string";
    case Value::value_t::array: return "array";
    case Value::value_t::object: return "object";
    default: return "binary";
  }
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Text-borne numbers (ReadOptions::numbersFromText): surrounding white space
// and a leading "+" are allowed, the rest must be the number and nothing else.
std::string_view TrimForNumber(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
  return s;
}

template <class N>
bool ParseWhole(std::string_view s, N& out) {
  s = TrimForNumber(s);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

bool TextAllowed(const Value& j, const detail::Location& at) {
  return j.is_string() && at.options && at.options->numbersFromText;
}

// An integral double in [lower, upper) as an exact integer.
bool IntegralInRange(double d, double lower, double upper) {
  return std::isfinite(d) && std::trunc(d) == d && d >= lower && d < upper;
}

[[noreturn]] void ThrowRange(const detail::Location& at, const std::string& shown, std::string_view what) {
  detail::ThrowError(at, shown + " is out of range for " + std::string(what));
}

std::string IntegerTypeName(std::int64_t min, std::uint64_t max) {
  int bits = 0;
  for (std::uint64_t m = max; m; m >>= 1) ++bits;
  if (min < 0) ++bits;
  return (min < 0 ? "int" : "uint") + std::to_string(bits);
}


}  // namespace

JsonError::JsonError(std::string member, const std::string& message)
    : std::runtime_error(WithMember(member, message)), member_(std::move(member)) {}

bool NestsDeeperThan(std::string_view text, int limit) {
  return detail::ScanStructure(text, limit, [](std::string_view, size_t) { return false; });
}

std::string ParseErrorMessage(const std::exception& e) {
  std::string what = e.what();
  // Drop the library's "[json.exception.parse_error.101] " tag ...
  if (auto tag = what.find("] "); what.rfind("[json.exception.", 0) == 0 && tag != std::string::npos)
    what.erase(0, tag + 2);
  // ... and the text it had read last.
  if (auto read = what.find("; last read: "); read != std::string::npos) what.erase(read);
  return what;
}

namespace {

void RefuseDeepNesting(std::string_view text) {
  if (NestsDeeperThan(text, kMaxNesting))
    throw JsonError("", "refused: nested deeper than " + std::to_string(kMaxNesting) + " levels (" +
                            std::to_string(text.size()) + " bytes)");
}

}  // namespace

Value Parse(std::string_view text) {
  RefuseDeepNesting(text);
  Value fast;
  if (detail::TryParseFast(text, fast)) return fast;
  try {
    return Value::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    throw JsonError("", "malformed JSON: " + ParseErrorMessage(e));
  }
}

nlohmann::json ParsePlain(std::string_view text) {
  // The fast reader makes the nesting check itself, in its one pass.
  nlohmann::json fast;
  if (detail::TryParsePlainFast(text, fast)) return fast;
  RefuseDeepNesting(text);
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    throw JsonError("", "malformed JSON: " + ParseErrorMessage(e));
  }
}

std::string Dump(const Value& value) {
  std::string out;
  out.reserve(256);
  detail::AppendCompact(out, value);
  return out;
}

namespace detail {
namespace {

// Writes into a string through room made ahead, so that a character is a
// store and not a push_back checking the capacity, which was the largest
// part of encoding a 1 MB emit. The string holds what was written once the
// cursor is gone.
class Cursor {
 public:
  explicit Cursor(std::string& out) : out_(out), end_(out.size()) {}
  ~Cursor() { out_.resize(end_); }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // Room for `n` more characters: write them there, then Commit the end.
  char* Room(std::size_t n) {
    if (out_.size() - end_ < n) [[unlikely]]
      Grow(n);
    return out_.data() + end_;
  }
  void Commit(const char* end) { end_ = static_cast<std::size_t>(end - out_.data()); }
  void Put(char c) {
    *Room(1) = c;
    ++end_;
  }
  void Put(std::string_view text) {
    std::memcpy(Room(text.size()), text.data(), text.size());
    end_ += text.size();
  }

 private:
  // Bounded slack: resize fills what it adds, and a cursor per small write
  // into a large string must not fill more than it writes.
  [[gnu::noinline]] void Grow(std::size_t n) {
    out_.resize(end_ + n + std::clamp<std::size_t>(end_, 256, 64 * 1024));
  }

  std::string& out_;
  std::size_t end_;
};

// The length of the start of `s` that is ASCII with nothing to escape.
std::size_t PlainPrefix(std::string_view s) {
  std::size_t plain = 0;
  while (plain < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[plain]);
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
    ++plain;
  }
  return plain;
}

// Escapes as nlohmann does with ensure_ascii off: the two-character forms
// where JSON has them, \u00xx for the other control characters, the rest
// as it is.
void WriteString(Cursor& out, std::string_view s) {
  // The common case, ASCII with nothing to escape, goes in one copy.
  const std::size_t plain = PlainPrefix(s);
  if (plain == s.size()) {
    char* p = out.Room(s.size() + 2);
    *p++ = '"';
    std::memcpy(p, s.data(), s.size());
    p += s.size();
    *p++ = '"';
    return out.Commit(p);
  }
  // What comes before `plain` is ASCII, so the rest is valid on its own.
  if (!IsValidUtf8(s.substr(plain))) {
    // Rare: let the library substitute U+FFFD for the broken sequences.
    return out.Put(Value(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.Put('"');
  std::size_t run = 0;  // start of the stretch that needs no escaping
  for (std::size_t i = plain; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.Put(s.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out.Put("\\\""); break;
      case '\\': out.Put("\\\\"); break;
      case '\b': out.Put("\\b"); break;
      case '\f': out.Put("\\f"); break;
      case '\n': out.Put("\\n"); break;
      case '\r': out.Put("\\r"); break;
      case '\t': out.Put("\\t"); break;
      default: {
        char* p = out.Room(6);
        std::memcpy(p, "\\u00", 4);
        p[4] = kHex[c >> 4];
        p[5] = kHex[c & 0x0f];
        out.Commit(p + 6);
      }
    }
  }
  out.Put(s.substr(run));
  out.Put('"');
}

// The most WriteDouble writes: a sign, 17 digits, zeros up to the 15th
// place or the exponent, and the point.
constexpr std::size_t kDoubleRoom = 48;

// The shortest digits that read back as `d` (std::to_chars is exact, unlike
// the library's own Grisu2, which now and then gives 17 digits), laid out the
// way nlohmann lays out numbers: fixed notation with a ".0" for integral
// values while the decimal point falls within 15 digits or 4 leading zeros,
// else d.ddde+XX. Writes at `out` (room for kDoubleRoom), returns the end.
char* WriteDouble(char* out, double d) {
  if (!std::isfinite(d)) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  char sci[40];
  const char* end = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
  const char* p = sci;
  if (*p == '-') {
    *out++ = '-';
    ++p;
  }
  char digits[24];
  int k = 0;
  for (; p != end && *p != 'e'; ++p)
    if (*p != '.') digits[k++] = *p;
  int exponent = 0;
  ++p;  // 'e'
  if (*p == '+') ++p;
  std::from_chars(p, end, exponent);

  auto put = [&out](const char* from, int count) {
    std::memcpy(out, from, static_cast<std::size_t>(count));
    out += count;
  };
  auto zeros = [&out](int count) {
    std::memset(out, '0', static_cast<std::size_t>(count));
    out += count;
  };
  const int n = exponent + 1;  // position of the decimal point
  if (k <= n && n <= 15) {
    put(digits, k);
    zeros(n - k);
    put(".0", 2);
  } else if (0 < n && n <= 15) {
    put(digits, n);
    *out++ = '.';
    put(digits + n, k - n);
  } else if (-4 < n && n <= 0) {
    put("0.", 2);
    zeros(-n);
    put(digits, k);
  } else {
    *out++ = digits[0];
    if (k > 1) {
      *out++ = '.';
      put(digits + 1, k - 1);
    }
    *out++ = 'e';
    int x = n - 1;
    *out++ = x < 0 ? '-' : '+';
    if (x < 0) x = -x;
    if (x < 10) *out++ = '0';
    out = std::to_chars(out, out + 8, x).ptr;
  }
  return out;
}

}  // namespace

void AppendString(std::string& out, std::string_view s) {
  // A record's member names and most of its texts: a cursor would fill and
  // cut back room for more than these few characters.
  if (PlainPrefix(s) == s.size()) {
    out.push_back('"');
    out.append(s);
    out.push_back('"');
    return;
  }
  Cursor cursor(out);
  WriteString(cursor, s);
}

void AppendDouble(std::string& out, double d) {
  char buf[kDoubleRoom];
  out.append(buf, WriteDouble(buf, d));
}

void AppendFloat(std::string& out, float f) { AppendDouble(out, FloatForOutput(f)); }

std::string Location::Path() const {
  if (!parent) return {};
  std::string base = parent->Path();
  if (isIndex) return base + "[" + std::to_string(index) + "]";
  return base.empty() ? std::string(name) : base + "." + std::string(name);
}

void ThrowTypeError(const Location& at, std::string_view expected, const Value& got) {
  throw JsonError(at.Path(), "expected " + std::string(expected) + ", got " + KindName(got));
}

void ThrowError(const Location& at, const std::string& message) { throw JsonError(at.Path(), message); }

namespace {

// Ordered and plain values alike.
template <class J>
void WriteCompact(Cursor& out, const J& v) {
  switch (v.type()) {
    case J::value_t::null: out.Put("null"); break;
    case J::value_t::boolean: out.Put(v.template get<bool>() ? "true" : "false"); break;
    case J::value_t::number_integer: {
      char* p = out.Room(24);
      out.Commit(std::to_chars(p, p + 24, v.template get<std::int64_t>()).ptr);
      break;
    }
    case J::value_t::number_unsigned: {
      char* p = out.Room(24);
      out.Commit(std::to_chars(p, p + 24, v.template get<std::uint64_t>()).ptr);
      break;
    }
    case J::value_t::number_float: out.Commit(WriteDouble(out.Room(kDoubleRoom), v.template get<double>())); break;
    case J::value_t::string: WriteString(out, v.template get_ref<const std::string&>()); break;
    case J::value_t::array: {
      out.Put('[');
      bool first = true;
      for (const auto& item : v.template get_ref<const typename J::array_t&>()) {
        if (!first) out.Put(',');
        first = false;
        WriteCompact(out, item);
      }
      out.Put(']');
      break;
    }
    case J::value_t::object: {
      out.Put('{');
      bool first = true;
      for (const auto& [key, item] : v.template get_ref<const typename J::object_t&>()) {
        if (!first) out.Put(',');
        first = false;
        WriteString(out, key);
        out.Put(':');
        WriteCompact(out, item);
      }
      out.Put('}');
      break;
    }
    default: out.Put(v.dump()); break;  // binary: the library's own form
  }
}

}  // namespace

void AppendCompact(std::string& out, const Value& v) {
  Cursor cursor(out);
  WriteCompact(cursor, v);
}

void AppendCompactPlain(std::string& out, const nlohmann::json& v) {
  Cursor cursor(out);
  WriteCompact(cursor, v);
}

// A JSON value holds doubles only. The double nearest to a float's shortest
// text has that same text as its own shortest form (a float needs at most 9
// significant digits, and distinct decimals of up to 15 digits never share a
// double), so Dump writes that double with the float's digits.
double FloatForOutput(float value) {
  if (!std::isfinite(value)) return static_cast<double>(value);
  char buf[32];
  auto written = std::to_chars(buf, buf + sizeof buf, value);
  double d = 0;
  std::from_chars(buf, written.ptr, d);
  return d;
}

const Value* FindMember(const Value& object, std::string_view name) {
  const auto& members = object.get_ref<const Value::object_t&>();
  for (const auto& [key, value] : members)
    if (key == name) return &value;
  for (const auto& [key, value] : members)
    if (EqualsIgnoringAsciiCase(key, name)) return &value;
  return nullptr;
}

void ReadBool(const Value& j, bool& out, const Location& at) {
  if (j.is_boolean()) {
    out = j.get<bool>();
    return;
  }
  if (TextAllowed(j, at)) {
    std::string_view s = TrimForNumber(j.get_ref<const std::string&>());
    if (EqualsIgnoringAsciiCase(s, "true")) { out = true; return; }
    if (EqualsIgnoringAsciiCase(s, "false")) { out = false; return; }
    ThrowError(at, "\"" + j.get<std::string>() + "\" is not a boolean");
  }
  ThrowTypeError(at, "boolean", j);
}

void ReadSigned(const Value& j, std::int64_t& out, std::int64_t min, std::int64_t max, const Location& at) {
  if (j.is_number_unsigned()) {
    auto u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(max)) ThrowRange(at, std::to_string(u), IntegerTypeName(min, static_cast<std::uint64_t>(max)));
    out = static_cast<std::int64_t>(u);
  } else if (j.is_number_integer()) {
    auto n = j.get<std::int64_t>();
    if (n < min || n > max) ThrowRange(at, std::to_string(n), IntegerTypeName(min, static_cast<std::uint64_t>(max)));
    out = n;
  } else if (j.is_number_float()) {
    double d = j.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) ThrowError(at, "expected integer, got " + Dump(j));
    double upper = static_cast<double>(max) + 1.0;  // a power of two, exact
    if (!IntegralInRange(d, static_cast<double>(min), upper))
      ThrowRange(at, Dump(j), IntegerTypeName(min, static_cast<std::uint64_t>(max)));
    out = static_cast<std::int64_t>(d);
  } else if (TextAllowed(j, at)) {
    const auto& s = j.get_ref<const std::string&>();
    std::int64_t n = 0;
    if (!ParseWhole(s, n)) ThrowError(at, "\"" + s + "\" is not an integer");
    if (n < min || n > max) ThrowRange(at, s, IntegerTypeName(min, static_cast<std::uint64_t>(max)));
    out = n;
  } else {
    ThrowTypeError(at, "integer", j);
  }
}

void ReadUnsigned(const Value& j, std::uint64_t& out, std::uint64_t max, const Location& at) {
  if (j.is_number_unsigned()) {
    auto u = j.get<std::uint64_t>();
    if (u > max) ThrowRange(at, std::to_string(u), IntegerTypeName(0, max));
    out = u;
  } else if (j.is_number_integer()) {
    ThrowRange(at, std::to_string(j.get<std::int64_t>()), IntegerTypeName(0, max));  // negative
  } else if (j.is_number_float()) {
    double d = j.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) ThrowError(at, "expected integer, got " + Dump(j));
    double upper = static_cast<double>(max) + 1.0;
    if (!IntegralInRange(d, 0.0, upper)) ThrowRange(at, Dump(j), IntegerTypeName(0, max));
    out = static_cast<std::uint64_t>(d);
  } else if (TextAllowed(j, at)) {
    const auto& s = j.get_ref<const std::string&>();
    std::uint64_t n = 0;
    if (!ParseWhole(s, n)) ThrowError(at, "\"" + s + "\" is not an unsigned integer");
    if (n > max) ThrowRange(at, s, IntegerTypeName(0, max));
    out = n;
  } else {
    ThrowTypeError(at, "integer", j);
  }
}

void ReadDouble(const Value& j, double& out, const Location& at) {
  if (j.is_number()) {
    out = j.get<double>();
  } else if (TextAllowed(j, at)) {
    const auto& s = j.get_ref<const std::string&>();
    if (!ParseWhole(s, out)) ThrowError(at, "\"" + s + "\" is not a number");
  } else {
    ThrowTypeError(at, "number", j);
  }
}

void ReadFloat(const Value& j, float& out, const Location& at) {
  if (j.is_number()) {
    double d = j.get<double>();
    if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
      ThrowRange(at, Dump(j), "float");
    out = static_cast<float>(d);
  } else if (TextAllowed(j, at)) {
    const auto& s = j.get_ref<const std::string&>();
    if (!ParseWhole(s, out)) ThrowError(at, "\"" + s + "\" is not a number (or out of range for float)");
  } else {
    ThrowTypeError(at, "number", j);
  }
}

void ReadString(const Value& j, std::string& out, const Location& at) {
  if (!j.is_string()) ThrowTypeError(at, "string", j);
  out = j.get_ref<const std::string&>();
}

}  // namespace detail
}  // namespace engine::json
