// The boost offers that the game's offer timer shows in turn: a boost for a
// rewarded advertisement, with its duration ("120s"). The no-thanks button
// appears only after 3 seconds of real time, so the offer cannot be waved
// away at once even while the game's time is stopped. The offer closes
// after its advertisement, whatever the outcome. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "framework/base_popup.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/object.hpp"
#include "platform/core/tween.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"
#include "services/tarvel_ads_sdk.hpp"

// What the two offers share. Boost gives the placement, the duration and the
// boost to start:
//   static constexpr const char* PLACEMENT;
//   static int64_t Duration();
//   static void StartBoost();
template <class Boost>
class BoostOfferPopup : public TarvelCommon::BasePopup<Boost> {
 public:
  static constexpr float NO_THANKS_DELAY = 3;

  engine::Ref<engine::Button> btnAccept;
  engine::Ref<engine::Button> btnNoThanks;
  engine::Ref<engine::Text> textTime;

  void Awake() override {
    TarvelCommon::BasePopup<Boost>::Awake();
    engine::Ref<BoostOfferPopup> self(this);
    if (engine::Button* b = btnAccept.Get())
      b->onClick.AddListener([self] {
        if (BoostOfferPopup* p = self.Get()) p->OnBtnAcceptClick();
      });
    if (engine::Button* b = btnNoThanks.Get())
      b->onClick.AddListener([self] {
        if (BoostOfferPopup* p = self.Get()) p->Close();
      });
  }

 protected:
  void PopupShowBegin() override {
    if (engine::Text* t = textTime.Get()) t->text = std::to_string(Boost::Duration()) + "s";
    engine::Button* noThanks = btnNoThanks.Get();
    if (!noThanks) return;
    noThanks->gameObject->SetActive(false);
    engine::Ref<engine::Button> later(noThanks);
    engine::Tweens::DelayedCall(
        NO_THANKS_DELAY,
        [later] {
          if (engine::Button* b = later.Get()) b->gameObject->SetActive(true);
        },
        true);
  }
  void PopupShowComplete() override {}

 private:
  void OnBtnAcceptClick() {
    engine::Ref<BoostOfferPopup> self(this);
    Tarvel::TarvelAdsSdk::ShowRewarded(
        [self](bool success) {
          if (success) Boost::StartBoost();
          if (BoostOfferPopup* p = self.Get()) p->Close();
        },
        Boost::PLACEMENT, {});
  }
};

class PopupX2Speed : public BoostOfferPopup<PopupX2Speed> {
 public:
  static constexpr const char* PREFAB_PATH = "Prefabs/Popup/PopupX2Speed";
  static constexpr const char* PLACEMENT = "PopupX2Speed";

  static int64_t Duration();
  static void StartBoost();
};
TARVEL_PREFAB(PopupX2Speed, PopupX2Speed::PREFAB_PATH, 100);
