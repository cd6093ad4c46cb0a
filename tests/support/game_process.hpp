// The game's own executable as a child process (tests of what only a real
// process shows: SIGKILL, a second copy, a later run). Its standard output
// and error are read through one pipe and kept.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

class GameProcess {
 public:
  // Starts build/<preset>/src/tarvel-lift with `args`.
  explicit GameProcess(const std::vector<std::string>& args);
  // Starts `program` (a copy of the game elsewhere) with `args`.
  GameProcess(const std::string& program, const std::vector<std::string>& args);
  // Kills a child still running (SIGKILL) and reaps it.
  ~GameProcess();
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Reads output until a line containing `fragment` has come; false when
  // the child ended or `patience` passed first.
  bool WaitForLine(const std::string& fragment, std::chrono::milliseconds patience);
  void Kill(int signal);
  // Waits for the end (at most `patience`, then SIGKILL) and returns the
  // exit code, or 128 + the signal's number.
  int Wait(std::chrono::milliseconds patience);
  // Everything read so far (Wait reads the rest).
  const std::string& Output() const { return output_; }

 private:
  bool ReadSome(int timeoutMs);

  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  std::string output_;
};

// The path of the game's executable in this build tree.
std::string GameExecutable();

}  // namespace testsupport
