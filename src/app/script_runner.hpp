// Scripted play: one command a line, '#' starts a comment.
//   wait SECONDS      advance game time
//   idle SECONDS      run frames paced to real time for SECONDS of wall time
//   wait-for PATH [S] run frames until the object at PATH is active (10 s at most by default)
//   frames N          run N frames
//   tap PATH          press and release the button at PATH (or a unique name)
//   focus true|false  application focus notification
//   pause true|false  application pause notification
//   expect PATH TEXT  the label at PATH reads TEXT
//   log TEXT          write a line to the log
//   screenshot FILE   render the current frame to a PNG
//   quit              end the run
// A script ends with exit code 0, or 1 at its first failure (which names the
// line). The host does the work; the runner only parses and sequences.
#pragma once

#include <string>
#include <vector>

#include "platform/core/result.hpp"

namespace app {

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  virtual void RunFrames(int count) = 0;
  virtual void RunSeconds(double seconds) = 0;
  // Frames paced to the real clock, one per frame length, for `seconds` of
  // wall time: the game left running while nobody touches it.
  virtual void Idle(double seconds) = 0;
  // Runs frames until the object at `path` is active (at once if it is);
  // fails saying why not after `seconds` (of the run's time).
  virtual engine::Result<void> WaitFor(const std::string& path, double seconds) = 0;
  virtual engine::Result<void> Tap(const std::string& path) = 0;
  virtual void Focus(bool focused) = 0;
  virtual void Pause(bool paused) = 0;
  // The text of the label at `path`.
  virtual engine::Result<std::string> ReadLabel(const std::string& path) = 0;
  virtual engine::Result<void> Screenshot(const std::string& file) = 0;
  virtual void Log(const std::string& text) = 0;
};

struct ScriptCommand {
  int line = 0;
  std::string verb;
  std::vector<std::string> args;  // for expect: path, then the rest of the line as one text
};

class ScriptRunner {
 public:
  // Parses the whole script first, so a typo fails before anything runs.
  static engine::Result<std::vector<ScriptCommand>> Parse(const std::string& text);
  static engine::Result<std::vector<ScriptCommand>> ParseFile(const std::string& path);

  explicit ScriptRunner(std::vector<ScriptCommand> commands) : commands_(std::move(commands)) {}
  // Runs every command; returns 0, or 1 after logging the first failure.
  int Run(ScriptHost& host);
  const std::string& failure() const { return failure_; }

 private:
  bool Fail(const ScriptCommand& c, const std::string& why);
  std::vector<ScriptCommand> commands_;
  std::string failure_;
};

}  // namespace app
