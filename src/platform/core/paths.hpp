// Where the application keeps its data (the preference store, the log file,
// the service stand-ins' records) and where its packaged assets are.
#pragma once

#include <filesystem>
#include <string>

namespace engine {

class Paths {
 public:
  // $XDG_DATA_HOME/tarvel-lift, else ~/.local/share/tarvel-lift, unless set
  // (--data-dir). Created on first use.
  static std::filesystem::path DataDirectory();
  static void SetDataDirectory(const std::filesystem::path& dir);

  // The assets directory next to the executable, unless set (--assets).
  static std::filesystem::path AssetsDirectory();
  static void SetAssetsDirectory(const std::filesystem::path& dir);

  // Forget the overrides (tests).
  static void Reset();
};

}  // namespace engine
