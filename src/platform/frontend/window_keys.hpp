// The keys of the game window: the desktop front-end's card of keys (H)
// and the command line's --help both list them from here.
#pragma once

#include <string_view>
#include <utility>

namespace engine {

inline constexpr std::pair<std::string_view, std::string_view> WINDOW_KEYS[] = {
    {"Space", "lift"},
    {"S", "sell"},
    {"B", "the bag"},
    {"U", "the upgrade popup"},
    {"L", "the leaderboard"},
    {"Escape", "close the popup on top"},
    {"P", "pause and go on (the game also pauses when the window loses focus)"},
    {"H", "these keys"},
    {"F11", "full screen and back"},
    {"Ctrl+Q", "quit"},
    {"F1 or `", "the debug console"},
    {"F2", "the social platform's screen"},
};

}  // namespace engine
