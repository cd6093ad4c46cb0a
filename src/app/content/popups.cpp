/*
 * Builds the object trees of the popups and of the bag's cell in code, and hands the builder
 * functions to Resources under their prefab paths. Each popup builder starts with MakeFrame, which
 * makes the shared backdrop and body and adds the popup's component; the builder then parents its
 * own controls to the body and stores them in that component's fields. Positions are fixed offsets
 * in canvas units from an anchor of the parent, so a changed size has to be carried by hand into
 * the offsets of its neighbours. The bag's grid and its cells are built separately and agree only
 * because both take their size from BagCellSize.
 */
#include "app/content/popups.hpp"

#include <algorithm>
#include <string>

#include "app/content/panels.hpp"
#include "framework/sound.hpp"
#include "game/game_config.hpp"
#include "game/item_bag.hpp"
#include "game/popup_auto_click.hpp"
#include "game/popup_bag.hpp"
#include "game/popup_leaderboard.hpp"
#include "game/popup_setting.hpp"
#include "game/popup_upgrade.hpp"
#include "game/popup_welcome_back.hpp"
#include "game/popup_x2_speed.hpp"
#include "platform/storage/resources.hpp"
#include "platform/ui/grid_layout.hpp"

namespace app::content {

namespace {

using kit::Place;
namespace palette = kit::palette;

// Anchors are fractions of the parent, with y growing upward: 0 is the bottom edge and 1 the top.
// An offset from a TOP anchor is therefore negative to go down, and one from a RIGHT anchor
// negative to go left.
constexpr engine::Vector2 CENTRE{0.5f, 0.5f};
constexpr engine::Vector2 TOP{0.5f, 1};
constexpr engine::Vector2 BOTTOM{0.5f, 0};
constexpr engine::Vector2 TOP_LEFT{0, 1};
constexpr engine::Vector2 TOP_RIGHT{1, 1};
constexpr engine::Vector2 BOTTOM_LEFT{0, 0};
constexpr engine::Vector2 BOTTOM_RIGHT{1, 0};
constexpr engine::Vector2 LEFT{0, 0.5f};
constexpr engine::Vector2 RIGHT{1, 0.5f};

// Bodies sit a little above the middle, clear of the banner's strip at the
// bottom of the screen.
constexpr float BODY_LIFT = 45;

// What every popup has: a root that covers the screen, a dimmed backdrop
// that takes the taps meant for the game, and the body (the part the show
// and close animations scale) with its title.
struct Frame {
  engine::GameObject* root;
  // The parent for a popup's own controls. What hangs here moves and scales with the body, while
  // the backdrop beside it under the root does not.
  engine::Transform* body;
};

// Popup is deduced from the pointer the caller passes, which MakeFrame overwrites with the
// component it adds, so callers start it at nullptr. The class needs a `body` field that accepts a
// GameObject. References are filled in only after AddComponent returns: code of the component that
// runs inside that call finds neither the body nor any button assigned.
template <class Popup>
Frame MakeFrame(const std::string& name, engine::Vector2 bodySize, const std::string& title, Popup*& popup) {
  engine::GameObject* root = engine::GameObject::Create(name);
  engine::RectTransform::Of(root)->StretchToParent();
  engine::Image* dim = kit::Panel("Dim", root->transform, {}, palette::DIM);
  engine::RectTransform::Of(dim->gameObject)->StretchToParent();
  engine::Image* body = kit::Card("Body", root->transform, {CENTRE, {0, BODY_LIFT}, bodySize}, palette::CARD);
  // The title is centred and 160 narrower than the body, which keeps 80 units at either side out
  // of its box, the right one for the close button's corner.
  engine::Text* heading = kit::Label("Title", body->transform, {TOP, {0, -24}, {bodySize.x - 160, 60}}, title, 44,
                                     palette::GOLD);
  heading->bold = true;
  popup = root->AddComponent<Popup>();
  popup->body = body->gameObject;
  return {root, body->transform};
}

// Kept out of MakeFrame because the boost offers and the welcome back popup have no such button.
// The caller must store the result in its popup's btnClose.
engine::Button* CloseButton(engine::Transform* body) {
  return kit::MakeButton("BtnClose", body, {TOP_RIGHT, {-16, -16}, {68, 68}}, palette::CLOSE, "X", 36);
}

// ---------------------------------------------------------------------------
// The bag

constexpr int BAG_COLUMNS = 5;
// Nearly the full height of the canvas: raised by BODY_LIFT, a body of 1120 spans 125 to 1245 of
// the 1280 units, which leaves 35 above it. A taller body or a larger lift soon runs off the top.
constexpr engine::Vector2 BAG_BODY{680, 1120};
// The grid hangs 380 below the top of the body, so its 724 units end at 1104 of 1120.
constexpr engine::Vector2 BAG_GRID{640, 724};
constexpr float BAG_SPACING = 8;
constexpr int BAG_FONT = 22;

// Fits all items into BAG_GRID without scrolling, by shrinking the cells' height as rows are
// added. It reads GameConfig at the moment of the call; the cell and the popup call it separately,
// so the item list must be the same both times or the cells' inner layout will not match the
// grid's cell size.
engine::Vector2 BagCellSize() {
  // Without a config the layout is made for 30 items.
  const int items = GameConfig::INSTANCE ? static_cast<int>(GameConfig::INSTANCE->listItem.size()) : 30;
  // Rounds up to whole rows: 30 items give 34 / 5 = 6 rows, 31 give 7. An empty list would give 0,
  // and the max keeps the division below from dividing by zero.
  const int rows = std::max(1, (items + BAG_COLUMNS - 1) / BAG_COLUMNS);
  // Five columns have four gaps between them: (640 - 32) / 5 = 121.6.
  const float width = (BAG_GRID.x - BAG_SPACING * (BAG_COLUMNS - 1)) / BAG_COLUMNS;
  // Six rows give (724 - 40) / 6 = 114 and seven about 96.6. With few rows the cap of 120 applies,
  // so that a single row does not stretch over the whole grid.
  const float height = std::min(120.f, (BAG_GRID.y - BAG_SPACING * (rows - 1)) / rows);
  return {width, height};
}

engine::GameObject* BuildItemBagCell() {
  const engine::Vector2 size = BagCellSize();
  engine::GameObject* root = engine::ui::CreateObject("ItemBag", nullptr);
  engine::RectTransform::Of(root)->SetSizeDelta(size);
  auto* bg = root->AddComponent<engine::Image>();
  // When no such picture is available the image keeps no sprite, and the cell is told apart by its
  // background colour alone.
  if (const char* picture = kit::ShippedPicture("Pictures/button")) bg->SetSpriteByPath(picture);
  auto* button = root->AddComponent<engine::Button>();
  root->AddComponent<TarvelCommon::BtnSound>();
  auto* cell = root->AddComponent<ItemBag>();
  engine::Transform* t = root->transform;

  cell->imgBg = bg;
  cell->btnSelect = button;
  // Each state's colour keeps the white labels and the gold price readable
  // (a contrast of 3 or more).
  cell->colorNormal = engine::Color::Hex(0x34475F);
  cell->colorEquipped = engine::Color::Hex(0x1E8449);
  // Picked: a violet that neither the gold price nor the white labels
  // blend into (the yellow it replaced swallowed the price).
  cell->colorSelect = engine::Color::Hex(0x7B3FC4);
  cell->colorNextUnlock = engine::Color::Hex(0x2563C9);
  bg->color = cell->colorNormal;

  // Labels of BAG_FONT canvas units stay 12 pixels tall in the smallest
  // window (405x720); the bottom line shows one of price, owned, equipped
  // and locked, each across the whole cell.
  const engine::Vector2 line{size.x - 4, BAG_FONT + 4};
  cell->textName = kit::Label("TextName", t, {TOP, {0, -1}, line}, "", BAG_FONT);
  // The icon gets what the two text lines leave, less 4 units of air: in a cell 114 high, 114 - 2
  // * 26 - 4 = 58. More rows or a larger BAG_FONT shrink it directly.
  cell->imgIcon = kit::Icon("ImgIcon", t, {CENTRE, {0, 0}, {}}, size.y - 2 * line.y - 4);

  engine::GameObject* price = kit::Node("Price", t, {BOTTOM, {0, 1}, line});
  cell->textPrice = kit::Label("TextPrice", price->transform, {CENTRE, {}, line}, "", BAG_FONT, palette::GOLD);
  cell->textPrice->bold = true;
  // The price, owner, selected and locked fields hold whole objects, because their texts lie on
  // the same bottom line and have to be shown in turn. All of them are left active here.
  cell->price = price;
  cell->owner = kit::Label("Owner", t, {BOTTOM, {0, 1}, line}, "Owned", BAG_FONT, palette::TEXT)->gameObject;
  cell->selected = kit::Label("Selected", t, {BOTTOM, {0, 1}, line}, "Equipped", BAG_FONT, palette::TEXT)
                       ->gameObject;
  // Added after the other children and stretched over the cell, so the shade covers icon and
  // labels alike.
  engine::Image* locked = kit::Panel("Locked", t, {}, engine::Color::Hex(0x000000, 0.55f));
  engine::RectTransform::Of(locked->gameObject)->StretchToParent();
  // The shade must not catch taps itself, or it would lie between the finger and the cell's
  // button.
  locked->raycastTarget = false;
  kit::Label("Text", locked->transform, {BOTTOM, {0, 1}, line}, "Locked", BAG_FONT, palette::TEXT_MUTED);
  cell->locked = locked->gameObject;
  return root;
}

engine::GameObject* BuildPopupBag() {
  PopupBag* bag = nullptr;
  Frame frame = MakeFrame("PopupBag", BAG_BODY, "Bag", bag);
  engine::Transform* body = frame.body;
  bag->btnClose = CloseButton(body);

  // Spans 100 to 370 below the top of the body, 10 units short of the grid.
  engine::Transform* detail =
      kit::Card("Detail", body, {TOP, {0, -100}, {640, 270}}, palette::PANEL_LIGHT)->transform;
  bag->iconItem = kit::Icon("IconItem", detail, {LEFT, {30, 0}, {}}, 170);
  bag->textName = kit::Label("TextName", detail, {TOP_LEFT, {230, -18}, {390, 46}}, "", 38, palette::TEXT,
                             engine::TextAlignment::MiddleLeft);
  bag->textStrength = kit::Label("TextStrength", detail, {TOP_LEFT, {230, -68}, {390, 36}}, "", 28,
                                 palette::TEXT_MUTED, engine::TextAlignment::MiddleLeft);
  engine::Image* coin = kit::Panel("Coin", detail, {TOP_LEFT, {230, -112}, {32, 32}}, engine::Color::White());
  coin->SetSpriteByPath(kit::CoinPicture());
  coin->raycastTarget = false;
  bag->textPrice = kit::Label("TextPrice", detail, {TOP_LEFT, {272, -108}, {340, 40}}, "", 32, palette::GOLD,
                              engine::TextAlignment::MiddleLeft);

  // An owned item offers Equip where an item to buy offers Buy.
  const Place first{BOTTOM_LEFT, {230, 20}, {190, 70}};
  // Starts 12 units right of the first button (230 + 190 + 12 = 432) and ends at 622 of the
  // panel's 640.
  const Place second{BOTTOM_LEFT, {432, 20}, {190, 70}};
  bag->btnBuyCoin = kit::MakeButton("BtnBuyCoin", detail, first, palette::BUY, "Buy", 32);
  // The popup gets both colours so that it can repaint the Buy button; the button itself starts in
  // the enabled one.
  bag->colorBuy = palette::BUY;
  bag->colorBuyDisabled = palette::DISABLED;
  bag->btnEquip = kit::MakeButton("BtnEquip", detail, first, palette::ACTION, "Equip", 32);
  bag->btnBuyRewarded = kit::MakeButton("BtnBuyRewarded", detail, second, palette::REWARDED, "Free (ad)", 28);
  // Shares its place with Buy and Equip, so only one of the three can be shown at a time.
  bag->equiped = kit::Label("Equiped", detail, first, "Equipped", 32, palette::GOLD)->gameObject;

  engine::GameObject* grid = kit::Node("Grid", body, {TOP, {0, -380}, BAG_GRID});
  auto* layout = grid->AddComponent<engine::GridLayout>();
  // Must be the size BuildItemBagCell gives its root, since the cell's labels and icon are laid
  // out for that size.
  layout->cellSize = BagCellSize();
  layout->spacing = {BAG_SPACING, BAG_SPACING};
  layout->columns = BAG_COLUMNS;
  bag->gridParent = grid;
  // Only the path is stored. The grid stays empty here, and the path is the one RegisterPopups
  // binds to BuildItemBagCell.
  bag->itemBagPrefab = ITEM_BAG_PREFAB;
  return frame.root;
}

// ---------------------------------------------------------------------------
// Upgrades

struct UpgradeRow {
  // Pointers to members of PopupUpgrade, which let one function fill either set of fields. The
  // rows are written as brace lists in this order; value and price have the same type, as do the
  // two buttons, so a swapped pair compiles and puts the wrong control in the field.
  engine::Ref<engine::Text> PopupUpgrade::*textValue;
  engine::Ref<engine::Text> PopupUpgrade::*textPrice;
  engine::Ref<engine::Button> PopupUpgrade::*btnCoin;
  engine::Ref<engine::Button> PopupUpgrade::*btnRewarded;
};

// Adds one upgrade card, with its top edge at `y` below the body's top, and stores its four
// controls in the popup fields that `row` names. The cards are 250 high, so the offsets -120 and
// -400 leave a gap of 30, and the second ends at 650 of the body's 720.
void BuildUpgradeRow(PopupUpgrade& popup, engine::Transform* body, const std::string& name, float y,
                     const std::string& caption, const std::string& hint, const UpgradeRow& row) {
  engine::Transform* panel = kit::Card(name, body, {TOP, {0, y}, {600, 250}}, palette::PANEL_LIGHT)->transform;
  kit::Label("Caption", panel, {TOP_LEFT, {24, -18}, {340, 44}}, caption, 34, palette::TEXT,
             engine::TextAlignment::MiddleLeft);
  kit::Label("Hint", panel, {TOP_LEFT, {24, -64}, {340, 32}}, hint, 24, palette::TEXT_MUTED,
             engine::TextAlignment::MiddleLeft);
  engine::Text* value = kit::Label("TextValue", panel, {TOP_RIGHT, {-24, -22}, {220, 56}}, "", 42, palette::GOLD,
                                   engine::TextAlignment::MiddleRight);
  value->bold = true;
  // The dot binds tighter than `.*`, so this reads as popup.*(row.textValue).
  popup.*row.textValue = value;
  // CoinButton hands its price label back through a plain pointer, which the Ref field cannot
  // stand in for; hence the local and the assignment after the call.
  engine::Text* price = nullptr;
  popup.*row.btnCoin = kit::CoinButton("BtnCoin", panel, {BOTTOM_LEFT, {24, 22}, {266, 80}}, palette::BUY, &price);
  popup.*row.textPrice = price;
  popup.*row.btnRewarded =
      kit::MakeButton("BtnRewarded", panel, {BOTTOM_RIGHT, {-24, 22}, {266, 80}}, palette::REWARDED, "Free (ad)", 30);
}

engine::GameObject* BuildPopupUpgrade() {
  PopupUpgrade* popup = nullptr;
  Frame frame = MakeFrame("PopupUpgrade", {640, 720}, "Upgrade", popup);
  popup->btnClose = CloseButton(frame.body);
  popup->colorCoin = palette::BUY;
  popup->colorCoinDisabled = palette::DISABLED;
  BuildUpgradeRow(*popup, frame.body, "LiftingSpeed", -120, "Lifting speed", "A shorter lift",
                  {&PopupUpgrade::textValueLiftingSpeed, &PopupUpgrade::textPriceUpgradeLiftingSpeed,
                   &PopupUpgrade::btnUpgradeLiftingSpeedCoin, &PopupUpgrade::btnUpgradeLiftingSpeedRewarded});
  BuildUpgradeRow(*popup, frame.body, "EarningScale", -400, "Earning scale", "More coins per sale",
                  {&PopupUpgrade::textValueEarningScale, &PopupUpgrade::textPriceUpgradeEarningScale,
                   &PopupUpgrade::btnUpgradeEarningScaleCoin, &PopupUpgrade::btnUpgradeEarningScaleRewarded});
  return frame.root;
}

// ---------------------------------------------------------------------------
// Boost offers

template <class Offer>
engine::GameObject* BuildOffer(const std::string& name, const std::string& title, const std::string& pitch) {
  // Offer can be any popup class with the fields textTime, btnAccept and btnNoThanks besides those
  // MakeFrame needs. The pitch is the start of a sentence that the large time below it completes,
  // so it has to end accordingly, as in "Lift twice as fast for".
  Offer* offer = nullptr;
  Frame frame = MakeFrame(name, {600, 640}, title, offer);
  kit::Label("Pitch", frame.body, {TOP, {0, -120}, {540, 44}}, pitch, 32);
  engine::Text* time = kit::Label("TextTime", frame.body, {TOP, {0, -190}, {400, 110}}, "", 88, palette::GOLD);
  time->bold = true;
  offer->textTime = time;
  offer->btnAccept =
      kit::MakeButton("BtnAccept", frame.body, {BOTTOM, {0, 130}, {420, 100}}, palette::REWARDED, "Watch ad", 40);
  // A quiet way out: no face of its own, only its label.
  engine::Text* label = nullptr;
  // The label comes back through the last argument so that it can be toned down below; the clear
  // colour hides the button's face but leaves its 300 by 66 area.
  offer->btnNoThanks = kit::MakeButton("BtnNoThanks", frame.body, {BOTTOM, {0, 36}, {300, 66}},
                                       engine::Color::Clear(), "No thanks", 28, &label);
  label->color = palette::TEXT_MUTED;
  label->bold = false;
  return frame.root;
}

// ---------------------------------------------------------------------------
// Welcome back: the strength made while away, and an ad for as much again

engine::GameObject* BuildPopupWelcomeBack() {
  PopupWelcomeBack* popup = nullptr;
  // The title is empty because the message takes its place at the top of the body. There is no
  // close button either: the two buttons below are the only ones this popup has.
  Frame frame = MakeFrame("PopupWelcomeBack", {620, 560}, "", popup);
  engine::Transform* body = frame.body;
  engine::Text* message =
      kit::Label("TextMessage", body, {TOP, {0, -30}, {580, 150}}, "", 36, palette::GOLD);
  message->bold = true;
  popup->textMessage = message;
  popup->textAway = kit::Label("TextAway", body, {TOP, {0, -200}, {580, 40}}, "", 28, palette::TEXT_MUTED);
  popup->textStatus = kit::Label("TextStatus", body, {BOTTOM, {0, 252}, {580, 36}}, "", 26, palette::TEXT_MUTED);
  popup->btnDouble =
      kit::MakeButton("BtnDouble", body, {BOTTOM, {0, 140}, {440, 100}}, palette::REWARDED, "Watch ad: x2", 40);
  popup->btnCollect = kit::MakeButton("BtnCollect", body, {BOTTOM, {0, 36}, {300, 80}}, palette::ACTION, "Collect", 32);
  return frame.root;
}

// ---------------------------------------------------------------------------
// Settings

void BuildSwitchRow(engine::Transform* body, const std::string& name, float y, engine::Ref<engine::Button>& on,
                    engine::Ref<engine::Button>& off) {
  // `name` serves as caption and as part of the object names, so "Sound" gives BtnSoundOn and
  // BtnSoundOff. Rows are 100 high and their callers step by 140, which leaves 40 between them.
  engine::Transform* row = kit::Node(name, body, {TOP, {0, y}, {540, 100}})->transform;
  kit::Label("Caption", row, {LEFT, {0, 0}, {300, 60}}, name, 36, palette::TEXT, engine::TextAlignment::MiddleLeft);
  // Both buttons lie on the same spot, so the popup must show just the one that fits the setting;
  // here both are left active.
  const Place place{RIGHT, {0, 0}, {170, 76}};
  // `on` and `off` are references to the popup's own fields, so these assignments are what
  // connects the row to it.
  on = kit::MakeButton("Btn" + name + "On", row, place, palette::BUY, "ON", 32);
  off = kit::MakeButton("Btn" + name + "Off", row, place, palette::DISABLED, "OFF", 32);
}

engine::GameObject* BuildPopupSetting() {
  PopupSetting* popup = nullptr;
  Frame frame = MakeFrame("PopupSetting", {600, 600}, "Settings", popup);
  popup->btnClose = CloseButton(frame.body);
  BuildSwitchRow(frame.body, "Vibration", -130, popup->btnVibrationOn, popup->btnVibrationOff);
  BuildSwitchRow(frame.body, "Sound", -270, popup->btnSoundOn, popup->btnSoundOff);
  BuildSwitchRow(frame.body, "Music", -410, popup->btnMusicOn, popup->btnMusicOff);
  return frame.root;
}

// ---------------------------------------------------------------------------
// The leaderboard

constexpr engine::Vector2 BOARD_BODY{680, 1120};
constexpr float BOARD_ROW_WIDTH = 620;
constexpr engine::Color BOARD_ROW = engine::Color::Hex(0x2C3E57);
constexpr engine::Color BOARD_MINE = engine::Color::Hex(0x8A6A12);

// Rank, name, country and height across a row (or the heading above the rows).
struct BoardColumns {
  engine::Text* rank;
  engine::Text* name;
  engine::Text* country;
  engine::Text* height;
};

// Lays out the four columns for the heading and the rows alike, which keeps them aligned. It
// counts on a parent BOARD_ROW_WIDTH wide: the first three columns are placed from the left and
// end at 454, the height from the right, starting at 620 - 14 - 150 = 456. Widening any of them
// makes two columns overlap.
BoardColumns BoardCells(engine::Transform* row, float height, int fontSize, engine::Color color,
                        const std::string& rank = "", const std::string& name = "", const std::string& country = "",
                        const std::string& feet = "") {
  using engine::TextAlignment;
  return {kit::Label("TextRank", row, {LEFT, {14, 0}, {80, height}}, rank, fontSize, color, TextAlignment::MiddleLeft),
          kit::Label("TextName", row, {LEFT, {104, 0}, {250, height}}, name, fontSize, color, TextAlignment::MiddleLeft),
          kit::Label("TextCountry", row, {LEFT, {364, 0}, {90, height}}, country, fontSize, color,
                     TextAlignment::MiddleLeft),
          kit::Label("TextHeight", row, {RIGHT, {-14, 0}, {150, height}}, feet, fontSize, color,
                     TextAlignment::MiddleRight)};
}

// Makes one empty row and returns its parts for the popup to fill. The result is a brace list, so
// its order has to follow the fields of LeaderboardRow.
LeaderboardRow BoardRow(engine::Transform* parent, const std::string& name, float y, float height, int fontSize) {
  engine::Image* bg = kit::Panel(name, parent, {TOP, {0, y}, {BOARD_ROW_WIDTH, height}}, BOARD_ROW);
  bg->raycastTarget = false;
  const BoardColumns cells = BoardCells(bg->transform, height, fontSize, palette::TEXT);
  cells.height->color = palette::GOLD;
  return {bg->gameObject, bg, cells.rank, cells.name, cells.country, cells.height};
}

engine::GameObject* BuildPopupLeaderboard() {
  PopupLeaderboard* popup = nullptr;
  Frame frame = MakeFrame("PopupLeaderboard", BOARD_BODY, "Leaderboard", popup);
  engine::Transform* body = frame.body;
  popup->btnClose = CloseButton(body);
  // Handed to the popup so that it can repaint rows; every row is built in BOARD_ROW.
  popup->colorRow = BOARD_ROW;
  popup->colorMine = BOARD_MINE;

  // Everything but the title, the close button and the status text hangs under this one object, so
  // hiding it clears the tables in one step.
  engine::Transform* boards = kit::Stretched("Boards", body)->transform;
  popup->boards = boards->gameObject;
  engine::Transform* heading = kit::Node("Heading", boards, {TOP, {0, -96}, {BOARD_ROW_WIDTH, 34}})->transform;
  BoardCells(heading, 34, 22, palette::TEXT_MUTED, "Rank", "Player", "Country", "Height");
  constexpr float TOP_ROW = 46;
  // Rows are added from top to bottom, so an index in topRows is also the place on the page. They
  // step by 48 from 134: ten rows end at 612, just above the pager at 620, and an eleventh would
  // run into it.
  for (int i = 0; i < PopupLeaderboard::ROWS_PER_PAGE; ++i)
    popup->topRows.push_back(BoardRow(boards, "Top" + std::to_string(i), -134 - i * (TOP_ROW + 2), TOP_ROW, 26));

  constexpr float PAGER_Y = -620;
  popup->btnPrev = kit::MakeButton("BtnPrev", boards, {TOP_LEFT, {30, PAGER_Y}, {110, 58}}, palette::ACTION, "<", 32);
  popup->btnNext = kit::MakeButton("BtnNext", boards, {TOP_RIGHT, {-30, PAGER_Y}, {110, 58}}, palette::ACTION, ">", 32);
  popup->textPage = kit::Label("TextPage", boards, {TOP, {0, PAGER_Y}, {200, 58}}, "1 / 1", 28, palette::TEXT_MUTED);

  kit::Label("CaptionNear", boards, {TOP, {0, -690}, {BOARD_ROW_WIDTH, 36}}, "Around you", 28, palette::GOLD);
  constexpr float NEAR_ROW = 42;
  // NEIGHBOURS rows on either side of a middle one. Stepping by 44 from 732, seven rows end at
  // 1038, while nine would end at 1126, past the body's 1120, so NEIGHBOURS can be 3 at most in
  // this layout.
  for (int i = 0; i < 2 * PopupLeaderboard::NEIGHBOURS + 1; ++i)
    popup->nearRows.push_back(BoardRow(boards, "Near" + std::to_string(i), -732 - i * (NEAR_ROW + 2), NEAR_ROW, 24));

  // A child of the body and not of `boards`, so it can stay visible while the tables are hidden.
  // It lies over the area of the top rows and would cover them if both showed text.
  popup->textStatus = kit::Label("TextStatus", body, {TOP, {0, -420}, {600, 60}}, "", 32, palette::TEXT);
  return frame.root;
}

}  // namespace

// Passes functions, not finished objects, so sizes that depend on GameConfig are worked out when a
// builder runs. A new popup needs its builder registered here under the path its class names.
void RegisterPopups() {
  engine::Resources::RegisterPrefab(ITEM_BAG_PREFAB, BuildItemBagCell);
  engine::Resources::RegisterPrefab(PopupBag::PREFAB_PATH, BuildPopupBag);
  engine::Resources::RegisterPrefab(PopupUpgrade::PREFAB_PATH, BuildPopupUpgrade);
  // A registered builder takes no arguments, so the lambda supplies the offer's class and texts.
  engine::Resources::RegisterPrefab(PopupX2Speed::PREFAB_PATH, [] {
    return BuildOffer<PopupX2Speed>("PopupX2Speed", "Double speed!", "Lift twice as fast for");
  });
  engine::Resources::RegisterPrefab(PopupAutoClick::PREFAB_PATH, [] {
    return BuildOffer<PopupAutoClick>("PopupAutoClick", "Auto lift!", "Lift without tapping for");
  });
  engine::Resources::RegisterPrefab(PopupSetting::PREFAB_PATH, BuildPopupSetting);
  engine::Resources::RegisterPrefab(PopupWelcomeBack::PREFAB_PATH, BuildPopupWelcomeBack);
  engine::Resources::RegisterPrefab(PopupLeaderboard::PREFAB_PATH, BuildPopupLeaderboard);
}

}  // namespace app::content
