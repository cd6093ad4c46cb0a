/*
 * Writes the card's texts and runs its single doubling offer. PopupShowBegin reads the values
 * given to Show, resets the offer and fills the labels. A tap on the double button then asks for
 * an ad, whose callback either grants through OfflineProgress and closes the card or puts the
 * button back. adShowing blocks a second request while an ad is pending.
 */
#include "game/popup_welcome_back.hpp"

#include <cmath>

#include "game/app_utils.hpp"
#include "game/offline_progress.hpp"
#include "platform/core/game_object.hpp"
#include "services/tarvel_ads_sdk.hpp"

std::string PopupWelcomeBack::MessageText(int64_t strength) {
  return "Welcome back:\n+" + AppUtils::FormatNumber(strength) + " strength\nwhile you were away";
}

std::string PopupWelcomeBack::DurationText(double seconds) {
  // Partial minutes are dropped, so 119 seconds read "1 min"; zero, negative and NaN input all
  // give 0.
  const int64_t minutes = seconds > 0 ? static_cast<int64_t>(std::floor(seconds / 60)) : 0;
  const int64_t hours = minutes / 60;
  if (hours == 0) return std::to_string(minutes) + " min";
  if (minutes % 60 == 0) return std::to_string(hours) + " h";
  return std::to_string(hours) + " h " + std::to_string(minutes % 60) + " min";
}

std::string PopupWelcomeBack::AwayText(double awaySeconds, double countedSeconds) {
  std::string text = "You were away " + DurationText(awaySeconds);
  // The counted part is named only when it falls short by more than a minute, which ensures the
  // two durations never read the same.
  if (countedSeconds < awaySeconds - 60) text += " (" + DurationText(countedSeconds) + " count)";
  return text;
}

void PopupWelcomeBack::Awake() {
  BasePopup::Awake();
  engine::Ref<PopupWelcomeBack> self(this);
  if (engine::Button* b = btnDouble.Get())
    b->onClick.AddListener([self] {
      if (PopupWelcomeBack* p = self.Get()) p->OnBtnDoubleClick();
    });
  if (engine::Button* b = btnCollect.Get())
    b->onClick.AddListener([self] {
      if (PopupWelcomeBack* p = self.Get()) p->Close();
    });
}

void PopupWelcomeBack::PopupShowBegin() {
  strength = GetData<int64_t>(KEY_STRENGTH, 0);
  minutes = GetData<int32_t>(KEY_MINUTES, 0);
  const double away = GetData<double>(KEY_AWAY_SECONDS, 0);
  // Defaults to the full time away, so leaving the key out adds no bracket.
  const double counted = GetData<double>(KEY_COUNTED_SECONDS, away);
  adShowing = false;
  if (engine::Text* t = textMessage.Get()) t->text = MessageText(strength);
  if (engine::Text* t = textAway.Get()) t->text = AwayText(away, counted);
  if (engine::Text* t = textStatus.Get()) t->text.clear();
  // With nothing granted there is nothing to double.
  if (engine::Button* b = btnDouble.Get()) b->gameObject->SetActive(strength > 0);
}

// The doubling is granted whatever became of the card meanwhile, and once:
// the button is gone as soon as an ad is asked for, and comes back only
// when that ad gave nothing.
void PopupWelcomeBack::OnBtnDoubleClick() {
  if (adShowing || strength <= 0) return;
  adShowing = true;
  if (engine::Button* b = btnDouble.Get()) b->gameObject->SetActive(false);
  engine::Ref<PopupWelcomeBack> self(this);
  // Copied now, because the popup may be gone when the ad ends and the grant must not depend on
  // it.
  const int64_t again = strength;
  const int32_t counted = minutes;
  Tarvel::TarvelAdsSdk::ShowRewarded(
      [self, again, counted](bool earned) {
        PopupWelcomeBack* popup = self.Get();
        if (earned) {
          const OfflineGrant grant = OfflineProgress::ApplyGrant(again, counted, true);
          if (popup) {
            // Shows the sum: 3600 already granted plus a further 3600 reads "+7200".
            if (engine::Text* t = popup->textMessage.Get()) t->text = MessageText(again + grant.strength);
            popup->Close();
          }
          return;
        }
        if (!popup) return;
        // Without this reset the button would reappear but its taps would be ignored.
        popup->adShowing = false;
        if (engine::Button* b = popup->btnDouble.Get()) b->gameObject->SetActive(true);
        if (engine::Text* t = popup->textStatus.Get()) t->text = "No ad to watch right now";
      },
      PLACEMENT, {});
}
