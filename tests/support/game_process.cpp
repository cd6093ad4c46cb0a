/*
 * Starts a program with its standard output and error tied to one pipe and collects what it writes
 * until it ends. The constructor spawns the child; WaitForLine and Wait both take output in
 * through ReadSome, which appends to one growing buffer. Once Wait has the child's status, reaped_
 * keeps Kill, a second Wait and the destructor from touching that process id again.
 */
#include "game_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace testsupport {

std::string GameExecutable() { return std::string(TARVEL_BINARY_DIR) + "/src/tarvel-lift"; }

GameProcess::GameProcess(const std::vector<std::string>& args) : GameProcess(GameExecutable(), args) {}

GameProcess::GameProcess(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `all`, so that vector must not change between here and the
  // spawn.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  // Both ends are close-on-exec, so the child keeps just the copies that dup2 makes as its output
  // and error.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("game process: pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its own write end; while it held one, the pipe would not report its end
  // after the child exits.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    throw std::runtime_error("game process: cannot start " + all[0] + ": " + std::strerror(rc));
  }
  fd_ = fds[0];
}

GameProcess::~GameProcess() {
  if (!reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (fd_ >= 0) close(fd_);
}

// False stands for a timeout, an error and the end of the pipe alike.
bool GameProcess::ReadSome(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[4096];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n <= 0) return false;
  output_.append(buf, static_cast<size_t>(n));
  return true;
}

bool GameProcess::WaitForLine(const std::string& fragment, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  size_t searched = 0;
  for (;;) {
    auto found = output_.find(fragment, searched > fragment.size() ? searched - fragment.size() : 0);
    if (found != std::string::npos && output_.find('\n', found) != std::string::npos) return true;
    searched = output_.size();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    if (!ReadSome(0)) return false;  // the child closed its end: it ended
  }
}

void GameProcess::Kill(int signal) {
  // Once a child is reaped, the system may give its number to another process, which must not get
  // the signal.
  if (!reaped_) kill(pid_, signal);
}

int GameProcess::Wait(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!reaped_) {
    pid_t got = waitpid(pid_, &status_, WNOHANG);
    if (got == pid_) {
      reaped_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      reaped_ = true;
      break;
    }
    // Output is taken in while waiting, because a child blocked on a full pipe would never reach
    // its exit.
    ReadSome(20);
  }
  // Picks up what the child wrote between the last read and its end.
  while (ReadSome(0)) {
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  // A child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return -1;
}

}  // namespace testsupport
