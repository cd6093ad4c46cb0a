// The card that greets a player back after time away: the strength idle
// lifting made meanwhile (already granted when it shows), how long the
// player was away and how much of it counted, a rewarded ad that grants the
// same strength once more, and a button to collect. Shown by OfflineProgress
// at the start of play with the grant's values:
//
//   PopupWelcomeBack::INSTANCE()->Show({{KEY_STRENGTH, int64_t{3600}}, {KEY_MINUTES, int32_t{120}},
//                                       {KEY_AWAY_SECONDS, 11400.0}, {KEY_COUNTED_SECONDS, 7200.0}});
//
// The ad's reward closes the card; an ad not earned (or none to show) says so
// on the card and leaves the offer. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "framework/base_popup.hpp"
#include "platform/core/object.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"

class PopupWelcomeBack : public TarvelCommon::BasePopup<PopupWelcomeBack> {
 public:
  static constexpr const char* PREFAB_PATH = "Prefabs/Popup/PopupWelcomeBack";
  static constexpr const char* PLACEMENT = "PopupWelcomeBack";
  // Show's data: the strength granted (int64_t), the minutes it stands for
  // (int32_t), the wall time away and the part of it that counted (double
  // seconds).
  static constexpr const char* KEY_STRENGTH = "strength";
  static constexpr const char* KEY_MINUTES = "minutes";
  static constexpr const char* KEY_AWAY_SECONDS = "awaySeconds";
  static constexpr const char* KEY_COUNTED_SECONDS = "countedSeconds";

  engine::Ref<engine::Text> textMessage;  // MessageText
  engine::Ref<engine::Text> textAway;     // AwayText
  engine::Ref<engine::Text> textStatus;   // why the ad gave nothing; empty otherwise
  engine::Ref<engine::Button> btnDouble;
  engine::Ref<engine::Button> btnCollect;

  // "Welcome back: +3600 strength while you were away", on three lines:
  // "Welcome back:\n+3600 strength\nwhile you were away".
  static std::string MessageText(int64_t strength);
  // "You were away 42 min", or with a cap "You were away 3 h 10 min (2 h
  // count)".
  static std::string AwayText(double awaySeconds, double countedSeconds);
  // Whole minutes as "42 min", "2 h" or "3 h 10 min".
  static std::string DurationText(double seconds);

  void Awake() override;

  int64_t Strength() const { return strength; }

 protected:
  void PopupShowBegin() override;
  void PopupShowComplete() override {}

 private:
  void OnBtnDoubleClick();

  int64_t strength = 0;
  int32_t minutes = 0;
  bool adShowing = false;
};
TARVEL_PREFAB(PopupWelcomeBack, PopupWelcomeBack::PREFAB_PATH, 100);
