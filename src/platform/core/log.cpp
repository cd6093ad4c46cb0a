#include "platform/core/log.hpp"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include <cxxabi.h>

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

std::mutex& Log::Mutex() {
  static std::mutex m;
  return m;
}

std::vector<std::shared_ptr<LogSink>>& Log::Sinks() {
  static std::vector<std::shared_ptr<LogSink>> sinks;
  return sinks;
}

void Log::Write(LogLevel level, std::string_view text) {
  LogLine line{level, std::string(text)};
  std::lock_guard lock(Mutex());
  for (auto& sink : Sinks()) sink->Write(line);
}

void Log::Message(std::string_view text) { Write(LogLevel::Message, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

static std::string TypeName(const std::exception& e) {
  int status = 0;
  const char* mangled = typeid(e).name();
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : mangled;
  std::free(demangled);
  return name;
}

std::string Log::Describe(const std::exception& e) { return TypeName(e) + ": " + e.what(); }

void Log::Exception(const std::exception& e) { Write(LogLevel::Exception, Describe(e)); }

void Log::Exception(std::exception_ptr e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    Exception(ex);
  } catch (...) {
    Write(LogLevel::Exception, "unknown exception");
  }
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
  while (lines_.size() > capacity_) lines_.pop_front();
}

std::vector<LogLine> RingSink::Lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

FileSink::FileSink(const std::string& path) : out_(path, std::ios::app) { Paths::KeepPrivate(path); }

void FileSink::Write(const LogLine& line) {
  if (!out_) return;
  out_ << '[' << LogLevelName(line.level) << "] " << line.text << '\n';
  out_.flush();
}

class LogCapture::Sink : public LogSink {
 public:
  void Write(const LogLine& line) override {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  }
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
