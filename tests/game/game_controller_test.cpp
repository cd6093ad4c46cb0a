/*
 * Drives the game's controller inside a built test scene. A test changes the player's record or
 * presses a button, lets the harness run frames, and then reads the labels, the badge, the hand
 * and the hint line. The record, the configuration and the cached earning step are globals that
 * the scene and the tests share. Time passes only when a test asks for it, so several checks
 * depend on how many frames have run before them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/app_utils.hpp"
#include "game/game_config.hpp"
#include "game/game_data.hpp"
#include "game/game_manager.hpp"
#include "game_test_scene.hpp"
#include "platform/core/tween.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/tap.hpp"

namespace {

class Controller : public ::testing::Test {
 protected:
  // Lets the scene run one frame before a test looks at it. That frame also counts towards the
  // timers.
  void SetUp() override { h.Frames(1); }
  GameData& data() { return *GameData::INSTANCE; }
  // UpdateCoin takes a change, not a balance, so the difference is passed: from 10 coins to 4 it
  // is -6. Carry does the same for strength.
  void SetCoins(int64_t coins) { data().UpdateCoin(coins - data().coin); }
  void Carry(int64_t strength) { data().UpdateStrength(strength - data().strength); }
  // Reads the badge object's own active flag.
  bool BadgeShown() const { return scene.badge->activeSelf(); }
  // The hint line the game screen has; the test scene has none of its own.
  engine::Text* AttachHintLine() {
    // Must be called before the action that shows a hint. The line starts hidden, and it is the
    // line object that gets switched on and off, not the text in it, which is why HintLineShown
    // asks the text's parent.
    engine::GameObject* line = engine::ui::CreateObject("HintLine", engine::GameObject::Find("Canvas")->transform);
    auto* text = engine::ui::CreateObject("Text", line->transform)->AddComponent<engine::Text>();
    line->SetActive(false);
    scene.controller->hintLine = line;
    scene.controller->textHint = text;
    return text;
  }
  static bool HintLineShown(const engine::Text* text) { return text->transform->parent()->gameObject->activeSelf(); }
  bool Lift() { return engine::ui::ClickButton("Canvas/BtnLifting"); }

  // Declared before the scene because the scene is built from it, and so destroyed after it. At 60
  // steps a second, 30 frames are half a second.
  testsupport::Harness h{1.0 / 60.0};
  gametest::GameTestScene scene{h};
};

}  // namespace

TEST_F(Controller, ASaleCreditsTheStrengthTimesTheEarningFactorTruncated) {
  // 7 at 1.5 is 10.5 and pays 10: the fraction is dropped, not rounded.
  const struct {
    int64_t strength;
    float factor;
    int64_t coins;
  } cases[] = {{7, 1.5f, 10}, {12345, 2.0f, 24690}, {100, 1.0f, 100}, {0, 1.0f, 0}};
  for (const auto& c : cases) {
    SetCoins(0);
    Carry(c.strength);
    // Written straight into the cached step, so the factor doesn't depend on the player's level or
    // on the configuration.
    GameManager::upgradeStepConfigEarningScale = UpgradeStepConfig{c.factor, 0};
    // Planted after SetCoins and Carry, since the changes those make can rewrite the labels.
    scene.textCoin->text = scene.textStrength->text = "stale";
    const int64_t total = data().totalStrength;
    ASSERT_TRUE(engine::ui::ClickButton("Canvas/BtnSell"));
    EXPECT_EQ(data().coin, c.coins) << c.strength << " at " << c.factor;
    EXPECT_EQ(data().strength, 0);
    // A sale empties the strength carried but leaves the running total as it was.
    EXPECT_EQ(data().totalStrength, total);
    // Both labels are rewritten even by a sale of nothing.
    EXPECT_EQ(scene.textCoin->text, AppUtils::FormatSortNumber(c.coins));
    EXPECT_EQ(scene.textStrength->text, "0");
  }
}

TEST_F(Controller, WithoutACachedStepTheEarningFactorIsOne) {
  // The cached step is optional, and the controller must cope with its absence.
  GameManager::upgradeStepConfigEarningScale.reset();
  EXPECT_FLOAT_EQ(scene.controller->GetEarningScale(), 1);
}

TEST_F(Controller, AFreshInstallShowsTheBestHeightOfSevenFeetUntilTheCharacterIsTaller) {
  EXPECT_EQ(scene.textBestHeight->text, "Best: 7ft");
  EXPECT_EQ(scene.textHeight->text, "5ft");  // 1.8 units = 5.9 ft

  // Shipped growth: 60 strength is a scale of 31^0.1 = 1.41, 8.3 ft.
  Carry(60);
  // The body takes a moment to grow, so the label is read after the resize. 1.8 units times 1.41
  // is 2.54 units, or 8.3 ft, and the label drops the fraction.
  h.Seconds(0.3);
  EXPECT_EQ(scene.textHeight->text, "8ft");
  EXPECT_EQ(scene.textBestHeight->text, "Best: 8ft");
  EXPECT_EQ(data().bestHeightFt, 8);

  // A sale shrinks the body; the best stays.
  ASSERT_TRUE(engine::ui::ClickButton("Canvas/BtnSell"));
  h.Seconds(0.3);
  EXPECT_EQ(scene.textHeight->text, "5ft");
  EXPECT_EQ(scene.textBestHeight->text, "Best: 8ft");
}

TEST_F(Controller, TheHeightLabelStandsAboveTheHeadAtTheBodysScale) {
  // A body set to a new size at once (no resize running): 1.8 x 1.5 units.
  engine::Transform* body = scene.character->body->transform;
  // A resize still running would overwrite the scale set on the next line.
  engine::Tweens::Kill(body);
  body->SetLocalScale({1.5f, 1.5f, 1.5f});
  h.Frames(1);
  // 1.8 x 1.5 is 2.7 units, or 8.86 ft, shown as 8.
  EXPECT_EQ(scene.textHeight->text, "8ft");
  const engine::Vector3 at = scene.textHeight->transform->localPosition();
  // The head is at 2.7 units and the gap of 0.8 grows with the body to 1.2, which puts the label
  // at 3.9.
  EXPECT_NEAR(at.y, 1.8f * 1.5f + 0.8f * 1.5f, 1e-4f);
  EXPECT_EQ(scene.textHeight->transform->localScale(), (engine::Vector3{1.5f, 1.5f, 1.5f}));
}

TEST_F(Controller, TheLabelsAreLeftAloneWhileTheWholeFeetStayTheSame) {
  // A controller that rewrote its labels each frame would replace this text within the 30 frames.
  scene.textHeight->text = "untouched";
  scene.textBestHeight->text = "untouched";
  h.Frames(30);
  EXPECT_EQ(scene.textHeight->text, "untouched");
  EXPECT_EQ(scene.textBestHeight->text, "untouched");
}

TEST_F(Controller, TheUpgradeBadgeShowsWhileEitherTracksNextStepIsAffordable) {
  const GameConfig& config = *GameConfig::INSTANCE;
  // A track standing at its last index has no next step. The cases use this to take one track out
  // of play, so that the other's price alone decides.
  const int32_t speedLast = static_cast<int32_t>(config.listUpgradeLiftingSpeed.size()) - 1;
  const int32_t earningLast = static_cast<int32_t>(config.listUpgradeEarningScale.size()) - 1;
  const int64_t speedPrice = config.listUpgradeLiftingSpeed[1].priceCoin;
  const int64_t earningPrice = config.listUpgradeEarningScale[1].priceCoin;
  const struct {
    const char* what;
    int32_t speedLevel, earningLevel;
    int64_t coins;
    bool shown;
  } cases[] = {
      {"below both prices", 0, 0, std::min(speedPrice, earningPrice) - 1, false},
      {"the speed step's price", 0, earningLast, speedPrice, true},
      {"a coin short of it", 0, earningLast, speedPrice - 1, false},
      {"the earning step's price", speedLast, 0, earningPrice, true},
      {"a coin short of that", speedLast, 0, earningPrice - 1, false},
      {"both tracks complete", speedLast, earningLast, 1'000'000'000'000, false},
  };
  for (const auto& c : cases) {
    data().upgradeLiftingSpeed = c.speedLevel;
    data().upgradeEarningScale = c.earningLevel;
    // The levels above are written without an event. Going through one coin more makes the next
    // line a real change even if the balance already matched.
    SetCoins(c.coins + 1);
    SetCoins(c.coins);  // the coin event updates the badge
    EXPECT_EQ(BadgeShown(), c.shown) << c.what;
  }
}

TEST_F(Controller, TheTapHintAppearsThirtySecondsAfterTheLastTap) {
  // With the frame from SetUp the wait stands just short of 30 seconds here, and the next 0.2
  // takes it past.
  h.Seconds(29.9);
  EXPECT_FALSE(scene.hand->activeSelf());
  h.Seconds(0.2);
  EXPECT_TRUE(scene.hand->activeSelf());
  ASSERT_TRUE(engine::ui::ClickButton("Canvas/BtnLifting"));
  EXPECT_FALSE(scene.hand->activeSelf());
  // The press sets the full wait again instead of only hiding the hand.
  EXPECT_FLOAT_EQ(scene.controller->TimeToShowHand(), 30);
  h.Seconds(29.9);
  EXPECT_FALSE(scene.hand->activeSelf());
  h.Seconds(0.2);
  EXPECT_TRUE(scene.hand->activeSelf());
}

TEST_F(Controller, TheTapHintStaysHiddenWhileAutoLiftRunsAndCountsFromItsEnd) {
  // Brings the hand up first, so the check below shows that auto lift hides it, not that it had
  // yet to appear.
  h.Seconds(30.1);
  ASSERT_TRUE(scene.hand->activeSelf());
  scene.view->SetAutoClick();  // lifts by itself for timeAutoClick (120 s)
  h.Frames(1);
  EXPECT_FALSE(scene.hand->activeSelf()) << "nothing to tap while auto lift runs";
  h.Seconds(119);
  EXPECT_FALSE(scene.hand->activeSelf());
  h.Seconds(2);  // the boost is over
  ASSERT_FALSE(scene.view->autoClick);
  // About 29 seconds after the boost's end at 120. Had the wait gone on counting during the boost,
  // the hand would be up by now. The 2.5 seconds further down take it past 30.
  h.Seconds(28);
  EXPECT_FALSE(scene.hand->activeSelf());
  h.Seconds(2.5);
  EXPECT_TRUE(scene.hand->activeSelf());
}

// 20 presses in 4 seconds used to give 4 lifts and no sign of the other 16.
TEST_F(Controller, EveryPressOfLiftDipsItAndOneThatCannotLiftSaysTheLiftGoesOn) {
  engine::Text* hint = AttachHintLine();
  engine::Transform* button = scene.controller->btnLifting->transform;
  ASSERT_TRUE(scene.view->IsWaiting());
  ASSERT_TRUE(Lift());
  EXPECT_FALSE(scene.view->IsWaiting()) << "a press in the wait lifts at once";
  EXPECT_FALSE(HintLineShown(hint)) << "nothing to say";
  // A few frames into the dip, before the button is back at its full size.
  h.Frames(3);
  EXPECT_LT(button->localScale().x, 1.f) << "the press dips the button";
  h.Seconds(0.3);
  EXPECT_FLOAT_EQ(button->localScale().x, 1.f);

  // No frame runs between this reading and the comparison, so even a tiny change to the lift would
  // come from the press itself.
  const float left = scene.view->TimeLeft();
  ASSERT_TRUE(Lift());  // mid-lift
  EXPECT_FLOAT_EQ(scene.view->TimeLeft(), left) << "the lift under way goes on as it was";
  EXPECT_TRUE(HintLineShown(hint));
  EXPECT_EQ(hint->text, GameController::HINT_LIFTING);
  h.Frames(3);
  EXPECT_LT(button->localScale().x, 1.f) << "that press dips it too";
  h.Seconds(GameController::HINT_PRESS_SECONDS);
  EXPECT_FALSE(HintLineShown(hint)) << "the hint is short";

  // Under auto lift the hint says who lifts.
  scene.view->SetAutoClick();
  h.Frames(2);
  ASSERT_TRUE(Lift());
  EXPECT_EQ(hint->text, GameController::HINT_AUTO_LIFT);
  EXPECT_TRUE(HintLineShown(hint));
}

TEST_F(Controller, SellPulsesWhileASaleWouldPayAPriceTheCoinsDoNot) {
  const GameConfig& config = *GameConfig::INSTANCE;
  const int64_t step = config.listUpgradeLiftingSpeed[1].priceCoin;  // the cheapest price
  const int64_t earning = config.listUpgradeEarningScale[1].priceCoin;
  // The cases below are built on this order of prices. If the configuration changes it, the test
  // stops here instead of failing on cases that no longer mean what they say.
  ASSERT_LT(step, earning);
  ASSERT_LT(earning, config.GetItemConfig(1)->priceCoin);
  // SELL pulses when coins and strength together reach a price that the coins alone do not. With
  // prices of 50 and 100, for example, 50 coins and 49 strength make 99 and stay still, while 50
  // and 50 reach 100. Taking `step - step / 2` keeps the sum exact for an odd price: 15 splits
  // into 7 and 8.
  const struct {
    const char* what;
    int64_t coins, strength;
    bool pulse;
  } cases[] = {
      {"nothing carried", 0, 0, false},
      {"a strength short of the cheapest price", 0, step - 1, false},
      {"strength reaching it", 0, step, true},
      {"coins and strength reaching it together", step / 2, step - step / 2, true},
      {"that price paid already, the next out of reach", step, earning - step - 1, false},
      {"that price paid already, a sale reaching the next", step, earning - step, true},
      {"every price paid already", 1'000'000, 5, false},
  };
  for (const auto& c : cases) {
    Carry(0);
    SetCoins(c.coins);
    Carry(c.strength);
    EXPECT_EQ(scene.controller->SellPulsing(), c.pulse) << c.what;
  }
}

TEST_F(Controller, TheSellCueSaysSoUntilTheFirstSaleOnItAndTheHandPointsAtSell) {
  engine::Text* hint = AttachHintLine();
  const int64_t step = GameConfig::INSTANCE->listUpgradeLiftingSpeed[1].priceCoin;
  engine::Transform* sell = scene.controller->btnSell->transform;
  // Button and hand get different known places, so that pointing at SELL and being back at LIFT
  // can't be mistaken for each other.
  scene.controller->btnSell->rectTransform()->SetAnchoredPosition({-240, 118});
  auto* handRect = scene.hand->GetComponent<engine::RectTransform>();
  handRect->SetAnchoredPosition({100, 100});
  const engine::Vector2 home = handRect->anchoredPosition();
  // Strength equal to the cheapest price is just enough to start the cue.
  Carry(step);
  ASSERT_TRUE(scene.controller->SellPulsing());
  EXPECT_EQ(hint->text, GameController::HINT_SELL);
  EXPECT_TRUE(HintLineShown(hint));
  EXPECT_TRUE(h.log().Contains(std::string("Hint: ") + GameController::HINT_SELL));
  float largest = 1;
  // The pulse swells and shrinks, so a single reading could catch it at its smallest. The largest
  // scale over 60 frames is kept instead.
  for (int i = 0; i < 60; ++i, h.Frames(1)) largest = std::max(largest, sell->localScale().x);
  EXPECT_GT(largest, 1.05f) << "SELL pulses";

  h.Seconds(31);  // long past the tap hint's 30 seconds, still carrying
  ASSERT_TRUE(scene.controller->SellPulsing());
  EXPECT_TRUE(scene.hand->activeSelf());
  const engine::RectTransform* sellRect = scene.controller->btnSell->rectTransform();
  // The expected place is worked out from the button's position and size, so it follows the button
  // if that moves.
  EXPECT_EQ(handRect->anchoredPosition(),
            GameController::HandAtSell(sellRect->anchoredPosition(), sellRect->sizeDelta()))
      << "the hand points at SELL";
  EXPECT_FALSE(HintLineShown(hint)) << "the hint is gone after its seconds";

  ASSERT_TRUE(engine::ui::ClickButton("Canvas/BtnSell"));
  EXPECT_FALSE(scene.controller->SellPulsing());
  // Read straight after the sale with no frame in between: the scale must be put back at once, not
  // left where the pulse had it.
  EXPECT_FLOAT_EQ(sell->localScale().x, 1.f);
  EXPECT_EQ(handRect->anchoredPosition(), home) << "back at LIFT";

  // Learned: the cue pulses again, but the line says nothing.
  SetCoins(0);
  Carry(step);
  EXPECT_TRUE(scene.controller->SellPulsing());
  EXPECT_NE(scene.controller->HintText(), GameController::HINT_SELL);
}

TEST_F(Controller, ALiftCreditsTheItemEquippedWhenItCompletes) {
  scene.controller->OnBtnLiftingClick();
  // Ten frames are a sixth of a second, which is still inside the lift.
  h.Frames(10);
  data().UnlockItem(1);  // equipped mid-lift
  const int64_t before = data().strength;
  h.Seconds(0.5);
  // Exactly one lift's worth of item 1: neither the strength of the item held when the lift began
  // nor two lifts.
  EXPECT_EQ(data().strength - before, GameConfig::INSTANCE->GetItemConfig(1)->strength);
  EXPECT_EQ(scene.textStrength->text, AppUtils::FormatSortNumber(data().strength));
}

TEST_F(Controller, TheMarketingToggleFadesTheListedControlsOnlyInMarketingBuilds) {
  engine::Image* image = scene.imgProgress;
  engine::Text* text = scene.textCoin;
  scene.controller->listSprite = {image};
  scene.controller->listText = {text};
  // Neither 0 nor 1, to show which way an in-between value goes.
  text->color.a = 0.5f;
  scene.controller->OnBtnTestClick();
  EXPECT_FLOAT_EQ(image->color.a, 1);
  scene.controller->isMarketingBuild = true;
  scene.controller->OnBtnTestClick();
  EXPECT_FLOAT_EQ(image->color.a, 0);
  EXPECT_FLOAT_EQ(text->color.a, 1);  // anything but exactly 1 becomes 1
  // Each control flips by its own alpha, so the two stay opposite: the image returns to 1 while
  // the text goes to 0.
  scene.controller->OnBtnTestClick();
  EXPECT_FLOAT_EQ(image->color.a, 1);
  EXPECT_FLOAT_EQ(text->color.a, 0);
}

TEST_F(Controller, TheStartUpRunsOncePerProcess) {
  // The address is kept because a second start-up that built a new record would show as a
  // different one.
  const GameData* record = GameData::INSTANCE.get();
  GameManager::Init();
  EXPECT_EQ(GameData::INSTANCE.get(), record);
  EXPECT_EQ(scene.controller->state, GameState::PLAYING);
}
