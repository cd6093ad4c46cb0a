/*
 * Appends JSON records line by line under a lock, and offers whole-file reading and replacement to
 * other storage code.
 */
#include "platform/storage/json_lines_file.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"

namespace engine {

std::filesystem::path JsonLinesFile::Path() const { return Paths::DataDirectory() / fileName_; }

void JsonLinesFile::Append(const json::Value& record) {
  const std::string line = json::Dump(record) + "\n";
  const auto path = Path();
  std::lock_guard lock(mutex_);
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << line;
  // Write errors may show only once the buffer is flushed, so the check comes after.
  out.flush();
  if (!out) Log::Error("cannot append to " + path.string() + "; the record is dropped");
}

bool WriteFileAtomically(const std::filesystem::path& path, const std::string& text) {
  auto temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return false;
  }
  // Done before the rename, so the file gets its final name only after this step.
  Paths::KeepPrivate(temp);
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file yields an empty text, not nullopt.
  text << in.rdbuf();
  return text.str();
}

}  // namespace engine
