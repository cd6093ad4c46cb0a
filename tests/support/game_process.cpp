/*
 * Builds the game executable's path from TARVEL_BINARY_DIR, without checking that it exists.
 */
#include "game_process.hpp"

namespace testsupport {

std::string GameExecutable() { return std::string(TARVEL_BINARY_DIR) + "/src/tarvel-lift"; }

}  // namespace testsupport
