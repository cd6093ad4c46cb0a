#include "app/content/game_scene.hpp"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/content/content.hpp"
#include "app/content/panels.hpp"
#include "app/content/scenery.hpp"
#include "framework/sound.hpp"
#include "framework/text_count_down.hpp"
#include "game/best_height_reporter.hpp"
#include "game/camera_follow.hpp"
#include "game/character.hpp"
#include "game/game_controller.hpp"
#include "game/height_label_follow.hpp"
#include "game/height_marks.hpp"
#include "game/sound_constant.hpp"
#include "game/view_current_item.hpp"
#include "game/view_leaderboard.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/world/box_collider.hpp"
#include "platform/world/camera.hpp"
#include "platform/world/shape.hpp"
#include "platform/world/world_text.hpp"

namespace app::content {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using kit::Place;
namespace palette = kit::palette;

// Anchor points as fractions of the parent, with y running up, so offsets from a top anchor are
// negative downward and offsets from a right anchor are negative leftward.
constexpr Vector2 TOP_LEFT{0, 1};
constexpr Vector2 TOP_RIGHT{1, 1};
constexpr Vector2 TOP{0.5f, 1};
constexpr Vector2 BOTTOM{0.5f, 0};
constexpr Vector2 LEFT{0, 0.5f};
constexpr Vector2 CENTRE{0.5f, 0.5f};

// Also the gap between neighbours, already worked into the literal offsets: the strength panel
// starts at 282 = 16 + 250 + 16, and the left column steps by 126 = 110 + 16. Changing it alone
// does not move those.
constexpr float MARGIN = 16;

// Shipped pictures (assets/Pictures): white shapes tinted by their image's
// colour; the front-end draws the first three sliced, so corners stay round.
constexpr const char* BUTTON_PICTURE = "Pictures/button";
constexpr const char* PANEL_PICTURE = "Pictures/panel";
constexpr const char* PILL_PICTURE = "Pictures/pill";
constexpr const char* HAND_PICTURE = "Pictures/hand";
constexpr const char* BADGE_PICTURE = "Pictures/badge";

engine::Image* Dress(engine::Image* image, const char* picture) {
  image->SetSpriteByPath(picture);
  return image;
}
constexpr Color LIFT = Color::Hex(0xF2994A);
constexpr Color BOOST = Color::Hex(0x00A3A3);
constexpr Color AUTO = Color::Hex(0xE2703A);
// The boosts' chips while they run: their buttons' colours, darker.
constexpr Color BOOST_RUNNING = Color::Hex(0x006F70);
constexpr Color AUTO_RUNNING = Color::Hex(0x9C4A22);
constexpr Color TROPHY = Color::Hex(0xC8961E);

// --- World ---

// Starting position of the camera; the follower multiplies it by the body's
// scale (and the height by 1.2 more), so the character keeps its size on
// screen while it grows, its feet a little above the current-item panel.
constexpr Vector3 CAMERA_START{0, 0.85f, 7.5f};

// The body, in its own space (feet at the origin, 1.8 units tall: 5 feet,
// under the starting best of 7).
constexpr Vector3 BODY_BOX_SIZE{0.9f, 1.8f, 0.5f};
// The held item's bottom centre (item_models.hpp fits every model into
// HELD_ITEM_BOX above it), over the hair's top at 1.82 by more than the
// press's dip, and under the height label (the controller keeps it 0.8
// above the body's 1.8) by a margin, also for the item's front seen from the
// camera below it.
constexpr Vector3 ITEM_HOLD{0, 1.99f, 0};
constexpr float ITEM_DIP = 0.12f;
constexpr Vector3 SHOULDER_L{-0.36f, 1.38f, 0};
constexpr Vector3 SHOULDER_R{0.36f, 1.38f, 0};

// Sizes are full extents centred on `at`, in the parent's space: the floor, 0.1 thick and centred
// at y -0.05, has its top surface at exactly 0, where the feet are.
engine::Shape* AddShape(const std::string& name, Transform* parent, engine::PrimitiveType type, Vector3 size,
                        Vector3 at, uint32_t color) {
  GameObject* object = GameObject::Create(name, parent);
  object->transform->SetLocalPosition(at);
  auto* shape = object->AddComponent<engine::Shape>();
  shape->type = type;
  shape->size = size;
  shape->color = Color::Hex(color);
  return shape;
}

engine::Camera* BuildCamera() {
  GameObject* object = GameObject::Create("Main Camera");
  object->transform->SetLocalPosition(CAMERA_START);
  auto* camera = object->AddComponent<engine::Camera>();
  camera->fieldOfView = 60;
  camera->farClipPlane = 2000;
  camera->backgroundColor = Color::Hex(SKY_COLOR);
  object->AddComponent<CameraFollow>();
  return camera;
}

// The scale behind the character: the yard and its landmarks at their real
// heights (scenery.hpp), and the height marks in feet.
void BuildWorld() {
  BuildScenery();
  GameObject::Create("HeightMarks")->AddComponent<HeightMarks>();
}

// One arm hangs from its shoulder pivot, so turning the pivot swings it.
void BuildArm(const std::string& name, Transform* body, Vector3 shoulder) {
  // The parts lie along +y from the pivot, so at zero rotation the arm points straight up towards
  // the held item. A turn about z then opens it sideways, with the shoulder end staying in place.
  GameObject* pivot = GameObject::Create(name, body);
  pivot->transform->SetLocalPosition(shoulder);
  AddShape("Upper", pivot->transform, engine::PrimitiveType::Capsule, {0.17f, 0.62f, 0.17f}, {0, 0.31f, 0},
           0xF1C27D);
  AddShape("Fist", pivot->transform, engine::PrimitiveType::Sphere, {0.17f, 0.17f, 0.17f}, {0, 0.64f, 0}, 0xE0AC69);
}

Character* BuildCharacter(engine::WorldText*& heightLabel) {
  GameObject* root = GameObject::Create("Character");
  GameObject* body = GameObject::Create("Body", root->transform);
  using engine::PrimitiveType;
  AddShape("LegL", body->transform, PrimitiveType::Capsule, {0.24f, 0.88f, 0.24f}, {-0.15f, 0.44f, 0}, 0x2D3A8C);
  AddShape("LegR", body->transform, PrimitiveType::Capsule, {0.24f, 0.88f, 0.24f}, {0.15f, 0.44f, 0}, 0x2D3A8C);
  AddShape("Belt", body->transform, PrimitiveType::Box, {0.6f, 0.1f, 0.34f}, {0, 0.86f, 0}, 0x1B1B1B);
  AddShape("Torso", body->transform, PrimitiveType::Box, {0.62f, 0.58f, 0.34f}, {0, 1.19f, 0}, 0xE74C3C);
  AddShape("Head", body->transform, PrimitiveType::Sphere, {0.34f, 0.36f, 0.34f}, {0, 1.62f, 0}, 0xF1C27D);
  AddShape("Hair", body->transform, PrimitiveType::Sphere, {0.35f, 0.16f, 0.35f}, {0, 1.74f, -0.01f}, 0x4A3728);
  BuildArm("ArmL", body->transform, SHOULDER_L);
  BuildArm("ArmR", body->transform, SHOULDER_R);
  GameObject* itemParent = GameObject::Create("ItemParent", body->transform);
  itemParent->transform->SetLocalPosition(ITEM_HOLD);

  auto* collider = body->AddComponent<engine::BoxCollider>();
  collider->size = BODY_BOX_SIZE;
  collider->center = {0, BODY_BOX_SIZE.y / 2, 0};
  auto* animator = body->AddComponent<engine::Animator>();
  AddCharacterAnimations(*animator, *body);

  GameObject* label = GameObject::Create("TextHeight", root->transform);
  label->transform->SetLocalPosition({0, 2.6f, 0});
  heightLabel = label->AddComponent<engine::WorldText>();
  heightLabel->characterSize = 0.28f;
  heightLabel->color = Color::Hex(0xFFD23F);
  label->AddComponent<HeightLabelFollow>();

  auto* character = root->AddComponent<Character>();
  character->body = body;
  character->animator = animator;
  character->bodyCollider = collider;
  character->obParent = itemParent;
  return character;
}

// --- Screen ---

struct Hud {
  engine::Text* textCoin = nullptr;
  engine::Text* textStrength = nullptr;
  engine::Text* textBestHeight = nullptr;
  GameObject* coinIcon = nullptr;
  // Collected while the screen is built and given to the controller as listSprite and listText at
  // the end. An image or text that should be in those lists has to be added here by its builder.
  std::vector<engine::Ref<engine::Image>> images;
  std::vector<engine::Ref<engine::Text>> texts;
};

void BuildTopBar(Transform* canvas, Hud& hud) {
  engine::Image* coins =
      Dress(kit::Panel("CoinPanel", canvas, {TOP_LEFT, {MARGIN, -MARGIN}, {250, 72}}, palette::PANEL), PANEL_PICTURE);
  engine::Image* coin = kit::Panel("IconCoin", coins->transform, {LEFT, {14, 0}, {48, 48}}, Color::White());
  coin->SetSpriteByPath(kit::CoinPicture());
  coin->raycastTarget = false;
  hud.coinIcon = coin->gameObject;
  hud.textCoin = kit::Label("TextCoin", coins->transform, {LEFT, {74, 0}, {166, 60}}, "0", 40, palette::GOLD,
                            engine::TextAlignment::MiddleLeft);
  hud.textCoin->bold = true;

  engine::Image* strength =
      Dress(kit::Panel("StrengthPanel", canvas, {TOP_LEFT, {282, -MARGIN}, {320, 72}}, palette::PANEL), PANEL_PICTURE);
  kit::Label("CaptionStrength", strength->transform, {LEFT, {12, 0}, {100, 60}}, "Strength", 22, palette::TEXT_MUTED,
             engine::TextAlignment::MiddleLeft);
  // Room for six digits: strength is written in full below 100,000.
  hud.textStrength = kit::Label("TextStrength", strength->transform, {LEFT, {122, 0}, {190, 60}}, "0", 40,
                                palette::TEXT, engine::TextAlignment::MiddleLeft);
  hud.textStrength->bold = true;

  hud.textBestHeight =
      kit::Label("TextBestHeight", canvas, {TOP_LEFT, {MARGIN, -100}, {300, 44}}, "Best: 7ft", 32, palette::TEXT,
                 engine::TextAlignment::MiddleLeft);
  hud.images.insert(hud.images.end(), {coins, coin, strength});
  hud.texts.insert(hud.texts.end(), {hud.textCoin, hud.textStrength, hud.textBestHeight});
}

// A boost's count-down chip: its caption and the seconds left ("85s"),
// hidden until the boost starts. It takes the place of the boost's button,
// which hides while the boost runs, so the left column keeps no hole; its
// darker face tells it from the button, and it takes no presses.
TarvelCommon::TextCountDown* BuildCountDown(const std::string& name, Transform* canvas, const Place& place,
                                            Color color, const std::string& caption) {
  engine::Image* chip = Dress(kit::Panel(name, canvas, place, color), BUTTON_PICTURE);
  chip->raycastTarget = false;
  kit::Label("Caption", chip->transform, {TOP, {0, -12}, {place.size.x - 12, 32}}, caption, 24, palette::TEXT);
  // The count-down writes the number alone; the unit is a label of its own
  // just after it.
  constexpr float NUMBER_WIDTH = 100, UNIT_WIDTH = 36, LINE = 56;
  const float numberRight = (NUMBER_WIDTH - UNIT_WIDTH) / 2 - 10;
  engine::Text* seconds =
      kit::Label("TextCountDown", chip->transform, {BOTTOM, {numberRight - NUMBER_WIDTH / 2, 12}, {NUMBER_WIDTH, LINE}},
                 "", 40, palette::TEXT, engine::TextAlignment::MiddleRight);
  seconds->bold = true;
  engine::Text* unit =
      kit::Label("TextUnit", chip->transform, {BOTTOM, {numberRight + UNIT_WIDTH / 2, 12}, {UNIT_WIDTH, LINE}}, "s",
                 40, palette::TEXT, engine::TextAlignment::MiddleLeft);
  unit->bold = true;
  auto* countDown = chip->gameObject->AddComponent<TarvelCommon::TextCountDown>();
  countDown->textTarget = seconds;
  chip->gameObject->SetActive(false);
  return countDown;
}

ViewCurrentItem* BuildCurrentItemPanel(Transform* canvas, Hud& hud) {
  engine::Image* panel =
      Dress(kit::Panel("ViewCurrentItem", canvas, {BOTTOM, {0, 270}, {720 - 2 * MARGIN, 150}}, palette::PANEL),
            PANEL_PICTURE);
  Transform* t = panel->transform;
  auto* view = panel->gameObject->AddComponent<ViewCurrentItem>();
  view->imgIcon = kit::Icon("ImgIcon", t, {LEFT, {14, 8}, {}}, 100);
  view->textItemName = kit::Label("TextItemName", t, {TOP_LEFT, {130, -14}, {250, 44}}, "", 34, palette::TEXT,
                                  engine::TextAlignment::MiddleLeft);
  view->textItemName->bold = true;
  kit::Label("CaptionStrength", t, {TOP_LEFT, {130, -62}, {150, 34}}, "Per lift  +", 24, palette::TEXT_MUTED,
             engine::TextAlignment::MiddleLeft);
  view->textItemStrength = kit::Label("TextItemStrength", t, {TOP_LEFT, {262, -62}, {130, 34}}, "", 28,
                                      palette::GOLD, engine::TextAlignment::MiddleLeft);
  view->textItemStrength->bold = true;


  engine::Image* track = Dress(kit::Panel("BarTrack", t, {BOTTOM, {64, 16}, {540, 26}}, Color::Hex(0x0E1522)),
                               PILL_PICTURE);
  track->raycastTarget = false;
  engine::Image* bar = kit::Panel("ImgProgress", track->transform, {CENTRE, {}, {540, 26}}, palette::BUY);
  bar->type = engine::ImageType::Filled;
  bar->fillMethod = engine::FillMethod::Horizontal;
  bar->SetFillAmount(0);
  bar->raycastTarget = false;
  view->imgProgress = bar;
  hud.images.insert(hud.images.end(), {panel, track, bar});
  hud.texts.insert(hud.texts.end(), {view->textItemName, view->textItemStrength});
  return view;
}

// A hand tapping the lift button beside its caption: in the button's lower
// right corner, clear of the word LIFT and of the upgrade button.
engine::GameObject* BuildHand(Transform* canvas) {
  // The lift button ends 125 right of centre and the upgrade button begins at 145. This hand, 84
  // wide around 100, covers 58 to 142 and so stays 3 short of the upgrade button.
  GameObject* hand = kit::Node("Hand", canvas, {BOTTOM, {100, 100}, {84, 84}});
  engine::Image* finger = Dress(kit::Panel("Icon", hand->transform, {CENTRE, {}, {84, 84}}, Color::White()),
                                HAND_PICTURE);
  finger->raycastTarget = false;
  hand->SetActive(false);
  return hand;
}

// The badge is a child of the upgrade button and overhangs its top right corner by 12 both ways.
// It starts hidden.
engine::GameObject* BuildBadge(engine::Button* upgrade) {
  engine::Image* badge = Dress(
      kit::Panel("WaringUpgrade", upgrade->transform, {TOP_RIGHT, {12, 12}, {44, 44}}, Color::White()), BADGE_PICTURE);
  badge->raycastTarget = false;
  badge->gameObject->SetActive(false);
  return badge->gameObject;
}

// The trophy button opens the leaderboard; the toast of rank news sits
// under the top bar, between the buttons on the left and the next-item
// panel on the right.
void BuildLeaderboardButton(Transform* canvas, engine::Button* trophy) {
  auto* view = trophy->gameObject->AddComponent<ViewLeaderboard>();
  view->btnLeaderboard = trophy;
  // On the 720 wide canvas this spans 175 to 475, just right of the button column that ends at
  // 166.
  engine::Image* toast = Dress(kit::Panel("RankToast", canvas, {TOP, {-35, -166}, {300, 64}}, palette::PANEL), PILL_PICTURE);
  toast->raycastTarget = false;
  view->textToast = kit::Label("Text", toast->transform, {CENTRE, {}, {280, 56}}, "", 24, palette::GOLD);
  view->toast = toast->gameObject;
}

// --- Sound ---

struct ClipSpec {
  const char* name;
  // Length given to the silent clip; the scene's audio sources do not read it.
  float seconds;
  // Decides looping and the half volume, and is passed on to the Sound component.
  bool isMusic;
};
constexpr ClipSpec SOUNDS[] = {
    {SoundConstant::MUSIC, 16.0f, true},
    {SoundConstant::LIFT, 0.35f, false},
    {SoundConstant::COIN_COLLECTED, 0.6f, false},
    {"Click", 0.08f, false},
};

void BuildSounds() {
  GameObject* manager = GameObject::Create("SoundManager");
  for (const ClipSpec& spec : SOUNDS) {
    GameObject* object = GameObject::Create(spec.name, manager->transform);
    auto* source = object->AddComponent<engine::AudioSource>();
    source->clip = engine::AudioClips::Find(spec.name);
    source->loop = spec.isMusic;
    source->SetVolume(spec.isMusic ? 0.5f : 1.0f);
    object->AddComponent<TarvelCommon::Sound>()->isMusic = spec.isMusic;
  }
  // Added once the child sounds exist, so whatever it looks for among its children is already
  // there.
  manager->AddComponent<TarvelCommon::SoundManager>();
}

}  // namespace

void AddCharacterAnimations(engine::Animator& animator, GameObject& body) {
  engine::Ref<Transform> torso = body.transform->Find("Torso");
  engine::Ref<Transform> legL = body.transform->Find("LegL");
  engine::Ref<Transform> legR = body.transform->Find("LegR");
  engine::Ref<Transform> armL = body.transform->Find("ArmL");
  engine::Ref<Transform> armR = body.transform->Find("ArmR");
  engine::Ref<Transform> item = body.transform->Find("ItemParent");
  constexpr float TAU = 2 * std::numbers::pi_v<float>;

  // Layer 0: how the body stands and breathes at its size.
  struct Stance {
    const char* name;
    float seconds, breath, broad, spread;
  };
  constexpr Stance STANCES[] = {{"0", 2.0f, 0.02f, 1.0f, 0.0f}, {"1", 1.6f, 0.03f, 1.1f, 0.03f},
                                {"2", 1.2f, 0.045f, 1.22f, 0.07f}};
  for (const Stance& s : STANCES) {
    animator.AddState(0, s.name, {s.seconds, true, [=](engine::Animator&, float t) {
                                    const float breath = 1 + s.breath * std::sin(TAU * t / s.seconds);
                                    if (Transform* x = torso.Get()) x->SetLocalScale({s.broad, breath, 1});
                                    if (Transform* x = legL.Get()) x->SetLocalPosition({-0.15f - s.spread, 0.44f, 0});
                                    if (Transform* x = legR.Get()) x->SetLocalPosition({0.15f + s.spread, 0.44f, 0});
                                  },
                                  ""});
  }
  for (int state = 0; state < 3; ++state)
    animator.AddTransition(0, "", STANCES[state].name, [state](const engine::Animator& a) {
      return a.GetInteger(Character::STATE_PARAMETER) == state;
    });

  // Layer 1: the item overhead, and one press of it per lift.
  auto pose = [=](float dip) {
    const float angle = 12 + 30 * dip;  // arms open outward as the item comes down
    if (Transform* x = armL.Get()) x->SetLocalEulerAngles({0, 0, angle});
    if (Transform* x = armR.Get()) x->SetLocalEulerAngles({0, 0, -angle});
    if (Transform* x = item.Get()) x->SetLocalPosition({ITEM_HOLD.x, ITEM_HOLD.y - ITEM_DIP * dip, ITEM_HOLD.z});
  };
  animator.AddState(1, "Hold", {1.0f, true, [=](engine::Animator&, float) { pose(0); }, ""});
  constexpr float SWING_SECONDS = 0.45f;
  animator.AddState(1, Character::SWING_STATE,
                    {SWING_SECONDS, false,
                     [=](engine::Animator&, float t) { pose(std::sin(std::numbers::pi_v<float> * t / SWING_SECONDS)); },
                     "Hold"});
}

void BuildGameScene() {
  // First, so that its creation step runs the game's start-up before the
  // character reads the progress record.
  GameObject* controllerObject = GameObject::Create("GameController");
  auto* controller = controllerObject->AddComponent<GameController>();
  controllerObject->AddComponent<BestHeightReporter>();

  BuildCamera();
  BuildWorld();
  engine::WorldText* heightLabel = nullptr;
  BuildCharacter(heightLabel);

  GameObject* canvasObject = GameObject::Create("Canvas");
  canvasObject->AddComponent<engine::Canvas>();
  Transform* canvas = canvasObject->transform;
  Hud hud;
  BuildTopBar(canvas, hud);
  BuildNextItemPanel(canvas);
  BuildNextItem2Panel(canvas);
  ViewCurrentItem* currentItem = BuildCurrentItemPanel(canvas, hud);

  // A rounded button with its caption, and a glyph above the caption when
  // one is named (the settings button is its glyph alone).
  auto button = [&](const char* name, const Place& place, Color color, const char* text, int size,
                    const char* glyph = nullptr) {
    engine::Text* label = nullptr;
    engine::Button* b = kit::MakeButton(name, canvas, place, color, text, size, &label);
    engine::Image* face = Dress(b->gameObject->GetComponent<engine::Image>(), BUTTON_PICTURE);
    if (glyph) {
      const bool alone = *text == 0;
      engine::Image* mark = Dress(
          kit::Panel("Glyph", b->transform, {alone ? CENTRE : TOP, {0, alone ? 0.0f : -12.0f}, {44, 44}}, palette::TEXT),
          glyph);
      mark->raycastTarget = false;
      if (!alone) {
        auto* rect = label->rectTransform();
        rect->SetAnchors(BOTTOM, BOTTOM);
        rect->SetPivot(BOTTOM);
        rect->SetSizeDelta({place.size.x - 8, 44});
        rect->SetAnchoredPosition({0, 10});
      }
      hud.images.emplace_back(mark);
    }
    hud.images.emplace_back(face);
    hud.texts.emplace_back(label);
    return b;
  };
  controller->btnSetting = button("BtnSetting", {TOP_RIGHT, {-MARGIN, -MARGIN}, {84, 72}}, palette::PANEL_LIGHT, "",
                                  24, "Pictures/glyph_settings");
  const Place x2Speed{TOP_LEFT, {MARGIN, -160}, {150, 110}};
  const Place autoClick{TOP_LEFT, {MARGIN, -286}, {150, 110}};
  controller->btnX2Speed = button("BtnX2Speed", x2Speed, BOOST, "x2 Speed", 26, "Pictures/glyph_speed");
  controller->btnAutoClick = button("BtnAutoClick", autoClick, AUTO, "Auto lift", 26, HAND_PICTURE);
  currentItem->countDownX2Speed = BuildCountDown("CountDownX2Speed", canvas, x2Speed, BOOST_RUNNING, "x2 Speed");
  currentItem->countDownAutoClick = BuildCountDown("CountDownAutoClick", canvas, autoClick, AUTO_RUNNING, "Auto lift");
  controller->btnBag =
      button("BtnBag", {TOP_LEFT, {MARGIN, -412}, {150, 110}}, palette::ACTION, "Bag", 30, "Pictures/glyph_bag");
  controller->btnSell = button("BtnSell", {BOTTOM, {-240, 118}, {190, 120}}, palette::BUY, "SELL", 40);
  controller->btnLifting = button("BtnLifting", {BOTTOM, {0, 108}, {250, 140}}, LIFT, "LIFT", 56);
  controller->btnUpgrade = button("BtnUpgrade", {BOTTOM, {240, 118}, {190, 120}}, palette::REWARDED, "UPGRADE", 28,
                                  "Pictures/glyph_upgrade");
  BuildLeaderboardButton(canvas, button("BtnLeaderboard", {TOP_LEFT, {MARGIN, -538}, {150, 110}}, TROPHY, "Top 50",
                                         28, "Pictures/glyph_trophy"));
  controller->waringUpgrade = BuildBadge(controller->btnUpgrade.Get());
  controller->hand = BuildHand(canvas);
  // The marketing toggle: an invisible corner control, live only in
  // marketing builds.
  engine::Image* test = kit::Panel("BtnTest", canvas, {TOP_RIGHT, {-MARGIN, -100}, {80, 50}}, Color::Clear());
  controller->btnTest = test->gameObject->AddComponent<engine::Button>();

  BuildTextFxPool(canvas);
  engine::Text* hint = BuildHintLine(canvas);
  controller->textHint = hint;
  controller->hintLine = hint->transform->parent()->gameObject;
  BuildCoinFly(canvas, controller->btnSell->gameObject, hud.coinIcon);
  kit::Stretched("PopupCanvas", canvas);
  BuildToast(canvas);

  controller->textCoin = hud.textCoin;
  controller->textStrength = hud.textStrength;
  controller->textBestHeight = hud.textBestHeight;
  controller->textHeight = heightLabel;
  controller->listSprite = hud.images;
  controller->listText = hud.texts;

  BuildSounds();
}

// Stores the function under the name; nothing is built until the scene is loaded.
void RegisterGameScene() { engine::SceneManagement::Register(GAME_SCENE, BuildGameScene); }

// Walks the same table as BuildSounds, so each name the scene looks up has a clip.
void RegisterSilentSounds() {
  for (const ClipSpec& spec : SOUNDS) {
    engine::AudioClip clip;
    clip.name = spec.name;
    clip.length = spec.seconds;
    engine::AudioClips::Register(std::move(clip));
  }
}

}  // namespace app::content
