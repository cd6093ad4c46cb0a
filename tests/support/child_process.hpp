// A child process for tests and benches: a program started with
// posix_spawn, its output read through a pipe and kept, and reaped by the
// end. Every fixture that runs another program (the game's executable, the
// development server, Redis, the official socket.io client) starts it here.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct ChildPipes {
  bool input = false;       // a pipe to its standard input (Write, CloseInput)
  bool output = true;       // its standard output read through a pipe; else it is ours
  bool errorToo = false;    // its standard error into the same pipe as its output
};

class ChildProcess {
 public:
  // Starts args[0] (looked up on PATH when it holds no '/') with `args`;
  // throws std::runtime_error naming the program and why when it cannot.
  explicit ChildProcess(std::vector<std::string> args, ChildPipes pipes = {});
  // Kills a child still running (SIGKILL) and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Not yet reaped: Wait, or Ended finding it gone, reaps it.
  bool Running() const { return !reaped_; }
  // Whether the child has ended (reaped now if so), without waiting.
  bool Ended();

  // Reads output until a whole line containing `fragment` has come; false
  // when the child closed its output or `patience` passed first.
  bool WaitForLine(std::string_view fragment, std::chrono::milliseconds patience);
  // The next line of output not yet taken by ReadLine, without its '\n';
  // nothing when the child closed its output or `patience` passed first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds patience);
  // Everything read so far (Wait reads the rest).
  const std::string& Output() const { return output_; }

  // Writes all of `text` to its standard input; throws when it stopped reading.
  void Write(std::string_view text);
  void CloseInput();

  // Sends `signal` to a child not yet reaped.
  void Kill(int signal);
  // Waits for the end (at most `patience`, then SIGKILL), reading its output
  // meanwhile, and returns the exit code, or 128 + the signal's number.
  int Wait(std::chrono::milliseconds patience);

 private:
  // Appends what the output pipe has within `timeoutMs`; false when
  // nothing came or the pipe is closed.
  bool ReadSome(int timeoutMs);
  void Reaped(int status);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  std::string output_;
  size_t lineStart_ = 0;  // where ReadLine's next line starts in output_
};

}  // namespace testsupport
