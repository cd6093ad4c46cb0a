#include "game/game_controller.hpp"

#include <limits>

#include "game/app_utils.hpp"
#include "game/character.hpp"
#include "game/coin_fly.hpp"
#include "game/game_data.hpp"
#include "game/game_manager.hpp"
#include "game/view_current_item.hpp"
#include "game/view_next_item.hpp"
#include "game/view_show_text_fx.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"

namespace {

// strength × factor in 32-bit floats, truncated toward zero. A product
// beyond the 64-bit range (only a damaged record could carry that much)
// is held at the largest balance instead of converting out of range.
int64_t CoinsForStrength(int64_t strength, float factor) {
  const float coins = static_cast<float>(strength) * factor;
  if (!(coins < 9.2233720368547758e18f)) return coins > 0 ? std::numeric_limits<int64_t>::max() : 0;
  if (coins < -9.2233720368547758e18f) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(coins);
}

std::string Feet(int64_t heightFt) { return AppUtils::FormatNumber(heightFt) + "ft"; }

void Listen(const engine::Ref<engine::Button>& button, engine::Ref<GameController> self,
            void (GameController::*handler)()) {
  if (engine::Button* b = button.Get())
    b->onClick.AddListener([self, handler] {
      if (GameController* controller = self.Get()) (controller->*handler)();
    });
}

}  // namespace

void GameController::Awake() {
  EventMonoBehaviour::Awake();
  INSTANCE = this;
  GameManager::Init();
  BindButtons();
}

void GameController::BindButtons() {
  engine::Ref<GameController> self = this;
  Listen(btnSell, self, &GameController::OnBtnSellClick);
  Listen(btnLifting, self, &GameController::OnBtnLiftingClick);
  Listen(btnBag, self, &GameController::OnBtnBagClick);
  Listen(btnUpgrade, self, &GameController::OnBtnUpgradeClick);
  Listen(btnX2Speed, self, &GameController::OnBtnX2SpeedClick);
  Listen(btnAutoClick, self, &GameController::OnBtnAutoClick);
  Listen(btnSetting, self, &GameController::OnBtnSettingClick);
  Listen(btnTest, self, &GameController::OnBtnTestClick);
}

void GameController::Start() {
  LoadGame();
  ResumeFromLastRun();
  OnStartTimers();
  WriteBestHeight(GameData::INSTANCE->bestHeightFt);
  CheckWarningUpgrade();
}

void GameController::LoadGame() {
  state = GameState::LOADING;
  LoadItem();
  if (engine::Text* label = textStrength.Get()) label->text = AppUtils::FormatSortNumber(GameData::INSTANCE->strength);
  if (engine::Text* label = textCoin.Get()) label->text = AppUtils::FormatSortNumber(GameData::INSTANCE->coin);
  GamePlay();
}

void GameController::GamePlay() {
  state = GameState::PLAYING;
  engine::Ref<GameController> self = this;
  if (ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get())
    view->RunProgress([self] {
      if (GameController* controller = self.Get()) controller->LiftingComplete();
    });
  else
    engine::Log::Error("GameController: the scene has no ViewCurrentItem; the lift cycle does not run");
}

void GameController::LoadItem() {
  const GameConfig& config = *GameConfig::INSTANCE;
  const int32_t id = GameData::INSTANCE->itemIdUsed;
  usedItemConfig = config.GetItemConfig(id);
  nextItemConfig = config.GetNextItemConfig(id);
  if (ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get()) {
    if (usedItemConfig) view->InitItem(*usedItemConfig);
    else engine::Log::Error("GameController: no item has the equipped id " + std::to_string(id));
  }
  if (ViewNextItem* next = ViewNextItem::INSTANCE.Get()) next->InitItem(nextItemConfig);
  if (ViewNextItem2* next2 = ViewNextItem2::INSTANCE.Get()) next2->InitItem(config.GetNextItemConfig2(id));
}

void GameController::LiftingComplete() {
  if (!usedItemConfig) return;
  const int64_t gained = usedItemConfig->strength;
  GameData::INSTANCE->UpdateStrength(gained);
  if (ViewShowTextFx* fx = ViewShowTextFx::INSTANCE.Get()) fx->ShowStrengthFx(gained);
}

float GameController::GetEarningScale() const {
  return GameManager::upgradeStepConfigEarningScale ? GameManager::upgradeStepConfigEarningScale->value : 1.0f;
}

void GameController::OnBtnLiftingClick() {
  timeToShowHand = TIME_TO_SHOW_HAND;
  if (engine::GameObject* h = hand.Get()) h->SetActive(false);
  if (ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get()) view->CheckToLifting();
}

// Nothing carried is not refused: the sale credits 0 and still pushes, saves
// and plays the coin flight.
void GameController::OnBtnSellClick() {
  GameData& data = *GameData::INSTANCE;
  const int64_t carried = data.strength;
  data.UpdateCoin(CoinsForStrength(carried, GetEarningScale()));
  data.UpdateStrength(-carried);
  if (CoinFly* fly = CoinFly::INSTANCE.Get()) fly->FlyCoin();
}

void GameController::Update() {
  // Nothing to tap while auto lift runs: no hint, and its 30 seconds start
  // when the boost ends.
  const ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get();
  if (view && view->autoClick) {
    timeToShowHand = TIME_TO_SHOW_HAND;
    if (engine::GameObject* h = hand.Get(); h && h->activeSelf()) h->SetActive(false);
  }
  timeToShowHand -= engine::Time::deltaTime();
  if (timeToShowHand < 0) {
    timeToShowHand = 0;
    if (engine::GameObject* h = hand.Get()) h->SetActive(true);
  }

  Character* character = Character::INSTANCE.Get();
  if (!character) return;
  const int64_t heightFt = static_cast<int64_t>(character->GetHeightFt());
  if (heightFt == lastHeightFt) return;
  lastHeightFt = heightFt;
  if (engine::WorldText* label = textHeight.Get()) {
    label->text = Feet(heightFt);
    if (engine::GameObject* body = character->body.Get()) {
      const engine::Vector3 bodyScale = body->transform->localScale();
      engine::Vector3 at = label->transform->localPosition();
      at.y = character->GetHeight() + HEIGHT_LABEL_OFFSET * bodyScale.y;
      label->transform->SetLocalPosition(at);
      label->transform->SetLocalScale(bodyScale);
    }
  }
  if (GameData::INSTANCE->UpdateHeightFt(heightFt)) WriteBestHeight(heightFt);
}

void GameController::WriteBestHeight(int64_t heightFt) {
  if (engine::Text* label = textBestHeight.Get()) label->text = "Best: " + Feet(heightFt);
}

void GameController::CheckWarningUpgrade() {
  const GameConfig& config = *GameConfig::INSTANCE;
  const GameData& data = *GameData::INSTANCE;
  const UpgradeStepConfig* speed = config.GetNextLiftingSpeed();
  const UpgradeStepConfig* earning = config.GetNextEarningScale();
  const bool affordable = (speed && data.coin >= speed->priceCoin) || (earning && data.coin >= earning->priceCoin);
  if (engine::GameObject* badge = waringUpgrade.Get()) badge->SetActive(affordable);
}

void GameController::OnBtnTestClick() {
  if (!isMarketingBuild) return;
  auto toggle = [](engine::Graphic* graphic) {
    if (!graphic) return;
    graphic->color.a = graphic->color.a == 1.0f ? 0.0f : 1.0f;
  };
  for (auto& image : listSprite) toggle(image.Get());
  for (auto& text : listText) toggle(text.Get());
}

void GameController::EventUpdateCoin(UpdateCoinEvent&) {
  if (engine::Text* label = textCoin.Get()) label->text = AppUtils::FormatSortNumber(GameData::INSTANCE->coin);
  CheckWarningUpgrade();
}

void GameController::EventUpdateStrength(UpdateStrengthEvent&) {
  if (engine::Text* label = textStrength.Get()) label->text = AppUtils::FormatSortNumber(GameData::INSTANCE->strength);
}

void GameController::EventUseItem(UseItemEvent& e) {
  LoadItem();
  OnUseItemExtra(e);
}
