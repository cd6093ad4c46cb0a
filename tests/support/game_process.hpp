// The game's own executable as a child process (tests of what only a real
// process shows: SIGKILL, a second copy, a later run). Its standard output
// and error are read through one pipe and kept (child_process.hpp).
#pragma once

#include <string>
#include <vector>

#include "child_process.hpp"

namespace testsupport {

// The path of the game's executable in this build tree.
std::string GameExecutable();

class GameProcess : public ChildProcess {
 public:
  // Starts build/<preset>/src/tarvel-lift with `args`.
  explicit GameProcess(const std::vector<std::string>& args) : GameProcess(GameExecutable(), args) {}
  // Starts `program` (a copy of the game elsewhere) with `args`.
  GameProcess(const std::string& program, const std::vector<std::string>& args)
      : ChildProcess(WithProgram(program, args), ChildPipes{.output = true, .errorToo = true}) {}

 private:
  static std::vector<std::string> WithProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
};

}  // namespace testsupport
