// window: a small game on the Tarvel runtime in an SDL window. Three blocks
// turn above a floor; Space, or a tap on the button, paints the next one in
// a new colour and plays a sound the game makes itself ("Ping").
//   window [--frames N] [--screenshot FILE]
// Without a display (SDL_VIDEODRIVER=dummy, no X server) it draws offscreen
// for N frames (120 unless told); --screenshot saves the last frame as PNG.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/audio_source.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/time.hpp"
#include "platform/frontend/sdl/sdl_frontend.hpp"
#include "platform/frontend/sdl/sdl_session.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "platform/world/camera.hpp"
#include "platform/world/shape.hpp"
#include "tarvel/version.hpp"

using namespace engine;

namespace {

constexpr Color kColours[] = {Color::Hex(0xE4572E), Color::Hex(0x29335C), Color::Hex(0xF3A712), Color::Hex(0x669BBC)};

// Turns its object about y, the faster the higher it stands.
class Spinner : public Behaviour {
 public:
  float angle = 0;
  void Update() override {
    angle += Time::deltaTime() * 40.f * (1 + transform->localPosition().y);
    transform->SetLocalEulerAngles({15, angle, 0});
  }
};

// A short falling tone, made where there is an audio device to play it.
SoundRecipe Ping() {
  return {"Ping", 0.3f, 44100, 1, [](std::stop_token) {
            std::vector<float> samples(static_cast<size_t>(0.3f * 44100));
            for (size_t i = 0; i < samples.size(); ++i) {
              const float t = static_cast<float>(i) / 44100.f;
              samples[i] = 0.4f * std::exp(-12.f * t) * std::sin(2 * std::numbers::pi_v<float> * (880 - 600 * t) * t);
            }
            return samples;
          }};
}

GameObject* Control(const std::string& name, Transform* parent, Vector2 at, Vector2 size) {
  GameObject* go = ui::CreateObject(name, parent);
  RectTransform::Of(go)->SetSizeDelta(size);
  RectTransform::Of(go)->SetAnchoredPosition(at);
  return go;
}

Text* Label(Transform* parent, const std::string& text, Vector2 at, Vector2 size, int fontSize) {
  auto* label = Control("Label", parent, at, size)->AddComponent<Text>();
  label->text = text;
  label->fontSize = fontSize;
  label->raycastTarget = false;
  return label;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 0;
  std::string screenshot;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--frames") frames = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--screenshot") screenshot = argv[i + 1];
  }
  Log::AddSink(std::make_shared<StderrSink>());  // the runtime's log lines
  SteadyClock clock;
  Runtime runtime(clock);

  sdl::FrontendOptions options;
  options.title = std::string("Tarvel window example (SDK ") + Tarvel::Version::text + ")";
  options.window = sdl::HasDisplay();
  options.sounds = {Ping()};
  if (!options.window && frames <= 0) frames = 120;
  sdl::Frontend frontend(runtime, options);
  if (!frontend.isOpen()) {
    std::fprintf(stderr, "window: %s\n", frontend.error().c_str());
    return 1;
  }

  std::vector<Shape*> blocks;
  int paints = 0;
  Text* score = nullptr;
  AudioSource* speaker = nullptr;
  auto paint = [&] {
    Shape* block = blocks[static_cast<size_t>(paints) % blocks.size()];
    block->color = kColours[static_cast<size_t>(++paints) % std::size(kColours)];
    score->text = "Paints: " + std::to_string(paints);
    speaker->Play();
  };
  // The world: a camera, a floor and three turning blocks; a speaker.
  runtime.Instantiate([&] {
    GameObject* root = GameObject::Create("Game");
    GameObject* eye = GameObject::Create("Camera", root->transform);
    eye->transform->SetLocalPosition({0, 2, 10});
    eye->transform->SetLocalEulerAngles({-8, 0, 0});
    eye->AddComponent<Camera>()->backgroundColor = Color::Hex(0xDCE6EE);
    auto* floor = GameObject::Create("Floor", root->transform)->AddComponent<Shape>();
    floor->size = {6, 0.2f, 3};
    floor->color = Color::Hex(0x7A8B99);
    for (int i = 0; i < 3; ++i) {
      GameObject* go = GameObject::Create("Block " + std::to_string(i), root->transform);
      go->transform->SetLocalPosition({-1.7f + 1.7f * static_cast<float>(i), 0.6f + 0.6f * static_cast<float>(i), 0});
      auto* shape = go->AddComponent<Shape>();
      shape->type = i == 1 ? PrimitiveType::Sphere : PrimitiveType::Box;
      shape->color = kColours[i];
      go->AddComponent<Spinner>();
      blocks.push_back(shape);
    }
    speaker = GameObject::Create("Speaker", root->transform)->AddComponent<AudioSource>();
    speaker->clip = AudioClips::Find("Ping");

    // The screen: a title, the count and a button.
    Transform* canvas = GameObject::Create("Canvas", root->transform)->AddComponent<Canvas>()->transform;
    Label(canvas, "Tarvel window", {0, 540}, {640, 90}, 64);
    score = Label(canvas, "Paints: 0", {0, 450}, {640, 60}, 40);
    GameObject* button = Control("Paint", canvas, {0, -480}, {360, 120});
    button->AddComponent<Image>()->color = Color::Hex(0x29335C);
    button->AddComponent<Button>()->onClick.AddListener(paint);
    Label(button->transform, "Paint (Space)", {0, 0}, {360, 120}, 40)->color = Color::White();
    return root;
  });
  frontend.SetKeys({{"Space", "paint the next block", nullptr, paint}});
  int ran = 0;
  frontend.Run([&] { return ++ran == frames; });
  if (auto saved = screenshot.empty() ? Result<void>{} : frontend.SaveScreenshot(screenshot); !saved) {
    std::fprintf(stderr, "window: no screenshot: %s\n", saved.error().c_str());
    return 1;
  }
  std::printf("window on Tarvel %s: %d frames, %d paints\n", Tarvel::Version::text, ran, paints);
  return 0;
}
