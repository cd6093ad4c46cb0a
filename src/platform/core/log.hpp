// The runtime's debug log: message, error and exception lines sent to sinks
// (standard error, an in-memory ring for the debug console and tests, a file).
// Thread-safe: worker threads (network, analytics) may log too.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Message, Error, Exception };

const char* LogLevelName(LogLevel level);

struct LogLine {
  LogLevel level = LogLevel::Message;
  std::string text;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Called with the log's lock held: a sink must not log itself.
  virtual void Write(const LogLine& line) = 0;
};

class Log {
 public:
  static void Message(std::string_view text);
  static void Error(std::string_view text);
  // A caught error object, logged whole (its type and message).
  static void Exception(const std::exception& e);
  static void Exception(std::exception_ptr e);
  // "<demangled type>: <what()>", the text Exception logs.
  static std::string Describe(const std::exception& e);
  static void Write(LogLevel level, std::string_view text);

  static void AddSink(std::shared_ptr<LogSink> sink);
  static void RemoveSink(const std::shared_ptr<LogSink>& sink);
  static void ClearSinks();

 private:
  static std::mutex& Mutex();
  static std::vector<std::shared_ptr<LogSink>>& Sinks();
};

// Writes "[level] text" lines to standard error.
class StderrSink : public LogSink {
 public:
  void Write(const LogLine& line) override;
};

// Keeps the last `capacity` lines (the debug console reads it).
class RingSink : public LogSink {
 public:
  explicit RingSink(size_t capacity = 200) : capacity_(capacity) {}
  void Write(const LogLine& line) override;
  std::vector<LogLine> Lines() const;

 private:
  size_t capacity_;
  mutable std::mutex mutex_;  // guards lines_ (readers are on other threads than writers)
  std::deque<LogLine> lines_;
};

// Appends lines to a file, flushing each one so a crash loses nothing.
class FileSink : public LogSink {
 public:
  explicit FileSink(const std::string& path);
  void Write(const LogLine& line) override;
  bool IsOpen() const { return out_.is_open(); }

 private:
  std::ofstream out_;
};

// Records every line while it lives (tests).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const;
  std::vector<std::string> Texts() const;
  bool Contains(std::string_view fragment) const;
  bool ContainsError(std::string_view fragment) const;
  size_t Count(std::string_view fragment) const;
  void Clear();

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace engine
