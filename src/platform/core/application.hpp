// Application facts (version, package identifier, time zone, network
// reachability, target frame rate) and the quit request.
#pragma once

#include <string>

namespace engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

class Application {
 public:
  static std::string version();
  static std::string identifier();
  static std::string timeZoneName();

  static NetworkReachability internetReachability();
  // The front-end (or a test) reports connectivity.
  static void SetInternetReachability(NetworkReachability value);

  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);

  static void Quit();
  static bool quitRequested();
  static bool isFocused();


 private:
  friend class Runtime;
  static void SetFocused(bool focused);
};

}  // namespace engine
