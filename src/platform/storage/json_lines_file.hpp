// The stand-ins' records of what they were told (<data dir>/analytics.jsonl,
// <data dir>/attribution.jsonl): one compact JSON object a line, appended and
// flushed at once so that a test or a person can read the file while the game
// runs. Callable from any thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/json/json.hpp"

namespace engine {

class JsonLinesFile {
 public:
  // `fileName` inside the data directory, resolved at every write so that the
  // file follows the data directory (tests give each case its own).
  explicit JsonLinesFile(std::string fileName) : fileName_(std::move(fileName)) {}

  // Appends one line; a file that cannot be written is logged as an error
  // and the record is dropped.
  void Append(const json::Value& record);
  std::filesystem::path Path() const;

 private:
  std::string fileName_;
  std::mutex mutex_;  // keeps lines whole when several threads append
};

// Writes `text` to `path` through a temporary file and a rename, so a crash
// leaves either the old file or the new one. False on failure.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& text);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace engine
