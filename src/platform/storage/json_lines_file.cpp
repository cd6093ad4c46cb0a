/*
 * Appends JSON records to a capped log file in the data directory, and reads or replaces whole
 * files. Append turns a record into one line and, under the mutex, passes it to Write, which opens
 * the file afresh for that line, moves a full file aside, checks the free space and writes. Write
 * returns a reason on failure; Append alone turns these reasons into a drop count and log lines.
 * The two free functions at the end share no state with the class.
 */
#include "platform/storage/json_lines_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"

namespace engine {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// Closes `fd` when it goes out of scope.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::string Megabytes(uint64_t bytes) {
  std::string text = std::to_string(bytes / (1 << 20));
  // The tenth is cut, not rounded, and left out when zero: 1572864 bytes leave a remainder of
  // 524288, which gives "1.5 MiB", while 16777216 bytes give "16 MiB".
  if (uint64_t tenths = bytes % (1 << 20) * 10 / (1 << 20)) text += "." + std::to_string(tenths);
  return text + " MiB";
}

}  // namespace

std::filesystem::path JsonLinesFile::Path() const { return Paths::DataDirectory() / fileName_; }

void JsonLinesFile::SetLimits(const JsonLinesLimits& limits) {
  std::lock_guard lock(mutex_);
  limits_ = limits;
}

bool JsonLinesFile::Append(const json::Value& record) {
  const std::string line = json::Dump(record) + "\n";
  const auto path = Path();
  std::lock_guard lock(mutex_);
  if (path != lastPath_) {
    lastPath_ = path;
    dropped_ = 0;
  }
  if (auto failure = Write(path, line)) {
    // The count rises on each failure, but only the step from 0 to 1 logs, so a full disk cannot
    // flood the log.
    if (dropped_++ == 0)
      Log::Error("cannot append to " + path.string() + ": " + *failure +
                 "; the record is dropped, and so is every record until one can be written");
    return false;
  }
  if (dropped_ > 0) {
    Log::Message("appending to " + path.string() + " again; " + std::to_string(dropped_) +
                 (dropped_ == 1 ? " record was" : " records were") + " dropped");
    dropped_ = 0;
  }
  return true;
}

// Call with mutex_ held: it reads limits_, and the size check, the move and the write must not
// interleave with another thread's.
std::optional<std::string> JsonLinesFile::Write(const std::filesystem::path& path, const std::string& line) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  FileDescriptor file{::open(path.c_str(), kFlags, 0600)};
  if (file.fd < 0) return Reason(errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return Reason(errno);
  const bool regular = S_ISREG(info.st_mode);
  off_t before = regular ? info.st_size : 0;
  // An empty file takes even a line longer than the cap, since moving it would gain nothing. With
  // a cap of 1000, 900 bytes plus a line of 100 stay; a line of 101 moves the file first.
  if (regular && before > 0 && static_cast<uint64_t>(before) + line.size() > limits_.maxBytes) {
    auto older = path;
    older += ".1";
    if (::rename(path.c_str(), older.c_str()) != 0) return "cannot move it to " + older.string() + ": " + Reason(errno);
    ::close(file.fd);
    // The old descriptor still refers to the renamed file, so the path is opened again to create a
    // new one.
    file.fd = ::open(path.c_str(), kFlags, 0600);
    if (file.fd < 0) return Reason(errno);
    before = 0;
  }
  struct statvfs disk {};
  if (regular && ::fstatvfs(file.fd, &disk) == 0) {
    const uint64_t free = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    if (free < line.size() + limits_.keepFreeBytes)
      return "the disk has " + Megabytes(free) + " free, and the records leave " + Megabytes(limits_.keepFreeBytes) +
             " to the save";
  }
  for (size_t written = 0; written < line.size();) {
    const ssize_t n = ::write(file.fd, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string reason = n < 0 ? Reason(errno) : "nothing was written";
      // Take back the part of the line that went in, so the file keeps only
      // whole lines and the disk what it had.
      if (regular && written > 0 && ::ftruncate(file.fd, before) != 0)
        return reason + " (and the part written stays: " + Reason(errno) + ")";
      return reason;
    }
    written += static_cast<size_t>(n);
  }
  const int fd = file.fd;
  // Cleared first so that the destructor does not close the descriptor a second time.
  file.fd = -1;
  if (::close(fd) != 0) return Reason(errno);
  return std::nullopt;
}

bool WriteFileAtomically(const std::filesystem::path& path, const std::string& text) {
  auto temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Pushes buffered text out so that a failed write shows in the check below.
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);  // what went in of it takes room the save may need
      return false;
    }
  }
  Paths::KeepPrivate(temp);
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
  }
  return !ec;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file sets the fail bit on `text` only, so the result is an empty string, not nullopt.
  text << in.rdbuf();
  return text.str();
}

}  // namespace engine
