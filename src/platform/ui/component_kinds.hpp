// The bits of Behaviour::componentKinds() the screen controls use: the types
// the layout walk, the pointer router and the front-end look up on every
// frame, found by a bit test rather than a dynamic_cast.
#pragma once

#include <cstdint>

namespace engine::ui_kind {
inline constexpr uint32_t kRectTransform = 1u << 0;
inline constexpr uint32_t kCanvas = 1u << 1;
inline constexpr uint32_t kGraphic = 1u << 2;
inline constexpr uint32_t kImage = 1u << 3;
inline constexpr uint32_t kText = 1u << 4;
inline constexpr uint32_t kSelectable = 1u << 5;
inline constexpr uint32_t kButton = 1u << 6;
inline constexpr uint32_t kGridLayout = 1u << 7;
}  // namespace engine::ui_kind
