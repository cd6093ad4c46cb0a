/*
 * Runs one burst of coins at a time: each coin appears near the start point, grows, flies to the
 * end point and is switched off. The active flag doubles as the in-flight mark, so FlyCoin stops,
 * without the sound, at the first coin still active.
 */
#include "game/coin_fly.hpp"

#include "framework/sound.hpp"
#include "game/app_utils.hpp"
#include "game/sound_constant.hpp"
#include "platform/core/log.hpp"
#include "platform/core/transform.hpp"
#include "platform/core/tween.hpp"

void CoinFly::Awake() { INSTANCE = this; }

void CoinFly::FlyCoin() {
  engine::GameObject* start = from.Get();
  if (!start || !to.Get()) {
    engine::Log::Error("CoinFly: the flight has no start or end point; no coins fly");
    return;
  }
  for (const auto& ref : listCoin) {
    engine::GameObject* coin = ref.Get();
    if (!coin) continue;
    // A coin still in the air means the last flight is not over.
    if (coin->activeSelf()) return;
    Launch(*coin, start->transform->position());
  }
  TarvelCommon::SoundManager::Play(SoundConstant::COIN_COLLECTED);
}

// Grows in place, then heads for where the end point is at that moment.
void CoinFly::Launch(engine::GameObject& coin, engine::Vector3 start) {
  const float dx = AppUtils::RandomFloat(-SPREAD_X, SPREAD_X);
  const float dy = AppUtils::RandomFloat(-SPREAD_Y, SPREAD_Y);
  coin.transform->SetPosition(start + engine::Vector3{dx, dy, 0});
  coin.transform->SetLocalScale(engine::Vector3::Zero());
  coin.SetActive(true);
  const float s = AppUtils::RandomFloat(0.6f, 1);
  engine::Ref<engine::GameObject> coinRef(&coin);
  // Copied so that the callback does not need this object to be alive.
  engine::Ref<engine::GameObject> target = to;
  engine::Tweens::Scale(coin.transform, {s, s, s}, GROW_SECONDS).OnComplete([coinRef, target] {
    engine::GameObject* c = coinRef.Get();
    engine::GameObject* end = target.Get();
    if (!c) return;
    if (!end) {
      // Without this the coin would stay active and block later flights.
      c->SetActive(false);
      return;
    }
    // Growth and flight together take 0.3 + 0.5 = 0.8 s, the time for which a coin holds back
    // another burst.
    engine::Tweens::Move(c->transform, end->transform->position(), FLY_SECONDS).OnComplete([coinRef] {
      if (engine::GameObject* done = coinRef.Get()) done->SetActive(false);
    });
  });
}
