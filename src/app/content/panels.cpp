/*
 * Builds controls in code and hands back the components that drive them. The kit functions stack
 * up: Node makes an anchored object, Panel and Label put an image or a text on it, and Card,
 * MakeButton, CoinButton and Icon refine those. The screen builders further down combine them on
 * the canvas, store the pieces in the fields of a view component and return it, or just the label
 * for the hint line. Optional pictures are looked up through ShippedPicture, so missing art leaves
 * a plain coloured rect or a coin drawn in memory. Several parts are created inactive and wait to
 * be shown.
 */
#include "app/content/panels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "framework/sound.hpp"
#include "game/coin_fly.hpp"
#include "game/item_text_fx.hpp"
#include "game/view_next_item.hpp"
#include "game/view_show_text_fx.hpp"
#include "game/view_toast.hpp"
#include "platform/core/paths.hpp"
#include "platform/storage/pictures.hpp"

namespace app::content {

namespace kit {

namespace {
// Item icons are drawn at this size; Icon scales them to the space given.
constexpr float ICON_PIXELS = 128;
// Kept free on both sides of a plain caption, but only on the right of a coin button's price,
// where the coin sets the left edge.
constexpr float BUTTON_PADDING = 14;
}  // namespace

// Both anchors sit on one point, so the size delta is the control's real size and does not follow
// the parent's. The pivot is that same point: with anchor {1, 1} and position {-16, -150}, the
// control's top right corner lies 16 left of and 150 below the parent's.
engine::GameObject* Node(const std::string& name, engine::Transform* parent, const Place& place) {
  engine::GameObject* object = engine::ui::CreateObject(name, parent);
  auto* rect = engine::RectTransform::Of(object);
  rect->SetAnchors(place.anchor, place.anchor);
  rect->SetPivot(place.anchor);
  rect->SetSizeDelta(place.size);
  rect->SetAnchoredPosition(place.position);
  return object;
}

engine::GameObject* Stretched(const std::string& name, engine::Transform* parent) {
  engine::GameObject* object = engine::ui::CreateObject(name, parent);
  engine::RectTransform::Of(object)->StretchToParent();
  return object;
}

engine::Image* Panel(const std::string& name, engine::Transform* parent, const Place& place, engine::Color color) {
  auto* image = Node(name, parent, place)->AddComponent<engine::Image>();
  image->color = color;
  return image;
}

// The picture is optional: without it the image keeps no sprite and shows as the flat colour that
// Panel gave it.
engine::Image* Card(const std::string& name, engine::Transform* parent, const Place& place, engine::Color color) {
  engine::Image* card = Panel(name, parent, place, color);
  if (const char* picture = ShippedPicture("Pictures/panel")) card->SetSpriteByPath(picture);
  return card;
}

engine::Text* Label(const std::string& name, engine::Transform* parent, const Place& place,
                    const std::string& text, int fontSize, engine::Color color, engine::TextAlignment alignment) {
  auto* label = Node(name, parent, place)->AddComponent<engine::Text>();
  label->text = text;
  label->fontSize = fontSize;
  label->color = color;
  label->alignment = alignment;
  // A caption lies over its button's face, so it must let the pointer through for the press to
  // reach the button.
  label->raycastTarget = false;
  return label;
}

// The button component sits on the face's own object, and the face stays a raycast target, unlike
// the caption. `label` may be null when the caller does not need the caption.
engine::Button* MakeButton(const std::string& name, engine::Transform* parent, const Place& place,
                           engine::Color color, const std::string& text, int fontSize, engine::Text** label) {
  engine::Image* face = Panel(name, parent, place, color);
  if (const char* picture = ShippedPicture("Pictures/button")) face->SetSpriteByPath(picture);
  engine::GameObject* object = face->gameObject;
  auto* button = object->AddComponent<engine::Button>();
  object->AddComponent<TarvelCommon::BtnSound>();
  // The caption keeps clear of the face's rounded edges.
  const engine::Vector2 inner{std::max(0.f, place.size.x - 2 * BUTTON_PADDING), place.size.y};
  engine::Text* caption = Label("Text", object->transform, {{0.5f, 0.5f}, {}, inner}, text, fontSize);
  caption->bold = true;
  if (label) *label = caption;
  return button;
}

// The price is centred in the space right of the coin, not in the whole
// face: a five-digit price centred in the face ran into the coin.
engine::Button* CoinButton(const std::string& name, engine::Transform* parent, const Place& place,
                           engine::Color color, engine::Text** price) {
  // MakeButton centres its caption; the steps below move that same label to the space beside the
  // coin instead of making a second one.
  engine::Text* label = nullptr;
  engine::Button* button = MakeButton(name, parent, place, color, "", 30, &label);
  // At most 34, and at least 8 clear above and below: a face 56 high allows 40, so the coin is 34;
  // a face 40 high gives 24.
  const float side = std::min(34.f, place.size.y - 16);
  constexpr float COIN_LEFT = 12, COIN_GAP = 8;
  engine::Image* coin =
      Panel("Coin", button->transform, {{0, 0.5f}, {COIN_LEFT, 0}, {side, side}}, engine::Color::White());
  coin->SetSpriteByPath(CoinPicture());
  coin->raycastTarget = false;
  const float left = COIN_LEFT + side + COIN_GAP;
  // Anchors and pivot move to the left middle first, because the size and position after them are
  // measured from there. For a face 196 wide, left is 12 + 34 + 8 = 54 and the width 196 - 54 - 14
  // = 128, so the price spans 54 to 182.
  engine::RectTransform* rect = label->rectTransform();
  rect->SetAnchors({0, 0.5f}, {0, 0.5f});
  rect->SetPivot({0, 0.5f});
  rect->SetSizeDelta({std::max(0.f, place.size.x - left - BUTTON_PADDING), place.size.y});
  rect->SetAnchoredPosition({left, 0});
  if (price) *price = label;
  return button;
}

// `place.size` is ignored: the rect stays ICON_PIXELS square and the transform's scale does the
// fitting, so a `fit` of 80 gives 0.625. Scaling works around the pivot, which is the anchor
// point, so an icon hung from the top keeps its top edge in place.
engine::Image* Icon(const std::string& name, engine::Transform* parent, const Place& place, float fit) {
  engine::Image* icon = Panel(name, parent, {place.anchor, place.position, {ICON_PIXELS, ICON_PIXELS}},
                              engine::Color::White());
  icon->raycastTarget = false;
  const float scale = fit / ICON_PIXELS;
  icon->transform->SetLocalScale({scale, scale, 1});
  return icon;
}

const char* ShippedPicture(const char* path) {
  // Pictures registered at run time have no file, so the registry is asked before the disk.
  if (engine::Pictures::IsRegistered(path)) return path;
  std::error_code error;
  // With the error code given, a failed lookup counts as not shipped instead of throwing. The
  // result is the caller's own pointer, so the string behind `path` must outlive its use.
  const bool shipped = std::filesystem::exists(engine::Paths::AssetsDirectory() / (std::string(path) + ".png"), error);
  return shipped ? path : nullptr;
}

const char* CoinPicture() {
  if (const char* shipped = ShippedPicture("Pictures/coin")) return shipped;
  static constexpr const char* PATH = "UI/Coin";
  // Once the disc is registered, later calls return here and draw nothing.
  if (engine::Pictures::IsRegistered(PATH)) return PATH;
  constexpr int SIZE = 48;
  std::vector<uint8_t> rgba(SIZE * SIZE * 4, 0);
  // Halfway between the middle pixels, 23.5 for a side of 48, so the disc is symmetric.
  const float centre = (SIZE - 1) / 2.0f;
  for (int y = 0; y < SIZE; ++y) {
    for (int x = 0; x < SIZE; ++x) {
      const float d = std::hypot(x - centre, y - centre) / centre;  // 0 at the centre, 1 at the rim
      // The buffer starts zeroed, so the skipped pixels stay fully transparent. In a corner d is
      // about 1.41.
      if (d > 1) continue;
      uint8_t* px = &rgba[(y * SIZE + x) * 4];
      // The darker ring starts about 18.3 pixels from the centre (0.78 * 23.5).
      const bool rim = d > 0.78f;
      px[0] = rim ? 0xE0 : 0xFF;
      px[1] = rim ? 0x9C : 0xD2;
      px[2] = rim ? 0x1A : 0x3F;
      px[3] = 0xFF;
    }
  }
  engine::Pictures::Register(PATH, SIZE, SIZE, std::move(rgba));
  return PATH;
}

}  // namespace kit

using kit::Place;
namespace palette = kit::palette;

namespace {

// Used as anchor and pivot alike, with y growing upwards: offsets from a top point are negative to
// go down, and offsets from the bottom are positive.
constexpr engine::Vector2 TOP_RIGHT{1, 1};
constexpr engine::Vector2 TOP{0.5f, 1};
constexpr engine::Vector2 BOTTOM{0.5f, 0};
constexpr engine::Vector2 CENTRE{0.5f, 0.5f};

constexpr float PANEL_WIDTH = 220;
constexpr float NEXT_PANEL_HEIGHT = 364;
constexpr float NEXT2_PANEL_HEIGHT = 246;
constexpr float NEXT_PANEL_TOP = -150;
constexpr float PANELS_GAP = 14;
// Shrinks the pool's whole coordinate space, so sizes meant in canvas units must be divided by it.
constexpr float TEXT_FX_SCALE = 0.35f;
constexpr float TEXT_FX_X = -35;  // the middle of the free column, in canvas units from the centre
constexpr float TEXT_FX_Y = -15;
constexpr float PANEL_MARGIN = 16;

// Icon, name and strength: the top of both next-item panels.
template <class View>
void BuildItemInfo(View& view, engine::Transform* card, const char* title) {
  // A template because the two view classes are filled through fields of the same names: imgIcon,
  // textItemName and textItemStrength. Offsets run down from the card's top edge; the icon covers
  // 44 to 124 and the name starts at 128, so a change to one row means moving those under it.
  kit::Label("Title", card, {TOP, {0, -8}, {PANEL_WIDTH, 34}}, title, 24, palette::TEXT_MUTED);
  view.imgIcon = kit::Icon("ImgIcon", card, {TOP, {0, -44}, {}}, 80);
  view.textItemName = kit::Label("TextItemName", card, {TOP, {0, -128}, {PANEL_WIDTH - 16, 34}}, "", 28);
  kit::Label("CaptionStrength", card, {TOP, {-52, -164}, {110, 30}}, "Strength", 22, palette::TEXT_MUTED);
  engine::Text* strength =
      kit::Label("TextItemStrength", card, {TOP, {52, -164}, {100, 30}}, "", 24, palette::GOLD);
  strength->bold = true;
  view.textItemStrength = strength;
}

}  // namespace

ViewNextItem* BuildNextItemPanel(engine::Transform* canvas) {
  engine::Image* card = kit::Card("ViewNextItem", canvas,
                                   {TOP_RIGHT, {-PANEL_MARGIN, NEXT_PANEL_TOP}, {PANEL_WIDTH, NEXT_PANEL_HEIGHT}},
                                   palette::PANEL);
  auto* view = card->gameObject->AddComponent<ViewNextItem>();
  engine::Transform* t = card->transform;
  BuildItemInfo(*view, t, "Next item");
  // Between the strength and the price: what the coins still lack.
  view->textMissing = kit::Label("TextMissing", t, {TOP, {0, -196}, {PANEL_WIDTH - 16, 28}}, "", 22, palette::GOLD);
  view->textMissing.Get()->gameObject->SetActive(false);

  const Place buy{BOTTOM, {0, 76}, {PANEL_WIDTH - 24, 56}};
  // CoinButton writes the label through this pointer, and the second call overwrites it, so each
  // result must be stored in its field before the next call.
  engine::Text* price = nullptr;
  view->btnBuyCoin = kit::CoinButton("BtnBuyCoin", t, buy, palette::BUY, &price);
  view->textPriceCoin = price;
  // The same place and price, greyed out, while the coins do not suffice.
  view->btnBuyCoinDisable = kit::CoinButton("BtnBuyCoinDisable", t, buy, palette::DISABLED, &price);
  view->textPriceCoinDisable = price;
  const Place lower{BOTTOM, {0, 12}, {PANEL_WIDTH - 24, 54}};
  view->btnBuyRewarded = kit::MakeButton("BtnBuyRewarded", t, lower, palette::REWARDED, "Free (ad)", 26);
  // An item owned already: no price, an Equip button instead.
  view->owned = kit::Label("TextOwned", t, buy, "Owned", 28, palette::GOLD)->gameObject;
  view->owned.Get()->SetActive(false);
  view->btnEquip = kit::MakeButton("BtnEquip", t, lower, palette::ACTION, "Equip", 28);
  view->btnEquip.Get()->gameObject->SetActive(false);
  return view;
}

ViewNextItem2* BuildNextItem2Panel(engine::Transform* canvas) {
  // Follows from the first panel's constants: -150 - 364 - 14 = -528, so a taller first panel
  // pushes this one down.
  constexpr float top = NEXT_PANEL_TOP - NEXT_PANEL_HEIGHT - PANELS_GAP;
  engine::Image* card = kit::Card("ViewNextItem2", canvas,
                                   {TOP_RIGHT, {-PANEL_MARGIN, top}, {PANEL_WIDTH, NEXT2_PANEL_HEIGHT}},
                                   palette::PANEL_LIGHT);
  auto* view = card->gameObject->AddComponent<ViewNextItem2>();
  BuildItemInfo(*view, card->transform, "After that");
  view->textPriceCoin =
      kit::Label("TextPriceCoin", card->transform, {BOTTOM, {0, 14}, {PANEL_WIDTH, 32}}, "Locked", 24,
                 palette::TEXT_MUTED);
  return view;
}

ViewShowTextFx* BuildTextFxPool(engine::Transform* canvas, int poolSize) {
  // The texts start anywhere within 200 across and 300 up or down of the
  // pool's origin, in the pool's own units. Scaled down, that field is the
  // space between the left buttons and the next-item panels, below the
  // height label and above the current-item panel: nothing but the
  // character lies there, so a gain never covers a label.
  engine::GameObject* pool = kit::Node("TextFxStrength", canvas, {CENTRE, {TEXT_FX_X, TEXT_FX_Y}, {10, 10}});
  // A start 300 units up in the pool is 105 canvas units up on screen. The label sizes below are
  // divided by the same factor to cancel it: a font of 46 is set as 131 and appears at about 46
  // again.
  pool->transform->SetLocalScale({TEXT_FX_SCALE, TEXT_FX_SCALE, 1});
  auto* view = pool->AddComponent<ViewShowTextFx>();
  for (int i = 0; i < poolSize; ++i) {
    engine::Text* label = kit::Label("TextFx" + std::to_string(i), pool->transform,
                                     {CENTRE, {}, {240 / TEXT_FX_SCALE, 64 / TEXT_FX_SCALE}}, "",
                                     static_cast<int>(std::lround(46 / TEXT_FX_SCALE)), palette::GOLD);
    label->bold = true;
    auto* fx = label->gameObject->AddComponent<ItemTextFx>();
    fx->textValue = label;
    view->listTextFxStrength.push_back(fx);
    // Pooled texts wait inactive in listTextFxStrength; none are created after this loop.
    label->gameObject->SetActive(false);
  }
  return view;
}

CoinFly* BuildCoinFly(engine::Transform* canvas, engine::GameObject* from, engine::GameObject* to, int coinCount) {
  // Covers the whole canvas, so the coins' parent spans both end points, wherever `from` and `to`
  // lie.
  engine::GameObject* flight = kit::Stretched("CoinFly", canvas);
  auto* fly = flight->AddComponent<CoinFly>();
  fly->from = from;
  fly->to = to;
  // Looked up once for all coins, since the search can touch the disk.
  const char* picture = kit::CoinPicture();
  for (int i = 0; i < coinCount; ++i) {
    engine::Image* coin = kit::Panel("Coin" + std::to_string(i), flight->transform, {CENTRE, {}, {48, 48}},
                                     engine::Color::White());
    coin->SetSpriteByPath(picture);
    coin->raycastTarget = false;
    coin->gameObject->SetActive(false);
    fly->listCoin.push_back(coin->gameObject);
  }
  return fly;
}

engine::Text* BuildHintLine(engine::Transform* canvas) {
  // Between the second next-item panel and the current-item panel, across
  // the screen.
  engine::Image* pill = kit::Panel("HintLine", canvas, {BOTTOM, {0, 428}, {688, 52}}, palette::PANEL);
  if (const char* picture = kit::ShippedPicture("Pictures/pill")) pill->SetSpriteByPath(picture);
  pill->raycastTarget = false;
  engine::Text* label = kit::Label("Text", pill->transform, {CENTRE, {}, {664, 48}}, "", 28, palette::GOLD);
  // The pill is switched off, not the returned label. To show the line, activate the label's
  // parent; activating the label alone shows nothing.
  pill->gameObject->SetActive(false);
  return label;
}

ViewToast* BuildToast(engine::Transform* canvas) {
  // The component sits on this holder and the visible pill is its child, so hiding the pill leaves
  // the component's own object active.
  engine::GameObject* holder = kit::Node("Toast", canvas, {BOTTOM, {0, 256}, {640, 64}});
  auto* view = holder->AddComponent<ViewToast>();
  engine::Image* pill = kit::Panel("Pill", holder->transform, {CENTRE, {}, {640, 64}}, palette::PANEL_LIGHT);
  if (const char* picture = kit::ShippedPicture("Pictures/pill")) pill->SetSpriteByPath(picture);
  pill->raycastTarget = false;
  view->textToast = kit::Label("Text", pill->transform, {CENTRE, {}, {620, 56}}, "", 28, palette::TEXT);
  view->toast = pill->gameObject;
  return view;
}

}  // namespace app::content
