// The runtime's debug log: message, error and exception lines sent to sinks
// (standard error, an in-memory ring for the debug console, a file).
// Thread-safe: worker threads (network, analytics) may log too.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
  // A line longer than this is cut (at a character boundary) and ends with
  // its full size, so no single line can flood a sink.
  static constexpr size_t kMaxLineBytes = 4096;
  // How much of outside text (a server reply, a packet, a file) a line shows.
  static constexpr size_t kExcerptBytes = 1024;

  // Every line is written through MaskSecrets (after the cut to
  // kMaxLineBytes), so no sink sees a secret whatever the caller put in it.
  static void Message(std::string_view text);
  static void Error(std::string_view text);
  // A caught error object, logged whole (its type and message).
  static void Exception(const std::exception& e);
  static void Exception(std::exception_ptr e);
  // "<demangled type>: <what()>", the text Exception logs.
  static std::string Describe(const std::exception& e);
  static void Write(LogLevel level, std::string_view text);

  // `text` with the value of every secret written as "***". A secret is
  // the value after a secret name and a ':' or '=': names ending in
  // "token" ("accessToken", "access_token", "token"), "password" or
  // "secret", and "pid" (socket.io's private session id), in any letter
  // case, with or without '_' and '-'. Every occurrence is masked, wherever
  // it stands, in any of the forms outside text takes:
  //   "accessToken":"..."   JSON, escaped quotes in the value and all
  //   \"token\":\"...\"      JSON inside a JSON string (any depth of escaping)
  //   'token': '...'        single quotes
  //   "pid":12345           a bare value (null, true and false are kept)
  //   "token":{...}         an object or array: all of it
  //   ?token=...&           a query ("%22token%22%3A%22...%22" too)
  // The text need not be valid JSON: a value cut off by the end of the text
  // is masked to the end. A name followed by no ':' or '=' is a value or
  // prose and is left alone ({"id":"token"}).
  static std::string MaskSecrets(std::string_view text);
  // Outside text for a log line: at most `limit` bytes of it, masked as
  // above, and its size when it was cut ("... (123456 bytes)").
  static std::string Excerpt(std::string_view text, size_t limit = kExcerptBytes);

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

// Keeps the last `capacity` lines, and no more than `maxBytes` of text
// (the debug console reads it).
class RingSink : public LogSink {
 public:
  explicit RingSink(size_t capacity = 200, size_t maxBytes = 256 * 1024) : capacity_(capacity), maxBytes_(maxBytes) {}
  void Write(const LogLine& line) override;
  std::vector<LogLine> Lines() const;
  size_t Bytes() const;

 private:
  size_t capacity_;
  size_t maxBytes_;
  mutable std::mutex mutex_;  // guards lines_ and bytes_ (readers are on other threads than writers)
  std::deque<LogLine> lines_;
  size_t bytes_ = 0;
};

// Appends lines to a file, flushing each one so a crash loses nothing. The
// file rotates: once it holds `maxBytes`, it becomes path.1 (path.1 becomes
// path.2, and so on up to `keep` files in all, the oldest dropped) and a new
// file is started.
// The log file gives way to the save on a small disk: it is written only
// while the disk keeps a quarter of its size (at most 16 MiB) free. Below
// that the older files go first; if that is not enough the file stops with
// one line saying so, and once there is room again one line says how many
// lines it missed. The free space is looked at every kLookEveryBytes
// written, and every kLookEveryLines missed.
class FileSink : public LogSink {
 public:
  static constexpr size_t kDefaultMaxBytes = 5u << 20;
  static constexpr int kDefaultKeep = 3;
  static constexpr std::uint64_t kMostRoomKept = 16u << 20;
  static constexpr size_t kLookEveryBytes = 16u << 10;
  static constexpr size_t kLookEveryLines = 256;
  // The free bytes and the size of the file system holding `path`; tests
  // give their own.
  struct Room {
    std::uint64_t free = 0, size = 0;
  };
  using RoomOf = std::function<std::optional<Room>(const std::string& path)>;

  explicit FileSink(const std::string& path, size_t maxBytes = kDefaultMaxBytes, int keep = kDefaultKeep,
                    RoomOf room = {});
  void Write(const LogLine& line) override;
  bool IsOpen() const { return out_.is_open(); }

 private:
  void Rotate();
  void Append(const char* level, const std::string& text);
  // Whether the disk has room for the log now; drops the older files when
  // that makes room.
  bool HasRoom();

  std::string path_;
  size_t maxBytes_;
  int keep_;
  RoomOf room_;
  size_t size_ = 0;
  std::ofstream out_;
  size_t sinceLook_ = 0;  // bytes written, or lines missed while paused, since the last look
  bool paused_ = false;
  size_t missed_ = 0;
};

}  // namespace engine
