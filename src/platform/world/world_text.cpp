/*
 * Turns a text's character size into a world line height, using the y scale alone.
 */
#include "platform/world/world_text.hpp"

#include "platform/core/transform.hpp"

namespace engine {

float WorldText::worldLineHeight() const { return characterSize * transform->lossyScale().y; }

}  // namespace engine
