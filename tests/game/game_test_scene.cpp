/*
 * Builds a small playable scene in code and clears the game's process-wide state when it goes. The
 * constructor runs PrepareGame first, so the configuration, the record and the step cache exist
 * before a component is added, then gives the harness one builder that creates the objects and
 * wires their public fields by hand. The same pointers are kept in the scene struct, so a test can
 * read what the controller and the panel write. The destructor runs ForgetGame, which empties the
 * singletons, so each scene has to prepare the game anew.
 */
#include "game_test_scene.hpp"

#include <string>

#include "game/game_config.hpp"
#include "game/game_data.hpp"
#include "game/game_manager.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/time.hpp"
#include "platform/storage/pictures.hpp"
#include "platform/storage/resources.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/world/shape.hpp"
#include "services/remote_config.hpp"
#include "services/tarvel_config.hpp"

namespace gametest {

namespace {

engine::Text* Label(const std::string& name, engine::Transform* parent) {
  return engine::ui::CreateObject(name, parent)->AddComponent<engine::Text>();
}

// Buttons in a row along the bottom, apart, so a tap at one's centre finds it.
engine::Button* Button(const std::string& name, engine::Transform* canvas) {
  // The counter is static and runs on from scene to scene, so a button's place depends on how many
  // were made before it. The remainder gives seven slots, x = -300, -210 and so on to 240, and
  // buttons 60 wide at steps of 90 leave gaps of 30. A scene makes six buttons in a row, so no two
  // of them share a slot wherever the counter starts; an eighth would land on the first.
  static int next = 0;
  engine::GameObject* object = engine::ui::CreateObject(name, canvas);
  auto* rect = engine::RectTransform::Of(object);
  rect->SetSizeDelta({60, 60});
  rect->SetAnchoredPosition({-300.0f + 90.0f * static_cast<float>(next++ % 7), -560});
  object->AddComponent<engine::Image>();
  return object->AddComponent<engine::Button>();
}

// The label is a child of the count-down's own object, so switching that object on or off shows or
// hides both. It is left off, as no boost is running when the scene starts.
TarvelCommon::TextCountDown* CountDown(const std::string& name, engine::Transform* parent) {
  engine::GameObject* object = engine::ui::CreateObject(name, parent);
  auto* countDown = object->AddComponent<TarvelCommon::TextCountDown>();
  countDown->textTarget = Label("Text", object->transform);
  object->SetActive(false);
  return countDown;
}

}  // namespace

void PrepareGame() {
  engine::Paths::SetAssetsDirectory(std::string(TARVEL_SOURCE_DIR) + "/assets");
  // The start-up runs once per process; each test then gets the shipped
  // configuration again and the fresh record of its own store.
  GameManager::Init();
  GameConfig::Init();
  GameData::Init();
  // The steps are read through the configuration just loaded, so these two lines must stay below
  // the Init calls. ForgetGame empties the same cache, and without a refill the next scene would
  // start with no current step.
  GameManager::upgradeStepConfigLiftingSpeed = GameConfig::INSTANCE->GetLiftingSpeed();
  GameManager::upgradeStepConfigEarningScale = GameConfig::INSTANCE->GetEarningScale();
  // The periodic offer would open popups this scene has no templates for.
  Tarvel::RemoteConfig::CONFIG.timeToCheckShowPopupOffer = 1'000'000;
  for (const ItemConfig& item : GameConfig::INSTANCE->listItem) {
    engine::Pictures::Register(item.icon, 16, 16);
    // The path is copied and captured by value because the factory is kept in the registry and may
    // run long after this loop's reference to the item is gone.
    const std::string path = item.obPrefab;
    engine::Resources::RegisterPrefab(path, [path] {
      return engine::GameObject::Create(engine::Resources::PrefabName(path));
    });
  }
}

// Leaves both INSTANCE pointers empty, so no game code that reads them may run between this and
// the next PrepareGame.
void ForgetGame() {
  GameData::INSTANCE.reset();
  GameConfig::INSTANCE.reset();
  GameManager::upgradeStepConfigLiftingSpeed.reset();
  GameManager::upgradeStepConfigEarningScale.reset();
  engine::Resources::ClearPrefabs();
  engine::Pictures::Clear();
  engine::Time::SetTimeScale(1);
  // Assigning a whole default object undoes the offer delay set in PrepareGame along with whatever
  // else a test changed in the remote settings.
  Tarvel::RemoteConfig::CONFIG = Tarvel::RemoteConfig{};
  Tarvel::TarvelConfig::CONFIG.freeAds = false;
}

// The harness is held by reference and has to outlive the scene.
GameTestScene::GameTestScene(testsupport::Harness& harness) : h(harness) {
  PrepareGame();
  // Creation steps wait until the builder returns, which is why fields can be filled in after
  // AddComponent: the controller is added first, yet gets its labels and buttons near the end. A
  // field the controller needs at creation must be set before the return.
  h.Build([&] {
    engine::GameObject* root = engine::GameObject::Create("GameController");
    controller = root->AddComponent<GameController>();

    engine::GameObject* cameraObject = engine::GameObject::Create("Main Camera");
    cameraObject->transform->SetLocalPosition(CAMERA_START);
    camera = cameraObject->AddComponent<engine::Camera>();
    cameraObject->AddComponent<CameraFollow>();

    engine::GameObject* characterObject = engine::GameObject::Create("Character");
    engine::GameObject* body = engine::GameObject::Create("Body", characterObject->transform);
    auto* collider = body->AddComponent<engine::BoxCollider>();
    collider->size = BODY_BOX;
    // Half the height lifts the box so that it stands on the body's origin: with a height of 1.8
    // the centre is at 0.9 and the box spans 0 to 1.8.
    collider->center = {0, BODY_BOX.y / 2, 0};
    auto* animator = body->AddComponent<engine::Animator>();
    animator->AddState(1, "Hold", {1, true, nullptr, ""});
    animator->AddState(1, Character::SWING_STATE, {0.4f, false, nullptr, "Hold"});
    engine::GameObject* itemParent = engine::GameObject::Create("ItemParent", body->transform);
    textHeight = engine::GameObject::Create("TextHeight", characterObject->transform)->AddComponent<engine::WorldText>();
    character = characterObject->AddComponent<Character>();
    character->body = body;
    character->animator = animator;
    character->bodyCollider = collider;
    character->obParent = itemParent;

    engine::GameObject* canvasObject = engine::GameObject::Create("Canvas");
    canvasObject->AddComponent<engine::Canvas>();
    engine::Transform* canvas = canvasObject->transform;
    textCoin = Label("TextCoin", canvas);
    textStrength = Label("TextStrength", canvas);
    textBestHeight = Label("TextBestHeight", canvas);

    engine::GameObject* panel = engine::ui::CreateObject("ViewCurrentItem", canvas);
    view = panel->AddComponent<ViewCurrentItem>();
    imgProgress = engine::ui::CreateObject("ImgProgress", panel->transform)->AddComponent<engine::Image>();
    imgProgress->type = engine::ImageType::Filled;
    view->imgProgress = imgProgress;
    view->imgIcon = engine::ui::CreateObject("ImgIcon", panel->transform)->AddComponent<engine::Image>();
    // The chained assignments store one object in two places, the panel that drives it and the
    // scene struct that tests read.
    view->textItemName = textItemName = Label("TextItemName", panel->transform);
    view->textItemStrength = textItemStrength = Label("TextItemStrength", panel->transform);
    view->countDownX2Speed = countDownX2Speed = CountDown("CountDownX2Speed", panel->transform);
    view->countDownAutoClick = countDownAutoClick = CountDown("CountDownAutoClick", panel->transform);

    controller->textCoin = textCoin;
    controller->textStrength = textStrength;
    controller->textBestHeight = textBestHeight;
    controller->textHeight = textHeight;
    controller->btnSell = Button("BtnSell", canvas);
    controller->btnLifting = Button("BtnLifting", canvas);
    controller->btnX2Speed = Button("BtnX2Speed", canvas);
    controller->btnAutoClick = Button("BtnAutoClick", canvas);
    controller->btnTest = Button("BtnTest", canvas);
    // The object is kept as well as the button because the badge below is parented to it and so
    // moves and hides with it.
    engine::GameObject* upgrade = Button("BtnUpgrade", canvas)->gameObject;
    controller->btnUpgrade = upgrade->GetComponent<engine::Button>();
    hand = engine::ui::CreateObject("Hand", canvas);
    // The hand and the badge start hidden, so a test that finds one shown knows the game turned it
    // on.
    hand->SetActive(false);
    badge = engine::ui::CreateObject("WaringUpgrade", upgrade->transform);
    badge->SetActive(false);
    controller->hand = hand;
    controller->waringUpgrade = badge;
    return root;
  });
}

GameTestScene::~GameTestScene() { ForgetGame(); }

}  // namespace gametest
