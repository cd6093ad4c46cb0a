// One copy of a game per data folder: an advisory lock (fcntl) on a file
// of the folder (the game names it), held for the life of the object. The kernel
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
  InstanceLock(const std::filesystem::path& dataDir, const std::string& fileName);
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
