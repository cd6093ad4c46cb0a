// An animation controller with procedural states. Each layer has named
// states; a state's motion is a function that poses the animator's child
// transforms for a time since the state began. Per frame (the animator's
// Update, game time) each layer:
//   1. takes the first transition whose condition holds (from its current
//      state, or from any state) unless it leads to the current state;
//   2. advances the current state's time and calls its motion. A looping
//      state wraps its time; a state that does not loop holds its last pose
//      and then, if it names a next state, goes on to it.
// Layers pose in order, so a later layer's motion wins where two touch the
// same transform. A layer starts in its first registered state.
// Play starts a state from the given point at once (its motion is called
// with that time in the same call); a state already playing restarts.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"

namespace engine {

class Animator;

struct AnimatorState {
  float length = 1;  // seconds
  bool loop = false;
  std::function<void(Animator&, float elapsedSeconds)> motion;
  std::string next;  // entered when a state that does not loop ends; "" holds
};

struct AnimatorStateInfo {
  std::string name;  // "" while the layer plays nothing
  float time = 0;    // seconds since the state began (wrapped when looping)
  float length = 0;
  bool loop = false;
  float normalizedTime() const { return length > 0 ? time / length : 1; }
};

class Animator : public Behaviour {
 public:
  float speed = 1;

  void AddState(int layer, const std::string& name, AnimatorState state);
  // `from` "" means from any state.
  void AddTransition(int layer, const std::string& from, const std::string& to,
                     std::function<bool(const Animator&)> condition);
  bool HasState(int layer, const std::string& name) const;
  int layerCount() const { return static_cast<int>(layers_.size()); }

  void SetInteger(const std::string& name, int value) { integers_[name] = value; }
  // 0 for a parameter never set.
  int GetInteger(const std::string& name) const;

  // Starts `state` on `layer` at `normalizedTime` of its length. An unknown
  // state or layer is logged and changes nothing (false).
  bool Play(const std::string& state, int layer = 0, float normalizedTime = 0);
  AnimatorStateInfo GetCurrentState(int layer) const;

  void Update() override;

 private:
  // States are found by name once: a state is never removed, and the map's
  // nodes stay where they are (AddState over a name assigns into its node).
  struct Transition {
    std::string from, to;
    std::function<bool(const Animator&)> condition;
    const AnimatorState* fromState = nullptr;  // once found
    const AnimatorState* toState = nullptr;
  };
  struct Layer {
    std::map<std::string, AnimatorState> states;
    std::string defaultState;
    std::vector<Transition> transitions;
    std::string current;
    const AnimatorState* currentState = nullptr;  // the state named `current`
    double elapsed = 0;
    int64_t enteredFrame = -1;
  };

  Layer& LayerAt(int layer);
  // The state named `name` on `layer`, kept in `found` once there.
  static const AnimatorState* Find(const Layer& layer, const std::string& name, const AnimatorState*& found);
  // Whether `t` may be taken from the layer's current state.
  static bool Leads(const Layer& layer, Transition& t);
  void Enter(Layer& layer, const std::string& state, double elapsed);
  // `state` is the layer's state named `name`.
  void Enter(Layer& layer, const std::string& name, const AnimatorState& state, double elapsed);
  void Pose(Layer& layer);
  void Step(Layer& layer, double delta);

  std::vector<Layer> layers_;
  std::map<std::string, int> integers_;
};

}  // namespace engine
