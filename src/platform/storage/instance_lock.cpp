#include "platform/storage/instance_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

InstanceLock::InstanceLock(const std::filesystem::path& dataDir, const std::string& fileName)
    : file_(dataDir / fileName) {
  fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    problem_ = "cannot open " + file_.string() + ": " + std::strerror(errno);
    return;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd_, F_SETLK, &lock) == 0) {
    held_ = true;
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Written over the old note, then cut to its length: truncating to
    // nothing first made ext4 free and allocate the block again (0.5 ms of a
    // start-up).
    if (::pwrite(fd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()) ||
        ::ftruncate(fd_, static_cast<off_t>(pid.size())) != 0) {
      // The lock holds all the same; only the note for people is missing.
    }
    return;
  }
  if (errno != EACCES && errno != EAGAIN) {
    problem_ = "cannot lock " + file_.string() + ": " + std::strerror(errno);
    return;
  }
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd_, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) holder_ = probe.l_pid;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

}  // namespace engine
