/*
 * Checks text loading and prefab building through the static Resources calls. The text test points
 * the assets directory at a temporary folder, and the prefab test registers a builder function
 * under a path. Both settings are static and would outlive the test, so each test ends by
 * resetting what it set.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "harness.hpp"
#include "platform/storage/resources.hpp"

using namespace engine;

TEST(Resources, TextByPathWithoutExtensionAndNothingOutsideTheAssets) {
  testsupport::TempDir assets;
  std::filesystem::create_directories(assets.Path() / "Config");
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // LoadText reads it.
  std::ofstream(assets.Path() / "Config" / "GameConfig.json") << "{\"a\":1}";
  std::ofstream(assets.Path() / "tarvel-service.txt") << "k=v";
  Paths::SetAssetsDirectory(assets.Path());
  EXPECT_EQ(Resources::LoadText("Config/GameConfig"), "{\"a\":1}");
  EXPECT_EQ(Resources::LoadText("tarvel-service"), "k=v");
  EXPECT_EQ(Resources::LoadText("missing"), std::nullopt);
  // "Config/../tarvel-service" leads to the file just loaded, so nullopt here means the form of
  // the path is refused, not that the file is absent.
  for (const char* bad : {"../etc/passwd", "/etc/passwd", "Config/../tarvel-service", "", "a//b"})
    EXPECT_EQ(Resources::LoadText(bad), std::nullopt) << bad;
  Paths::Reset();
}

TEST(Resources, InstantiatingATemplateBuildsAFreshTreeEachTime) {
  testsupport::Harness h;
  struct Probe : Behaviour {
    bool awake = false;
    void Awake() override { awake = true; }
  };
  Resources::RegisterPrefab("Prefabs/Thing", [] {
    auto* root = GameObject::Create("Thing");
    GameObject::Create("Part", root->transform)->AddComponent<Probe>();
    return root;
  });
  auto* parent = GameObject::Create("Parent");
  auto* a = Resources::Instantiate("Prefabs/Thing", parent->transform);
  auto* b = Resources::Instantiate("Prefabs/Thing");
  EXPECT_NE(a, b);
  EXPECT_EQ(a->transform->parent(), parent->transform);
  EXPECT_TRUE(a->transform->Find("Part")->gameObject->GetComponent<Probe>()->awake);
  EXPECT_THROW(Resources::Instantiate("Prefabs/Nope"), ResourceError);
  Resources::ClearPrefabs();
}
