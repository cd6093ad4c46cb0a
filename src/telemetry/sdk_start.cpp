/*
 * Brings the SDK up in one call and takes it down in another, with one Running record telling
 * which state it is in. Start fills a local record while folders, lock and store are settled, and
 * moves it to s_running only then; configuration, the SDK object and the start-up steps follow. A
 * throw before the move leaves Started false, a later one leaves it true until Stop. Stop sends
 * the quit and waits for reports while connection and store still work, then gives both back.
 */
#include "telemetry/sdk_start.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "platform/core/game_object.hpp"
#include "platform/core/guard.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/process_state.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/worker_pool.hpp"
#include "platform/json/json.hpp"
#include "platform/standins/remote_config_service.hpp"
#include "platform/storage/instance_lock.hpp"
#include "platform/storage/pref_store.hpp"
#include "platform/storage/resources.hpp"
#include "services/firebase_manager.hpp"
#include "services/remote_config_refresh.hpp"
#include "services/tarvel_ads_sdk.hpp"
#include "services/tarvel_config.hpp"
#include "telemetry/adjust_logger.hpp"
#include "telemetry/adjust_manager.hpp"
#include "telemetry/remote_pref.hpp"
#include "telemetry/server_logger.hpp"
#include "telemetry/tarvel_logger.hpp"
#include "telemetry/tarvel_sdk.hpp"

namespace Tarvel {

namespace {

// What Stop has to undo. The record owns the lock, so a throw during Start's checks and the reset
// in Stop both destroy it.
struct Running {
  SdkOptions options;
  std::unique_ptr<engine::InstanceLock> lock;
  // Set only by TakeDataFolder; with ownsDataFolder false it stays false, and Stop leaves the
  // host's store open.
  bool storeOpened = false;
  engine::Ref<engine::GameObject> object;
};

engine::ProcessLocal<std::optional<Running>> s_running{};
const SdkOptions kNoOptions{};

// Keeps a name inside the folder it is joined to: "tower" passes, while "..", "a/b" and an empty
// name fail. A zero byte is refused because system calls would end the path there.
bool IsPlainFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::filesystem::path DataFolderOf(const SdkOptions& options) {
  if (!options.dataDirectory.empty()) return options.dataDirectory;
  if (!IsPlainFolderName(options.dataFolderName))
    throw SdkStartError("the SDK's options name no data folder: dataFolderName \"" + options.dataFolderName +
                        "\" is not a plain folder name and no dataDirectory is given");
  return engine::Paths::DataHome(options.dataFolderName);
}

std::string LockFileName(const SdkOptions& options) {
  if (options.lockFileName.empty()) {
    // dataFolderName needs no check here: it is used only without a dataDirectory, and then
    // DataFolderOf has already refused a bad one. "tower" gives "tower.lock".
    return (options.dataDirectory.empty() ? options.dataFolderName : std::string("game")) + ".lock";
  }
  if (!IsPlainFolderName(options.lockFileName))
    throw SdkStartError("the SDK's options name no lock file: lockFileName \"" + options.lockFileName +
                        "\" is not a plain file name");
  return options.lockFileName;
}

// Step 1: the game's own folders, and nothing of another game's.
std::filesystem::path SetUpFolders(const SdkOptions& options) {
  const std::filesystem::path data = DataFolderOf(options);
  if (std::string problem = engine::Paths::MakePrivateDirectory(data); !problem.empty())
    throw SdkStartError("the data folder cannot be made: " + problem);
  engine::Paths::SetDataDirectory(data);
  engine::Paths::UseSourceTreeAssets(false);
  if (!options.assetsDirectory.empty()) engine::Paths::SetAssetsDirectory(options.assetsDirectory);
  return data;
}

// Step 2.
void TakeDataFolder(const std::filesystem::path& data, const SdkOptions& options, Running& running) {
  // The lock comes before the store, so a copy that finds the folder taken throws before it opens
  // prefs.db.
  running.lock = std::make_unique<engine::InstanceLock>(data, LockFileName(options));
  if (!running.lock->Held()) {
    // A lock not held has two meanings. With a problem text, the locking itself failed and the
    // start goes on after logging it; without one, another copy has the folder and the start ends.
    if (!running.lock->Problem().empty()) {
      engine::Log::Error("Tarvel SDK: " + running.lock->Problem() +
                         "; a second copy on this folder would not be noticed");
    } else {
      const pid_t holder = running.lock->Holder();
      throw SdkStartError("another copy (" + (holder > 0 ? "process " + std::to_string(holder) : "a process") +
                          ") is running on the data folder " + data.string() +
                          "; only one copy may use a folder at a time");
    }
  }
  engine::PrefStore::OpenDefault(data / "prefs.db");
  const auto health = engine::PrefStore::DefaultStatus();
  if (health.state == engine::PrefStore::State::Unreadable) {
    // Closed here because storeOpened is still false and this record never reaches s_running, so
    // Stop would not close it.
    engine::PrefStore::CloseDefault();
    throw SdkStartError(health.reason + "; the SDK does not start over a save it cannot read");
  }
  running.storeOpened = true;
}

// Step 3: tarvel-service, then the options over it.
void LoadConfiguration(const SdkOptions& options) {
  if (!options.remoteConfigSource.empty()) engine::standins::RemoteConfigService::SetSource(options.remoteConfigSource);
  if (options.readServiceConfiguration) {
    const std::optional<std::string> text = engine::Resources::LoadText("tarvel-service");
    if (!text) {
      engine::Log::Message("Tarvel SDK: no tarvel-service in " + engine::Paths::AssetsDirectory().string() +
                           "; the build configuration keeps its defaults and the options");
    } else {
      // A bad line stops the reading there; the error is logged whole and
      // the start goes on with the lines before it.
      engine::Guarded([&] { TarvelConfig::LoadFromText(*text); });
    }
  }
  // Later settings win. With tarvelAppId 3 in tarvel-service, "5" for it among the keys and appId
  // 7, the result is 7; with appId -1 it is 5. An appId of 0 counts as given.
  if (!options.keys.empty()) {
    engine::json::Value given = engine::json::Value::object();
    for (const auto& [key, value] : options.keys) given[key] = value;
    try {
      engine::json::FromValue(given, static_cast<TarvelConfig&>(TarvelConfig::CONFIG),
                              engine::json::ReadOptions{.numbersFromText = true});
    } catch (const engine::json::JsonError& e) {
      throw SdkStartError(std::string("the SDK's keys: ") + e.what());
    }
  }
  if (options.appId >= 0) TarvelConfig::CONFIG.tarvelAppId = options.appId;
}

// Step 4. The fan-out logger takes the loggers of its object when it is
// created, in component order: made in one build, they are all there.
engine::GameObject* CreateSdkObject(const SdkOptions& options) {
  engine::BuildScope build;
  auto* sdk = engine::GameObject::Create("TarvelSdk");
  sdk->AddComponent<TarvelLogger>();
  if (options.services.attribution) sdk->AddComponent<AdjustLogger>();
  if (options.services.gameServer) {
    auto* server = sdk->AddComponent<ServerLogger>();
    if (!options.serverAddress.empty()) server->serverAddress = options.serverAddress;
    if (!options.qaRun.empty()) server->headers->Set("qa", options.qaRun);
    server->packageName = options.packageId;
    // Real-time remote config comes over the game server's connection: the
    // component acting on its pushes, and who its fetch names (the player's
    // id, never its token).
    RemoteConfigRefresh::SetPlayerSource([] {
      // Read at each call, not once at start-up, because OnInitSession replaces UserInfo when the
      // server answers. Until there is one, id and country keep their defaults.
      const Core::Pref::RemotePref& pref = Core::Pref::RemotePref::Instance();
      RemoteConfigRefresh::Player player;
      if (pref.UserInfo) {
        player.id = pref.UserInfo->id;
        player.country = pref.UserInfo->country;
      }
      player.platform = "4";  // as init_session's
      player.version = std::to_string(ServerLogger::GetAppVersion());
      return player;
    });
    sdk->AddComponent<RemoteConfigRefresh>();
  }
  return sdk;
}

// Step 5, unguarded: an error ends it where it happens.
void RunStartUp(const SdkOptions& options) {
  engine::Log::Message("Init TarvelSDK");
  TarvelSdk::EstablishTimeInstall();
  TarvelSdk::ConnectAdFacade();
  TarvelSdk::withAttribution = options.services.attribution;
  // Relies on steps 3 and 4: Init copies tarvelAppId into the ServerLogger instance, and only logs
  // a line when there is none. It also parses the version: "1.3" gives 3, "1.4.2" gives 4, and
  // "2.4.2" throws, so nothing below runs and isInitialized is not set.
  ServerLogger::Init(options.version);
  if (options.services.attribution) AdjustManager::Init();
  if (options.services.analytics) FirebaseManager::_InitFirebase();
  if (options.services.ads) TarvelAdsSdk::InitAds(options.services.attribution);
  TarvelSdk::isInitialized = true;
}

}  // namespace

void Sdk::Start(const SdkOptions& options) {
  if (s_running.has_value()) throw SdkStartError("the SDK is started already; Stop it first");
  if (!engine::Runtime::Current()) throw SdkStartError("the SDK starts inside a runtime: make an engine::Runtime first");
  Running running;
  running.options = options;
  const std::filesystem::path data = SetUpFolders(options);
  if (options.ownsDataFolder) TakeDataFolder(data, options, running);
  s_running.emplace(std::move(running));
  LoadConfiguration(options);
  s_running->object = CreateSdkObject(options);
  RunStartUp(options);
}

void Sdk::Stop(const std::function<void()>& waitForServer) {
  engine::Runtime* runtime = engine::Runtime::Current();
  // Before the wait, because ServerLogger answers the quit by making a last session report, which
  // the wait can then cover.
  if (runtime) runtime->SendQuit();
  if (waitForServer) {
    waitForServer();
  } else if (s_running.has_value()) {
    const auto budget = s_running->options.quitWait;
    if (TarvelSdk::WaitForServer(budget) == TarvelSdk::Wait::TimedOut) {
      engine::Log::Message("Tarvel SDK: the game server has not acknowledged " +
                           std::to_string(TarvelSdk::KeptReports()) + " reports within " +
                           std::to_string(budget.count()) + " ms of real time; the outbox keeps them for the next run");
    }
  }
  engine::PrefStore::PrepareDefaultToClose();
  engine::WorkerPool::Shared().WaitIdle();
  if (!s_running.has_value()) return;
  Running& running = *s_running;
  if (ServerLogger* client = ServerLogger::Instance()) client->Disconnect();
  if (engine::GameObject* object = running.object.Get()) engine::GameObject::Destroy(object);
  TarvelSdk::isInitialized = false;
  if (running.storeOpened) engine::PrefStore::CloseDefault();
  // Comes after CloseDefault, so the folder stays locked while this process has the store open.
  // The reference named running is dead from here on.
  s_running.reset();  // the lock goes with it
}

bool Sdk::Started() { return s_running.has_value(); }

// A reference taken during a run points into the record Stop destroys, so it must not be kept past
// Stop.
const SdkOptions& Sdk::Options() { return s_running.has_value() ? s_running->options : kNoOptions; }

}  // namespace Tarvel
