/*
 * Turns script text into a list of checked commands and plays them in order against a host. Parse
 * splits lines into verb and arguments and refuses bad ones with their line number. Run relies on
 * that and indexes and converts arguments without checking again, so a new verb needs its argument
 * rule in Arity, any value check in Parse and a branch in Run. The first failure is kept, logged
 * and ends the run.
 */
#include "app/script_runner.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/core/application.hpp"
#include "platform/core/log.hpp"

namespace app {

namespace {

// The carriage return is in the set so that scripts with CRLF line ends parse alike. Without the
// early return, a blank string would make substr throw.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::optional<bool> ParseBool(const std::string& s) {
  if (s == "true") return true;
  if (s == "false") return false;
  return std::nullopt;
}

// The whole text must be used up, so "1.5s" is refused. from_chars also reads "inf" and "nan",
// which the finite check keeps out.
bool ParseSeconds(const std::string& s, double& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out) && out >= 0;
}

bool ParseCount(const std::string& s, int& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end && out >= 0;
}

// Kept as text because it joins the arguments as if typed in the script.
constexpr const char* DEFAULT_WAIT_FOR_SECONDS = "10";

// verb -> number of arguments (-1: the rest of the line is one text)
int Arity(const std::string& verb) {
  // The 3 and the final -2 are tags for Parse, not counts: wait-for has its own branch, and -2
  // marks an unknown verb.
  if (verb == "wait" || verb == "idle" || verb == "frames" || verb == "tap" || verb == "focus" || verb == "pause" ||
      verb == "screenshot")
    return 1;
  if (verb == "expect") return 2;
  if (verb == "wait-for") return 3;  // a path, and seconds if given
  if (verb == "log") return -1;
  if (verb == "quit") return 0;
  return -2;
}

}  // namespace

engine::Result<std::vector<ScriptCommand>> ScriptRunner::Parse(const std::string& text) {
  std::vector<ScriptCommand> out;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = raw;
    // The cut comes before any splitting, so a text or path cannot hold '#': "log run #2" logs
    // "run".
    if (auto hash = line.find('#'); hash != std::string::npos) line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;
    ScriptCommand c;
    c.line = lineNo;
    size_t sp = line.find_first_of(" \t");
    c.verb = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : Trim(line.substr(sp));
    int arity = Arity(c.verb);
    auto bad = [&](const std::string& why) {
      return engine::Failure{"script line " + std::to_string(lineNo) + ": " + why};
    };
    if (arity == -2) return bad("unknown command '" + c.verb + "'");
    if (arity == 0 && !rest.empty()) return bad("'" + c.verb + "' takes no argument");
    if (arity == 1) {
      if (rest.empty() || rest.find_first_of(" \t") != std::string::npos)
        return bad("'" + c.verb + "' takes one argument");
      c.args.push_back(rest);
    }
    if (arity == 3) {
      std::istringstream words(rest);
      std::string word;
      while (words >> word) c.args.push_back(word);
      if (c.args.empty() || c.args.size() > 2) return bad("'wait-for' takes a path and, if wanted, seconds");
      double limit = 0;
      if (c.args.size() == 2 && !ParseSeconds(c.args[1], limit)) return bad("bad number of seconds '" + c.args[1] + "'");
      // Run can then read args[1] whether or not seconds were given.
      if (c.args.size() == 1) c.args.push_back(DEFAULT_WAIT_FOR_SECONDS);
    }
    if (arity == 2) {
      // rest is already trimmed, so a blank in it has text on both sides: "Canvas/Coins 1 200"
      // gives the path "Canvas/Coins" and the text "1 200".
      size_t s2 = rest.find_first_of(" \t");
      if (rest.empty() || s2 == std::string::npos) return bad("'expect' takes a path and a text");
      c.args.push_back(rest.substr(0, s2));
      c.args.push_back(Trim(rest.substr(s2)));
    }
    // A bare log still gets one empty argument, so Run can read args[0].
    if (arity == -1) c.args.push_back(rest);
    double seconds = 0;
    int count = 0;
    if ((c.verb == "wait" || c.verb == "idle") && !ParseSeconds(c.args[0], seconds)) return bad("bad number of seconds '" + c.args[0] + "'");
    if (c.verb == "frames" && !ParseCount(c.args[0], count)) return bad("bad frame count '" + c.args[0] + "'");
    if ((c.verb == "focus" || c.verb == "pause") && !ParseBool(c.args[0])) return bad("expected true or false");
    out.push_back(std::move(c));
  }
  return out;
}

engine::Result<std::vector<ScriptCommand>> ScriptRunner::ParseFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return engine::Failure{"cannot read script '" + path + "'"};
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

// Callers write "Fail(...), 1": the comma drops the false, so the failure is recorded first and 1
// becomes the exit code.
bool ScriptRunner::Fail(const ScriptCommand& c, const std::string& why) {
  failure_ = "script line " + std::to_string(c.line) + " (" + c.verb + "): " + why;
  engine::Log::Error(failure_);
  return false;
}

int ScriptRunner::Run(ScriptHost& host) {
  for (const ScriptCommand& c : commands_) {
    if (engine::Application::quitRequested()) break;  // a signal: the rest is not played
    if (c.verb == "wait") {
      double s = 0;
      ParseSeconds(c.args[0], s);
      host.RunSeconds(s);
    } else if (c.verb == "idle") {
      double s = 0;
      ParseSeconds(c.args[0], s);
      host.Idle(s);
    } else if (c.verb == "wait-for") {
      double s = 0;
      ParseSeconds(c.args[1], s);
      if (auto found = host.WaitFor(c.args[0], s); !found) return Fail(c, found.error()), 1;
    } else if (c.verb == "frames") {
      int n = 0;
      ParseCount(c.args[0], n);
      host.RunFrames(n);
    } else if (c.verb == "tap") {
      if (auto tapped = host.Tap(c.args[0]); !tapped) return Fail(c, tapped.error()), 1;
    } else if (c.verb == "focus") {
      host.Focus(*ParseBool(c.args[0]));
    } else if (c.verb == "pause") {
      host.Pause(*ParseBool(c.args[0]));
    } else if (c.verb == "expect") {
      auto text = host.ReadLabel(c.args[0]);
      if (!text) return Fail(c, text.error()), 1;
      // The match is exact, but Parse trimmed the expected text, so a label with blanks at either
      // end does not match.
      if (*text != c.args[1]) return Fail(c, "expected \"" + c.args[1] + "\", label reads \"" + *text + "\""), 1;
    } else if (c.verb == "log") {
      host.Log(c.args[0]);
    } else if (c.verb == "screenshot") {
      if (auto saved = host.Screenshot(c.args[0]); !saved) return Fail(c, saved.error()), 1;
    } else if (c.verb == "quit") {
      // Leaves the command loop, so the run ends with 0 like one that played to its end.
      break;
    }
  }
  return 0;
}

}  // namespace app
