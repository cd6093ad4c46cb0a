// The item models, as data: each item of the shipped configuration is a few
// coloured primitives around its own origin, about one scene unit across,
// held over the character's head. The same description builds the model
// template "Models/<name>" and, where the assets ship no icon for it, draws
// its icon "Icons/<name>".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/world/shape.hpp"

namespace app::content {

struct ModelPart {
  engine::PrimitiveType type = engine::PrimitiveType::Box;
  engine::Vector3 size{1, 1, 1};
  engine::Vector3 position{};
  uint32_t color = 0xFFFFFF;
  engine::Vector3 euler{};  // degrees
};

struct ItemModel {
  const char* name;  // the template is "Models/" + name
  std::vector<ModelPart> parts;
};

inline constexpr int ICON_SIZE = 128;  // pixels per side

const std::vector<ItemModel>& ItemModels();

// The front view of a model as RGBA pixels (ICON_SIZE squared, row 0 at the
// top): the parts in their colours with darker outlines, on a light disc so
// dark items stay visible on dark panels.
std::vector<uint8_t> DrawIcon(const ItemModel& model);

}  // namespace app::content
