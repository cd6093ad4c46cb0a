// Keeps the world text on its object (the height label over the head) at
// the body's current size: the character's height plus
// GameController::HEIGHT_LABEL_OFFSET times the body's scale above the
// character's root, scaled with the body, in every frame in which the body's
// scale changed. The controller places the label the same way when the
// whole feet change; between two such changes the body goes on growing, and
// the held item, which grows with it, would reach into a label left where
// the last whole foot put it. Main thread only.
#pragma once

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"

class HeightLabelFollow : public engine::Behaviour {
 public:
  void LateUpdate() override;

 private:
  engine::Vector3 placedFor_;
};
