// The coins that fly from the sell button to the coin counter after a sale.
// Purely visual: the coins are credited before the flight starts. A sale
// made while the previous flight is still in the air shows nothing new.
#pragma once

#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"

class CoinFly : public engine::Behaviour {
 public:
  static constexpr float SPREAD_X = 50;
  static constexpr float SPREAD_Y = 100;
  static constexpr float GROW_SECONDS = 0.3f;
  static constexpr float FLY_SECONDS = 0.5f;

  static inline engine::ProcessLocal<engine::Ref<CoinFly>> INSTANCE{};

  engine::Ref<engine::GameObject> from;
  engine::Ref<engine::GameObject> to;
  // Each coin is inactive while idle.
  std::vector<engine::Ref<engine::GameObject>> listCoin;

  void Awake() override;
  void FlyCoin();

 private:
  void Launch(engine::GameObject& coin, engine::Vector3 start);
};
