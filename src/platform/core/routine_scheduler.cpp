/*
 * Resumes suspended coroutines when their waits end and frees them afterwards. Start registers a
 * routine under a growing id and runs it at once; Resume then files it by the wait recorded in its
 * promise. ResumeDue collects due entries, sorts them by id and resumes them. Stopping only sets a
 * flag and queues the id, so State pointers stay valid during a pass; Cleanup destroys the frames
 * at the end of the frame.
 */
#include "platform/core/routine_scheduler.hpp"

#include <algorithm>

#include "platform/core/behaviour.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"

namespace engine {

namespace {
// Waits are given in 32-bit float seconds; a wait of 0.3 is due when the
// frames add up to 0.3 even though 0.3f is a hair above 0.3.
constexpr double kWaitTolerance = 1e-6;

// Min-heap order: the earliest wake-up on top.
bool LaterWake(const auto& a, const auto& b) { return a.until > b.until; }

bool ById(const auto* a, const auto* b) { return a->id < b->id; }
}  // namespace

RoutineScheduler::~RoutineScheduler() { Clear(); }

RoutineScheduler::State* RoutineScheduler::Find(uint64_t id) const {
  auto it = routines_.find(id);
  return it == routines_.end() ? nullptr : it->second.get();
}

RoutineHandle RoutineScheduler::Start(Behaviour* owner, Routine::Handle handle) {
  auto state = std::make_unique<State>();
  state->id = nextId_++;
  state->handle = handle;
  state->owner = Ref<Behaviour>(owner);
  // Key into byOwner_, still usable for the lookup once the owner itself is gone.
  state->ownerKey = owner;
  State* raw = state.get();
  routines_.emplace(raw->id, std::move(state));
  byOwner_[owner].push_back(raw->id);
  // OwnerDoomed ran for a marked owner before this id existed, so the id is queued here. The
  // routine still runs up to its first wait.
  if (owner->IsDestroyMarked()) doomed_.push_back(raw->id);
  Resume(*raw);
  return RoutineHandle(raw->id);
}

void RoutineScheduler::MarkStopped(State& r) {
  if (r.stopped) return;
  r.stopped = true;
  stopped_.push_back(r.id);
}

void RoutineScheduler::Resume(State& r) {
  r.running = true;
  r.handle.resume();
  r.running = false;
  auto& promise = r.handle.promise();
  // The promise kept what escaped the body. The coroutine then stands at its final suspend point,
  // so done() below is true too and the second MarkStopped does nothing.
  if (promise.exception) {
    Log::Exception(promise.exception);
    promise.exception = nullptr;
    MarkStopped(r);
  }
  if (r.handle.done()) MarkStopped(r);
  // A routine stopped during its own resume gets no new wait entry.
  if (!r.stopped) Enqueue(r);
}

void RoutineScheduler::Enqueue(State& r) {
  const auto& p = r.handle.promise();
  switch (p.waitKind) {
    case WaitKind::ScaledSeconds:
      scaledWaits_.push_back({p.waitUntil, r.id});
      std::push_heap(scaledWaits_.begin(), scaledWaits_.end(), LaterWake<TimedWait, TimedWait>);
      break;
    case WaitKind::RealSeconds:
      realWaits_.push_back({p.waitUntil, r.id});
      std::push_heap(realWaits_.begin(), realWaits_.end(), LaterWake<TimedWait, TimedWait>);
      break;
    case WaitKind::NextFrame: frameWaits_.push_back(r.id); break;
    case WaitKind::FixedStep: fixedWaits_.push_back(r.id); break;
    case WaitKind::None: break;  // never due
  }
}

// Pops entries while the top is due. One whose wait began this frame is set aside until after the
// loop; pushed back at once, it would come up again without end. A zero-second wait begun in frame
// 10 is due by time in frame 10 but resumes in frame 11.
void RoutineScheduler::TakeDueTimed(std::vector<TimedWait>& heap, double now, int64_t frame) {
  notYet_.clear();
  while (!heap.empty() && heap.front().until <= now) {
    std::pop_heap(heap.begin(), heap.end(), LaterWake<TimedWait, TimedWait>);
    TimedWait w = heap.back();
    heap.pop_back();
    State* r = Find(w.id);
    if (!r || r->stopped) continue;
    if (r->handle.promise().waitFrame < frame) due_.push_back(r);
    else notYet_.push_back(w);
  }
  for (const TimedWait& w : notYet_) {
    heap.push_back(w);
    std::push_heap(heap.begin(), heap.end(), LaterWake<TimedWait, TimedWait>);
  }
}

// Moves due ids to due_ and closes the gaps in place, keeping order. A wait begun during step 6
// has waitFrame 6: with counter 6 it stays, with 7 it is taken.
void RoutineScheduler::TakeDueListed(std::vector<uint64_t>& list, int64_t counter) {
  size_t keep = 0;
  for (uint64_t id : list) {
    State* r = Find(id);
    if (!r || r->stopped) continue;
    if (r->handle.promise().waitFrame < counter) due_.push_back(r);
    else list[keep++] = id;
  }
  list.resize(keep);
}

void RoutineScheduler::ResumeDue(bool fixedStep) {
  // Routines of owners marked since the last pass stop before anything is collected; the call at
  // the end catches owners marked during this pass.
  StopDoomed();
  due_.clear();
  if (fixedStep) {
    TakeDueListed(fixedWaits_, Time::fixedStepCount());
  } else {
    int64_t frame = Time::frameCount();
    TakeDueTimed(scaledWaits_, Time::timeAsDouble() + kWaitTolerance, frame);
    TakeDueTimed(realWaits_, Time::unscaledTimeAsDouble() + kWaitTolerance, frame);
    TakeDueListed(frameWaits_, frame);
  }
  // In start order, as if every routine were looked at in turn.
  std::vector<State*> batch;
  batch.swap(due_);
  std::sort(batch.begin(), batch.end(), ById<State, State>);
  for (State* r : batch) {
    if (r->stopped || r->running) continue;
    Behaviour* owner = r->owner.Get();
    // The wait entry is already off its queue, so a routine refused here must be stopped, or it
    // would linger without ever waking.
    if (!owner || owner->IsDestroyMarked() || !owner->gameObject->activeInHierarchy()) {
      MarkStopped(*r);
      continue;
    }
    Resume(*r);
  }
  batch.clear();
  due_.swap(batch);  // keeps the scratch's capacity
  StopDoomed();
}

void RoutineScheduler::StopDoomed() {
  for (uint64_t id : doomed_)
    if (State* r = Find(id)) MarkStopped(*r);
  doomed_.clear();
}

void RoutineScheduler::Stop(uint64_t id) {
  if (State* r = Find(id)) MarkStopped(*r);
}

void RoutineScheduler::StopAllOf(const Behaviour* owner) {
  auto it = byOwner_.find(owner);
  if (it == byOwner_.end()) return;
  for (uint64_t id : it->second)
    if (State* r = Find(id)) MarkStopped(*r);
}

void RoutineScheduler::OwnerDoomed(const Behaviour* owner) {
  auto it = byOwner_.find(owner);
  if (it == byOwner_.end()) return;
  doomed_.insert(doomed_.end(), it->second.begin(), it->second.end());
}

bool RoutineScheduler::Running(uint64_t id) const {
  State* r = Find(id);
  return r && !r->stopped;
}

void RoutineScheduler::Cleanup() {
  doomed_.clear();
  if (stopped_.empty()) return;
  std::vector<uint64_t> batch;
  batch.swap(stopped_);
  std::sort(batch.begin(), batch.end());  // frames freed in start order
  for (uint64_t id : batch) {
    auto it = routines_.find(id);
    if (it == routines_.end()) continue;
    if (it->second->running) {
      stopped_.push_back(id);  // freed once it has returned
      continue;
    }
    // Taken out of both tables before destroy(), which runs the destructors of the coroutine's
    // locals; these may call back into the scheduler.
    std::unique_ptr<State> r = std::move(it->second);
    routines_.erase(it);
    if (auto owned = byOwner_.find(r->ownerKey); owned != byOwner_.end()) {
      auto& ids = owned->second;
      ids.erase(std::find(ids.begin(), ids.end(), id));
      if (ids.empty()) byOwner_.erase(owned);
    }
    r->handle.destroy();
  }
  SweepStaleWaits();
}

size_t RoutineScheduler::waitEntries() const {
  return scaledWaits_.size() + realWaits_.size() + frameWaits_.size() + fixedWaits_.size();
}

void RoutineScheduler::SweepStaleWaits() {
  // Keeps sweeps rare: with 10 routines one starts only above 84 entries.
  if (waitEntries() <= 2 * routines_.size() + 64) return;
  auto live = [this](uint64_t id) {
    State* r = Find(id);
    return r && !r->stopped;
  };
  for (auto* heap : {&scaledWaits_, &realWaits_}) {
    std::erase_if(*heap, [&](const TimedWait& w) { return !live(w.id); });
    // Erasing breaks the heap order, so it is rebuilt.
    std::make_heap(heap->begin(), heap->end(), LaterWake<TimedWait, TimedWait>);
  }
  for (auto* list : {&frameWaits_, &fixedWaits_}) std::erase_if(*list, [&](uint64_t id) { return !live(id); });
}

void RoutineScheduler::Clear() {
  std::vector<State*> all;
  all.reserve(routines_.size());
  for (auto& [id, r] : routines_) all.push_back(r.get());
  std::sort(all.begin(), all.end(), ById<State, State>);
  for (State* r : all)
    if (r->handle) r->handle.destroy();
  routines_.clear();
  byOwner_.clear();
  scaledWaits_.clear();
  realWaits_.clear();
  frameWaits_.clear();
  fixedWaits_.clear();
  stopped_.clear();
  doomed_.clear();
}

}  // namespace engine
