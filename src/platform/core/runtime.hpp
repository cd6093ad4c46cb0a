// The runtime: owns the scene objects and runs the frame.
//
// Frame order (Frame()):
//   1. time: frame count +1; deltas from the monotonic clock (scaled delta
//      capped at 1/3 s, times the time scale)
//   2. main-thread queue drained (work posted by other threads)
//   3. input phase (pointer and keyboard events routed by the UI layer)
//   4. pending Start steps (components first active since the last pass)
//   5. fixed steps: as many 0.02 s steps as scaled time allows (at most 1/3 s
//      worth); each runs FixedUpdate, then the routines waiting for it
//   6. pending Start steps again, then Update of every active component in
//      creation order (components made during this pass wait for the next
//      frame)
//   7. routines resume (scaled and real-time waits that are due, next-frame
//      waits from an earlier frame)
//   8. tweens advance (made in an earlier frame), completion steps run
//   9. LateUpdate of every active component
//  10. render phase (front-end draws)
//  11. end of frame: marked objects destroyed (OnDisable, OnDestroy, then
//      freed, children with their parent), then a requested scene switch
//      (old scenes destroyed, the new one built, its creation steps run)
//
// Creation rules: objects made by a builder (scene or template) get their
// creation steps (Awake, OnEnable) when the outermost builder returns, in the
// order their components were made; a component added outside a builder gets
// them at once; an object inactive in the hierarchy gets them at its first
// activation. Every hook, listener, routine step and tween step is called
// through a guard that logs an escaping exception whole; the frame goes on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/clock.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/routine_scheduler.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/signal.hpp"
#include "platform/core/tween.hpp"

namespace engine {

class Behaviour;
class GameObject;
class Transform;

enum class Phase { Input, Render };

class Runtime {
 public:
  explicit Runtime(MonotonicClock& clock);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The runtime of this process (the last one made that still lives).
  static Runtime* Current();

  void Frame();

  // Application notifications to every live component.
  void SendPause(bool paused);
  void SendFocus(bool focused);
  void SendQuit();

  // Front-end and UI hooks run in their phase of every frame, in the order
  // they were connected; the signal's rules hold: a hook connected during
  // its phase's pass runs from the next frame, one disconnected during it
  // is not called again, one that throws is logged and the others run.
  // The Connection removes the hook; ConnectPhaseHookForLife keeps it for
  // the runtime's life.
  [[nodiscard]] Connection ConnectPhaseHook(Phase phase, std::function<void()> hook);
  void ConnectPhaseHookForLife(Phase phase, std::function<void()> hook);
  void AddPhaseHook(Phase phase, std::function<void()> hook) { ConnectPhaseHookForLife(phase, std::move(hook)); }

  // Fast runs: from now on the wall clock reads `startMillis` plus the
  // unscaled time, moved at the start of every frame, so pacing rules on any
  // thread see game time pass.
  void MoveWallClockWithFrames(int64_t startMillis);

  // Builds an object tree with `builder`; its creation steps run when it
  // returns (after it is placed under `parent`, local placement kept).
  GameObject* Instantiate(const std::function<GameObject*()>& builder, Transform* parent = nullptr);
  // Loads a registered scene now (start-up, before the first frame). Asked
  // for while a frame runs (from a hook, a routine, a tween's completion, a
  // listener), the load is deferred: it happens at that frame's end, as a
  // RequestSceneLoad would, with a log line; the lists a frame's passes
  // walk never change under them.
  void LoadSceneImmediately(const std::string& name);
  // True from a frame's start to its end-of-frame step.
  bool InFrame() const { return inFrame_; }

  TweenManager& tweens() { return tweens_; }
  Scene* activeScene() const { return activeScene_; }
  Scene* persistentScene() const { return persistent_.get(); }
  std::vector<Scene*> loadedScenes() const;
  MonotonicClock& clock() { return clock_; }
  size_t liveObjectCount() const { return objects_.size(); }
  bool RoutineRunning(uint64_t id) const;

  // --- used by GameObject, Transform, Behaviour and the scene loader ---
  void Adopt(GameObject* object);
  void OnComponentAdded(Behaviour* component);
  void OnActivationChanged(GameObject* root);
  void OnEnabledChanged(Behaviour* component);
  void MarkDestroy(Object* object);
  void BeginBuild();
  void EndBuild();
  bool building() const { return buildDepth_ > 0; }
  Scene* sceneForNewObjects() const;
  RoutineHandle StartRoutine(Behaviour* owner, Routine routine);
  void StopRoutine(uint64_t id);
  void StopRoutinesOf(const Behaviour* owner);
  std::shared_ptr<AsyncOperation> RequestSceneLoad(const std::string& name);
  std::vector<GameObject*> AllLoadedInOrder() const;

 private:
  void AdvanceTime();
  void RunPendingStarts();
  void RunFixedSteps();
  void RunUpdates();
  void RunLateUpdates();
  // One pass of a per-frame hook over the components listed for it.
  void RunHook(size_t list, void (Behaviour::*call)());
  static uint8_t HookOfList(size_t list);
  void Unlist(Behaviour* c);
  void EndOfFrame();
  void DestroyMarked();
  void DestroyNow(GameObject* object);
  void DestroyComponentNow(Behaviour* component);
  void SwitchScene();
  void BuildScene(const std::string& name);
  void AwakeComponent(Behaviour* c);
  void EnableComponent(Behaviour* c);
  void DisableComponent(Behaviour* c);
  void CompactUpdateList();
  void CollectPreOrder(GameObject* root, std::vector<GameObject*>& out) const;
  void UpdateActiveInHierarchy(GameObject* object, bool parentActive, std::vector<GameObject*>& changed);
  void ForEachLiveComponent(const std::function<void(Behaviour*)>& fn);
  void PublishWallClock();

  MonotonicClock& clock_;
  int64_t lastTicks_ = 0;
  std::optional<int64_t> wallStartMillis_;  // set in fast runs, see MoveWallClockWithFrames
  Runtime* previous_ = nullptr;

  std::unordered_map<GameObject*, std::unique_ptr<GameObject>> objects_;
  std::vector<Behaviour*> updateList_;  // every component, creation order; null when destroyed
  bool updateListDirty_ = false;
  // Per hook (Update, LateUpdate, FixedUpdate), the components of updateList_
  // whose class has it, in the same order and nulled alike: the passes visit
  // these (most screen controls have no per-frame step).
  std::array<std::vector<Behaviour*>, 3> hookLists_;
  std::vector<Ref<Behaviour>> pendingAwake_;
  std::vector<Ref<Behaviour>> pendingStart_;
  std::vector<Ref<Object>> destroyQueue_;
  // OnActivationChanged's list of objects whose activity changed, kept
  // between calls (a nested call, from a hook, makes its own).
  std::vector<GameObject*> activationChanges_;
  int buildDepth_ = 0;

  std::vector<std::unique_ptr<Scene>> scenes_;
  Scene* activeScene_ = nullptr;
  Scene* buildingScene_ = nullptr;
  std::unique_ptr<Scene> persistent_;
  std::shared_ptr<AsyncOperation> pendingLoad_;

  RoutineScheduler routines_;

  TweenManager tweens_;
  Signal<Runtime> inputHooks_;
  Signal<Runtime> renderHooks_;
  bool inFrame_ = false;
};

// RAII build scope for template and scene builders.
class BuildScope {
 public:
  BuildScope();
  ~BuildScope();
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;
};

}  // namespace engine
