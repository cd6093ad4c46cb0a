// The item models, as data: each item of the shipped configuration is a few
// coloured primitives around its own origin, about one scene unit across.
// The same description builds the model template "Models/<name>", scaled to
// fit HELD_ITEM_BOX with its bottom centre at the template's origin (so
// every item sits in the same room over the character's head, between the
// head and the height label, and grows with the body that holds it), and,
// where the assets ship no icon for it, draws its icon "Icons/<name>".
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

// The room a held model takes, in the holder's units (the character's body
// is 1.8 tall): width, height and depth. A model keeps its proportions and
// touches the box on at least one axis.
inline constexpr engine::Vector3 HELD_ITEM_BOX{1.3f, 0.52f, 0.4f};

const std::vector<ItemModel>& ItemModels();

// The box around a model's parts, each part taken as its turned box (a
// sphere or cylinder counts as the box around it).
struct ModelBounds {
  engine::Vector3 min, max;
};
ModelBounds BoundsOf(const std::vector<ModelPart>& parts);

// The parts of the model as its template holds them: scaled and moved to
// fit HELD_ITEM_BOX, bottom centre at the origin.
std::vector<ModelPart> HeldParts(const ItemModel& model);

// The front view of a model as RGBA pixels (ICON_SIZE squared, row 0 at the
// top): the parts in their colours with darker outlines, on a light disc so
// dark items stay visible on dark panels.
std::vector<uint8_t> DrawIcon(const ItemModel& model);

}  // namespace app::content
