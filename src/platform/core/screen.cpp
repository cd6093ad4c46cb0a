/*
 * Holds the current screen size for every reader and marks the layout when an accepted size
 * differs from it.
 */
#include "platform/core/screen.hpp"

#include <string>

#include "platform/core/layout_marks.hpp"
#include "platform/core/log.hpp"
#include "platform/core/process_state.hpp"

namespace engine {

namespace {
ProcessLocal<int> g_width{Screen::kDefaultWidth};
ProcessLocal<int> g_height{Screen::kDefaultHeight};
}  // namespace

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }

void Screen::SetResolution(int width, int height) {
  // One bad side refuses both: 0x1280 leaves the width and the height as they were.
  if (width < 1 || height < 1) {
    Log::Error("Screen size " + std::to_string(width) + "x" + std::to_string(height) +
               " refused; keeping " + std::to_string(g_width) + "x" + std::to_string(g_height));
    return;
  }
  // Compared before the assignments below, which would hide the change; setting the same size
  // again marks nothing.
  if (width != g_width || height != g_height) layout_marks::Mark();
  g_width = width;
  g_height = height;
}

}  // namespace engine
