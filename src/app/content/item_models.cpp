/*
 * Keeps the item models as lists of coloured primitive shapes and turns each model into an object
 * to be held overhead and, where needed, a picture for its icon. RegisterItemModels walks the
 * list, registers a builder for every model and draws an icon only when the assets have no PNG of
 * that name. The held object takes its parts through HeldParts, which scales and shifts them. The
 * icon uses the parts at their listed size and casts one ray per pixel at them through the
 * interval helpers. The list is made once on first use, and the registered builders keep
 * references into it.
 */
#include "app/content/item_models.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <optional>

#include "app/content/content.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/paths.hpp"
#include "platform/storage/pictures.hpp"
#include "platform/storage/resources.hpp"

namespace app::content {

namespace {

using engine::PrimitiveType;
using engine::Vector3;
constexpr PrimitiveType BOX = PrimitiveType::Box;
constexpr PrimitiveType SPHERE = PrimitiveType::Sphere;
constexpr PrimitiveType CYLINDER = PrimitiveType::Cylinder;
constexpr PrimitiveType CAPSULE = PrimitiveType::Capsule;

// A wheel seen from the side: a cylinder turned to face the viewer.
ModelPart Wheel(float diameter, Vector3 at, uint32_t color = 0x212121) {
  // A cylinder's axis is y, so 90 degrees about x points it at the viewer and the round face
  // shows. The 0.08 thickness then lies along z, which puts the front face 0.04 ahead of `at`.
  return {CYLINDER, {diameter, 0.08f, diameter}, at, color, {90, 0, 0}};
}
// A bar lying along x.
ModelPart BarX(PrimitiveType type, Vector3 size, Vector3 at, uint32_t color) {
  // The size is given as if the bar stood upright: y is its length and becomes the extent along x
  // after the quarter turn. The barbell's {0.05, 1.6, 0.05} is therefore 1.6 wide and 0.05 high.
  return {type, size, at, color, {0, 0, 90}};
}

// Parts laid out upright, turned together by `degrees` about the view axis
// (positions and the parts' own turns alike; parts turned about z only).
std::vector<ModelPart> Tilted(float degrees, std::vector<ModelPart> parts) {
  // The usual plane rotation, counter-clockwise for positive degrees with x right and y up. At 35
  // degrees the feather's quill centre {0, -0.38} moves to about {0.22, -0.31}, down and to the
  // right.
  const float a = degrees * std::numbers::pi_v<float> / 180, c = std::cos(a), s = std::sin(a);
  for (ModelPart& part : parts) {
    const Vector3 p = part.position;
    part.position = {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
    // Adding the angles is correct only while x and y turns are zero, so a Wheel must not be
    // passed through here.
    part.euler.z += degrees;
  }
  return parts;
}

// Each part is type, full size, centre, colour and an optional turn in degrees, with y up and +z
// towards the viewer. A detail laid over another part needs a front face further forward, or the
// icon will not show it: the car's window is 0.39 deep over a 0.38 cabin, so it leads by 0.005.
// Models may use any overall scale and centre, since both the held object and the icon are fitted
// afterwards. The name becomes part of the "Models/" and "Icons/" keys.
std::vector<ItemModel> MakeModels() {
  return {
      {"feather", Tilted(35,
                         {// The vane, wider on one side, with a blue tip and a few barbs.
                          {SPHERE, {0.2f, 0.7f, 0.03f}, {-0.05f, 0.1f, 0}, 0xFAF6EE},
                          {SPHERE, {0.14f, 0.62f, 0.03f}, {0.04f, 0.07f, 0}, 0xF1EADB},
                          {SPHERE, {0.2f, 0.24f, 0.032f}, {-0.03f, 0.34f, 0}, 0x4F86D9},
                          {BOX, {0.15f, 0.014f, 0.034f}, {-0.07f, -0.02f, 0}, 0xC9BFAA, {0, 0, -28}},
                          {BOX, {0.15f, 0.014f, 0.034f}, {-0.07f, 0.12f, 0}, 0xC9BFAA, {0, 0, -28}},
                          {BOX, {0.1f, 0.014f, 0.034f}, {0.05f, 0.0f, 0}, 0xC9BFAA, {0, 0, 28}},
                          // The shaft through it, and the bare quill below.
                          {CAPSULE, {0.028f, 0.76f, 0.038f}, {0, 0.04f, 0}, 0xD8C7A0},
                          {CAPSULE, {0.04f, 0.26f, 0.04f}, {0, -0.38f, 0}, 0xE9DEC3}})},
      {"apple",
       {{SPHERE, {0.5f, 0.46f, 0.5f}, {}, 0xD62828},
        {CYLINDER, {0.04f, 0.14f, 0.04f}, {0, 0.28f, 0}, 0x6B4226},
        {BOX, {0.16f, 0.05f, 0.06f}, {0.09f, 0.3f, 0}, 0x4CAF50, {0, 0, 25}}}},
      {"book",
       {{BOX, {0.48f, 0.62f, 0.16f}, {}, 0x2F5DA8},
        {BOX, {0.04f, 0.58f, 0.14f}, {0.25f, 0, 0}, 0xF4F1E8},
        {BOX, {0.3f, 0.08f, 0.17f}, {0, 0.14f, 0}, 0xF2C94C}}},
      {"brick",
       {{BOX, {0.6f, 0.26f, 0.3f}, {}, 0xB5482E},
        {BOX, {0.6f, 0.05f, 0.31f}, {0, -0.105f, 0}, 0x8E3520}}},
      {"dumbbell",
       {BarX(CYLINDER, {0.06f, 0.8f, 0.06f}, {}, 0x9E9E9E),
        BarX(CYLINDER, {0.28f, 0.14f, 0.28f}, {-0.3f, 0, 0}, 0x333333),
        BarX(CYLINDER, {0.28f, 0.14f, 0.28f}, {0.3f, 0, 0}, 0x333333)}},
      {"kettlebell",
       {{SPHERE, {0.5f, 0.46f, 0.5f}, {0, -0.08f, 0}, 0x2B2B2B},
        {BOX, {0.34f, 0.06f, 0.08f}, {0, 0.3f, 0}, 0x3A3A3A},
        {CYLINDER, {0.06f, 0.2f, 0.06f}, {-0.15f, 0.21f, 0}, 0x3A3A3A},
        {CYLINDER, {0.06f, 0.2f, 0.06f}, {0.15f, 0.21f, 0}, 0x3A3A3A}}},
      {"barbell",
       {BarX(CYLINDER, {0.05f, 1.6f, 0.05f}, {}, 0xBDBDBD),
        BarX(CYLINDER, {0.44f, 0.08f, 0.44f}, {-0.58f, 0, 0}, 0x1E1E1E),
        BarX(CYLINDER, {0.44f, 0.08f, 0.44f}, {0.58f, 0, 0}, 0x1E1E1E),
        BarX(CYLINDER, {0.34f, 0.07f, 0.34f}, {-0.66f, 0, 0}, 0xC62828),
        BarX(CYLINDER, {0.34f, 0.07f, 0.34f}, {0.66f, 0, 0}, 0xC62828)}},
      {"tire",
       {Wheel(0.7f, {}, 0x212121), Wheel(0.38f, {0, 0, 0.01f}, 0x9E9E9E), Wheel(0.12f, {0, 0, 0.02f}, 0x616161)}},
      {"anvil",
       {{BOX, {0.34f, 0.12f, 0.28f}, {0, -0.22f, 0}, 0x424242},
        {BOX, {0.2f, 0.16f, 0.2f}, {0, -0.08f, 0}, 0x4F4F4F},
        {BOX, {0.56f, 0.16f, 0.26f}, {0.04f, 0.08f, 0}, 0x5A5A5A},
        BarX(CAPSULE, {0.12f, 0.28f, 0.12f}, {-0.3f, 0.1f, 0}, 0x5A5A5A)}},
      {"fridge",
       {{BOX, {0.5f, 0.9f, 0.46f}, {}, 0xECEFF1},
        {BOX, {0.51f, 0.02f, 0.47f}, {0, 0.18f, 0}, 0x90A4AE},
        {BOX, {0.03f, 0.14f, 0.04f}, {0.19f, 0.3f, 0.24f}, 0x78909C},
        {BOX, {0.03f, 0.14f, 0.04f}, {0.19f, 0.02f, 0.24f}, 0x78909C}}},
      {"piano",
       {{BOX, {0.8f, 0.6f, 0.34f}, {0, 0.05f, 0}, 0x1B1B1B},
        {BOX, {0.78f, 0.07f, 0.2f}, {0, -0.1f, 0.2f}, 0xFAFAFA},
        {BOX, {0.7f, 0.03f, 0.06f}, {0, -0.075f, 0.28f}, 0x333333},
        {BOX, {0.06f, 0.24f, 0.06f}, {-0.34f, -0.37f, 0.2f}, 0x1B1B1B},
        {BOX, {0.06f, 0.24f, 0.06f}, {0.34f, -0.37f, 0.2f}, 0x1B1B1B}}},
      {"cow",
       {{BOX, {0.7f, 0.36f, 0.36f}, {}, 0xFAFAFA},
        {BOX, {0.2f, 0.16f, 0.37f}, {-0.1f, 0.04f, 0}, 0x212121},
        {BOX, {0.14f, 0.12f, 0.37f}, {0.18f, -0.06f, 0}, 0x212121},
        {BOX, {0.24f, 0.24f, 0.24f}, {0.42f, 0.16f, 0}, 0xFAFAFA},
        {BOX, {0.12f, 0.1f, 0.25f}, {0.5f, 0.1f, 0}, 0xF8BBD0},
        {CYLINDER, {0.08f, 0.24f, 0.08f}, {-0.26f, -0.3f, 0}, 0xFAFAFA},
        {CYLINDER, {0.08f, 0.24f, 0.08f}, {0.26f, -0.3f, 0}, 0xFAFAFA}}},
      {"boat",
       {{BOX, {0.9f, 0.2f, 0.34f}, {0, -0.2f, 0}, 0x8D5524},
        {BOX, {0.7f, 0.08f, 0.3f}, {0, -0.33f, 0}, 0x6D4C41},
        {CYLINDER, {0.04f, 0.7f, 0.04f}, {0, 0.15f, 0}, 0x5D4037},
        {BOX, {0.34f, 0.5f, 0.02f}, {0.18f, 0.16f, 0}, 0xFFFDE7}}},
      {"car",
       {{BOX, {0.9f, 0.22f, 0.4f}, {0, -0.06f, 0}, 0xE53935},
        {BOX, {0.5f, 0.2f, 0.38f}, {-0.05f, 0.15f, 0}, 0xE53935},
        {BOX, {0.42f, 0.12f, 0.39f}, {-0.05f, 0.15f, 0}, 0x90CAF9},
        Wheel(0.22f, {-0.28f, -0.18f, 0.2f}), Wheel(0.22f, {0.28f, -0.18f, 0.2f})}},
      {"elephant",
       {{SPHERE, {0.7f, 0.48f, 0.44f}, {0, 0.02f, 0}, 0x9E9E9E},
        {SPHERE, {0.34f, 0.34f, 0.34f}, {0.38f, 0.14f, 0}, 0x9E9E9E},
        {SPHERE, {0.22f, 0.28f, 0.06f}, {0.3f, 0.16f, 0.16f}, 0x8A8A8A},
        {CAPSULE, {0.08f, 0.32f, 0.08f}, {0.54f, -0.04f, 0}, 0x9E9E9E, {0, 0, 15}},
        {CYLINDER, {0.12f, 0.22f, 0.12f}, {-0.2f, -0.28f, 0}, 0x9E9E9E},
        {CYLINDER, {0.12f, 0.22f, 0.12f}, {0.2f, -0.28f, 0}, 0x9E9E9E}}},
      {"truck",
       {{BOX, {0.3f, 0.36f, 0.4f}, {0.36f, -0.02f, 0}, 0x1E88E5},
        {BOX, {0.2f, 0.14f, 0.41f}, {0.38f, 0.06f, 0}, 0x90CAF9},
        {BOX, {0.62f, 0.46f, 0.42f}, {-0.12f, 0.03f, 0}, 0xECEFF1},
        Wheel(0.2f, {-0.3f, -0.24f, 0.22f}), Wheel(0.2f, {0.0f, -0.24f, 0.22f}),
        Wheel(0.2f, {0.36f, -0.24f, 0.22f})}},
      {"bus",
       {{BOX, {1.1f, 0.4f, 0.38f}, {}, 0xFBC02D},
        {BOX, {0.96f, 0.12f, 0.39f}, {0, 0.06f, 0}, 0x90CAF9},
        Wheel(0.2f, {-0.36f, -0.22f, 0.2f}), Wheel(0.2f, {0.36f, -0.22f, 0.2f})}},
      {"tank",
       {{BOX, {0.96f, 0.12f, 0.5f}, {0, -0.24f, 0}, 0x333333},
        {BOX, {0.9f, 0.2f, 0.46f}, {0, -0.1f, 0}, 0x556B2F},
        {BOX, {0.44f, 0.18f, 0.36f}, {-0.04f, 0.09f, 0}, 0x6B8E23},
        BarX(CYLINDER, {0.06f, 0.5f, 0.06f}, {0.42f, 0.1f, 0}, 0x556B2F)}},
      {"whale",
       {BarX(CAPSULE, {0.4f, 1.0f, 0.36f}, {}, 0x1565C0),
        BarX(CAPSULE, {0.26f, 0.8f, 0.3f}, {0.02f, -0.08f, 0.04f}, 0xBBDEFB),
        {BOX, {0.08f, 0.3f, 0.1f}, {-0.52f, 0.12f, 0}, 0x1565C0, {0, 0, -30}},
        {SPHERE, {0.05f, 0.05f, 0.05f}, {0.3f, 0.03f, 0.18f}, 0x111111}}},
      {"locomotive",
       {BarX(CYLINDER, {0.34f, 0.7f, 0.34f}, {0.08f, 0, 0}, 0x263238),
        {BOX, {0.3f, 0.44f, 0.4f}, {-0.38f, 0.06f, 0}, 0x37474F},
        {CYLINDER, {0.1f, 0.2f, 0.1f}, {0.3f, 0.24f, 0}, 0x212121},
        {BOX, {0.98f, 0.06f, 0.36f}, {0, -0.16f, 0}, 0x212121},
        Wheel(0.24f, {-0.3f, -0.24f, 0.2f}, 0xC62828), Wheel(0.24f, {0.0f, -0.24f, 0.2f}, 0xC62828),
        Wheel(0.24f, {0.3f, -0.24f, 0.2f}, 0xC62828)}},
      {"house",
       {{BOX, {0.52f, 0.52f, 0.46f}, {0, 0.14f, 0}, 0xC62828, {0, 0, 45}},
        {BOX, {0.7f, 0.5f, 0.5f}, {0, -0.12f, 0}, 0xFFE0B2},
        {BOX, {0.14f, 0.24f, 0.51f}, {0, -0.25f, 0}, 0x6D4C41},
        {BOX, {0.14f, 0.12f, 0.51f}, {0.2f, -0.06f, 0}, 0x90CAF9},
        {BOX, {0.08f, 0.16f, 0.1f}, {0.2f, 0.36f, 0}, 0x8D6E63}}},
      {"airplane",
       {BarX(CAPSULE, {0.16f, 1.1f, 0.16f}, {}, 0xECEFF1),
        {BOX, {0.6f, 0.04f, 0.17f}, {0.1f, 0.03f, 0}, 0x1E88E5},
        {BOX, {0.28f, 0.05f, 0.9f}, {0.02f, -0.03f, 0}, 0xCFD8DC},
        {BOX, {0.16f, 0.26f, 0.03f}, {-0.48f, 0.14f, 0}, 0x1E88E5, {0, 0, -20}},
        BarX(CYLINDER, {0.1f, 0.2f, 0.1f}, {0.05f, -0.1f, 0.25f}, 0x90A4AE)}},
      {"lighthouse",
       {{CYLINDER, {0.26f, 0.8f, 0.26f}, {0, -0.05f, 0}, 0xFAFAFA},
        {CYLINDER, {0.27f, 0.12f, 0.27f}, {0, -0.25f, 0}, 0xD32F2F},
        {CYLINDER, {0.27f, 0.12f, 0.27f}, {0, 0.05f, 0}, 0xD32F2F},
        {CYLINDER, {0.2f, 0.14f, 0.2f}, {0, 0.42f, 0}, 0xFFEB3B},
        {SPHERE, {0.24f, 0.14f, 0.24f}, {0, 0.5f, 0}, 0xD32F2F},
        {BOX, {0.4f, 0.08f, 0.4f}, {0, -0.47f, 0}, 0x757575}}},
      {"ship",
       {{BOX, {1.1f, 0.26f, 0.4f}, {0, -0.2f, 0}, 0x263238},
        {BOX, {1.0f, 0.08f, 0.41f}, {0, -0.3f, 0}, 0xC62828},
        {BOX, {0.5f, 0.2f, 0.34f}, {-0.1f, 0.03f, 0}, 0xFAFAFA},
        {BOX, {0.26f, 0.14f, 0.3f}, {-0.16f, 0.2f, 0}, 0xFAFAFA},
        {CYLINDER, {0.12f, 0.22f, 0.12f}, {0.14f, 0.22f, 0}, 0xF57C00}}},
      {"skyscraper",
       {{BOX, {0.34f, 1.1f, 0.34f}, {}, 0x546E7A},
        {BOX, {0.3f, 0.03f, 0.35f}, {0, 0.4f, 0}, 0x90CAF9},
        {BOX, {0.3f, 0.03f, 0.35f}, {0, 0.2f, 0}, 0x90CAF9},
        {BOX, {0.3f, 0.03f, 0.35f}, {0, 0.0f, 0}, 0x90CAF9},
        {BOX, {0.3f, 0.03f, 0.35f}, {0, -0.2f, 0}, 0x90CAF9},
        {BOX, {0.3f, 0.03f, 0.35f}, {0, -0.4f, 0}, 0x90CAF9},
        {CYLINDER, {0.02f, 0.2f, 0.02f}, {0, 0.65f, 0}, 0x37474F}}},
      {"bridge",
       {{BOX, {1.2f, 0.06f, 0.3f}, {0, -0.1f, 0}, 0x8D6E63},
        {BOX, {0.08f, 0.6f, 0.1f}, {-0.32f, 0.08f, 0}, 0xC62828},
        {BOX, {0.08f, 0.6f, 0.1f}, {0.32f, 0.08f, 0}, 0xC62828},
        {BOX, {0.02f, 0.55f, 0.02f}, {-0.16f, 0.155f, 0}, 0xBDBDBD, {0, 0, 35.4f}},
        {BOX, {0.02f, 0.55f, 0.02f}, {0.16f, 0.155f, 0}, 0xBDBDBD, {0, 0, -35.4f}},
        {BOX, {0.02f, 0.53f, 0.02f}, {-0.46f, 0.155f, 0}, 0xBDBDBD, {0, 0, -31.9f}},
        {BOX, {0.02f, 0.53f, 0.02f}, {0.46f, 0.155f, 0}, 0xBDBDBD, {0, 0, 31.9f}}}},
      {"pyramid",
       {{BOX, {1.0f, 0.16f, 0.6f}, {0, -0.3f, 0}, 0xE0B872},
        {BOX, {0.8f, 0.16f, 0.5f}, {0, -0.14f, 0}, 0xD4A55A},
        {BOX, {0.6f, 0.16f, 0.4f}, {0, 0.02f, 0}, 0xE0B872},
        {BOX, {0.4f, 0.16f, 0.3f}, {0, 0.18f, 0}, 0xD4A55A},
        {BOX, {0.2f, 0.16f, 0.2f}, {0, 0.34f, 0}, 0xE0B872}}},
      {"mountain",
       {{BOX, {0.56f, 0.56f, 0.46f}, {0, -0.21f, 0}, 0x6D6D6D, {0, 0, 45}},
        {BOX, {0.4f, 0.4f, 0.4f}, {0.3f, -0.21f, -0.02f}, 0x7A7A7A, {0, 0, 45}},
        {BOX, {0.16f, 0.16f, 0.47f}, {0, 0.07f, 0}, 0xFFFFFF, {0, 0, 45}},
        {BOX, {1.1f, 0.42f, 0.52f}, {0, -0.42f, 0}, 0x4E6B3A}}},
      {"iceberg",
       {{BOX, {0.5f, 0.5f, 0.4f}, {0, 0.02f, 0}, 0xE3F2FD, {0, 0, 45}},
        {BOX, {0.36f, 0.36f, 0.38f}, {0.25f, -0.06f, 0}, 0xBBDEFB, {0, 0, 30}},
        {BOX, {1.1f, 0.26f, 0.45f}, {0, -0.3f, 0}, 0x1976D2}}},
      {"island",
       {{BOX, {1.1f, 0.1f, 0.5f}, {0, -0.32f, 0}, 0x29B6F6},
        {SPHERE, {0.8f, 0.26f, 0.44f}, {0, -0.26f, 0}, 0xFFE082},
        {CAPSULE, {0.06f, 0.5f, 0.06f}, {0.06f, 0.0f, 0}, 0x8D6E63, {0, 0, -10}},
        {BOX, {0.34f, 0.05f, 0.1f}, {-0.04f, 0.24f, 0}, 0x43A047, {0, 0, 25}},
        {BOX, {0.34f, 0.05f, 0.1f}, {0.24f, 0.24f, 0}, 0x43A047, {0, 0, -25}}}},
      {"moon",
       {{SPHERE, {0.8f, 0.8f, 0.8f}, {}, 0xCFD8DC},
        {SPHERE, {0.16f, 0.16f, 0.16f}, {-0.15f, 0.12f, 0.34f}, 0xB0BEC5},
        {SPHERE, {0.12f, 0.12f, 0.12f}, {0.18f, -0.1f, 0.33f}, 0xB0BEC5},
        {SPHERE, {0.08f, 0.08f, 0.08f}, {0.05f, 0.25f, 0.32f}, 0xB0BEC5}}},
      {"earth",
       {{SPHERE, {0.86f, 0.86f, 0.86f}, {}, 0x1E88E5},
        {SPHERE, {0.3f, 0.22f, 0.1f}, {-0.15f, 0.12f, 0.38f}, 0x43A047},
        {SPHERE, {0.22f, 0.3f, 0.1f}, {0.18f, -0.1f, 0.37f}, 0x43A047},
        {SPHERE, {0.3f, 0.08f, 0.3f}, {0, 0.4f, 0}, 0xFAFAFA}}},
  };
}

// Makes one child per part under a root whose origin is the model's bottom centre, because
// HeldParts has already moved the parts there. Whoever places the root therefore places the point
// the item rests on.
engine::GameObject* BuildModel(const ItemModel& model) {
  engine::GameObject* root = engine::GameObject::Create(model.name);
  // A local copy at held size; the shared list keeps the listed sizes, which DrawIcon reads.
  const std::vector<ModelPart> parts = HeldParts(model);
  for (size_t i = 0; i < parts.size(); ++i) {
    const ModelPart& part = parts[i];
    engine::GameObject* piece = engine::GameObject::Create("Part" + std::to_string(i), root->transform);
    piece->transform->SetLocalPosition(part.position);
    piece->transform->SetLocalEulerAngles(part.euler);
    auto* shape = piece->AddComponent<engine::Shape>();
    shape->type = part.type;
    shape->size = part.size;
    shape->color = engine::Color::Hex(part.color);
  }
  return root;
}

// --- Icons: a front view by casting one ray per pixel along -z ---

struct Interval {
  // Ray parameters where a ray goes into and comes out of a shape, with enter not above exit.
  // Infinite ends mean that this test sets no limit on the ray.
  float enter, exit;
};

// The stretch of ray inside both shapes. A miss in either one is a miss in the result, so calls
// can be nested without checks in between.
std::optional<Interval> Intersect(std::optional<Interval> a, std::optional<Interval> b) {
  if (!a || !b) return std::nullopt;
  Interval r{std::max(a->enter, b->enter), std::min(a->exit, b->exit)};
  // Intervals that do not overlap give enter above exit. Equal ends, where the ray only touches,
  // still count as a hit.
  if (r.enter > r.exit) return std::nullopt;
  return r;
}

// Where o + t d lies within -1..1 on one axis.
std::optional<Interval> Slab(float o, float d) {
  constexpr float INF = std::numeric_limits<float>::infinity();
  // A ray parallel to the two faces never crosses them, and the division below would blow up. It
  // is inside for its whole length or not at all, and lying exactly on a face counts as inside.
  if (std::fabs(d) < 1e-9f) {
    if (std::fabs(o) > 1) return std::nullopt;
    return Interval{-INF, INF};
  }
  // Crossing points with the two faces. For a box 1 deep at z = 0 and a ray from z = 10, o is 20
  // and d is -2, giving 10.5 and 9.5.
  float t0 = (-1 - o) / d, t1 = (1 - o) / d;
  // A negative direction meets the +1 face first, so the ends are swapped to keep enter below
  // exit: 9.5 to 10.5 in that example.
  if (t0 > t1) std::swap(t0, t1);
  return Interval{t0, t1};
}

// Where o + t d lies within the unit circle of the two given coordinates.
std::optional<Interval> Disc(float ox, float oz, float dx, float dz) {
  constexpr float INF = std::numeric_limits<float>::infinity();
  const float a = dx * dx + dz * dz;
  const float c = ox * ox + oz * oz - 1;
  // The ray runs along the cylinder's axis, as the view ray does for a Wheel. The quadratic has no
  // usable leading term then, so the answer is all of the ray or none of it.
  if (a < 1e-12f) {
    if (c > 0) return std::nullopt;
    return Interval{-INF, INF};
  }
  const float b = 2 * (ox * dx + oz * dz);
  const float disc = b * b - 4 * a * c;
  // No real root means the ray passes beside the circle; a zero gives a tangent, with enter equal
  // to exit.
  if (disc < 0) return std::nullopt;
  const float root = std::sqrt(disc);
  return Interval{(-b - root) / (2 * a), (-b + root) / (2 * a)};
}

// Solves |o + t d| = 1 for t. The direction need not have length 1 but must not be zero, since the
// result is divided by its squared length. For a sphere 0.5 across at the origin seen from z = 10,
// o.z is 40 and d.z is -4: a = 16, b = -320, c = 1599, the root is 8, and enter is 312 / 32 =
// 9.75, which is z = 0.25.
std::optional<Interval> UnitSphere(Vector3 o, Vector3 d) {
  const float a = Vector3::Dot(d, d);
  const float b = 2 * Vector3::Dot(o, d);
  const float c = Vector3::Dot(o, o) - 1;
  const float disc = b * b - 4 * a * c;
  if (disc < 0) return std::nullopt;
  const float root = std::sqrt(disc);
  return Interval{(-b - root) / (2 * a), (-b + root) / (2 * a)};
}

// A part ready for ray casts: its inverse rotation, half size and the box
// it covers in the front view.
struct PreparedPart {
  // Not owned: it points at the caller's part, which has to outlive this record. DrawIcon's
  // records point into the model it was given.
  const ModelPart* part;
  engine::Quaternion inverse;
  Vector3 half;
  float minX, maxX, minY, maxY;
};

PreparedPart Prepare(const ModelPart& part) {
  const engine::Quaternion rotation = engine::Quaternion::Euler(part.euler.x, part.euler.y, part.euler.z);
  // The lower limits start at the largest float and the upper ones at the lowest, so the first
  // corner replaces them all.
  PreparedPart p{&part, rotation.Inverse(), part.size * 0.5f, std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::lowest()};
  // The three bits of `corner` choose the sign on x, y and z, which visits all eight corners; 5 is
  // binary 101, so +x, -y, +z. Round shapes are measured by their enclosing box too, so a turned
  // one can get a box larger than itself.
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 local{corner & 1 ? p.half.x : -p.half.x, corner & 2 ? p.half.y : -p.half.y,
                        corner & 4 ? p.half.z : -p.half.z};
    const Vector3 at = rotation * local + part.position;
    p.minX = std::min(p.minX, at.x), p.maxX = std::max(p.maxX, at.x);
    p.minY = std::min(p.minY, at.y), p.maxY = std::max(p.maxY, at.y);
  }
  return p;
}

// The first hit of the ray with the part, as a ray parameter.
std::optional<float> Hit(const PreparedPart& prepared, Vector3 origin, Vector3 direction) {
  // A cheap rejection that spares most pixels the full test. It looks only at the origin's x and
  // y, so it holds only for rays that run along z, as DrawIcon's do.
  if (origin.x < prepared.minX || origin.x > prepared.maxX || origin.y < prepared.minY || origin.y > prepared.maxY)
    return std::nullopt;
  const ModelPart& part = *prepared.part;
  // Moves the ray into the part's own space instead of turning the part. The position comes off
  // before the inverse turn, the reverse of the order in Prepare.
  const Vector3 o = prepared.inverse * (origin - part.position);
  const Vector3 d = prepared.inverse * direction;
  const Vector3 half = prepared.half;
  // Dividing by the half size makes the part a cube, ball or cylinder reaching from -1 to 1, so
  // one test per kind serves all sizes. No size component may be zero.
  const Vector3 uo{o.x / half.x, o.y / half.y, o.z / half.z};
  // The direction is scaled in the same way and deliberately not normalised: t then means the same
  // distance along the original ray for every part, and DrawIcon can compare hits between parts.
  const Vector3 ud{d.x / half.x, d.y / half.y, d.z / half.z};
  std::optional<Interval> hit;
  switch (part.type) {
    case PrimitiveType::Box:
      // A box is the overlap of three slabs, one per axis.
      hit = Intersect(Intersect(Slab(uo.x, ud.x), Slab(uo.y, ud.y)), Slab(uo.z, ud.z));
      break;
    case PrimitiveType::Sphere:
      hit = UnitSphere(uo, ud);
      break;
    case PrimitiveType::Cylinder:
      // Round in x and z, and cut off by the flat ends along y.
      hit = Intersect(Disc(uo.x, uo.z, ud.x, ud.z), Slab(uo.y, ud.y));
      break;
    case PrimitiveType::Capsule: {
      // A cylinder between two half-spheres of its radius (x and z).
      const float radius = half.x;
      // Half the length of the straight middle, with the radius taken off for each rounded end.
      // The whale's body, {0.4, 1.0, 0.36}, has radius 0.2 and core 0.3, so its ends still reach
      // 0.5. A capsule no longer than it is wide gets 0 and is just a ball.
      const float core = std::max(half.y - radius, 0.0f);
      // The end balls take their depth from half.z, so they match a middle that is flatter in z
      // than in x.
      const Vector3 scale{radius, radius, half.z};
      auto ball = [&](float centreY) {
        const Vector3 bo{o.x / scale.x, (o.y - centreY) / scale.y, o.z / scale.z};
        return UnitSphere(bo, {d.x / scale.x, d.y / scale.y, d.z / scale.z});
      };
      std::optional<Interval> best;
      auto keep = [&](std::optional<Interval> candidate) {
        // The three pieces are joined, not intersected, so the earliest entry wins. The exit
        // belongs to that piece alone, which does no harm because only enter is used below.
        if (candidate && (!best || candidate->enter < best->enter)) best = candidate;
      };
      // Skipped when there is no straight middle, as the slab test divides by core.
      if (core > 0) keep(Intersect(Disc(uo.x, uo.z, ud.x, ud.z), Slab(o.y / core, d.y / core)));
      keep(ball(core));
      keep(ball(-core));
      hit = best;
      break;
    }
  }
  if (!hit) return std::nullopt;
  return hit->enter;
}

}  // namespace

// Built on the first call and constant from then on, so references to its elements stay valid
// until the program ends. RegisterItemModels relies on that.
const std::vector<ItemModel>& ItemModels() {
  static const std::vector<ItemModel> models = MakeModels();
  return models;
}

// The axis-aligned box around all parts, found from the turned corners of each part's own box. A
// square of 0.56 turned by 45 degrees, as in the mountain, counts as about 0.79 wide. An empty
// list leaves min above max.
ModelBounds BoundsOf(const std::vector<ModelPart>& parts) {
  constexpr float BIG = std::numeric_limits<float>::max();
  ModelBounds b{{BIG, BIG, BIG}, {-BIG, -BIG, -BIG}};
  for (const ModelPart& part : parts) {
    const engine::Quaternion rotation = engine::Quaternion::Euler(part.euler.x, part.euler.y, part.euler.z);
    const Vector3 half = part.size * 0.5f;
    for (int corner = 0; corner < 8; ++corner) {
      const Vector3 at = rotation * Vector3{corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y,
                                            corner & 4 ? half.z : -half.z} +
                         part.position;
      b.min = {std::min(b.min.x, at.x), std::min(b.min.y, at.y), std::min(b.min.z, at.z)};
      b.max = {std::max(b.max.x, at.x), std::max(b.max.y, at.y), std::max(b.max.z, at.z)};
    }
  }
  return b;
}

// Fits a model into HELD_ITEM_BOX and puts its bottom centre at the origin, returning changed
// copies.
std::vector<ModelPart> HeldParts(const ItemModel& model) {
  const ModelBounds b = BoundsOf(model.parts);
  const Vector3 extent = b.max - b.min;
  // The tightest axis decides. One factor for all three keeps proportions, and turned parts stay
  // joined because their angles need no change. Every extent must be above zero.
  const float scale = std::min({HELD_ITEM_BOX.x / extent.x, HELD_ITEM_BOX.y / extent.y, HELD_ITEM_BOX.z / extent.z});
  // The book spans x from -0.24 to 0.27 and y from -0.31 up, so this is {0.015, -0.31, 0};
  // subtracting it centres the book and rests it on y = 0.
  const Vector3 bottomCentre{(b.min.x + b.max.x) / 2, b.min.y, (b.min.z + b.max.z) / 2};
  std::vector<ModelPart> parts = model.parts;
  for (ModelPart& part : parts) {
    part.position = (part.position - bottomCentre) * scale;
    part.size = part.size * scale;
  }
  return parts;
}

// Returns N x N pixels, four bytes each in the order red, green, blue, alpha, with the top row
// first. It works in two passes because outlining a pixel needs to know which parts its neighbours
// show, including those to the right and below.
std::vector<uint8_t> DrawIcon(const ItemModel& model) {
  constexpr int N = ICON_SIZE;
  constexpr float MARGIN = 14;
  std::vector<PreparedPart> parts;
  float minX = std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::lowest();
  float minY = minX, maxY = maxX;
  for (const ModelPart& part : model.parts) {
    parts.push_back(Prepare(part));
    minX = std::min(minX, parts.back().minX), maxX = std::max(maxX, parts.back().maxX);
    minY = std::min(minY, parts.back().minY), maxY = std::max(maxY, parts.back().maxY);
  }
  // The larger extent fills the picture between the margins, and the same factor for both
  // directions keeps the shape undistorted. With N = 128 that leaves 100 pixels, so the barbell,
  // 1.6 wide, gets 0.016 units per pixel.
  const float unitsPerPixel = std::max(maxX - minX, maxY - minY) / (N - 2 * MARGIN);
  const float midX = (minX + maxX) / 2, midY = (minY + maxY) / 2;

  // Which part each pixel shows (-1: none), then the colours with outlines.
  std::vector<int> owner(N * N, -1);
  for (int row = 0; row < N; ++row) {
    for (int col = 0; col < N; ++col) {
      // The half pixel aims at pixel centres. Rows count downwards while y points up, hence the
      // opposite sign for row. Starting at z = 10 puts the origin in front of every listed model.
      const Vector3 origin{midX + (col + 0.5f - N / 2.0f) * unitsPerPixel,
                           midY + (N / 2.0f - row - 0.5f) * unitsPerPixel, 10};
      float nearest = std::numeric_limits<float>::max();
      for (size_t i = 0; i < parts.size(); ++i) {
        std::optional<float> t = Hit(parts[i], origin, {0, 0, -1});
        // The smallest t is the surface closest to the viewer. At equal depth the part listed
        // first keeps the pixel.
        if (t && *t < nearest) nearest = *t, owner[row * N + col] = static_cast<int>(i);
      }
    }
  }
  // All zero is fully transparent, which is what the corners outside the background disc keep.
  std::vector<uint8_t> rgba(N * N * 4, 0);
  const float centre = (N - 1) / 2.0f;
  for (int row = 0; row < N; ++row) {
    for (int col = 0; col < N; ++col) {
      uint8_t* px = &rgba[(row * N + col) * 4];
      const int part = owner[row * N + col];
      // No part here, so the pixel belongs to the round backing plate. With N = 128 the plate ends
      // 63 pixels from the centre, and its darker rim is the part beyond 59.
      if (part < 0) {
        const float r = std::hypot(col - centre, row - centre);
        if (r > N / 2.0f - 1) continue;
        const bool rim = r > N / 2.0f - 5;
        px[0] = rim ? 0xC5 : 0xE8, px[1] = rim ? 0xD0 : 0xEE, px[2] = rim ? 0xDC : 0xF5, px[3] = 0xFF;
        continue;
      }
      auto differs = [&](int r, int c) {
        // The range checks come first so that owner is never read outside the picture; a neighbour
        // beyond the border counts as different.
        return r < 0 || c < 0 || r >= N || c >= N || owner[r * N + c] != part;
      };
      // An edge is any change of part, not just the silhouette, so touching parts are outlined
      // against each other even when they share a colour.
      const bool edge = differs(row - 1, col) || differs(row + 1, col) || differs(row, col - 1) || differs(row, col + 1);
      const uint32_t color = model.parts[part].color;
      // Edge pixels use the part's own colour at 60 percent: the apple's red of 214 becomes 128,
      // with the fraction dropped.
      const float shade = edge ? 0.6f : 1.0f;
      px[0] = static_cast<uint8_t>(((color >> 16) & 0xFF) * shade);
      px[1] = static_cast<uint8_t>(((color >> 8) & 0xFF) * shade);
      px[2] = static_cast<uint8_t>((color & 0xFF) * shade);
      px[3] = 0xFF;
    }
  }
  return rgba;
}

void RegisterItemModels() {
  const std::filesystem::path shippedIcons = engine::Paths::AssetsDirectory() / "Icons";
  for (const ItemModel& model : ItemModels()) {
    const std::string name = model.name;
    // The builder captures the model by reference, which works because the loop runs over the
    // static list and not over a copy. Looping over a temporary list would leave it dangling.
    engine::Resources::RegisterPrefab("Models/" + name, [&model] { return BuildModel(model); });
    // The file test comes before drawing, so a shipped icon is neither replaced nor paid for with
    // a ray cast per pixel and part.
    if (!std::filesystem::exists(shippedIcons / (name + ".png")))
      engine::Pictures::Register("Icons/" + name, ICON_SIZE, ICON_SIZE, DrawIcon(model));
  }
}

}  // namespace app::content
