/*
 * Runs the frame loop and carries components through creation, activation and destruction. Work
 * that must not happen in the middle of a pass is queued and drained at set points: creation steps
 * when the outermost build ends, Start steps before the fixed steps and before Update, destruction
 * and scene switches after the render phase. Flags on each component (awoken_, enableCalled_,
 * startQueued_, started_) decide which step is still owed, so several paths can ask for the same
 * step and it runs once. Component lists are appended to or nulled while they may be walked, and
 * are compacted only outside the frame's passes.
 */
#include "platform/core/runtime.hpp"

#include <algorithm>

#include "platform/core/application.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/guard.hpp"
#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/time.hpp"
#include "platform/storage/pref_store.hpp"

namespace engine {

namespace {
// Head of a chain linked through previous_, so runtimes must be destroyed in the reverse order of
// their making.
Runtime* g_current = nullptr;
constexpr const char* kPersistentSceneName = "DontDestroyOnLoad";
}  // namespace

Runtime* Runtime::Current() { return g_current; }


Runtime::Runtime(MonotonicClock& clock) : clock_(clock), previous_(g_current) {
  g_current = this;
  lastTicks_ = clock_.NowNanos();  // the first frame's delta is the time since start
  Time::s_ = Time::State{};
  persistent_ = std::make_unique<Scene>(kPersistentSceneName);
  scenes_.push_back(std::make_unique<Scene>("Untitled"));
  activeScene_ = scenes_.back().get();
}

Runtime::~Runtime() {
  // Tear down as a quitting engine does: destruction steps of every live
  // component, then free everything.
  std::vector<GameObject*> all = AllLoadedInOrder();
  // All hooks run before anything is freed, so an OnDestroy can still reach other objects.
  // Components that never had Awake get neither hook.
  for (GameObject* go : all)
    for (auto& c : go->components_)
      if (c->awoken_) {
        if (c->enableCalled_) Guarded([&] { c->OnDisable(); });
        Guarded([&] { c->OnDestroy(); });
      }
  // Routines go before the objects, so locals in a coroutine frame are destroyed while the
  // components they may refer to still exist.
  routines_.Clear();
  tweens_.Clear();
  updateList_.clear();
  for (auto& listed : hookLists_) listed.clear();
  objects_.clear();
  // Restored last: code that runs while the objects are freed still finds this runtime through
  // Current().
  g_current = previous_;
}

Connection Runtime::ConnectPhaseHook(Phase phase, std::function<void()> hook) {
  return (phase == Phase::Input ? inputHooks_ : renderHooks_).Connect([hook = std::move(hook)] { hook(); });
}

void Runtime::ConnectPhaseHookForLife(Phase phase, std::function<void()> hook) {
  (phase == Phase::Input ? inputHooks_ : renderHooks_).ConnectForLife([hook = std::move(hook)] { hook(); });
}

// --- frame -----------------------------------------------------------------

namespace {
// The values index both hookLists_ and the table in HookOfList, so the three orders must stay the
// same.
enum HookList : size_t { kUpdateList, kLateUpdateList, kFixedUpdateList };
}  // namespace

void Runtime::Frame() {
  inFrame_ = true;
  AdvanceTime();
  MainThread::Drain(MainThread::kFrameBudget);
  inputHooks_.Raise();
  RunPendingStarts();
  RunFixedSteps();
  // Components enabled during the fixed steps get their Start here, ahead of this frame's Update
  // pass.
  RunPendingStarts();
  RunUpdates();
  routines_.ResumeDue(false);
  tweens_.Advance(Time::s_.deltaTime, Time::s_.unscaledDeltaTime, Time::s_.frameCount);
  RunLateUpdates();
  renderHooks_.Raise();
  // Cleared before the end-of-frame work because CompactUpdateList does nothing while it is set.
  inFrame_ = false;
  EndOfFrame();
}

void Runtime::AdvanceTime() {
  int64_t now = clock_.NowNanos();
  double real = static_cast<double>(now - lastTicks_) * 1e-9;
  // If the clock reads backwards the frame lasts zero seconds, and lastTicks_ still takes the new
  // reading, so the next delta is measured from there.
  if (real < 0) real = 0;
  lastTicks_ = now;
  auto& s = Time::s_;
  ++s.frameCount;
  s.unscaledDeltaTime = real;
  s.unscaledTime += real;
  // The cap comes before the scale, and only scaled time is capped. After a 2 s stall at time
  // scale 0.5, unscaledTime grows by 2 s but time by only 1/6 s.
  s.deltaTime = std::min(real, Time::kMaximumDeltaTime) * s.timeScale;
  s.time += s.deltaTime;
  if (wallStartMillis_) PublishWallClock();
}

void Runtime::MoveWallClockWithFrames(int64_t startMillis) {
  wallStartMillis_ = startMillis;
  // Unscaled time already run counts at once: called 4 s into the run with startMillis 1000, the
  // wall clock reads 5000 right away.
  PublishWallClock();
}

void Runtime::PublishWallClock() {
  // Worked out from the total rather than by adding each frame's delta, so the cut to whole
  // milliseconds does not build up over frames. wallStartMillis_ must be set.
  WallClock::Set(*wallStartMillis_ + static_cast<int64_t>(Time::s_.unscaledTime * 1000.0));
}

void Runtime::RunPendingStarts() {
  while (!pendingStart_.empty()) {
    std::vector<Ref<Behaviour>> batch;
    // Swapping leaves an empty queue for components that a Start enables; the outer loop then
    // starts those in the same pass.
    batch.swap(pendingStart_);
    for (auto& ref : batch) {
      Behaviour* c = ref.Get();
      if (!c) continue;
      // Cleared before the checks, so a component that is inactive when its turn comes can be
      // queued again by its next EnableComponent.
      c->startQueued_ = false;
      if (c->started_ || !c->awoken_ || !c->IsActiveAndEnabled()) continue;
      // Set before the call, so a Start that throws still counts as done and is not repeated.
      c->started_ = true;
      Guarded([&] { c->Start(); });
    }
  }
}

void Runtime::RunFixedSteps() {
  auto& s = Time::s_;
  s.fixedAccumulator += s.deltaTime;
  // With a maximum delta of 1/3 s and 0.02 s steps this is 16 + 1 = 17. A 0.05 s frame from an
  // empty accumulator runs two steps and leaves 0.01 s for the next frame.
  int maxSteps = static_cast<int>(Time::kMaximumDeltaTime / s.fixedDeltaTime) + 1;
  while (s.fixedAccumulator >= s.fixedDeltaTime && maxSteps-- > 0) {
    s.fixedAccumulator -= s.fixedDeltaTime;
    ++s.fixedStepCount;
    s.inFixedStep = true;
    RunHook(kFixedUpdateList, &Behaviour::FixedUpdate);
    routines_.ResumeDue(true);
    s.inFixedStep = false;
  }
  // Reaching the limit drops the leftover time, so a backlog is not carried on. At time scale 2 a
  // capped frame adds about 0.67 s, or 33 steps; 17 run and the rest is given up.
  if (maxSteps <= 0) s.fixedAccumulator = 0;
}

void Runtime::RunUpdates() { RunHook(kUpdateList, &Behaviour::Update); }

void Runtime::RunLateUpdates() { RunHook(kLateUpdateList, &Behaviour::LateUpdate); }

uint8_t Runtime::HookOfList(size_t list) {
  static constexpr uint8_t kHooks[] = {Behaviour::kUpdateHook, Behaviour::kLateUpdateHook, Behaviour::kFixedUpdateHook};
  return kHooks[list];
}

// Components added during the pass (appended) wait for the next one.
void Runtime::RunHook(size_t list, void (Behaviour::*call)()) {
  const std::vector<Behaviour*>& listed = hookLists_[list];
  const uint8_t hook = HookOfList(list);
  const size_t n = listed.size();
  for (size_t i = 0; i < n; ++i) {
    // Indexed afresh on each turn, because a hook that adds a component can make the vector move
    // its storage.
    Behaviour* c = listed[i];
    if (c && c->Runs(hook)) Guarded([&] { (c->*call)(); });
  }
}

void Runtime::EndOfFrame() {
  // Destruction comes first, so a scene asked for in an OnDestroy still loads in this frame.
  // Cleanup follows both steps and so also frees the routines they stopped.
  DestroyMarked();
  if (pendingLoad_) SwitchScene();
  routines_.Cleanup();
  if (updateListDirty_) CompactUpdateList();
}

// --- objects and components --------------------------------------------------

void Runtime::Adopt(GameObject* object) { objects_.emplace(object, std::unique_ptr<GameObject>(object)); }

Scene* Runtime::sceneForNewObjects() const { return buildingScene_ ? buildingScene_ : activeScene_; }

void Runtime::OnComponentAdded(Behaviour* c) {
  // Remembers the slot so that Unlist can null it without a search; CompactUpdateList must
  // renumber it whenever entries move.
  c->updateIndex_ = updateList_.size();
  updateList_.push_back(c);
  for (size_t list = 0; list < hookLists_.size(); ++list)
    if (!(c->unusedHooks_ & HookOfList(list))) hookLists_[list].push_back(c);
  // On an inactive object outside a build nothing more happens here: OnActivationChanged runs the
  // creation steps at its first activation.
  if (building()) {
    pendingAwake_.emplace_back(c);
  } else if (c->gameObject->activeInHierarchy()) {
    AwakeComponent(c);
    EnableComponent(c);
  }
}

void Runtime::AwakeComponent(Behaviour* c) {
  if (c->awoken_) return;
  // Set before the hook, so an Awake that changes its own object's activity does not run a second
  // time.
  c->awoken_ = true;
  Guarded([&] { c->Awake(); });
}

// enableCalled_ pairs the hooks: OnEnable runs only if the last one was answered by OnDisable, and
// DisableComponent does nothing without a preceding OnEnable.
void Runtime::EnableComponent(Behaviour* c) {
  if (!c->awoken_ || c->enableCalled_ || !c->IsActiveAndEnabled() || c->IsDestroyMarked()) return;
  c->enableCalled_ = true;
  Guarded([&] { c->OnEnable(); });
  // startQueued_ keeps a component switched off and on before the next start pass from being
  // queued twice. If OnEnable disables it again it is queued all the same, and RunPendingStarts
  // checks its state then.
  if (!c->started_ && !c->startQueued_) {
    c->startQueued_ = true;
    pendingStart_.emplace_back(c);
  }
}

void Runtime::DisableComponent(Behaviour* c) {
  if (!c->enableCalled_) return;
  c->enableCalled_ = false;
  Guarded([&] { c->OnDisable(); });
}

void Runtime::OnEnabledChanged(Behaviour* c) {
  // Before Awake a change of the enabled flag needs no action, since EnableComponent reads the
  // flag when the creation steps run.
  if (!c->awoken_) return;
  if (c->IsActiveAndEnabled()) EnableComponent(c);
  else DisableComponent(c);
}

// Only sets flags and collects what changed; the hooks run afterwards, when the whole subtree is
// consistent. Switching a parent off turns off a child whose activeSelf_ is true and lists it; a
// child with activeSelf_ false was inactive already and is not listed.
void Runtime::UpdateActiveInHierarchy(GameObject* go, bool parentActive, std::vector<GameObject*>& changed) {
  bool now = go->activeSelf_ && parentActive;
  if (now != go->activeInHierarchy_) {
    go->activeInHierarchy_ = now;
    changed.push_back(go);
  }
  for (Transform* child : go->transform->children()) UpdateActiveInHierarchy(child->gameObject, now, changed);
}

void Runtime::OnActivationChanged(GameObject* root) {
  Transform* parent = root->transform->parent();
  bool parentActive = parent ? parent->gameObject->activeInHierarchy_ : true;
  std::vector<GameObject*> changed;
  // Borrows the kept buffer to save an allocation. A nested call from a hook finds the member
  // empty and fills its own vector, so this walk is not disturbed.
  changed.swap(activationChanges_);
  changed.clear();
  struct GiveBack {
    std::vector<GameObject*>& changed;
    std::vector<GameObject*>& kept;
    ~GiveBack() {
      // Runs on every way out and keeps the larger of the two buffers, as a nested call may have
      // left its own there.
      if (changed.capacity() > kept.capacity()) kept.swap(changed);
    }
  } giveBack{changed, activationChanges_};
  UpdateActiveInHierarchy(root, parentActive, changed);
  for (GameObject* go : changed) {
    // Iterate by index: a hook may add components to this object.
    for (size_t i = 0; i < go->components_.size(); ++i) {
      Behaviour* c = go->components_[i].get();
      // Read again for each component, since a hook of an earlier one may have switched the object
      // back.
      if (go->activeInHierarchy_) {
        if (building()) continue;  // the builder's end runs creation steps
        AwakeComponent(c);
        EnableComponent(c);
      } else {
        DisableComponent(c);
        // DisableComponent alone leaves routines going; deactivating the object ends them, and
        // activating it again does not bring them back.
        StopRoutinesOf(c);
      }
    }
  }
}

void Runtime::BeginBuild() { ++buildDepth_; }

// Only the outermost end drains the queue. An Awake that builds something itself starts again at
// depth 0, so the new components get their creation steps before that inner build returns, ahead
// of the rest of this batch.
void Runtime::EndBuild() {
  if (--buildDepth_ > 0) return;
  while (!pendingAwake_.empty()) {
    std::vector<Ref<Behaviour>> batch;
    batch.swap(pendingAwake_);
    for (auto& ref : batch) {
      Behaviour* c = ref.Get();
      // Inactive objects simply leave the queue; OnActivationChanged awakes their components
      // later.
      if (!c || !c->gameObject->activeInHierarchy()) continue;
      AwakeComponent(c);
      EnableComponent(c);
    }
  }
}

// Does nothing without a runtime. The runtime is looked up again at the scope's end, so the same
// one must be current at both ends for the depth to balance.
BuildScope::BuildScope() {
  if (Runtime* rt = Runtime::Current()) rt->BeginBuild();
}

BuildScope::~BuildScope() {
  if (Runtime* rt = Runtime::Current()) rt->EndBuild();
}

GameObject* Runtime::Instantiate(const std::function<GameObject*()>& builder, Transform* parent) {
  GameObject* root = nullptr;
  BeginBuild();
  try {
    root = builder();
    // Placed before EndBuild, so Awake and OnEnable already see the final parent and the activity
    // that follows from it.
    if (root && parent) root->transform->SetParent(parent, false);
  } catch (...) {
    // Keeps the depth balanced when the builder throws; otherwise later builds would never count
    // as outermost and their creation steps would stay queued. Components made before the throw
    // still get their steps.
    EndBuild();
    throw;
  }
  EndBuild();
  return root;
}

// Marks at once and frees later, in DestroyMarked. A whole subtree is marked but only its root is
// queued, because DestroyNow walks the subtree again. Marking a Transform destroys its GameObject.
void Runtime::MarkDestroy(Object* object) {
  if (object->destroyMarked_) return;
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    std::vector<GameObject*> subtree;
    CollectPreOrder(go, subtree);
    for (GameObject* g : subtree) {
      g->destroyMarked_ = true;
      // The layout lists no marked control, and its record of the walk
      // keeps no object about to be freed.
      if (g->transform->inLayout()) layout_marks::MarkWholeList();
      for (auto& c : g->components_) {
        if (c->componentKinds_) layout_marks::MarkMoved();
        c->destroyMarked_ = true;
        routines_.OwnerDoomed(c.get());
      }
    }
    destroyQueue_.emplace_back(object);
  } else if (auto* c = dynamic_cast<Behaviour*>(object)) {
    if (c->componentKinds_) layout_marks::MarkWholeList();
    object->destroyMarked_ = true;
    routines_.OwnerDoomed(c);
    destroyQueue_.emplace_back(object);
  } else if (auto* t = dynamic_cast<Transform*>(object)) {
    MarkDestroy(t->gameObject);
  }
}

void Runtime::DestroyMarked() {
  // Repeats until the queue is empty, so objects marked by an OnDestroy go in the same call. A Ref
  // that comes back null was already freed, for instance along with its parent.
  while (!destroyQueue_.empty()) {
    std::vector<Ref<Object>> batch;
    batch.swap(destroyQueue_);
    for (auto& ref : batch) {
      Object* o = ref.Get();
      if (!o) continue;
      if (auto* go = dynamic_cast<GameObject*>(o)) DestroyNow(go);
      else if (auto* c = dynamic_cast<Behaviour*>(o)) DestroyComponentNow(c);
    }
  }
}

void Runtime::CollectPreOrder(GameObject* root, std::vector<GameObject*>& out) const {
  out.push_back(root);
  for (Transform* c : root->transform->children()) CollectPreOrder(c->gameObject, out);
}

// Works in two passes: first the hooks over the whole subtree, parents before children and with
// everything still allocated, then the freeing in reverse.
void Runtime::DestroyNow(GameObject* object) {
  std::vector<GameObject*> subtree;
  CollectPreOrder(object, subtree);
  std::vector<Ref<GameObject>> refs(subtree.begin(), subtree.end());
  for (auto& ref : refs) {
    GameObject* go = ref.Get();
    if (!go) continue;
    // Set again because the subtree is collected afresh and may hold children attached after
    // MarkDestroy ran.
    go->destroyMarked_ = true;
    for (size_t i = 0; i < go->components_.size(); ++i) {
      Behaviour* c = go->components_[i].get();
      c->destroyMarked_ = true;
      StopRoutinesOf(c);
      if (!c->awoken_) continue;
      DisableComponent(c);
      Guarded([&] { c->OnDestroy(); });
    }
  }
  // Takes the root out of its parent's child list while both are alive, so a surviving parent
  // keeps no pointer to it.
  object->transform->DetachFromParent();
  // Children first, so no parent is freed under a live child.
  for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
    GameObject* go = it->Get();
    if (!go) continue;
    for (auto& c : go->components_) Unlist(c.get());
    // The children were freed just before without detaching themselves, so these pointers are
    // stale and must be dropped, not followed.
    go->transform->children_.clear();
    go->transform->parent_ = nullptr;
    go->transform->DropWorld();
    objects_.erase(go);
  }
}

void Runtime::DestroyComponentNow(Behaviour* c) {
  StopRoutinesOf(c);
  if (c->awoken_) {
    DisableComponent(c);
    Guarded([&] { c->OnDestroy(); });
  }
  // Must come before the erase below, which frees the component while the frame lists would still
  // point at it.
  Unlist(c);
  auto& list = c->gameObject->components_;
  list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }), list.end());
}

// A component about to be freed leaves the frame lists (the hook lists are
// short: only the classes with that hook).
void Runtime::Unlist(Behaviour* c) {
  // Nulled rather than erased, so the other components' updateIndex_ values stay right and a walk
  // by index does not shift.
  updateList_[c->updateIndex_] = nullptr;
  updateListDirty_ = true;
  for (std::vector<Behaviour*>& listed : hookLists_)
    std::replace(listed.begin(), listed.end(), c, static_cast<Behaviour*>(nullptr));
}

void Runtime::CompactUpdateList() {
  if (inFrame_) return;  // a pass may be walking the lists: the end of the frame compacts them
  size_t out = 0;
  // Closes the gaps in creation order: [A, null, B] becomes [A, B], and B's updateIndex_ goes from
  // 2 to 1.
  for (size_t i = 0; i < updateList_.size(); ++i) {
    Behaviour* c = updateList_[i];
    if (!c) continue;
    c->updateIndex_ = out;
    updateList_[out++] = c;
  }
  updateList_.resize(out);
  // A class whose hook turned out to be the base one (it calls it) goes too.
  for (size_t list = 0; list < hookLists_.size(); ++list)
    std::erase_if(hookLists_[list], [hook = HookOfList(list)](Behaviour* c) { return !c || (c->unusedHooks_ & hook); });
  updateListDirty_ = false;
}

std::vector<Scene*> Runtime::loadedScenes() const {
  std::vector<Scene*> out;
  for (auto& s : scenes_) out.push_back(s.get());
  out.push_back(persistent_.get());
  return out;
}

std::vector<GameObject*> Runtime::AllLoadedInOrder() const {
  std::vector<GameObject*> out;
  out.reserve(objects_.size());
  for (Scene* s : loadedScenes())
    for (Transform* root : s->roots()) CollectPreOrder(root->gameObject, out);
  return out;
}

// Visits inactive components too, provided they have had Awake. The count is taken up front, so
// components added by fn are not visited.
void Runtime::ForEachLiveComponent(const std::function<void(Behaviour*)>& fn) {
  size_t n = updateList_.size();
  for (size_t i = 0; i < n; ++i) {
    Behaviour* c = updateList_[i];
    if (c && c->awoken_ && !c->IsDestroyMarked()) fn(c);
  }
}

// --- application notifications ---------------------------------------------

// A paused or unfocused application may be ended without a word, and a
// scene switch or a quit is a natural point to be sure: the store is flushed
// once the components have had their say (and saved what they keep).
void Runtime::SendPause(bool paused) {
  ForEachLiveComponent([paused](Behaviour* c) { Guarded([&] { c->OnApplicationPause(paused); }); });
  if (paused) PrefStore::FlushDefault();
}

void Runtime::SendFocus(bool focused) {
  // Set before the hooks run, so a component that asks Application sees the new state.
  Application::SetFocused(focused);
  ForEachLiveComponent([focused](Behaviour* c) { Guarded([&] { c->OnApplicationFocus(focused); }); });
  if (!focused) PrefStore::FlushDefault();
}

void Runtime::SendQuit() {
  ForEachLiveComponent([](Behaviour* c) { Guarded([&] { c->OnApplicationQuit(); }); });
  PrefStore::FlushDefault();
}

// --- routines ----------------------------------------------------------------

RoutineHandle Runtime::StartRoutine(Behaviour* owner, Routine routine) {
  // Only the object's activity counts here; a disabled component on an active object can still
  // start routines.
  if (!owner->gameObject->activeInHierarchy()) {
    Log::Error("Coroutine couldn't be started because the game object '" + owner->gameObject->name +
               "' is inactive!");
    return {};
  }
  // From here on the Routine no longer owns the coroutine frame; the scheduler does. A
  // default-made Routine gives an empty handle and nothing starts.
  Routine::Handle h = routine.Release();
  if (!h) return {};
  return routines_.Start(owner, h);
}

void Runtime::StopRoutine(uint64_t id) { routines_.Stop(id); }

void Runtime::StopRoutinesOf(const Behaviour* owner) { routines_.StopAllOf(owner); }

bool Runtime::RoutineRunning(uint64_t id) const { return routines_.Running(id); }

// --- scenes -------------------------------------------------------------------

std::shared_ptr<AsyncOperation> Runtime::RequestSceneLoad(const std::string& name) {
  auto op = std::make_shared<AsyncOperation>();
  op->sceneName_ = name;
  if (!SceneManagement::Exists(name)) {
    Log::Error("Scene '" + name + "' couldn't be loaded because it is not registered");
    return op;  // never completes, as with an unknown scene
  }
  op->progress_ = 0.9f;
  // An operation replaced by a later request stays at 0.9, since SwitchScene completes only the
  // one held here.
  pendingLoad_ = op;  // the last request of a frame wins
  return op;
}

void Runtime::SwitchScene() {
  // Taken out before the build, so a load requested by the new scene's creation steps is kept for
  // the end of the next frame. The operation is marked done only after those steps have run.
  auto op = std::move(pendingLoad_);
  pendingLoad_.reset();
  BuildScene(op->sceneName_);
  op->progress_ = 1.0f;
  op->done_ = true;
  PrefStore::FlushDefault();
}

void Runtime::LoadSceneImmediately(const std::string& name) {
  if (!SceneManagement::Exists(name)) {
    Log::Error("Scene '" + name + "' couldn't be loaded because it is not registered");
    return;
  }
  if (inFrame_) {
    Log::Message("Runtime: the scene '" + name + "' was asked for during a frame; it loads at the frame's end");
    RequestSceneLoad(name);
    return;
  }
  BuildScene(name);
}

// Only the scenes in scenes_ are torn down; the persistent scene is held apart and its objects
// live on. The name must be registered, since the builder found for it is used without a check;
// the callers test Exists first.
void Runtime::BuildScene(const std::string& name) {
  // Old scenes go first, whole, with their destruction steps.
  for (auto& scene : scenes_) {
    std::vector<Transform*> roots = scene->roots();
    for (Transform* root : roots) {
      MarkDestroy(root->gameObject);
    }
  }
  // Drains the whole queue, so objects marked earlier for other reasons are destroyed now as well,
  // while the old Scene objects still exist.
  DestroyMarked();
  for (auto& scene : scenes_) scene->loaded_ = false;
  scenes_.clear();
  scenes_.push_back(std::make_unique<Scene>(name));
  activeScene_ = scenes_.back().get();
  const SceneManagement::Builder* builder = SceneManagement::Find(name);
  buildingScene_ = activeScene_;
  BeginBuild();
  // Guarded, so a builder that throws still reaches EndBuild, and whatever it made up to then gets
  // its creation steps.
  Guarded(*builder);
  buildingScene_ = nullptr;
  EndBuild();
  // A scene loaded outside a frame has no end-of-frame step to follow it, so the slots of the
  // destroyed components are closed up here.
  if (updateListDirty_) CompactUpdateList();
}

}  // namespace engine
