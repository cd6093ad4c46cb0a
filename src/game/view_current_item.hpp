// The equipped item's panel (name, strength per lift, icon, progress bar)
// and the game's clock: the endless lift cycle. The cycle alternates a
// waiting phase and a lifting phase; a lifting phase starts when the wait
// runs out, when the lift button is tapped during the wait, or at once while
// auto-lift runs. Halfway through every lifting phase the completion
// callback (the controller's credit of strength) is called, exactly once.
//
// The two boosts live here as flags the cycle reads when a phase starts:
// double speed halves the phase that starts while it runs, auto-lift skips
// the wait. They are started by rewarded advertisements and end with their
// count-downs (view_current_item_boosts.cpp).
//
// Runs on game time (stands still at time scale 0). Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/text_count_down.hpp"
#include "game/game_config.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"

class BoostData;

class ViewCurrentItem : public engine::Behaviour {
 public:
  // The panel created last.
  static inline engine::ProcessLocal<engine::Ref<ViewCurrentItem>> INSTANCE{};

  engine::Ref<engine::Image> imgProgress;  // filled image: how far the lifting phase has gone
  engine::Ref<engine::Image> imgIcon;
  engine::Ref<engine::Text> textItemName;
  engine::Ref<engine::Text> textItemStrength;

  // Boost flags, off in a new scene; set and cleared by SetX2Speed and
  // SetAutoClick.
  bool autoClick = false;
  bool x2Speed = false;

  // Shown only while their boost runs.
  engine::Ref<TarvelCommon::TextCountDown> countDownAutoClick;
  engine::Ref<TarvelCommon::TextCountDown> countDownX2Speed;

  void Awake() override;
  void Update() override;

  // Shows the item. The cycle goes on: the new item counts from the next
  // completion.
  void InitItem(const ItemConfig& itemConfig);
  // Starts the cycle (with a waiting phase) and keeps the callback; called
  // once. A later call only replaces the callback.
  void RunProgress(std::function<void()> liftingCompleteAction);
  // The tap: starts the lifting phase at once if the cycle waits and
  // auto-lift is off; otherwise nothing (a tap during a lift is not kept).
  void CheckToLifting();

  float GetTimeLifting() const;
  float GetTimeWaiting() const;

  // Boosts, each bought with a rewarded advertisement: nothing while the
  // boost already runs (neither extended nor restarted).
  void SetX2Speed();
  void SetAutoClick();

  // The boosts across runs (view_current_item_boosts.cpp). SaveBoosts keeps
  // the running boosts' game time left in their own record (BoostData):
  // when it moved by BOOST_SAVE_STEP seconds since the last save, or a boost
  // started or ended; with `exact` whenever it differs at all (pause, focus
  // loss, quit). ResumeBoosts starts each boost the record says was running,
  // for the time it had left in whole seconds (to the nearest, at most a
  // fresh boost's remote time), unless it runs already.
  static constexpr double BOOST_SAVE_STEP = 0.25;
  void SaveBoosts(bool exact);
  void ResumeBoosts(const BoostData& saved);
  // Game time the boost has left; 0 when it does not run.
  double X2SpeedLeft() const;
  double AutoClickLeft() const;

  // For tests and the status line.
  bool IsWaiting() const { return waiting; }
  bool IsRunning() const { return running; }
  float TimeLeft() const { return time; }
  float CurrentMaxTime() const { return currentMaxTime; }

 private:
  void StartLifting();
  void StartWaiting();
  // Halved when double speed runs as the phase starts.
  float PhaseLength(float configured) const { return x2Speed ? configured * 0.5f : configured; }
  // Shows the count-down, hides the boost's button, and at the end of the
  // count-down clears the flag and undoes both.
  void StartBoost(bool ViewCurrentItem::*flag, engine::Ref<TarvelCommon::TextCountDown> countDown,
                  engine::Ref<engine::Button> button, int64_t seconds);

  bool running = false;
  float time = 0;            // left in the current phase
  float currentMaxTime = 0;  // length of the current phase; 0 until the cycle starts
  std::function<void()> liftingCompleteAction;
  bool waiting = true;
  bool lifting = false;  // the completion of this lifting phase has been called
};
