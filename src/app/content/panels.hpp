// Authored parts of the game screen that the "Game" scene builder places on
// its canvas: the two next-item panels, the pool of floating strength texts,
// the coin flight, the hint line and the toast. Each builder makes its part as the last child of
// `canvas` at its place in the 720x1280 portrait layout and returns the
// component, whose fields (controls, points) are already set; the creation
// steps run when the scene builder returns.
//
// Also the few building blocks that these parts and the popup templates
// (popups.hpp) share: panels, labels and buttons in the game's colours.
#pragma once

#include <string>

#include "platform/core/game_object.hpp"
#include "platform/core/math.hpp"
#include "platform/core/transform.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"

class CoinFly;
class ViewNextItem;
class ViewNextItem2;
class ViewShowTextFx;
class ViewToast;

namespace app::content {

// The next item to buy, at the right edge below the top bar.
ViewNextItem* BuildNextItemPanel(engine::Transform* canvas);
// The item after it, display-only, below the first panel.
ViewNextItem2* BuildNextItem2Panel(engine::Transform* canvas);
// `poolSize` floating texts around the character, above the screen's middle.
ViewShowTextFx* BuildTextFxPool(engine::Transform* canvas, int poolSize = 6);
// `coinCount` coins flying from `from` (the sell button) to `to` (the coin
// counter). Build it after the other controls so the coins fly over them.
CoinFly* BuildCoinFly(engine::Transform* canvas, engine::GameObject* from, engine::GameObject* to,
                      int coinCount = 8);
// The one line of goal hints above the current-item panel ("Sell strength
// for coins"): a pill, hidden at first, holding the returned label.
engine::Text* BuildHintLine(engine::Transform* canvas);
// The toast that answers taps, above the lift button. It must lie over the
// popups, so build it after the popup canvas.
ViewToast* BuildToast(engine::Transform* canvas);

namespace kit {

namespace palette {
inline constexpr engine::Color PANEL = engine::Color::Hex(0x1F2A3C, 0.94f);
inline constexpr engine::Color PANEL_LIGHT = engine::Color::Hex(0x2C3E57);
inline constexpr engine::Color CARD = engine::Color::Hex(0x1F2A3C);  // popup bodies: nothing reads through
inline constexpr engine::Color DIM = engine::Color::Hex(0x000000, 0.65f);
inline constexpr engine::Color TEXT = engine::Color::Hex(0xFFFFFF);
inline constexpr engine::Color TEXT_MUTED = engine::Color::Hex(0xAFBACB);
inline constexpr engine::Color GOLD = engine::Color::Hex(0xFFD23F);
inline constexpr engine::Color BUY = engine::Color::Hex(0x2EAD5B);        // spend coins
inline constexpr engine::Color DISABLED = engine::Color::Hex(0x6B7280);   // cannot afford
inline constexpr engine::Color REWARDED = engine::Color::Hex(0x8E44AD);   // watch an ad
inline constexpr engine::Color ACTION = engine::Color::Hex(0x2F80ED);     // equip, accept
inline constexpr engine::Color CLOSE = engine::Color::Hex(0xD64545);
}  // namespace palette

// A point of a rect's parent: its anchor and its pivot are the same point
// (0..1 of each side), and `position` is measured from it.
struct Place {
  engine::Vector2 anchor{0.5f, 0.5f};
  engine::Vector2 position{};
  engine::Vector2 size{100, 100};
};

// An empty control (no graphic) at `place`.
engine::GameObject* Node(const std::string& name, engine::Transform* parent, const Place& place);
// A control that covers its parent.
engine::GameObject* Stretched(const std::string& name, engine::Transform* parent);
// A plain rect of one colour.
engine::Image* Panel(const std::string& name, engine::Transform* parent, const Place& place, engine::Color color);
// A panel background with round corners (the shipped panel picture, tinted
// by `color`; a plain rect where the picture is not shipped).
engine::Image* Card(const std::string& name, engine::Transform* parent, const Place& place, engine::Color color);
// Labels never take the pointer from the controls below them.
engine::Text* Label(const std::string& name, engine::Transform* parent, const Place& place,
                    const std::string& text, int fontSize, engine::Color color = palette::TEXT,
                    engine::TextAlignment alignment = engine::TextAlignment::MiddleCenter);
// A coloured button (on the shipped button picture) with a centred label
// named "Text" (returned through `label` when asked), playing the click
// sound when pressed.
engine::Button* MakeButton(const std::string& name, engine::Transform* parent, const Place& place,
                           engine::Color color, const std::string& text, int fontSize = 30,
                           engine::Text** label = nullptr);
// A buy button: a coin before its price label (`price`, empty at first).
engine::Button* CoinButton(const std::string& name, engine::Transform* parent, const Place& place,
                           engine::Color color, engine::Text** price);
// An icon that shows its picture at the picture's own size, scaled so that
// pictures of the usual icon size fit `fit` canvas units.
engine::Image* Icon(const std::string& name, engine::Transform* parent, const Place& place, float fit);

// The shipped coin picture, else a gold disc made on first use.
const char* CoinPicture();
// `path` when that picture is registered or shipped among the assets, else
// null (so optional looks cost no "unknown picture" line).
const char* ShippedPicture(const char* path);

}  // namespace kit
}  // namespace app::content
