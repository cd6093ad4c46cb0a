// The stand-ins' records of what they were told (<data dir>/analytics.jsonl,
// <data dir>/attribution.jsonl): one compact JSON object a line, appended and
// flushed at once so that a test or a person can read the file while the game
// runs. Callable from any thread.
//
// The records are the least valuable bytes in the data directory, so they
// yield to the save:
// - A file is capped: a line that would take it past `maxBytes` first moves
//   it to <name>.1 (replacing the one there), so a record file and its
//   predecessor hold at most twice the cap.
// - A line is written only while the disk keeps `keepFreeBytes` free after it,
//   so the records never take the room the preference store needs.
// - A line the disk refuses (full, an I/O error, the file size limit) is
//   taken back whole: the file keeps only whole lines.
// A record that is not written is dropped: the first of a run of drops is one
// error line naming the file and the reason, the first write after it one
// line with the count dropped. Nothing waits or retries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/json/json.hpp"

namespace engine {

struct JsonLinesLimits {
  // About 35 hours of the bot's busiest play (some 30 KB an hour in either
  // stand-in's file), so a tester finds a day or more of records in the file
  // and as much again in <name>.1; the two stand-ins' four files stay under
  // 4 MiB, less than the game's own log keeps.
  uint64_t maxBytes = 1 << 20;
  // Twice the most the preference store may need: its outbox of unsent
  // reports holds at most 8 MB, and the store's own records are small.
  uint64_t keepFreeBytes = 16 << 20;
};

class JsonLinesFile {
 public:
  // `fileName` inside the data directory, resolved at every write so that the
  // file follows the data directory (tests give each case its own).
  explicit JsonLinesFile(std::string fileName, JsonLinesLimits limits = {})
      : fileName_(std::move(fileName)), limits_(limits) {}

  // Appends one line; true when it was written. A record that cannot be
  // written is dropped (see above).
  bool Append(const json::Value& record);
  std::filesystem::path Path() const;
  void SetLimits(const JsonLinesLimits& limits);

 private:
  // Why the line could not be written, or nothing when it was.
  std::optional<std::string> Write(const std::filesystem::path& path, const std::string& line);

  std::string fileName_;
  std::mutex mutex_;  // keeps lines whole when several threads append; guards the rest
  JsonLinesLimits limits_;
  std::filesystem::path lastPath_;  // a new data directory starts a new account of drops
  uint64_t dropped_ = 0;            // records dropped since the last write
};

// Writes `text` to `path` through a temporary file and a rename, so a crash
// leaves either the old file or the new one. False on failure, which leaves
// the old file and no temporary one.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& text);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace engine
