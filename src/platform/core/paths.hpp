// Where the application keeps its data (the preference store, the log file,
// the service stand-ins' records) and where its packaged assets are.
#pragma once

#include <filesystem>
#include <string>

namespace engine {

class Paths {
 public:
  // $XDG_DATA_HOME/tarvel-lift, else ~/.local/share/tarvel-lift, unless set
  // (--data-dir). Created on first use, mode 0700: it holds the player's
  // access token and install identifier.
  static std::filesystem::path DataDirectory();
  static void SetDataDirectory(const std::filesystem::path& dir);

  // The assets directory next to the executable, unless set (--assets).
  static std::filesystem::path AssetsDirectory();
  static void SetAssetsDirectory(const std::filesystem::path& dir);

  // Takes the group's and others' permissions off an existing file (the
  // store, the log, identifier files); nothing when it is absent.
  static void KeepPrivate(const std::filesystem::path& file);

  // Forget the overrides (tests).
  static void Reset();
};

}  // namespace engine
