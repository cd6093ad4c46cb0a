/*
 * Collects log lines in a sink shared with engine::Log and lets tests search them. Writes and
 * reads take the sink's mutex, and searches run on the copy that Lines returns, so logging can go
 * on meanwhile.
 */
#include "log_capture.hpp"

#include <mutex>

namespace testsupport {

using engine::LogLevel;
using engine::LogLine;

class LogCapture::Sink : public engine::LogSink {
 public:
  void Write(const LogLine& line) override {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  }
  mutable std::mutex mutex;  // guards lines
  std::vector<LogLine> lines;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) { engine::Log::AddSink(sink_); }
LogCapture::~LogCapture() { engine::Log::RemoveSink(sink_); }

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

// Every level other than Message counts here.
bool LogCapture::ContainsError(std::string_view fragment) const {
  for (auto& l : Lines())
    if (l.level != LogLevel::Message && l.text.find(fragment) != std::string::npos) return true;
  return false;
}

// Counts lines, not occurrences: a line holding the fragment twice adds one.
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

}  // namespace testsupport
