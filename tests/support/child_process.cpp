/*
 * Spawns a program with optional pipes, collects its output and reaps it exactly once. ReadSome is
 * the one place that reads the pipe; the line readers and Wait call it in a loop and search or
 * extend output_, which keeps all the text. Reaped records the end of the child, and after it no
 * signal is sent to the pid.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

// POSIX leaves this declaration to the program. Passing it to posix_spawnp gives the child our
// environment.
extern char** environ;

namespace testsupport {
namespace {

// Never negative, because poll takes a negative timeout as waiting without end.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> args, ChildPipes pipes) {
  if (args.empty()) throw std::invalid_argument("child process: no program");
  // The pointers refer to the strings in args, which live until the constructor returns, and the
  // list must end in a null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // -1 marks an end that was not opened, so the closing code can skip it.
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  auto closeAll = [&] {
    for (int fd : {in[0], in[1], out[0], out[1]})
      if (fd >= 0) close(fd);
  };
  // Close-on-exec keeps the original pipe ends out of the child, while the copies made by dup2
  // stay open. Otherwise the child would hold the write end of its own input and never see it end
  // after CloseInput.
  if ((pipes.input && pipe2(in, O_CLOEXEC) != 0) || (pipes.output && pipe2(out, O_CLOEXEC) != 0)) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    closeAll();
    throw std::runtime_error("child process: no pipe for " + args[0] + ": " + std::strerror(error));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipes.input) posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  if (pipes.output) {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (pipes.errorToo) posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  }
  // Returns the error number itself rather than setting errno.
  const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    closeAll();
    throw std::runtime_error("child process: cannot start " + args[0] + ": " + std::strerror(rc));
  }
  // The child's ends are its own now.
  if (in[0] >= 0) close(in[0]);
  // While we held a copy of the write end, reading would never reach the end of the output.
  if (out[1] >= 0) close(out[1]);
  in_ = in[1];
  out_ = out[0];
}

ChildProcess::~ChildProcess() {
  if (!reaped_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  CloseInput();
  if (out_ >= 0) close(out_);
}

void ChildProcess::Reaped(int status) {
  status_ = status;
  reaped_ = true;
}

bool ChildProcess::Ended() {
  if (reaped_) return true;
  int status = 0;
  const pid_t got = waitpid(pid_, &status, WNOHANG);
  // ECHILD means there is no such child left to wait for; it counts as ended, with status 0.
  if (got == pid_ || (got < 0 && errno == ECHILD)) Reaped(status);
  return reaped_;
}

// Does at most one read of up to 4096 bytes. A timeout, the end of the output and an error all
// give false.
bool ChildProcess::ReadSome(int timeoutMs) {
  if (out_ < 0) return false;
  pollfd p{out_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[4096];
  const ssize_t n = read(out_, buf, sizeof buf);
  if (n <= 0) return false;
  output_.append(buf, static_cast<size_t>(n));
  return true;
}

// Searches output_ from its beginning on each call and takes nothing, so lines already returned by
// ReadLine can match too.
bool ChildProcess::WaitForLine(std::string_view fragment, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  size_t searched = 0;
  for (;;) {
    const auto found = output_.find(fragment, searched > fragment.size() ? searched - fragment.size() : 0);
    if (found != std::string::npos && output_.find('\n', found) != std::string::npos) return true;
    searched = output_.size();
    if (!ReadSome(MillisecondsUntil(deadline))) return false;  // patience passed, or the child closed its end
  }
}

// Only lineStart_ moves; the text stays in output_. For "a\nbc\n" the first call returns "a" and
// moves it from 0 to 2. A last line without '\n' is not returned, but Output still has it.
std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (const auto nl = output_.find('\n', lineStart_); nl != std::string::npos) {
      std::string line = output_.substr(lineStart_, nl - lineStart_);
      lineStart_ = nl + 1;
      return line;
    }
    if (!ReadSome(MillisecondsUntil(deadline))) return std::nullopt;
  }
}

void ChildProcess::Write(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    // A pipe may accept only part of the text, hence the loop. An input that was never piped or is
    // already closed is treated like a failed write.
    const ssize_t n = in_ >= 0 ? write(in_, text.data() + done, text.size() - done) : -1;
    if (n <= 0) throw std::runtime_error("child process: it stopped reading its input");
    done += static_cast<size_t>(n);
  }
}

void ChildProcess::CloseInput() {
  if (in_ >= 0) close(in_);
  // Makes a second call, such as the destructor's, do nothing.
  in_ = -1;
}

void ChildProcess::Kill(int signal) {
  // Once reaped, the pid may belong to another process.
  if (!reaped_) kill(pid_, signal);
}

int ChildProcess::Wait(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!Ended()) {
    // Tested only after Ended, so a child that is already gone is not killed even when patience is
    // zero.
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      Reaped(status);
      break;
    }
    // Reading keeps a talkative child from blocking on a full pipe.
    if (!ReadSome(20)) usleep(5000);
  }
  // Collects what the child wrote just before it ended. The zero timeout keeps a grandchild that
  // still holds the pipe from delaying the return.
  while (ReadSome(0)) {
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  // A child killed by SIGKILL, number 9, gives 137.
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return -1;
}

}  // namespace testsupport
