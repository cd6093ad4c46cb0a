// The pool of floating "+strength" texts shown at each completed lift. The
// entries are used in turn, whether or not the last use is still showing.
#pragma once

#include <cstdint>
#include <vector>

#include "game/item_text_fx.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"

class ViewShowTextFx : public engine::Behaviour {
 public:
  static inline engine::ProcessLocal<engine::Ref<ViewShowTextFx>> INSTANCE{};

  // At least one entry.
  std::vector<engine::Ref<ItemTextFx>> listTextFxStrength;

  void Awake() override;
  void ShowStrengthFx(int64_t dStrength);

  int32_t nextIndex() const { return indexTextFxStrength; }

 private:
  int32_t indexTextFxStrength = 0;
};
