// The yard the character stands in, and the landmarks it outgrows: things
// of known size at their real heights (a scene unit is a metre; the game
// counts Character::UNIT_TO_FT feet to it). The camera keeps the character
// the same size on screen, so what shows the growth is the world shrinking
// behind it: each landmark stands to the character's left (the side of the
// screen the controls leave open), the larger the farther out and the
// deeper, so that it is in view beside the character about when the
// character reaches its height; the largest lie left of the picture at the
// start, where they cost the software renderer no pixels.
//
// Every piece stands at least SCENERY_DEPTH behind the character's plane
// (z = 0): the character's faces turned to the camera lie in front of that
// plane, so the front-end, which draws triangles far to near by their
// farthest corner, draws the scenery first and never over the character.
// The pieces are flat panels facing the camera, which looks at them square
// on from the same side at every size: each is one face in one colour, a
// single rect for the software renderer to fill (a sphere is many
// triangles, each its own colour and run of rows).
#pragma once

#include <span>

namespace engine {
class Transform;
}

namespace app::content {

struct Landmark {
  const char* path;  // under "Scenery/"
  float heightFt;    // its top
};

inline constexpr float SCENERY_DEPTH = 0.6f;
// The camera's background: the sky over the ground's far edge.
inline constexpr unsigned SKY_COLOR = 0x22324F;

// Lowest first.
std::span<const Landmark> Landmarks();

// "Scenery" with the ground, the sky and the landmarks.
void BuildScenery();

}  // namespace app::content
