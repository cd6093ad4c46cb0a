// tarvel-lift: the application's entry point.
//
// Initialization: command line, paths, log, store, runtime, content (App's
// constructor). Update/Draw: the frame loop (App::Run). De-initialization:
// quit notifications, scenes destroyed, store flushed (App::ShutDown).
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/command_line.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = app::ParseCommandLine(args);
  if (!parsed) {
    std::fprintf(stderr, "tarvel-lift: %s\n%s", parsed.error().c_str(), app::Usage().c_str());
    return 2;
  }
  if (parsed->help) {
    std::printf("%s", app::Usage().c_str());
    return 0;
  }
  app::InstallQuitSignals();
  try {
    app::App application(*parsed);
    return application.Run();
  } catch (const app::StartupRefused& refused) {
    std::fprintf(stderr, "tarvel-lift: %s\n", refused.what());
    return refused.code();
  }
}
