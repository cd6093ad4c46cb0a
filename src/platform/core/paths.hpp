// Where the application keeps its data (the preference store, the log file,
// the service stand-ins' records) and where its packaged assets are.
#pragma once

#include <filesystem>
#include <string>

namespace engine {

class Paths {
 public:
  // DataHome("tarvel-lift"), unless set (--data-dir, Tarvel::Sdk::Start).
  // Created on first use, mode 0700 (the folders it creates on the way
  // too): it holds the player's access token and install identifier.
  static std::filesystem::path DataDirectory();
  static void SetDataDirectory(const std::filesystem::path& dir);
  // $XDG_DATA_HOME/<name>, else ~/.local/share/<name>.
  static std::filesystem::path DataHome(const std::string& name);
  // Creates `dir` and any missing parent with mode 0700, whatever the
  // umask; a folder that exists is left as it is. Empty when it is there
  // now, else why not.
  static std::string MakePrivateDirectory(const std::filesystem::path& dir);

  // The directory set (--assets), else the assets directory next to the
  // executable. Without one there and unless the source tree's is turned
  // off, the source tree's assets: the game's own runs from its build
  // folder. A game on the SDK turns it off (Tarvel::Sdk::Start), so its
  // resources never come from another game's tree.
  static std::filesystem::path AssetsDirectory();
  static void SetAssetsDirectory(const std::filesystem::path& dir);
  static void UseSourceTreeAssets(bool use);

  // Takes the group's and others' permissions off an existing file (the
  // store, the log, identifier files); nothing when it is absent.
  static void KeepPrivate(const std::filesystem::path& file);

  // Forget the overrides (tests).
  static void Reset();
};

}  // namespace engine
