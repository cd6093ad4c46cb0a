// One copy of the game per data folder: an advisory lock (fcntl) on
// <data dir>/tarvel-lift.lock, held for the life of the object. The kernel
// drops the lock when the process ends, however it ends, so a lock left by
// a killed copy never blocks the next start. The file also holds the
// holder's process id, for a person looking.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace engine {

class InstanceLock {
 public:
  explicit InstanceLock(const std::filesystem::path& dataDir);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this process holds the lock.
  bool Held() const { return held_; }
  // The process holding it when another does (0 when it could not be told).
  pid_t Holder() const { return holder_; }
  // Why the lock could not be tried at all (the folder refuses the file);
  // empty otherwise.
  const std::string& Problem() const { return problem_; }
  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
  int fd_ = -1;
  bool held_ = false;
  pid_t holder_ = 0;
  std::string problem_;
};

}  // namespace engine
