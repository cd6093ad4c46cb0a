/*
 * Steps every layer's state machine once per Update and lets the current state's motion pose the
 * object. Step chooses the state, Enter changes name, pointer, time and frame stamp together, and
 * Pose turns the elapsed time into the time a motion receives. Transitions look their states up by
 * name while stepping, so states and transitions may be registered in either order.
 */
#include "platform/world/animator.hpp"

#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/core/guard.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/time.hpp"

namespace engine {

// Grows the list to reach `layer`: asking for 3 on an empty animator makes layers 0 to 3, and
// those without states are passed over by Step. Growing may move the layers, which ends earlier
// references to them. Callers refuse negative numbers first.
Animator::Layer& Animator::LayerAt(int layer) {
  if (static_cast<int>(layers_.size()) <= layer) layers_.resize(static_cast<size_t>(layer) + 1);
  return layers_[static_cast<size_t>(layer)];
}

void Animator::AddState(int layer, const std::string& name, AnimatorState state) {
  if (layer < 0) {
    Log::Error("Animator '" + gameObject->name + "': layer " + std::to_string(layer) + " for state '" + name +
               "' refused");
    return;
  }
  Layer& l = LayerAt(layer);
  // The map sorts states by name, so the first one registered has to be remembered here.
  if (l.defaultState.empty()) l.defaultState = name;
  if (state.length < 0) state.length = 0;
  l.states[name] = std::move(state);
}

void Animator::AddTransition(int layer, const std::string& from, const std::string& to,
                             std::function<bool(const Animator&)> condition) {
  // An empty condition would throw when Step called it. The state names are not checked here;
  // Leads ignores a transition whose states are missing.
  if (layer < 0 || !condition) return;
  LayerAt(layer).transitions.push_back({from, to, std::move(condition)});
}

bool Animator::HasState(int layer, const std::string& name) const {
  return layer >= 0 && layer < layerCount() && layers_[static_cast<size_t>(layer)].states.count(name) > 0;
}

int Animator::GetInteger(const std::string& name) const {
  auto it = integers_.find(name);
  return it == integers_.end() ? 0 : it->second;
}

void Animator::Enter(Layer& layer, const std::string& state, double elapsed) {
  // `at` throws for an unknown name, so callers make sure that the state exists.
  Enter(layer, state, layer.states.at(state), elapsed);
}

void Animator::Enter(Layer& layer, const std::string& name, const AnimatorState& state, double elapsed) {
  // A state entered again (a swing restarted) keeps the name as it is.
  if (layer.currentState != &state) layer.current = name;
  layer.currentState = &state;
  layer.elapsed = elapsed;
  // The stamp keeps Step from advancing this state again in the same frame. Pose comes last, so a
  // motion that asks for the current state already sees the new one.
  layer.enteredFrame = Time::frameCount();
  Pose(layer);
}

void Animator::Pose(Layer& layer) {
  const AnimatorState& s = *layer.currentState;
  if (!s.motion) return;
  // With a length of 2 and 5 seconds elapsed, a looping state poses at 1 and any other holds at 2.
  // A looping state of length 0 takes the second branch, which avoids fmod by zero.
  double t = layer.elapsed;
  if (s.loop && s.length > 0) t = std::fmod(t, static_cast<double>(s.length));
  else if (t > s.length) t = s.length;
  // Motions are game code: one that throws is logged and the frame goes on.
  Guarded([&] { s.motion(*this, static_cast<float>(t)); });
}

bool Animator::Play(const std::string& state, int layer, float normalizedTime) {
  Layer* l = layer >= 0 && layer < layerCount() ? &layers_[static_cast<size_t>(layer)] : nullptr;
  // The empty iterator only gives both branches one type; the test of `l` below comes first, so it
  // is never compared.
  auto found = l ? l->states.find(state) : std::map<std::string, AnimatorState>::iterator{};
  if (!l || found == l->states.end()) {
    Log::Error("Animator '" + gameObject->name + "' has no state '" + state + "' on layer " + std::to_string(layer));
    return false;
  }
  // NaN or infinity starts at 0. Otherwise 0.5 of a 4 second state starts at 2 seconds.
  float start = std::isfinite(normalizedTime) ? normalizedTime : 0;
  Enter(*l, found->first, found->second, static_cast<double>(start) * found->second.length);
  return true;
}

AnimatorStateInfo Animator::GetCurrentState(int layer) const {
  if (layer < 0 || layer >= layerCount()) return {};
  const Layer& l = layers_[static_cast<size_t>(layer)];
  // Until the first Step or Play the layer has no current state, even if a default is registered.
  if (l.current.empty()) return {};
  const AnimatorState& s = l.states.at(l.current);
  double t = l.elapsed;
  if (s.loop && s.length > 0) t = std::fmod(t, static_cast<double>(s.length));
  else if (t > s.length) t = s.length;
  return {l.current, static_cast<float>(t), s.length, s.loop};
}

const AnimatorState* Animator::Find(const Layer& layer, const std::string& name, const AnimatorState*& found) {
  // Only a hit is kept; a miss is looked up again next time, so a state added later is still
  // found.
  if (!found) {
    auto it = layer.states.find(name);
    if (it != layer.states.end()) found = &it->second;
  }
  return found;
}

// From the current state (or any, for an empty `from`) to another state
// that exists.
bool Animator::Leads(const Layer& layer, Transition& t) {
  if (!t.from.empty() && Find(layer, t.from, t.fromState) != layer.currentState) return false;
  const AnimatorState* to = Find(layer, t.to, t.toState);
  // Refusing the current state keeps a condition that stays true from restarting it every frame.
  return to && to != layer.currentState;
}

void Animator::Step(Layer& layer, double delta) {
  if (layer.current.empty()) {
    if (layer.defaultState.empty()) return;
    Enter(layer, layer.defaultState, 0);
  }
  // Registration order is priority: the first transition taken ends the search. A default state
  // entered just above can already be left here in the same frame.
  for (Transition& t : layer.transitions) {
    if (!Leads(layer, t)) continue;
    // Stays false if the condition throws, so the transition is not taken.
    bool holds = false;
    Guarded([&] { holds = t.condition(*this); });
    if (holds) {
      Enter(layer, t.to, 0);
      break;
    }
  }
  // A state entered this frame (by Play or a transition) has already posed
  // at its start.
  if (layer.enteredFrame == Time::frameCount()) return;
  layer.elapsed += delta;
  Pose(layer);
  const AnimatorState& s = *layer.currentState;
  // The overshoot carries over: a state of length 1 at 1.2 seconds enters its next one at 0.2. If
  // `next` is not registered, the last pose is held.
  if (!s.loop && layer.elapsed >= s.length && !s.next.empty() && layer.states.count(s.next))
    Enter(layer, s.next, layer.elapsed - s.length);
}

void Animator::Update() {
  // A speed of 0 freezes the states' time, but transitions are still tested and motions still
  // called.
  double delta = static_cast<double>(Time::deltaTime()) * speed;
  for (Layer& layer : layers_) Step(layer, delta);
}

}  // namespace engine
