/*
 * Answers questions about the application from build constants, the system's time zone settings
 * and a few process-wide values. The setters only record: Quit raises a flag and ends nothing
 * itself, so a caller has to poll quitRequested. Each value is atomic on its own, with no ordering
 * promised between a change to one and a change to another.
 */
#include "platform/core/application.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>
#include <filesystem>

#include "build_settings.hpp"
#include "platform/core/process_state.hpp"

namespace engine {

namespace {
ProcessLocal<std::atomic<int>> g_reachability{static_cast<int>(NetworkReachability::ReachableViaLocalAreaNetwork)};
ProcessLocal<std::atomic<int>> g_targetFrameRate{-1};
ProcessLocal<std::atomic<bool>> g_quit{false};
ProcessLocal<std::atomic<bool>> g_focused{true};

std::string ReadTimeZoneName() {
  // A set TZ wins over the system files. Its optional leading colon is dropped, so ":Europe/Paris"
  // gives "Europe/Paris".
  if (const char* tz = std::getenv("TZ"); tz && *tz) return *tz == ':' ? tz + 1 : tz;
  std::error_code ec;
  auto link = std::filesystem::read_symlink("/etc/localtime", ec);
  if (!ec) {
    std::string s = link.string();
    auto pos = s.find("zoneinfo/");
    // 9 is the length of "zoneinfo/": a link to "/usr/share/zoneinfo/Europe/Paris" gives
    // "Europe/Paris".
    if (pos != std::string::npos) return s.substr(pos + 9);
  }
  std::ifstream in("/etc/timezone");
  std::string name;
  if (in && std::getline(in, name) && !name.empty()) return name;
  return "UTC";
}
}  // namespace

std::string Application::version() { return build_settings::APP_VERSION; }
std::string Application::identifier() { return build_settings::PACKAGE_ID; }

std::string Application::timeZoneName() {
  // Read once; a later change of the zone is not seen until the process restarts.
  static const std::string name = ReadTimeZoneName();
  return name;
}

NetworkReachability Application::internetReachability() {
  return static_cast<NetworkReachability>(g_reachability.load());
}

void Application::SetInternetReachability(NetworkReachability value) { g_reachability = static_cast<int>(value); }

int Application::targetFrameRate() { return g_targetFrameRate; }
void Application::SetTargetFrameRate(int fps) { g_targetFrameRate = fps; }

void Application::Quit() { g_quit = true; }
bool Application::quitRequested() { return g_quit; }
bool Application::isFocused() { return g_focused; }
void Application::SetFocused(bool focused) { g_focused = focused; }

}  // namespace engine
