// One explicit start of the SDK for a game, and its clean quit:
//
//   Tarvel::SdkOptions options;
//   options.appId = 7;                         // the game server's application
//   options.packageId = "com.studio.tower";
//   options.version = "1.3";                   // "a.b" or "1.b.c...": see below
//   options.dataFolderName = "tower";          // ~/.local/share/tower
//   options.assetsDirectory = "assets";        // tarvel-service.txt is read here
//   options.serverAddress = "ws://127.0.0.1:8888/socket.io/";
//   Tarvel::Sdk::Start(options);               // a runtime (engine::Runtime) exists
//   ... frames ...
//   Tarvel::Sdk::Stop();
//
// Start, in this order:
//  1. The game's folders. Its data folder is dataDirectory, or dataFolderName
//     under $XDG_DATA_HOME (else ~/.local/share), made 0700 whichever call
//     makes it. Its assets are assetsDirectory (else the folder "assets"
//     beside the executable), never another tree's: a resource missing
//     there is missing, said once.
//  2. With ownsDataFolder: the folder's lock (<data>/<lockFileName>), held
//     until Stop (another process on the folder refuses the start), and the
//     preference store (<data>/prefs.db; an unreadable one refuses the start).
//  3. The remote-config source, when given; the build configuration
//     (tarvel-service from the assets, when readServiceConfiguration), then
//     appId and keys over it.
//  4. The SDK's object, kept across scenes, with the loggers of the services
//     asked for, in the order the fan-out logger takes them: TarvelLogger,
//     attribution (AdjustLogger), the game server's client (ServerLogger).
//  5. The SDK start-up, with its texts: "Init TarvelSDK", the install time,
//     the game server's client ("Init ServerLogger", the version code,
//     "tesst2  <appId>"), attribution ("InitAdjust"), analytics and remote
//     values ("InitFirebase"), the ads' back-end; then TarvelSdk is open
//     (isInitialized). A service left out is skipped with its step.
//
// The version code is the second part of the version: of "a.b" the b, of
// "1.b.c..." the b; any other form fails the start with "Version Code
// format invalid. You murst use format: 1.1, 1.2, 1.3, ...".
//
// Failures: bad options, a held folder or an unreadable store (steps 1-2)
// raise SdkStartError with nothing started; an error of a start-up step
// (5) is raised as it comes and ends the start-up there, the SDK closed for
// the run, as in a game it plays on without the SDK. Either way Stop is the
// way out.
//
// Stop, the clean quit: the quit notifications to every component (the
// session is reported, the store flushed), the wait for the server's
// acknowledgements (up to quitWait, or the host's own wait), the store's log
// folded into its file, the workers waited for, the connection closed (the
// network thread ends with the process's last one); the outbox keeps what
// the server did not acknowledge, for the next run. With ownsDataFolder the
// store is closed and the lock let go. TarvelSdk is closed again; the SDK's
// object goes with the runtime, or at the end of the next frame.
//
// Main thread, one start at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace Tarvel {

// The services a game starts; the SDK's event logging (TarvelSdk's
// producers, TarvelLogger) always runs.
struct SdkServices {
  bool gameServer = true;   // sessions, reports and boards on the game server
  bool attribution = true;  // the attribution service (needs its keys, adjust*)
  bool analytics = true;    // analytics events and the remote values
  bool ads = true;          // the ad mediation back-end of TarvelAdsSdk
};

struct SdkOptions {
  // The game server's application id; below 0: tarvel-service's tarvelAppId.
  int32_t appId = -1;
  // The game's package id, sent to the game server; empty: the build's.
  std::string packageId;
  // The game's version text, whose second part is the version code.
  std::string version = "1.0";
  // The data folder: dataDirectory when given, else this name (a plain
  // folder name) under the data home. The game's window says windowTitle.
  std::string dataFolderName;
  std::filesystem::path dataDirectory;
  // The lock file in the data folder (a plain file name); empty:
  // <dataFolderName>.lock, or game.lock when the folder is given whole.
  std::string lockFileName;
  std::string windowTitle;
  std::filesystem::path assetsDirectory;
  // The game server ("ws://host:port/socket.io/"); empty: the client's
  // default. A QA run says why in its handshake (qa=...); empty: a player's.
  std::string serverAddress;
  std::string qaRun;
  // Where the remote values come from (a URL or a file); empty: the service's default.
  std::string remoteConfigSource;
  // Read tarvel-service from the assets (false: the host read it already).
  bool readServiceConfiguration = true;
  // Build configuration fields set over tarvel-service's, by name
  // (TarvelConfig's: maxSdkKey, adjustAppToken, ...), as text.
  std::map<std::string, std::string> keys;
  SdkServices services;
  // Start takes the data folder's lock and opens the store there, Stop
  // gives both back; false when the host did both itself.
  bool ownsDataFolder = true;
  // Stop's wait for the server's acknowledgements, unless the host waits
  // its own way (Stop's argument).
  std::chrono::milliseconds quitWait{1000};
};

// The start was refused before anything started: bad options, a data
// folder another process holds, a store that cannot be read.
class SdkStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Sdk {
 public:
  Sdk() = delete;

  static void Start(const SdkOptions& options);
  // `waitForServer`, when given, is the host's own wait for the server in
  // place of quitWait's. Without a Start, Stop is the runtime's part of the
  // quit alone (notifications, store, workers).
  static void Stop(const std::function<void()>& waitForServer = {});
  // Between a Start that got past its checks and Stop.
  static bool Started();
  // The options of the running start (a default set before any).
  static const SdkOptions& Options();
};

}  // namespace Tarvel
