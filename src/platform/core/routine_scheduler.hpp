// The runtime's table of started routines and the waits they sleep in.
//
// Each waiting routine sits in exactly one queue for its kind of wait: two
// heaps ordered by wake-up time (scaled and real seconds), and lists for the
// next frame and the next fixed step. A routine pass takes only what is due
// off the queues and resumes it in start order, so the cost of a frame grows
// with the routines that wake in it, not with every routine that waits. A
// routine stopped while it waits leaves a stale entry behind, skipped when it
// comes up and swept when stale entries outnumber live ones.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"

namespace engine {

class Behaviour;

class RoutineScheduler {
 public:
  RoutineScheduler() = default;
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  // Runs the routine at once up to its first wait.
  RoutineHandle Start(Behaviour* owner, Routine::Handle handle);
  // Resumes the routines whose wait is over: after a fixed step those waiting
  // for it, otherwise scaled and real-time waits that are due and next-frame
  // waits from an earlier frame. A routine never resumes in the frame (or
  // fixed step) in which it began to wait, nor once its owner is destroyed,
  // marked for destruction or inactive.
  void ResumeDue(bool fixedStep);
  void Stop(uint64_t id);
  void StopAllOf(const Behaviour* owner);
  // The owner was marked for destruction: its routines stop in the next
  // routine pass (or when it is destroyed, whichever comes first).
  void OwnerDoomed(const Behaviour* owner);
  bool Running(uint64_t id) const;
  // End of frame: frees the routines that stopped.
  void Cleanup();
  // Frees every routine (the runtime's end).
  void Clear();

 private:
  struct State {
    uint64_t id = 0;
    Routine::Handle handle;
    Ref<Behaviour> owner;
    const Behaviour* ownerKey = nullptr;
    bool stopped = false;
    bool running = false;
  };
  struct TimedWait {
    double until;
    uint64_t id;
  };

  State* Find(uint64_t id) const;
  void MarkStopped(State& r);
  void Resume(State& r);
  void Enqueue(State& r);
  void TakeDueTimed(std::vector<TimedWait>& heap, double now, int64_t frame);
  void TakeDueListed(std::vector<uint64_t>& list, int64_t counter);
  void StopDoomed();
  void SweepStaleWaits();
  size_t waitEntries() const;

  std::unordered_map<uint64_t, std::unique_ptr<State>> routines_;
  std::unordered_map<const Behaviour*, std::vector<uint64_t>> byOwner_;
  std::vector<TimedWait> scaledWaits_;  // min-heaps by wake-up time
  std::vector<TimedWait> realWaits_;
  std::vector<uint64_t> frameWaits_;
  std::vector<uint64_t> fixedWaits_;
  std::vector<uint64_t> stopped_;  // freed at the end of the frame
  std::vector<uint64_t> doomed_;   // owners marked for destruction
  std::vector<State*> due_;        // scratch of a routine pass
  std::vector<TimedWait> notYet_;  // scratch: due by time, but began waiting this frame
  uint64_t nextId_ = 1;
};

}  // namespace engine
