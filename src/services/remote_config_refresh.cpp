/*
 * Carries each accepted push through up to three steps: a fetch, a wait for a safe frame, and the
 * activation. pushed_, fetching_ and waiting_ hold the version at each step, with 0 for none, and
 * deciding from them keeps the steps from overlapping. Push 7 sets fetching_ to 7; push 8 during
 * that fetch only raises pushed_, so OnFetched sees 8 > 7 and fetches again. Success then sets
 * waiting_ to 8, Update posts Activate, and activated_ becomes 8.
 */
#include "services/remote_config_refresh.hpp"

#include <exception>

#include "framework/base_popup.hpp"
#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/task.hpp"
#include "platform/standins/remote_config_service.hpp"
#include "services/firebase_manager.hpp"
#include "services/remote_config.hpp"
#include "services/tarvel_ads_sdk.hpp"

namespace Tarvel {

namespace {

using engine::standins::RemoteConfigService;

}  // namespace

void RemoteConfigRefresh::SetPlayerSource(std::function<Player()> source) {
  s_playerSource = std::move(source);
  // A source set after Awake fills the parameters at once; one set earlier is picked up by Awake.
  if (RemoteConfigRefresh* refresh = Instance()) refresh->KeepPlayer();
}

void RemoteConfigRefresh::Pushed(int64_t version) {
  if (RemoteConfigRefresh* refresh = Instance()) refresh->OnPushed(version);
}

bool RemoteConfigRefresh::Enabled() {
  if (!kBuildAllowsRealtime) return false;
  RemoteConfigService* service = RemoteConfigService::DefaultInstance();
  if (!service) return false;
  const engine::standins::RemoteValue value = service->GetValue(kRemoteSwitch);
  // A value whose source is Static is not parsed and counts as on.
  if (value.Source() == engine::standins::ValueSource::Static) return true;
  try {
    return value.BooleanValue();
  } catch (const engine::standins::RemoteValueError&) {
    engine::Log::Error(std::string("Remote config: ") + kRemoteSwitch + " = \"" + value.StringValue() +
                       "\" is not true or false; real-time updates stay on");
    return true;
  }
}

void RemoteConfigRefresh::Awake() {
  s_instance = engine::Ref<RemoteConfigRefresh>(this);
  KeepPlayer();
  // The service's callback holds only a weak pointer, so it does not keep the parameters alive;
  // once the component is gone it returns an empty list.
  std::weak_ptr<Shared> shared = shared_;
  RemoteConfigService::SetFetchParameters([shared] {
    std::vector<std::pair<std::string, std::string>> copy;
    if (auto s = shared.lock()) {
      std::lock_guard lock(s->mutex);
      copy = s->parameters;
    }
    return copy;
  });
}

void RemoteConfigRefresh::Start() { KeepPlayer(); }

void RemoteConfigRefresh::OnDestroy() {
  // If a newer component has taken over s_instance, destroying the older one must not clear the
  // newer one's registration.
  if (Instance() != this) return;
  s_instance = engine::Ref<RemoteConfigRefresh>();
  RemoteConfigService::SetFetchParameters(nullptr);
}

void RemoteConfigRefresh::KeepPlayer() {
  // The list is built before the lock is taken, so the player source never runs under the mutex.
  // If the source throws, p stays empty and an empty list replaces the earlier parameters.
  std::vector<std::pair<std::string, std::string>> parameters;
  const std::function<Player()>& source = s_playerSource;
  if (source) {
    Player p;
    try {
      p = source();
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("Remote config: the fetch names no player (") + e.what() + ")");
    }
    const auto add = [&](const char* name, const std::optional<std::string>& value) {
      if (value && !value->empty()) parameters.emplace_back(name, *value);
    };
    add("player", p.id);
    add("platform", p.platform);
    add("version", p.version);
    add("country", p.country);
  }
  std::lock_guard lock(shared_->mutex);
  shared_->parameters = std::move(parameters);
}

// A frame found the moment safe: the activation runs at the start of the
// next frame, from the main-thread queue, before any game code of that frame.
void RemoteConfigRefresh::Update() {
  // activationPosted_ keeps later frames from queueing a second activation while one is pending.
  if (waiting_ == 0 || activationPosted_ || !SafeMoment()) return;
  activationPosted_ = true;
  const engine::Ref<RemoteConfigRefresh> self(this);
  engine::MainThread::Post([self] {
    if (RemoteConfigRefresh* refresh = self.Get()) refresh->Activate();
  });
}

void RemoteConfigRefresh::Activate() {
  // Cleared before the checks, so that when the moment has passed Update can post again.
  activationPosted_ = false;
  // A popup or an ad that opened in the rest of that frame: later.
  if (waiting_ == 0 || !SafeMoment()) return;
  const int64_t version = waiting_;
  // Emptied before the load, so values that are refused are not tried again every frame.
  waiting_ = 0;
  RemoteConfigService* service = RemoteConfigService::DefaultInstance();
  if (service && service->ActivateFetched()) {
    try {
      FirebaseManager::LoadRemoteConfig();
      activated_ = version;
      engine::Log::Message("Remote config: version " + std::to_string(version) + " activated");
    } catch (const RemoteConfigError& e) {
      engine::Log::Error(std::string("Remote config: version ") + std::to_string(version) + " not activated: " + e.what());
    }
  }
  // Pushed again while these values waited: now the newest.
  if (pushed_ > version && fetching_ == 0) StartFetch();
}

bool RemoteConfigRefresh::SafeMoment() { return !TarvelCommon::AnyPopupExists() && !TarvelAdsSdk::IsFullscreenAdShowing(); }

void RemoteConfigRefresh::OnPushed(int64_t version) {
  if (version <= 0) {
    engine::Log::Error("Remote config: a push without a version; left");
    return;
  }
  // Repeated and older versions stop here: with pushed_ at 8, both 8 and 7 are dropped. A push
  // refused below because updates are off does not raise pushed_, so the same version can still be
  // accepted later.
  if (version <= pushed_) return;
  if (!Enabled()) {
    engine::Log::Message("Remote config: version " + std::to_string(version) +
                         " published; real-time updates are off, it comes at the next start");
    return;
  }
  pushed_ = version;
  // One step at a time: a fetch, or values waiting for their moment; the
  // newest push is fetched once that is done.
  if (fetching_ == 0 && waiting_ == 0) StartFetch();
}

void RemoteConfigRefresh::StartFetch() {
  RemoteConfigService* service = RemoteConfigService::DefaultInstance();
  if (!service) return;
  fetching_ = pushed_;
  // Refreshed before FetchAsync, because the worker reads the shared parameters during the fetch.
  KeepPlayer();
  const engine::Ref<RemoteConfigRefresh> self(this);
  service->FetchAsync().ContinueWithOnMainThread([self](const engine::Task<bool>& task) {
    RemoteConfigRefresh* refresh = self.Get();
    if (!refresh) return;
    bool ok = false;
    // Result raises the error of a failed fetch. It is caught here so that OnFetched still runs
    // and clears fetching_; otherwise later pushes would wait forever.
    try {
      ok = task.Result();
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("Remote config: the fetch of version ") + std::to_string(refresh->fetching_) +
                         " failed (" + e.what() + "); the values in force stay");
    }
    refresh->OnFetched(ok);
  });
}

void RemoteConfigRefresh::OnFetched(bool ok) {
  const int64_t version = fetching_;
  fetching_ = 0;
  // Pushed again while it ran: what came is already old; once more, for the newest.
  if (pushed_ > version) {
    StartFetch();
    return;
  }
  // After an unsuccessful fetch waiting_ stays 0, and Update has nothing to activate.
  if (ok) waiting_ = version;
}

}  // namespace Tarvel
