/*
 * Gives each screen test a known, small game: a fixed configuration, a fresh record, ads under the
 * test's control and an audio device that only counts. SetUp calls LoadGame, which gets the
 * once-per-process start-up out of the way before it puts the test's own data in force, and then
 * installs the ads, the audio and the popups. Tests act through Tap and the Make helpers and read
 * the outcome from the record, the ads or TimesPlayed. Much of this state is static and outlives
 * the fixture object, so TearDown puts the shared settings back.
 */
#include "game_ui_fixture.hpp"

#include <filesystem>
#include <string>

#include "app/content/popups.hpp"
#include "game/game_manager.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_device.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/time.hpp"
#include "platform/storage/pictures.hpp"
#include "platform/storage/resources.hpp"
#include "platform/ui/tap.hpp"
#include "services/remote_config.hpp"
#include "services/tarvel_ads_sdk.hpp"
#include "telemetry/tarvel_sdk.hpp"

namespace gametest {

// The callback runs before this returns, so whatever the game does after an interstitial has
// happened by the time the call is over. An empty callback is accepted.
void ScriptedAds::ShowInterstitial(std::function<void()> onClosed) {
  ++interstitialsShown;
  if (onClosed) onClosed();
}

bool ScriptedAds::FinishRewarded(bool earned) {
  if (pendingRewarded.empty()) return false;
  // The callback leaves the queue before it is run, so it may ask for another ad: the new request
  // joins the back and is not the one popped. With two ads waiting, one call ends the first and
  // the second becomes the next to finish.
  auto onRewarded = std::move(pendingRewarded.front());
  pendingRewarded.pop_front();
  onRewarded(earned);
  return true;
}

// Each id equals the item's position in the list, and the bag tests rely on that to find a cell by
// id. Keep the two in step when adding items.
const char* TestConfigJson() {
  return R"({
    "timeWaiting": 1, "timeLifting": 1, "strengthPerSizeBody": 100, "ratioScaleBody": 1.5,
    "listItem": [
      {"id": 0, "priceCoin": 0,      "strength": 1,   "obPrefab": "Models/feather", "icon": "Icons/feather"},
      {"id": 1, "priceCoin": 100,    "strength": 3,   "obPrefab": "Models/apple",   "icon": "Icons/apple"},
      {"id": 2, "priceCoin": 1000,   "strength": 10,  "obPrefab": "Models/brick",   "icon": "Icons/brick"},
      {"id": 3, "priceCoin": 300000, "strength": 50,  "obPrefab": "Models/anvil",   "icon": "Icons/anvil"},
      {"id": 4, "priceCoin": 300001, "strength": 100, "obPrefab": "Models/piano",   "icon": "Icons/piano"}
    ],
    "listUpgradeLiftingSpeed": [
      {"value": 1, "priceCoin": 0}, {"value": 0.85, "priceCoin": 50}, {"value": 0.5, "priceCoin": 200}
    ],
    "listUpgradeEarningScale": [
      {"value": 1, "priceCoin": 0}, {"value": 1.5, "priceCoin": 100}, {"value": 2, "priceCoin": 400}
    ]
  })";
}

namespace {

// The controller's creation step runs the game's one-time start-up, which
// happens once per process; run it here first (on the shipped assets) so the
// tests' own configuration and record are the ones in force afterwards.
void EnsureStartUpDone() {
  // The caller's directory is put back at the end, since LoadGame may go on to read the shipped
  // configuration from it. The catch lets a repeated start-up still reach that last line.
  const std::filesystem::path assets = engine::Paths::AssetsDirectory();
  engine::Paths::SetAssetsDirectory(std::string(TARVEL_SOURCE_DIR) + "/assets");
  try {
    GameManager::Init();
  } catch (const std::exception&) {
    // Already run by an earlier test of this process; it stays marked done.
  }
  engine::Paths::SetAssetsDirectory(assets);
}

}  // namespace

void LoadGame(const char* configJson) {
  EnsureStartUpDone();
  if (configJson) GameConfig::INSTANCE = GameConfig::FromJson(configJson);
  else GameConfig::Init();
  GameData::Init();
  // The cached steps belong to the configuration that was just replaced, so they are looked up
  // again once both the configuration and the record are new.
  GameManager::upgradeStepConfigLiftingSpeed = GameConfig::INSTANCE->GetLiftingSpeed();
  GameManager::upgradeStepConfigEarningScale = GameConfig::INSTANCE->GetEarningScale();
}

void GameUiTest::SetUp() {
  LoadGame(TestConfigJson());
  for (const ItemConfig& item : GameConfig::INSTANCE->listItem) engine::Pictures::Register(item.icon, 64, 48);

  Tarvel::RemoteConfig::CONFIG = Tarvel::RemoteConfig{};
  auto scripted = std::make_unique<ScriptedAds>();
  // The plain pointer is taken before ownership moves to the SDK. It stays usable only while this
  // manager is the installed one.
  ads = scripted.get();
  Tarvel::TarvelAdsSdk::InstallAdsManager(std::move(scripted));
  // A new device for every test, so play counts do not carry over.
  engine::AudioDevice::Install(std::make_shared<engine::HeadlessAudioDevice>());

  canvas = testsupport::MakeCanvas();
  engine::GameObject* popupCanvas = engine::ui::CreateObject("PopupCanvas", canvas->transform);
  engine::RectTransform::Of(popupCanvas)->StretchToParent();
  app::content::RegisterPopups();
}

void GameUiTest::TearDown() {
  // The shipped configuration again, for an application run later in this
  // process (its start-up, done once per process, does not load it again).
  GameConfig::Init();
  GameManager::upgradeStepConfigLiftingSpeed = GameConfig::INSTANCE->GetLiftingSpeed();
  GameManager::upgradeStepConfigEarningScale = GameConfig::INSTANCE->GetEarningScale();
  engine::Time::SetTimeScale(1);
  Tarvel::RemoteConfig::CONFIG = Tarvel::RemoteConfig{};
  // These switches are static: a test that turned sound off would otherwise silence the ones after
  // it.
  TarvelCommon::SoundManager::onVibration = true;
  TarvelCommon::SoundManager::onSound = true;
  TarvelCommon::SoundManager::onMusic = true;
  engine::AudioDevice::Install(nullptr);
}

void GameUiTest::Tap(engine::Object* control) {
  auto* behaviour = dynamic_cast<engine::Behaviour*>(control);
  // A failed assertion leaves only this function, not the calling test, which goes on with its
  // next line.
  ASSERT_NE(behaviour, nullptr);
  ASSERT_TRUE(engine::ui::Tap(behaviour->gameObject)) << behaviour->gameObject->name;
  h.Frames(1);
}

ViewCurrentItem* GameUiTest::MakeCurrentItemView() {
  return Build([] {
    engine::GameObject* panel = engine::GameObject::Create("ViewCurrentItem");
    auto* view = panel->AddComponent<ViewCurrentItem>();
    // The loop goes over the addresses of the two fields, so the assignment at its end fills in
    // the view itself.
    for (auto* countDown : {&view->countDownX2Speed, &view->countDownAutoClick}) {
      engine::GameObject* holder = engine::GameObject::Create("CountDown", panel->transform);
      holder->SetActive(false);
      *countDown = holder->AddComponent<TarvelCommon::TextCountDown>();
    }
    return view;
  });
}

TarvelCommon::SoundManager* GameUiTest::MakeSounds() {
  return Build([] {
    engine::GameObject* root = engine::GameObject::Create("SoundManager");
    for (const char* name : {"Music", "Lift", "CoinCollected", "Click"}) {
      engine::GameObject* holder = engine::GameObject::Create(name, root->transform);
      auto* source = holder->AddComponent<engine::AudioSource>();
      engine::AudioClip clip;
      clip.name = name;
      clip.length = 0.5f;
      source->clip = engine::AudioClips::Register(std::move(clip));
      // Only the first of the four is flagged as music and given its own volume; the others keep
      // the volume a new source has.
      const bool music = std::string(name) == "Music";
      if (music) source->SetVolume(0.6f);
      holder->AddComponent<TarvelCommon::Sound>()->isMusic = music;
    }
    return root->AddComponent<TarvelCommon::SoundManager>();
  });
}

int GameUiTest::TimesPlayed(const std::string& soundName) const {
  auto* device = dynamic_cast<engine::HeadlessAudioDevice*>(&engine::AudioDevice::Current());
  // The -1 cannot be mistaken for a count, so a test that expects zero plays fails when the
  // current device is not the headless one.
  return device ? device->PlayCount(soundName) : -1;
}

}  // namespace gametest
