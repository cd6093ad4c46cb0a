#include "app/content/scenery.hpp"

#include <array>
#include <cmath>
#include <string>

#include "game/character.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/world/shape.hpp"

namespace app::content {

namespace {

using engine::GameObject;
using engine::PrimitiveType;
using engine::Transform;
using engine::Vector3;

constexpr float Units(float feet) { return feet / Character::UNIT_TO_FT; }

constexpr float FENCE_FT = 4, DOOR_FT = 7, RIM_FT = 10, LAMP_FT = 15, TREE_FT = 22, HOUSE_FT = 30, HILL_FT = 48;

constexpr std::array<Landmark, 7> LANDMARKS{{
    {"Fence", FENCE_FT},
    {"Shed/Door", DOOR_FT},
    {"Hoop/Rim", RIM_FT},
    {"Lamp", LAMP_FT},
    {"Tree", TREE_FT},
    {"House", HOUSE_FT},
    {"Hill", HILL_FT},
}};

GameObject* Group(const char* name, Transform* parent) { return GameObject::Create(name, parent); }

// A shape given by its extent on each axis (min and max corners), turned
// about z by `turnZ` degrees around its centre.
GameObject* Piece(const std::string& name, Transform* parent, PrimitiveType type, Vector3 min, Vector3 max,
                  uint32_t color, float turnZ = 0) {
  GameObject* object = GameObject::Create(name, parent);
  object->transform->SetLocalPosition((min + max) * 0.5f);
  if (turnZ != 0) object->transform->SetLocalEulerAngles({0, 0, turnZ});
  auto* shape = object->AddComponent<engine::Shape>();
  shape->type = type;
  shape->size = max - min;
  shape->color = engine::Color::Hex(color);
  return object;
}
GameObject* Box(const std::string& name, Transform* parent, Vector3 min, Vector3 max, uint32_t color) {
  return Piece(name, parent, PrimitiveType::Box, min, max, color);
}
// A flat upright panel facing the camera, from (x0, y0) to (x1, y1) at
// depth z: one face, one colour, one rect for the front-end to fill.
GameObject* Panel(const std::string& name, Transform* parent, float x0, float y0, float x1, float y1, float z,
                  uint32_t color) {
  return Box(name, parent, {x0, y0, z}, {x1, y1, z}, color);
}
// A flat square turned on its corner, its top corner at `top`, its side
// corners `half` out from the middle.
GameObject* Diamond(const std::string& name, Transform* parent, float x, float top, float half, float z,
                    uint32_t color) {
  const float side = half * std::sqrt(2.0f);
  const float y = top - half;
  return Piece(name, parent, PrimitiveType::Box, {x - side / 2, y - side / 2, z}, {x + side / 2, y + side / 2, z},
               color, 45);
}

// The ground, a slab whose top ends just in front of the character (the
// camera backs away from it) and whose front face fills the view below
// that edge; above the far edge, the camera's background is the sky.
void BuildGround(Transform* scenery) {
  Box("Ground", scenery, {-300, -300, -60}, {300, 0, 3}, 0x27402C);
  // The mat under the character's feet.
  Box("Mat", scenery, {-1.2f, 0, -0.8f}, {1.2f, 0.02f, 0.8f}, 0x2F3B52);
}

// Boards with a rail on top and a few posts, across the whole view behind
// the character.
void BuildFence(Transform* scenery) {
  constexpr float TOP = Units(FENCE_FT), Z = -2.8f, LEFT = -40, RIGHT = 14;
  GameObject* fence = Group("Fence", scenery);
  Panel("Boards", fence->transform, LEFT, 0, RIGHT, TOP - 0.1f, Z, 0x5C4634);
  Panel("Rail", fence->transform, LEFT, TOP - 0.1f, RIGHT, TOP, Z + 0.02f, 0x6E5640);
  for (float x : {-7.0f, -1.0f, 3.2f})
    Panel("Post", fence->transform, x - 0.07f, 0, x + 0.07f, TOP - 0.1f, Z + 0.02f, 0x46362A);
}

// A garden shed whose door stands right beside the character.
void BuildShed(Transform* scenery) {
  constexpr float FRONT = -SCENERY_DEPTH;
  GameObject* shed = Group("Shed", scenery);
  Transform* t = shed->transform;
  Panel("Walls", t, -2.0f, 0, -0.5f, 2.3f, FRONT - 0.04f, 0x6E4B2E);
  Panel("Roof", t, -2.1f, 2.3f, -0.4f, 2.42f, FRONT, 0x3B2A22);
  GameObject* door = Panel("Door", t, -1.5f, 0, -0.66f, Units(DOOR_FT), FRONT - 0.02f, 0xB07A45);
  Panel("Knob", door->transform, 0.28f, -0.07f, 0.34f, -0.01f, 0.01f, 0xE8C05A);
}

// A basketball hoop on the shed's roof: the rim at its regulation height,
// the board behind it.
void BuildHoop(Transform* scenery) {
  constexpr float X = -1.4f, POLE = -1.2f, BOARD = -1.3f, RIM = Units(RIM_FT);
  GameObject* hoop = Group("Hoop", scenery);
  Transform* t = hoop->transform;
  Panel("Pole", t, POLE - 0.06f, 2.42f, POLE + 0.06f, 3.4f, BOARD - 0.6f, 0x5A6470);
  Panel("Board", t, X - 0.9f, 2.9f, X + 0.9f, 3.95f, BOARD, 0xC9D2DC);
  Panel("Square", t, X - 0.3f, RIM, X + 0.3f, RIM + 0.45f, BOARD + 0.01f, 0xE8601C);
  Panel("Inner", t, X - 0.25f, RIM + 0.05f, X + 0.25f, RIM + 0.4f, BOARD + 0.02f, 0xC9D2DC);
  Panel("Rim", t, X - 0.23f, RIM - 0.04f, X + 0.23f, RIM, BOARD + 0.4f, 0xE8601C);
}

// A street lamp, its light hanging toward the character.
void BuildLamp(Transform* scenery) {
  constexpr float X = -3.9f, Z = -1.9f, TOP = Units(LAMP_FT);
  GameObject* lamp = Group("Lamp", scenery);
  Transform* t = lamp->transform;
  Panel("Post", t, X - 0.07f, 0, X + 0.07f, TOP - 0.1f, Z, 0x39424E);
  Panel("Arm", t, X, TOP - 0.2f, X + 0.85f, TOP - 0.12f, Z, 0x39424E);
  Panel("Head", t, X + 0.6f, TOP - 0.2f, X + 1.1f, TOP, Z + 0.01f, 0x2E353F);
  Panel("Light", t, X + 0.66f, TOP - 0.26f, X + 1.04f, TOP - 0.2f, Z + 0.01f, 0xFFE08A);
}

// A trunk under a crown of two squares on their corners.
void BuildTree(Transform* scenery) {
  constexpr float X = -4.8f, Z = -4.2f, TOP = Units(TREE_FT);
  GameObject* tree = Group("Tree", scenery);
  Transform* t = tree->transform;
  Panel("Trunk", t, X - 0.25f, 0, X + 0.25f, 3.6f, Z, 0x5B3E2B);
  Diamond("Crown", t, X, TOP - 1.0f, 1.8f, Z + 0.01f, 0x2E6B3A);
  Diamond("Top", t, X, TOP, 1.2f, Z + 0.02f, 0x357A42);
}

// Three storeys under a flat roof, with lit windows and a front door the
// size of the shed's. Out of view, left of the picture, until the camera
// has backed away from a character some feet taller than at the start.
void BuildHouse(Transform* scenery) {
  constexpr float LEFT = -11.0f, RIGHT = -4.7f, FRONT = -6.5f, TOP = Units(HOUSE_FT);
  GameObject* house = Group("House", scenery);
  Transform* t = house->transform;
  Panel("Walls", t, LEFT, 0, RIGHT, TOP - 0.3f, FRONT, 0xB8A58A);
  Panel("Roof", t, LEFT - 0.15f, TOP - 0.3f, RIGHT + 0.15f, TOP, FRONT + 0.01f, 0x6B5A48);
  Panel("Door", t, RIGHT - 1.4f, 0, RIGHT - 0.4f, Units(DOOR_FT), FRONT + 0.01f, 0x5A3A28);
  for (int storey = 0; storey < 3; ++storey)
    for (float x : {LEFT + 1.0f, LEFT + 3.4f}) {
      const float y = 0.9f + 2.8f * static_cast<float>(storey);
      Panel("Window", t, x, y, x + 1.4f, y + 1.3f, FRONT + 0.01f, 0xF3D27A);
    }
}

// A steep knoll of three tiers behind the house, out of view at the start.
void BuildHill(Transform* scenery) {
  constexpr float TOP = Units(HILL_FT), Z = -12;
  GameObject* hill = Group("Hill", scenery);
  const float tiers[][2] = {{-14.5f, -6.4f}, {-13.3f, -7.6f}, {-11.8f, -9.0f}};
  for (int i = 0; i < 3; ++i) {
    const float y0 = TOP * static_cast<float>(i) / 3, y1 = TOP * static_cast<float>(i + 1) / 3;
    Panel("Tier", hill->transform, tiers[i][0], y0, tiers[i][1], y1, Z, i % 2 ? 0x2F4E3A : 0x2A4636);
  }
}

}  // namespace

std::span<const Landmark> Landmarks() { return LANDMARKS; }

void BuildScenery() {
  GameObject* scenery = GameObject::Create("Scenery");
  Transform* t = scenery->transform;
  BuildGround(t);
  BuildHill(t);
  BuildHouse(t);
  BuildTree(t);
  BuildLamp(t);
  BuildFence(t);
  BuildHoop(t);
  BuildShed(t);
}

}  // namespace app::content
