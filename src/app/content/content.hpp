// Registration of the game scene's content, called by RegisterContent
// (register_content.cpp) before the first scene loads.
//
// The "Game" scene builder (game_scene.cpp) places on its canvas the parts
// built by panels.hpp (next-item panels, text-effect pool, coin flight) and
// relies on popups.hpp for the popup templates under "Prefabs/Popup/".
// Screen regions it keeps for itself, in the 720x1280 canvas: the top bar
// (coins, strength, settings, best height), the left column below it (the
// two boost buttons and the bag), the current-item panel above the bottom
// row, and the bottom row (sell, lift, upgrade) above the banner's strip.
#pragma once

namespace app::content {

inline constexpr const char* GAME_SCENE = "Game";

// One template "Models/<name>" per item model of the shipped configuration,
// and for a model whose icon the assets do not ship (Icons/<name>.png, the
// front-end's rendering of the model) a drawn 128x128 picture "Icons/<name>"
// in its place. Registering again replaces them.
void RegisterItemModels();
// The "Game" scene. Its sound sources take the clips registered under the
// four sound names when the scene is built.
void RegisterGameScene();
// Silent clips (a length, no samples) under the four sound names, for runs
// without a sound front-end, so the sounds play (and end) without errors. A
// front-end that synthesises the sounds registers its own instead.
void RegisterSilentSounds();

}  // namespace app::content
