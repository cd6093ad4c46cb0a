// The world behind the character as the front-end draws it, at two of the
// character's heights: the camera keeps the character the same size on
// screen, so the growth shows in the picture as the scenery shrinking (the
// shed's door beside it) and as the height marks closing up, the head
// always between the two marks around its height. The whole application,
// headless on the manual clock. Set TARVEL_KEEP_SCREENSHOTS to a directory
// to keep the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/windowed.hpp"
#include "game/character.hpp"
#include "game/game_config.hpp"
#include "game/game_data.hpp"
#include "game/height_marks.hpp"
#include "platform/core/game_object.hpp"
#include "platform/standins/ad_mediation.hpp"
#include "platform/world/camera.hpp"
#include "platform/world/shape.hpp"
#include "screenshot.hpp"
#include "test_paths.hpp"

using namespace engine;
using frontendtest::Rgb;
using frontendtest::Screenshot;

namespace {

class WorldGrowth : public ::testing::Test {
 protected:
  void SetUp() override {
    app::AppOptions options;
    options.headless = true;
    options.fast = true;
    options.dataDir = dataDir.Path().string();
    options.assetsDir = std::string(TARVEL_SOURCE_DIR) + "/assets";
    options.server = "ws://127.0.0.1:9";  // nobody there: the game plays offline
    application = std::make_unique<app::App>(options);
    application->loop().RunSeconds(5);  // past the splash
    GameConfig::INSTANCE->timeWaiting = 1000;  // no lift (nor swing) once the one under way ends
    application->loop().RunSeconds(3);
  }
  void TearDown() override {
    application.reset();
    standins::AdMediation::Instance().Reset();  // no test ad left for a later test
  }

  // Carries the strength, lets the body and the camera settle, and takes
  // the picture.
  std::unique_ptr<Screenshot> ShotAt(int64_t strength, const std::string& name) {
    GameData::INSTANCE->UpdateStrength(strength - GameData::INSTANCE->strength);
    application->loop().RunSeconds(1);
    std::filesystem::path dir = dataDir.Path();
    if (const char* keep = std::getenv("TARVEL_KEEP_SCREENSHOTS"); keep && *keep) dir = keep;
    const std::string file = (dir / (name + ".png")).string();
    auto saved = app::SaveScreenshot(application->runtime(), file);
    EXPECT_TRUE(saved) << saved.error();
    auto shot = std::make_unique<Screenshot>(file);
    EXPECT_TRUE(shot->ok());
    return shot;
  }

  static Vector2 OnScreen(Vector3 world) {
    const Vector3 p = Camera::main()->WorldToScreenPoint(world);
    return {p.x, p.y};
  }
  // A point of a shape's front face, given in fractions of its box (0..1
  // on x and y, from the lower left).
  static Vector2 OnFront(const char* path, float fx, float fy) {
    const Shape* shape = GameObject::Find(path)->GetComponent<Shape>();
    const Vector3 half = shape->size * 0.5f;
    return OnScreen(shape->localToWorldMatrix().MultiplyPoint3x4(
        {-half.x + 2 * half.x * fx, -half.y + 2 * half.y * fy, half.z}));
  }
  static int CountAll(const Screenshot& shot, Rgb colour) {
    return shot.CountNear(0, 0, static_cast<float>(shot.width()), static_cast<float>(shot.height()), colour, 2);
  }

  // In the picture, the lines of the marks just below and just above the
  // head, and the head's top between them.
  static void ExpectHeadBetweenItsMarks(const Screenshot& shot, const char* when) {
    const auto& marks = GameObject::Find("HeightMarks")->GetComponent<HeightMarks>()->Shown();
    const float head = Character::INSTANCE->GetHeight();
    const HeightMarks::Mark* below = nullptr;
    const HeightMarks::Mark* above = nullptr;
    for (const HeightMarks::Mark& mark : marks) {
      const float height = static_cast<float>(mark.feet) / Character::UNIT_TO_FT;
      if (height <= head) below = &mark;
      else if (!above) above = &mark;
    }
    ASSERT_TRUE(below && above) << when;
    // Between the character's raised right arm and the panels on the right;
    // the sky halfway between the two lines.
    const float x = 0.645f * static_cast<float>(shot.width());
    const float low = OnScreen(below->line->transform->position()).y;
    const float high = OnScreen(above->line->transform->position()).y;
    const Rgb sky = shot.At({x, (low + high) / 2});
    for (const float y : {low, high})
      EXPECT_FALSE(shot.At({x, y}).Near(sky, 8)) << when << ": no line at row " << y;
    const float headTop = OnScreen({0, head, 0}).y;
    EXPECT_GT(headTop, low) << when;
    EXPECT_LT(headTop, high) << when;
  }

  testsupport::TempDir dataDir;
  std::unique_ptr<app::App> application;
};

}  // namespace

TEST_F(WorldGrowth, TheSceneryShrinksBehindACharacterThatKeepsItsSize) {
  // 5.9 ft: the door, 7 ft, stands taller than the character.
  std::unique_ptr<Screenshot> small = ShotAt(0, "world_5ft");
  const Rgb door = small->At(OnFront("Scenery/Shed/Door", 0.8f, 0.4f));
  const Rgb belt = small->At(OnFront("Character/Body/Belt", 0.5f, 0.5f));
  const int doorSmall = CountAll(*small, door), beltSmall = CountAll(*small, belt);
  EXPECT_GT(OnFront("Scenery/Shed/Door", 0.5f, 1).y, OnScreen({0, Character::INSTANCE->GetHeight(), 0}).y);
  ExpectHeadBetweenItsMarks(*small, "at 5 ft");

  // 16 ft: the door reaches the character's knees.
  std::unique_ptr<Screenshot> tall = ShotAt(58760, "world_16ft");
  ASSERT_EQ(static_cast<int64_t>(Character::INSTANCE->GetHeightFt()), 16);
  const int doorTall = CountAll(*tall, door), beltTall = CountAll(*tall, belt);
  EXPECT_GT(doorTall, 0);
  EXPECT_LT(doorTall * 3, doorSmall) << "the door's pixels at 5 and 16 ft: " << doorSmall << ", " << doorTall;
  EXPECT_NEAR(beltTall, beltSmall, beltSmall / 10) << "the belt's pixels at 5 and 16 ft";
  EXPECT_LT(OnFront("Scenery/Shed/Door", 0.5f, 1).y, OnFront("Character/Body/Belt", 0.5f, 0).y);
  ExpectHeadBetweenItsMarks(*tall, "at 16 ft");
}
