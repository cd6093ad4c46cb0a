/*
 * Turns messages and exceptions into size-limited lines and hands each one to the registered sinks
 * under one lock. Message, Error and Exception all end in Write, which cuts the text and calls the
 * sinks in the order they were added. Excerpt and MaskSecrets are helpers a caller applies to
 * outside text beforehand. The sinks print to standard error, keep a bounded ring, append to a
 * rotating file or record lines for LogCapture.
 */
#include "platform/core/log.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

bool IsSecretKey(std::string_view key) {
  std::string folded;
  for (char c : key) {
    // Separators and ASCII case are ignored: "access_token" and "Access-Token" both fold to
    // "accesstoken".
    if (c == '_' || c == '-') continue;
    folded.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  return folded == "token" || folded == "accesstoken";
}

}  // namespace

// One pass without a parser, so broken text is no obstacle. Strings are copied or replaced whole,
// and maskNext carries from a secret name to the string after it: {"token":"abc"} becomes
// {"token":"***"}.
std::string Log::MaskSecrets(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  size_t i = 0;
  bool maskNext = false;  // the last string was a secret member's name
  while (i < json.size()) {
    const char c = json[i];
    if (c != '"') {
      out.push_back(c);
      if (c != ' ' && c != ':' && c != '\t' && c != '\n' && c != '\r') maskNext = false;
      ++i;
      continue;
    }
    // A string: find its end (or the end of the text).
    size_t end = i + 1;
    while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
    const bool closed = end < json.size();
    // Skipping a backslash pair can leave end one past the size when the text stops at a
    // backslash, hence the clamp.
    const std::string_view content = json.substr(i + 1, std::min(end, json.size()) - i - 1);
    if (maskNext) {
      out += closed ? "\"***\"" : "\"***";
      maskNext = false;
    } else {
      out.append(json.substr(i, closed ? end - i + 1 : json.size() - i));
      // A member name is followed by a colon.
      size_t after = end + 1;
      while (after < json.size() && (json[after] == ' ' || json[after] == '\t' || json[after] == '\n' ||
                                     json[after] == '\r'))
        ++after;
      // Only a string followed by a colon is a member name, so the value in {"kind":"token"} does
      // not mask the next string.
      maskNext = closed && after < json.size() && json[after] == ':' && IsSecretKey(content);
    }
    i = closed ? end + 1 : json.size();
  }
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

void Log::Write(LogLevel level, std::string_view text) {
  std::string_view kept = CutAtCharacter(text, kMaxLineBytes);
  LogLine line{level, std::string(kept)};
  // The note comes on top of the limit: a 5000-byte ASCII line keeps 4096 bytes and then "...
  // (5000 bytes)".
  if (kept.size() < text.size()) line.text += SizeNote(text.size());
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

FileSink::FileSink(const std::string& path, size_t maxBytes, int keep)
    : path_(path), maxBytes_(maxBytes), keep_(keep < 1 ? 1 : keep), out_(path, std::ios::app) {
  std::error_code ec;
  // The file is opened for appending, so what it already holds counts towards the next rotation.
  const auto existing = std::filesystem::file_size(path_, ec);
  size_ = ec ? 0 : static_cast<size_t>(existing);
  Paths::KeepPrivate(path);
}

void FileSink::Write(const LogLine& line) {
  if (!out_) return;
  const char* level = LogLevelName(line.level);
  // The 4 covers two brackets, a space and the newline: "[log] hi" takes 3 + 4 + 2 = 9 bytes.
  const size_t bytes = std::strlen(level) + 4 + line.text.size();
  // An empty file is not rotated, so a line larger than maxBytes_ is still written, alone in its
  // file.
  if (size_ > 0 && size_ + bytes > maxBytes_) Rotate();
  if (!out_) return;
  out_ << '[' << level << "] " << line.text << '\n';
  out_.flush();
  size_ += bytes;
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

class LogCapture::Sink : public LogSink {
 public:
  void Write(const LogLine& line) override {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  }
  // Readers do not hold the log's lock, so the lines need a mutex of their own.
  mutable std::mutex mutex;  // guards lines
  std::vector<LogLine> lines;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) { Log::AddSink(sink_); }
LogCapture::~LogCapture() { Log::RemoveSink(sink_); }

std::vector<LogLine> LogCapture::Lines() const {
  std::lock_guard lock(sink_->mutex);
  return sink_->lines;
}

std::vector<std::string> LogCapture::Texts() const {
  std::vector<std::string> out;
  for (auto& l : Lines()) out.push_back(l.text);
  return out;
}

bool LogCapture::Contains(std::string_view fragment) const { return Count(fragment) > 0; }

bool LogCapture::ContainsError(std::string_view fragment) const {
  for (auto& l : Lines())
    if (l.level != LogLevel::Message && l.text.find(fragment) != std::string::npos) return true;
  return false;
}

// Counts matching lines, not occurrences: a fragment found twice in one line adds one.
size_t LogCapture::Count(std::string_view fragment) const {
  size_t n = 0;
  for (auto& l : Lines())
    if (l.text.find(fragment) != std::string::npos) ++n;
  return n;
}

void LogCapture::Clear() {
  std::lock_guard lock(sink_->mutex);
  sink_->lines.clear();
}

}  // namespace engine
