// A back-end that shows nothing: it logs each request and answers at once as
// if every ad were ready and every reward earned. Nothing installs it; it is
// there for trying the game's ad paths by hand.
#pragma once

#include "services/i_ads_manager.hpp"

namespace Tarvel {

class AdsDebug : public IAdsManager {
 public:
  void ConstructPaidCallback(std::function<void(int64_t, const std::string&)> onPaid) override {}
  void ConstructBannerLoadedCallback(std::function<void()> onLoaded) override {}
  void ShowInterstitial(std::function<void()> onClosed) override;
  void ShowRewarded(std::function<void(bool)> onRewarded) override;
  void SetBannerPosition(AdsBannerPosition position) override {}
  void ShowBanner() override;
  void HideBanner() override;
  bool IsRewardedReady() override { return true; }
  bool IsInterstitialReady() override { return true; }
  engine::Vector2 GetBannerSize() override { return {0, 0}; }
};

}  // namespace Tarvel
