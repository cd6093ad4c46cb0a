/*
 * Puts up a static screen of text in place of the game. ShowStartupError stores the message in
 * g_problem, registers BuildStartupError and loads that scene at once; the builder then reads the
 * message back, wraps it and lays out a canvas with a title, the problem and a hint. Nothing here
 * updates after the build.
 */
#include "app/content/startup_error_scene.hpp"

#include <sstream>

#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_elements.hpp"

namespace app::content {

namespace {

std::string g_problem;

// Word-wrapped to lines of at most `width` characters (a long word, such as
// a path, gets a line of its own).
std::string Wrapped(const std::string& text, size_t width) {
  // Extraction splits on any whitespace, so line breaks and runs of spaces in the text collapse to
  // single spaces.
  std::istringstream words(text);
  std::string word, line, out;
  while (words >> word) {
    // The 1 is the joining space: at width 34, a 30-character line still takes a 3-character word
    // (34) but not a 4-character one (35). The empty-line test keeps an over-long first word from
    // putting out a blank line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return out + line;
}

engine::Text* Label(const char* name, engine::Transform* parent, engine::Vector2 anchor, engine::Vector2 size,
                    const std::string& text, int fontSize, engine::Color color) {
  auto* label = engine::ui::CreateObject(name, parent)->AddComponent<engine::Text>();
  label->rectTransform()->SetAnchors(anchor, anchor);
  label->rectTransform()->SetSizeDelta(size);
  label->text = text;
  label->fontSize = fontSize;
  label->color = color;
  label->richText = false;  // paths and messages are shown as they are
  label->raycastTarget = false;
  return label;
}

void BuildStartupError() {
  auto* canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
  engine::Transform* root = canvas->transform;
  auto* background = engine::ui::CreateObject("Background", root)->AddComponent<engine::Image>();
  background->rectTransform()->StretchToParent();
  background->color = engine::Color::Hex(0x2A1618);
  engine::Text* title = Label("TextTitle", root, {0.5f, 0.75f}, {680, 120}, "The game cannot start", 56,
                              engine::Color::Hex(0xFF8A80));
  title->bold = true;
  Label("TextProblem", root, {0.5f, 0.5f}, {680, 600}, Wrapped(g_problem, 34), 28, engine::Color::Hex(0xF5E6E8));
  Label("TextHint", root, {0.5f, 0.2f}, {680, 80}, "Close the window; the log says the same.", 24,
        engine::Color::Hex(0xB0A0A3));
}

}  // namespace

void ShowStartupError(engine::Runtime& runtime, const std::string& problem) {
  // Set before the load, because the builder takes no arguments and reads the text from here.
  g_problem = problem;
  engine::SceneManagement::Register(kStartupErrorScene, BuildStartupError);
  runtime.LoadSceneImmediately(kStartupErrorScene);
}

}  // namespace app::content
