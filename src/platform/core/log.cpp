#include "platform/core/log.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <typeinfo>

#include <cxxabi.h>

#include "platform/core/guard.hpp"
#include "platform/core/paths.hpp"

namespace engine {

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Message: return "log";
    case LogLevel::Error: return "error";
    case LogLevel::Exception: return "exception";
  }
  return "log";
}

// A function-local static exists from its first use, so logging works even during another file's
// static initialisation.
std::mutex& Log::Mutex() {
  static std::mutex m;
  return m;
}

std::vector<std::shared_ptr<LogSink>>& Log::Sinks() {
  static std::vector<std::shared_ptr<LogSink>> sinks;
  return sinks;
}

namespace {

// The longest prefix of `text` of at most `limit` bytes that does not end
// inside a UTF-8 sequence.
std::string_view CutAtCharacter(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte left out. While it is a continuation byte, the cut would split a
  // character and moves back: "aé" is three bytes, so a limit of 2 keeps only "a".
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string SizeNote(size_t bytes) { return "... (" + std::to_string(bytes) + " bytes)"; }

// Letters, digits, '_' and '-': the characters of a member name, a query
// key or a command-line option.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether `name`, lower-cased and without its '_' and '-', ends with `word`;
// `whole`: and has nothing before it.
bool FoldedEndsWith(std::string_view name, std::string_view word, bool whole) {
  size_t i = name.size();
  size_t j = word.size();
  while (j > 0) {
    if (i == 0) return false;
    const char c = name[--i];
    if (c == '_' || c == '-') continue;
    if (Lower(c) != word[--j]) return false;
  }
  if (!whole) return true;
  while (i > 0) {
    const char c = name[--i];
    if (c != '_' && c != '-') return false;
  }
  return true;
}

// Names whose values are secrets: access tokens and any other "...token",
// passwords, secrets, and socket.io's private session id ("pid").
bool IsSecretName(std::string_view name) {
  if (name.empty()) return false;
  switch (Lower(name.back())) {
    case 'n': return FoldedEndsWith(name, "token", false);
    case 'd': return FoldedEndsWith(name, "password", false) || FoldedEndsWith(name, "pid", true);
    case 't': return FoldedEndsWith(name, "secret", false);
    default: return false;
  }
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t SkipSpaces(std::string_view text, size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

// A percent-encoded character ("%22") at `at`, either letter case.
bool IsPercentCode(std::string_view text, size_t at, std::string_view code) {
  return at + 3 <= text.size() && text[at] == '%' && text[at + 1] == code[0] && Lower(text[at + 2]) == code[1];
}

// A quote at `at`: '"' or '\'', after as many backslashes as the text's
// level of escaping puts there (JSON inside a JSON string: \"), or
// percent-encoded. Its length (0: none), and the backslashes and the quote.
struct Quote {
  size_t length = 0;
  size_t backslashes = 0;
  char mark = 0;  // '"', '\'', or '%' for a percent-encoded one
};

Quote QuoteAt(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && text[end] == '\\') ++end;
  if (end < text.size() && (text[end] == '"' || text[end] == '\'')) return {end - at + 1, end - at, text[end]};
  if (end == at && (IsPercentCode(text, at, "22") || IsPercentCode(text, at, "27"))) return {3, 0, '%'};
  return {};
}

// Where the quoted value that `open` began at `from` ends: the position of
// the closing quote's first character, or npos when the text ends first.
// A quote closes when the backslashes before it leave it unescaped at the
// opening's level: an even number for a plain string; 1, 5, 9... for a
// string inside a string (\" closes, \\\" is an escaped quote in it).
size_t ClosingQuote(std::string_view text, size_t from, const Quote& open) {
  if (open.mark == '%') {
    for (size_t at = from; at + 3 <= text.size(); ++at)
      if (IsPercentCode(text, at, "22") || IsPercentCode(text, at, "27")) return at;
    return std::string_view::npos;
  }
  const size_t level = open.backslashes + 1;
  // A run of backslashes that no level of escaping makes: masked to the end.
  if ((level & (level - 1)) != 0) return std::string_view::npos;
  for (size_t at = text.find(open.mark, from); at != std::string_view::npos; at = text.find(open.mark, at + 1)) {
    size_t backslashes = 0;
    while (at - backslashes > from && text[at - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % (2 * level) == open.backslashes) return at - open.backslashes;
  }
  return std::string_view::npos;
}

// Where an object or array value that starts at `from` ends (one past its
// closing bracket), or npos when the text ends first.
size_t ClosingBracket(std::string_view text, size_t from) {
  int depth = 0;
  bool inString = false;
  for (size_t at = from; at < text.size(); ++at) {
    const char c = text[at];
    if (inString) {
      if (c == '\\') ++at;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return at + 1;
    }
  }
  return std::string_view::npos;
}

// What ends a value written without quotes: in JSON, in a query, in prose.
bool EndsBareValue(char c) {
  return IsSpace(c) || c == ',' || c == '}' || c == ']' || c == ')' || c == '&' || c == '#' || c == ';' || c == '"' ||
         c == '\'' || c == '<' || c == '>' || c == '|';
}

// The value of a secret name that ends at `at` ("token" in "token":"x",
// token=x, 'token': 'x', \"token\":\"x\"): [begin, end) of the text to
// write as *** (begin == end: nothing to hide), and where scanning goes on.
struct SecretValue {
  size_t begin = 0;
  size_t end = 0;
  size_t resume = 0;
};

std::optional<SecretValue> SecretValueAfter(std::string_view text, size_t at) {
  at += QuoteAt(text, at).length;  // the name's own closing quote
  at = SkipSpaces(text, at);
  if (at < text.size() && (text[at] == ':' || text[at] == '='))
    ++at;
  else if (IsPercentCode(text, at, "3a") || IsPercentCode(text, at, "3d"))
    at += 3;
  else
    return std::nullopt;  // a name not followed by a value: a value itself, or prose
  at = SkipSpaces(text, at);
  if (at >= text.size()) return SecretValue{at, at, at};
  if (const Quote open = QuoteAt(text, at); open.length > 0) {
    const size_t begin = at + open.length;
    const size_t close = ClosingQuote(text, begin, open);
    if (close == std::string_view::npos) return SecretValue{begin, text.size(), text.size()};
    return SecretValue{begin, close, close};
  }
  if (text[at] == '{' || text[at] == '[') {
    const size_t close = ClosingBracket(text, at);
    const size_t end = close == std::string_view::npos ? text.size() : close;
    return SecretValue{at, end, end};
  }
  // A bare value inside a JSON string ends at the string's escaped quote.
  size_t end = at;
  while (end < text.size() && !EndsBareValue(text[end]) && !(text[end] == '\\' && QuoteAt(text, end).length > 0))
    ++end;
  const std::string_view bare = text.substr(at, end - at);
  if (bare == "null" || bare == "true" || bare == "false") return SecretValue{at, at, end};
  return SecretValue{at, end, end};
}

}  // namespace

std::string Log::MaskSecrets(std::string_view text) {
  std::string out;
  size_t copied = 0;  // text before this is in `out`
  size_t at = 0;
  while (at < text.size()) {
    if (!IsNameChar(text[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    const std::string_view name = text.substr(at, end - at);
    // After a backslash the first letter may be an escape's ("\npid="), after
    // a '%' the first two a percent code's ("%22pid%22").
    const bool secret = IsSecretName(name) || (at > 0 && text[at - 1] == '\\' && IsSecretName(name.substr(1))) ||
                        (at > 0 && text[at - 1] == '%' && name.size() > 2 && IsSecretName(name.substr(2)));
    at = end;
    if (!secret) continue;
    const auto value = SecretValueAfter(text, end);
    if (!value) continue;
    if (value->end > value->begin) {
      if (out.empty()) out.reserve(text.size());
      out.append(text.substr(copied, value->begin - copied));
      out += "***";
      copied = value->end;
    }
    at = value->resume;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

std::string Log::Excerpt(std::string_view text, size_t limit) {
  // Cutting comes first, so masking scans only the part shown; a secret cut in the middle is an
  // unclosed string, which is masked too.
  const std::string_view shown = CutAtCharacter(text, limit);
  std::string out = MaskSecrets(shown);
  if (shown.size() < text.size()) out += SizeNote(text.size());
  return out;
}

// Every line is masked (a line may quote outside text that no excerpt
// was made of), after the cut: masking never looks at more than a line.
// "***" may be longer than what it hides, so the masked line is cut again.

void Log::Write(LogLevel level, std::string_view text) {
  const std::string_view kept = CutAtCharacter(text, kMaxLineBytes);
  LogLine line{level, MaskSecrets(kept)};
  const bool grown = line.text.size() > kMaxLineBytes;
  if (grown) line.text.resize(CutAtCharacter(line.text, kMaxLineBytes).size());
  if (grown || kept.size() < text.size()) line.text += SizeNote(text.size());
  std::lock_guard lock(Mutex());
  for (auto& sink : Sinks()) sink->Write(line);
}

void Log::Message(std::string_view text) { Write(LogLevel::Message, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

static std::string TypeName(const std::exception& e) {
  int status = 0;
  const char* mangled = typeid(e).name();
  // The returned buffer is allocated with malloc, so it is copied into name and released with
  // free; when demangling fails, the mangled name is used.
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : mangled;
  std::free(demangled);
  return name;
}

std::string Log::Describe(const std::exception& e) { return TypeName(e) + ": " + e.what(); }

void Log::Exception(const std::exception& e) { Write(LogLevel::Exception, Describe(e)); }

void Log::Exception(std::exception_ptr e) {
  if (!e) return;
  if (const std::exception* ex = AsStdException(e)) return Exception(*ex);
  Write(LogLevel::Exception, "unknown exception");
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
  std::lock_guard lock(Mutex());
  Sinks().push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
  std::lock_guard lock(Mutex());
  auto& sinks = Sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void Log::ClearSinks() {
  std::lock_guard lock(Mutex());
  Sinks().clear();
}

void StderrSink::Write(const LogLine& line) {
  std::fprintf(stderr, "[%s] %s\n", LogLevelName(line.level), line.text.c_str());
}

void RingSink::Write(const LogLine& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
  bytes_ += line.text.size();
  // The oldest lines go until both limits hold, but the newest stays even if it alone exceeds
  // maxBytes_.
  while (lines_.size() > 1 && (lines_.size() > capacity_ || bytes_ > maxBytes_)) {
    bytes_ -= lines_.front().text.size();
    lines_.pop_front();
  }
}

size_t RingSink::Bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::vector<LogLine> RingSink::Lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

namespace {

std::optional<FileSink::Room> FileSystemRoom(const std::string& path) {
  struct statvfs fs {};
  const std::string dir = std::filesystem::path(path).parent_path().string();
  if (statvfs(dir.empty() ? "." : dir.c_str(), &fs) != 0) return std::nullopt;
  return FileSink::Room{static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize,
                        static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize};
}

}  // namespace

FileSink::FileSink(const std::string& path, size_t maxBytes, int keep, RoomOf room)
    : path_(path), maxBytes_(maxBytes), keep_(keep < 1 ? 1 : keep), room_(room ? std::move(room) : FileSystemRoom),
      out_(path, std::ios::app) {
  std::error_code ec;
  const auto existing = std::filesystem::file_size(path_, ec);
  size_ = ec ? 0 : static_cast<size_t>(existing);
  Paths::KeepPrivate(path);
  paused_ = !HasRoom();
}

bool FileSink::HasRoom() {
  sinceLook_ = 0;
  auto room = room_(path_);
  if (!room) return true;  // nothing to tell: write as before
  const std::uint64_t keep = std::min<std::uint64_t>(kMostRoomKept, room->size / 4);
  if (room->free >= keep) return true;
  std::error_code ec;
  bool dropped = false;
  for (int n = 1; n < keep_; ++n) dropped |= std::filesystem::remove(path_ + "." + std::to_string(n), ec);
  if (!dropped) return false;
  room = room_(path_);
  return room && room->free >= keep;
}

void FileSink::Append(const char* level, const std::string& text) {
  const size_t bytes = std::strlen(level) + 4 + text.size();
  if (size_ > 0 && size_ + bytes > maxBytes_) Rotate();
  if (!out_) return;
  out_ << '[' << level << "] " << text << '\n';
  out_.flush();
  size_ += bytes;
  sinceLook_ += bytes;
}

void FileSink::Write(const LogLine& line) {
  if (!out_) return;
  if (paused_) {
    ++missed_;
    if (++sinceLook_ < kLookEveryLines || !HasRoom()) return;
    paused_ = false;
    Append("log", "the log goes on: " + std::to_string(missed_) +
                      " lines were not written while the disk was nearly full");
    missed_ = 0;
  } else if (sinceLook_ >= kLookEveryBytes && !HasRoom()) {
    paused_ = true;
    Append("error", "the log stops here while the disk is nearly full (the save comes first); it goes on when "
                    "there is room again");
    return;
  }
  Append(LogLevelName(line.level), line.text);
}

void FileSink::Rotate() {
  out_.close();
  std::error_code ec;
  // path.(keep-1) is dropped; every other moves one up; path becomes path.1.
  for (int n = keep_ - 1; n >= 1; --n) {
    // Going from the oldest down frees each name before it is needed. With keep_ at 3, path.1
    // becomes path.2, then path becomes path.1. A missing file only sets ec, and the loop goes on.
    const std::string from = n == 1 ? path_ : path_ + "." + std::to_string(n - 1);
    const std::string to = path_ + "." + std::to_string(n);
    std::filesystem::rename(from, to, ec);
  }
  if (keep_ == 1) std::filesystem::remove(path_, ec);
  out_.open(path_, std::ios::trunc);
  Paths::KeepPrivate(path_);
  size_ = 0;
}

}  // namespace engine
