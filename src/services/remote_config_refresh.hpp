// Real-time remote config: when the game server pushes
// remote_config_updated { version } (after a publish; the SDK's connection
// hands it to Pushed), the component fetches the remote values again
// (RemoteConfigService::FetchAsync, the minimum interval not applying) and
// activates them at the next safe moment: between two frames (the start of
// a frame, before any game code runs), once a frame's update found no popup
// and no full-screen ad open and none opened since. Activation makes the fetched values the
// service's and RemoteConfig::CONFIG anew (FirebaseManager::LoadRemoteConfig,
// the same checks as at start-up), and logs "Remote config: version N
// activated". Readers of CONFIG read it when they use it; a timer already
// running keeps the period it started with until its next start
// (docs/services.md).
//
// Every fetch from an http:// source names the player: its id (never its
// access token, which stays out of addresses), platform, version and
// country, as the player source the SDK sets tells them (SetPlayerSource),
// so the development server answers with the values that player's
// conditions and experiment variants select.
//
// Off when the build says so (kBuildAllowsRealtime) or the remote value
// remoteConfigRealtime is false: a push is then logged and left. One step
// runs at a time, a fetch or fetched values waiting for their moment: pushes
// that come meanwhile are folded into one more fetch once it is done (values
// a later push made old while they were fetched are not activated); a failed
// fetch leaves the values in force (the next push tries again).
//
// One lives on the SDK's object. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "build_settings.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"
#include "platform/json/record.hpp"

namespace Tarvel {

// The message of remote_config_updated.
struct RemoteConfigUpdated {
  int64_t version = 0;
};
TARVEL_JSON_RECORD(RemoteConfigUpdated, version)

class RemoteConfigRefresh : public engine::Behaviour {
 public:
  // Whether a build of the game acts on the pushes at all.
  static constexpr bool kBuildAllowsRealtime = build_settings::REMOTE_CONFIG_REALTIME;
  static constexpr const char* kRemoteSwitch = "remoteConfigRealtime";

  // Who the fetch names; what is unknown is left out.
  struct Player {
    std::optional<std::string> id;
    std::optional<std::string> platform;
    std::optional<std::string> version;
    std::optional<std::string> country;
  };
  // Asked on the main thread when the component wakes and before each fetch.
  static void SetPlayerSource(std::function<Player()> source);

  // The one on the SDK's object, or null.
  static RemoteConfigRefresh* Instance() { return s_instance.Get(); }
  // A push of `version`; nothing without an instance.
  static void Pushed(int64_t version);
  // Whether pushes are acted on now (the build and the remote switch).
  static bool Enabled();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void OnPushed(int64_t version);

  // The newest version pushed, the one whose values wait for a safe moment
  // (0: none), the last one activated (0: none this run).
  int64_t PushedVersion() const { return pushed_; }
  int64_t WaitingVersion() const { return waiting_; }
  int64_t ActivatedVersion() const { return activated_; }

 private:
  void StartFetch();
  void OnFetched(bool ok);
  void Activate();
  static bool SafeMoment();
  void KeepPlayer();

  int64_t pushed_ = 0;
  int64_t fetching_ = 0;  // the version the running fetch is for (0: none)
  int64_t waiting_ = 0;
  int64_t activated_ = 0;
  bool activationPosted_ = false;
  // What the fetch names, made on the main thread and read on the fetch's worker.
  struct Shared {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> parameters;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();

  static inline engine::ProcessLocal<engine::Ref<RemoteConfigRefresh>> s_instance{};
  static inline engine::ProcessLocal<std::function<Player()>> s_playerSource{};
};

}  // namespace Tarvel
