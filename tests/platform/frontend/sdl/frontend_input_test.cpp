// Input through the front-end: window points reach the controls through the
// letter-box mapping, keys run what the key table registered with it says,
// and the overlays (test ads, the debug console) take the presses that are
// theirs.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "frontend_fixture.hpp"
#include "param_names.hpp"
#include "platform/audio/audio_device.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/time.hpp"
#include "platform/frontend/sdl/ad_overlay.hpp"
#include "platform/frontend/sdl/console_overlay.hpp"
#include "platform/frontend/sdl/draw_target.hpp"
#include "platform/frontend/sdl/font_library.hpp"
#include "platform/frontend/sdl/social_overlay.hpp"
#include "platform/standins/ad_mediation.hpp"
#include "platform/standins/social_platform.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/screen_cover.hpp"

using namespace engine;
using frontendtest::Centre;
using frontendtest::FrontendFixture;
using frontendtest::Rgb;
using standins::AdMediation;
using standins::AdMediationSettings;

namespace {

using testsupport::PrintTo;

// A key table whose every key notes its name in `got` when it comes.
std::vector<frontend::KeyBinding> Recording(std::vector<std::string>& got, std::vector<std::string> keys) {
  // The actions hold `got` by reference, so the vector must outlive the front-end's use of the
  // table. Each action copies its key instead, because `keys` is a parameter that is gone once the
  // table is returned. The third field stays empty: these bindings run an action and press no
  // control.
  std::vector<frontend::KeyBinding> table;
  for (const std::string& key : keys) table.push_back({key, "note " + key, {}, [&got, key] { got.push_back(key); }});
  return table;
}

// One window size to run the letter-box tests in, in window pixels. The canvas points in those
// tests stay the same whatever the size.
struct Window {
  const char* name;
  int width, height;
};

// Both tests below run once for each window size, so a mapping that is right in one shape alone
// still fails.
class ClickThroughTheLetterbox : public ::testing::TestWithParam<Window> {};

// Clicks travel from screen to window points and back through the front-end. Since `Click` uses
// the letter-box's own inverse, an error shared by both directions could cancel out; the last
// click, computed from the viewport, does not depend on that inverse.
TEST_P(ClickThroughTheLetterbox, ReachesTheButtonUnderTheWindowPoint) {
  FrontendFixture f(GetParam().width, GetParam().height);
  std::map<std::string, int> clicks;
  Canvas* canvas = testsupport::MakeCanvas();
  // The two buttons lie in opposite corners: a mapping that flipped just one axis would send
  // {-200, -400} to {-200, 400}, where neither button is. The unequal counts, one and two, also
  // tell the buttons apart.
  Button* left = testsupport::MakeButton(canvas->transform, "Left", {-200, -400}, {160, 100}, clicks);
  Button* right = testsupport::MakeButton(canvas->transform, "Right", {200, 400}, {160, 100}, clicks);

  f.Click(Centre(left->gameObject));
  f.Click(Centre(right->gameObject));
  f.Click(Centre(right->gameObject));
  EXPECT_EQ(clicks["Left"], 1);
  EXPECT_EQ(clicks["Right"], 2);

  // Straight from window coordinates: the middle of the window is the
  // middle of the canvas, whatever the bars.
  const auto& vp = f.frontend->letterbox().viewport();
  Vector2 windowCentre{vp.x + vp.w * 0.5f, vp.y + vp.h * 0.5f};
  testsupport::MakeButton(canvas->transform, "Middle", {0, 0}, {100, 100}, clicks);
  f.frontend->MouseDown(windowCentre);
  f.frontend->MouseUp(windowCentre);
  f.harness.Frames(1);
  EXPECT_EQ(clicks["Middle"], 1);
}

// A press on a bar must be dropped, not clamped to the nearest edge of the picture, where the
// full-canvas cover would take it.
TEST_P(ClickThroughTheLetterbox, IgnoresPressesOnTheBars) {
  FrontendFixture f(GetParam().width, GetParam().height);
  std::map<std::string, int> clicks;
  Canvas* canvas = testsupport::MakeCanvas();
  // A control over the whole canvas: only a press outside the picture misses it.
  GameObject* cover = ui::CreateObject("Cover", canvas->transform);
  cover->GetComponent<RectTransform>()->StretchToParent();
  cover->AddComponent<Image>();
  cover->AddComponent<Button>()->onClick.AddListener([&] { ++clicks["Cover"]; });
  const auto& vp = f.frontend->letterbox().viewport();
  std::vector<Vector2> bars;
  // Each bar is pressed in its middle: a picture that starts at x = 300 is pressed at x = 150.
  // Offsets of 2 pixels or less count as no bar, so a window the picture fills sends no press and
  // the count stays zero by itself.
  if (vp.x > 2) bars.push_back({vp.x * 0.5f, vp.y + vp.h * 0.5f});
  if (vp.y > 2) bars.push_back({vp.x + vp.w * 0.5f, vp.y * 0.5f});
  for (Vector2 p : bars) {
    f.frontend->MouseDown(p);
    f.frontend->MouseUp(p);
  }
  // Mouse events wait for the next frame. Without this one the count would be zero even if the
  // cover had been hit.
  f.harness.Frames(1);
  EXPECT_EQ(clicks["Cover"], 0);
}

// Small has the proportions of Reference at a smaller scale: 405 / 720 and 720 / 1280 are both
// 0.5625. Square, Wide and Tall depart from that ratio in both directions, being wider or narrower
// than the canvas.
INSTANTIATE_TEST_SUITE_P(Windows, ClickThroughTheLetterbox,
                         ::testing::Values(Window{"Reference", 720, 1280}, Window{"Square", 1000, 1000},
                                           Window{"Wide", 900, 500}, Window{"Tall", 300, 900},
                                           Window{"Small", 405, 720}),
                         testsupport::CaseName());

// A click needs press and release on the same control. The button reaches 50 units from the middle
// of the canvas, so a release at {10, 10} is far outside it, and the front-end must also let go of
// the control it held as pressed.
TEST(FrontendInput, ADragOffTheButtonIsNoClick) {
  FrontendFixture f;
  std::map<std::string, int> clicks;
  Canvas* canvas = testsupport::MakeCanvas();
  Button* b = testsupport::MakeButton(canvas->transform, "B", {0, 0}, {100, 100}, clicks);
  const auto& box = f.frontend->letterbox();
  f.frontend->MouseDown(box.ScreenToWindow(Centre(b->gameObject)));
  f.frontend->MouseUp(box.ScreenToWindow({10, 10}));
  f.harness.Frames(1);
  EXPECT_EQ(clicks["B"], 0);
  EXPECT_EQ(f.frontend->pressedControl(), nullptr);
}

// Key presses are queued and their actions run within the next frame, in the order the keys came.
// Nothing may have run before that frame. Shift held down does not keep `s` from its binding, and
// an unbound key passes without effect.
TEST(FrontendInput, KeysRunTheirBindingsInTheInputPhase) {
  FrontendFixture f;
  std::vector<std::string> got;
  f.frontend->SetKeys(Recording(got, {"Space", "s"}));
  f.frontend->KeyDown(SDLK_SPACE);
  f.frontend->KeyDown(SDLK_s, KMOD_LSHIFT);
  f.frontend->KeyDown(SDLK_x);  // bound to nothing
  EXPECT_TRUE(got.empty());
  f.harness.Frames(1);
  EXPECT_EQ(got, (std::vector<std::string>{"Space", "s"}));
}

// The button fills the canvas, so a click that slipped past the card would be counted wherever it
// landed. The time scale goes 0.5, 0 on the card, 0.5 after it, and through the same steps again
// when the focus is lost.
TEST(PlayerCards, PStopsTheGamesTimeUnderAPausedCardAndAClickGoesOnWithoutReachingTheGame) {
  FrontendFixture f;
  Canvas* canvas = testsupport::MakeCanvas();
  std::map<std::string, int> clicks;
  testsupport::MakeButton(canvas->transform, "Under", {0, 0}, {720, 1280}, clicks);
  std::vector<std::string> got;
  f.frontend->SetKeys(Recording(got, {"Space"}));
  // A scale other than 1 tells restoring the old value apart from merely setting the default.
  Time::SetTimeScale(0.5f);  // whatever the game had set comes back

  auto before = f.Shot("before");
  f.frontend->KeyDown(SDLK_p);
  f.harness.Frames(1);
  EXPECT_TRUE(f.frontend->paused());
  EXPECT_EQ(Time::timeScale(), 0);
  // Read after the frame that put the card up, so the exact comparison a second later covers
  // paused frames alone.
  const double gameTime = Time::timeAsDouble();
  f.harness.Seconds(1);
  EXPECT_EQ(Time::timeAsDouble(), gameTime) << "the game's time stands still";
  auto paused = f.Shot("paused");
  // The card: dimmed game around it, the card's own colour in the middle.
  EXPECT_FALSE(paused->At({20, 640}).Near(before->At({20, 640}), 10));
  // At the same height, x = 20 is beside the card and x = 80 is on it, so the two samples tell the
  // dimming from the card itself.
  EXPECT_TRUE(paused->At({80, 640}).Near(Rgb::Of(Color::Hex(0x1F2A3C)), 6));

  f.Click({360, 640});
  EXPECT_FALSE(f.frontend->paused());
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);
  EXPECT_EQ(clicks["Under"], 0) << "the click that goes on is not the game's";

  f.frontend->FocusChanged(false);  // looking away pauses too
  f.harness.Frames(1);
  EXPECT_TRUE(f.frontend->paused());
  f.frontend->FocusChanged(true);
  f.harness.Frames(1);
  EXPECT_TRUE(f.frontend->paused()) << "it waits for the player";
  f.frontend->KeyDown(SDLK_SPACE);  // a key goes on, and does nothing else
  f.harness.Frames(1);
  EXPECT_FALSE(f.frontend->paused());
  EXPECT_TRUE(got.empty());
  // The front-end has handed back the 0.5 it found, so the test itself returns the scale to 1.
  Time::SetTimeScale(1);
}

// A key pressed while a card is up. `goesOn` says whether it must put the card away; it is false
// for a modifier pressed alone.
struct CardKey {
  const char* name;
  int32_t key;
  bool goesOn;
};
class AKeyOnACard : public ::testing::TestWithParam<CardKey> {};

// Whatever the key (bar one that only changes another), it puts the card
// away and does nothing else; the card covers the game's screen meanwhile.
TEST_P(AKeyOnACard, GoesOnFromThePausedAndTheKeysCards) {
  FrontendFixture f;
  std::vector<std::string> got;
  // Every key of the table below is the game's: none may reach it.
  f.frontend->SetKeys(Recording(got, {"A", "Return", "7", "Keypad Enter", "Tab", "F5", "Space", "Escape"}));
  // Both cards are tried on one runtime, so each pass must end with no card up. A modifier leaves
  // the card standing and a click clears it; otherwise the second pass would start under the first
  // card.
  for (int32_t card : {SDLK_p, SDLK_h}) {
    f.frontend->KeyDown(card);
    f.harness.Frames(1);
    ASSERT_TRUE(f.frontend->paused() || f.frontend->helpShown());
    EXPECT_TRUE(ScreenCover::Covered());
    f.frontend->KeyDown(GetParam().key);
    f.harness.Frames(1);
    const bool up = f.frontend->paused() || f.frontend->helpShown();
    EXPECT_EQ(up, !GetParam().goesOn) << (card == SDLK_p ? "Paused" : "Keys");
    EXPECT_EQ(ScreenCover::Covered(), up);
    EXPECT_TRUE(got.empty()) << "the key reached the game";
    if (up) f.Click({360, 640});
    ASSERT_FALSE(f.frontend->paused() || f.frontend->helpShown());
  }
  // The Paused card must have given back the scale of 1 it found, and the Keys card leaves it
  // alone.
  EXPECT_EQ(Time::timeScale(), 1);
}

// P is the telling case: it opens the Paused card, yet pressed on either card it must close that
// card and not put up a new one. Space, Escape and the others are bound by the game too, so a key
// that leaked through would show in `got`.
INSTANTIATE_TEST_SUITE_P(Keys, AKeyOnACard,
                         ::testing::Values(CardKey{"Letter", SDLK_a, true}, CardKey{"Return", SDLK_RETURN, true},
                                           CardKey{"Digit", SDLK_7, true}, CardKey{"KeypadEnter", SDLK_KP_ENTER, true},
                                           CardKey{"Tab", SDLK_TAB, true}, CardKey{"F5", SDLK_F5, true},
                                           CardKey{"Space", SDLK_SPACE, true}, CardKey{"Escape", SDLK_ESCAPE, true},
                                           CardKey{"P", SDLK_p, true}, CardKey{"ShiftAlone", SDLK_LSHIFT, false},
                                           CardKey{"CtrlAlone", SDLK_RCTRL, false}),
                         testsupport::CaseName());

// The sound stands still with the game behind the Paused card: the music
// holds its place and a short sound does not run out meanwhile.
TEST(PlayerCards, TheSoundPausesWithTheGameAndGoesOnWithIt) {
  FrontendFixture f;
  // The headless device stands in for real sound output. It is installed for the whole program, so
  // the previous one is kept and put back at the end.
  auto device = std::make_shared<HeadlessAudioDevice>();
  auto previous = AudioDevice::Install(device);
  // Frames of a tenth of a second make the sums easy to follow: ten frames of music, then two
  // frames in which the half-second sound plays 0.2 of its 0.5 seconds.
  f.harness.SetFrameSeconds(0.1);
  auto* music = GameObject::Create("Music")->AddComponent<AudioSource>();
  music->clip = AudioClips::Register({"Music", 16, 44100, 1, {}});
  music->loop = true;
  auto* lift = GameObject::Create("Lift")->AddComponent<AudioSource>();
  lift->clip = AudioClips::Register({"Lift", 0.5f, 44100, 1, {}});
  music->Play();
  f.harness.Frames(10);
  lift->Play();
  f.harness.Frames(2);
  const float musicAt = music->time();

  f.frontend->KeyDown(SDLK_p);
  f.harness.Frames(1);
  ASSERT_TRUE(AudioDevice::paused());
  f.harness.Frames(30);
  // The frame that takes the key still moves the music by 0.1 seconds. The 30 frames after it,
  // three seconds in all, add nothing; the short sound would have ended in them had it kept
  // running.
  EXPECT_NEAR(music->time(), musicAt + 0.1f, 1e-3f) << "the music went on behind the card";
  EXPECT_TRUE(lift->isPlaying());

  f.frontend->KeyDown(SDLK_RETURN);
  f.harness.Frames(1);
  EXPECT_FALSE(AudioDevice::paused());
  f.harness.Frames(3);
  EXPECT_TRUE(music->isPlaying());
  EXPECT_FALSE(lift->isPlaying()) << "its half second has passed";
  // The total is 0.1 from the frame that paused and 0.3 from the three frames after the card. The
  // frame that takes Return adds nothing. The short sound reaches 0.2 + 0.1 + 0.3 = 0.6 seconds,
  // past its 0.5.
  EXPECT_NEAR(music->time(), musicAt + 0.4f, 1e-3f);
  // The device and the registered clips are shared by the whole program; left as they are, they
  // would carry over into tests that run later in it.
  AudioDevice::Install(previous);
  AudioClips::Clear();
}

// The first S puts the card away and is used up by that. The second finds no card and reaches the
// game's binding, so `got` ends with one entry and not two.
TEST(PlayerCards, HShowsTheKeysUntilTheNextKeyOrClick) {
  FrontendFixture f;
  std::vector<std::string> got;
  f.frontend->SetKeys(Recording(got, {"S"}));
  auto before = f.Shot("before");
  f.frontend->KeyDown(SDLK_h);
  f.harness.Frames(1);
  ASSERT_TRUE(f.frontend->helpShown());
  EXPECT_EQ(Time::timeScale(), 1) << "the list of keys does not stop the game";
  auto keys = f.Shot("keys");
  // The area is 480 by 880, or 422400 pixels. About a quarter of it must have the card's colour,
  // which leaves room for text and edges without fixing the layout.
  EXPECT_GT(keys->CountNear(120, 200, 480, 880, Rgb::Of(Color::Hex(0x1F2A3C)), 6), 100000);
  EXPECT_GT(keys->CountNear(120, 200, 480, 880, {255, 255, 255}, 40), 1000) << "lines of keys";
  f.frontend->KeyDown(SDLK_s);
  f.harness.Frames(1);
  EXPECT_FALSE(f.frontend->helpShown());
  EXPECT_TRUE(got.empty());
  f.frontend->KeyDown(SDLK_s);
  f.harness.Frames(1);
  EXPECT_EQ(got, (std::vector<std::string>{"S"}));
}

// If the exception escaped the key's action it would leave `Frames` and fail the test there. The
// second frame shows that the loop still runs afterwards.
TEST(FrontendInput, AHandlerThatThrowsIsLoggedAndTheFrameGoesOn) {
  FrontendFixture f;
  f.frontend->SetKeys({{"Space", "lift", {}, [] { throw std::runtime_error("no lift here"); }}});
  f.frontend->KeyDown(SDLK_SPACE);
  f.harness.Frames(2);
  EXPECT_TRUE(f.harness.log().Contains("no lift here"));
}

// A binding to a control presses it as a click straight to it, but not
// through something that lies over it; one whose control is not there
// presses nothing.
TEST(FrontendInput, AKeyBoundToAControlClicksItUnlessSomethingCoversIt) {
  FrontendFixture f;
  std::map<std::string, int> clicks;
  Canvas* canvas = testsupport::MakeCanvas();
  Button* lift = testsupport::MakeButton(canvas->transform, "Lift", {0, -300}, {200, 100}, clicks);
  Button* gone = nullptr;
  // The third field is a function that returns the control, so a binding may answer with null when
  // there is none. Both bindings leave the action empty: the press on the control is all they do.
  f.frontend->SetKeys({{"Space", "lift", [lift] { return lift; }, {}}, {"G", "nothing", [&gone] { return gone; }, {}}});
  f.frontend->KeyDown(SDLK_SPACE);
  f.frontend->KeyDown(SDLK_g);
  f.harness.Frames(1);
  EXPECT_EQ(clicks["Lift"], 1);

  // Made later on the same canvas, the cover lies over the lift, with the same centre and twice
  // the size. The key must then press neither: not the lift through the cover, nor the cover in
  // its place.
  testsupport::MakeButton(canvas->transform, "Cover", {0, -300}, {400, 200}, clicks);
  f.frontend->KeyDown(SDLK_SPACE);
  f.harness.Frames(1);
  EXPECT_EQ(clicks["Lift"], 1) << "the key acted through a cover";
  EXPECT_EQ(clicks["Cover"], 0);
  EXPECT_FALSE(f.harness.log().ContainsError(""));
}

// A binding to be refused. `line` is the end of the log message, after the key's name and the
// binding's description.
struct BadBinding {
  const char* name;
  std::string key;
  const char* line;
};
class ABadKeyBinding : public ::testing::TestWithParam<BadBinding> {};

// A binding the front-end cannot use is left out with a line that names
// it; the table's other keys still work.
TEST_P(ABadKeyBinding, IsLeftOutWithALogLineAndTheOthersWork) {
  FrontendFixture f;
  std::vector<std::string> got;
  auto table = Recording(got, {"S"});
  // The bad binding comes after the good S. For the case bound twice, SDL reads "s" and "S" as the
  // same key, and the entry that came first must keep it.
  table.push_back({GetParam().key, "the bad one", {}, [&got] { got.push_back("bad"); }});
  f.frontend->SetKeys(table);
  EXPECT_EQ(f.harness.log().Count("The game's key '" + GetParam().key + "' (the bad one) " + GetParam().line), 1u);
  f.frontend->KeyDown(SDLK_s);
  // A name SDL does not know yields no key code, so there is nothing to press. Where there is one,
  // it is pressed after S, because P puts up a card that would swallow what follows.
  if (const SDL_Keycode key = SDL_GetKeyFromName(GetParam().key.c_str()); key != SDLK_UNKNOWN) f.frontend->KeyDown(key);
  f.harness.Frames(1);
  EXPECT_EQ(std::count(got.begin(), got.end(), "bad"), 0);
  ASSERT_FALSE(got.empty());
  // The first entry is checked and not the whole list: for the key bound twice, both presses reach
  // the good binding and S is noted twice.
  EXPECT_EQ(got.front(), "S");
}

// The refusals fall into three kinds: a name that is no key, a key the front-end keeps for itself,
// and a key already taken earlier in the table.
INSTANTIATE_TEST_SUITE_P(Bindings, ABadKeyBinding,
                         ::testing::Values(BadBinding{"NoSuchKey", "Hyper Space", "is no key of the keyboard"},
                                           BadBinding{"Empty", "", "is no key of the keyboard"},
                                           BadBinding{"TheWindowsPause", "P", "is the window's own"},
                                           BadBinding{"TheWindowsFullScreen", "F11", "is the window's own"},
                                           BadBinding{"BoundTwice", "s", "is bound already"}),
                         testsupport::CaseName());

// The front-end's hooks go with it: a runtime that outlives it runs its
// frames without them (a hook left behind would reach a freed front-end),
// the pointer router's own hook still delivers, and a front-end made
// afterwards on the same runtime routes its keys once.
TEST(FrontendInput, ItsPhaseHooksGoWithItWhenTheRuntimeOutlivesIt) {
  FrontendFixture f;
  std::map<std::string, int> clicks;
  Canvas* canvas = testsupport::MakeCanvas();
  Button* button = testsupport::MakeButton(canvas->transform, "B", {0, 0}, {200, 200}, clicks);
  f.frontend->MouseDown({360, 640});  // queued for a frame it never sees
  // Destroying the front-end while its press is still queued must drop that press. The three
  // frames that follow would run any hook it had left in the runtime.
  f.frontend.reset();
  f.harness.Frames(3);
  EXPECT_EQ(clicks["B"], 0);
  // These go straight to the pointer router in screen points, with no front-end and so no
  // letter-box mapping in between.
  PointerInput::Press(Centre(button->gameObject));
  PointerInput::Release(Centre(button->gameObject));
  f.harness.Frames(1);
  EXPECT_EQ(clicks["B"], 1);

  sdl::FrontendOptions options;
  options.window = false;
  options.sound = false;
  f.frontend = std::make_unique<sdl::Frontend>(f.harness.runtime(), options);
  std::vector<std::string> got;
  f.frontend->SetKeys(Recording(got, {"Space"}));
  f.frontend->KeyDown(SDLK_SPACE);
  f.harness.Frames(2);
  // One entry shows the key was routed once. A second hook still in place, or a queue not emptied
  // after the first frame, could add another.
  EXPECT_EQ(got, (std::vector<std::string>{"Space"}));
}

// The ring collects lines just between being added and removed, so it holds these two when the
// front-end is made. The console must show what was logged before it existed.
TEST(DebugConsole, ShowsTheLastLogLinesWhenToggled) {
  auto ring = std::make_shared<RingSink>(50);
  Log::AddSink(ring);
  Log::Message("console line one");
  Log::Error("console line two");
  Log::RemoveSink(ring);
  FrontendFixture f(720, 1280, ring, true);
  auto before = f.Shot("before");
  f.frontend->ToggleConsole();
  EXPECT_TRUE(f.frontend->consoleVisible());
  auto after = f.Shot("after");
  // The panel darkens the upper part; error lines are red.
  Rgb top = after->At({700, 1270});
  // The sum of the three channels is compared because the test asks for a darker picture, not for
  // an exact colour. Screen y grows upwards, so 1270 is close to the top edge.
  EXPECT_LT(top.r + top.g + top.b, before->At({700, 1270}).r + before->At({700, 1270}).g + before->At({700, 1270}).b);
  // Counts the error colour in the top 45 per cent of the screen, from y = 704 up.
  EXPECT_GT(after->CountNear(0, 1280 * 0.55f, 720, 1280 * 0.45f, {255, 107, 107}, 40), 20);
  f.frontend->ToggleConsole();
  EXPECT_FALSE(f.frontend->consoleVisible());
}

// A line, the number of characters a row may hold, and the expected rows joined by line breaks.
struct WrapCase {
  const char* name;
  std::string line;
  size_t columns;
  std::string rows;
};
class ConsoleRows : public ::testing::TestWithParam<WrapCase> {};

TEST_P(ConsoleRows, ALongLineGoesOnInTheRowsBelow) {
  EXPECT_EQ(sdl::ConsoleOverlay::WrapToColumns(GetParam().line, GetParam().columns), GetParam().rows);
}

// With 9 columns, "one two three four" breaks at the last space that fits: "one two", then
// "three", then "four", and the spaces at the breaks are dropped. With no space to use, the 22
// characters of the path split as 8, 8 and 6. Accented letters count as one column each although
// they take two bytes, so a row never ends inside one. Zero columns returns the text unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConsoleRows,
    ::testing::Values(WrapCase{"Short", "a short line", 20, "a short line"},
                      WrapCase{"AtTheLastSpace", "one two three four", 9, "one two\nthree\nfour"},
                      WrapCase{"ExactlyFull", "abcd efgh", 4, "abcd\nefgh"},
                      WrapCase{"ALongWordAnywhere", "path=/a/very/long/path", 8, "path=/a/\nvery/lon\ng/path"},
                      WrapCase{"ACharacterOfSeveralBytesIsOne", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 3,
                               "\u00e9\u00e9\u00e9\n\u00e9\u00e9\u00e9"},
                      WrapCase{"ItsOwnRowsKept", "first\nsecond line", 7, "first\nsecond\nline"},
                      WrapCase{"NoColumnsKnown", "as it is", 0, "as it is"}),
    testsupport::CaseName());

// A line three times the panel's width, of one long word, is drawn whole on
// three rows inside the panel's margins.
TEST(DebugConsole, DrawsALongLineWholeOnRowsWithinThePanel) {
  if (!sdl::FontLibrary::FindFile(sdl::FontFace::Mono)) GTEST_SKIP() << "no mono font installed";
  auto ring = std::make_shared<RingSink>(5);
  Log::AddSink(ring);
  Log::Error(std::string(150, 'W'));
  Log::RemoveSink(ring);
  FrontendFixture f(360, 640, ring, false);
  f.frontend->ToggleConsole();
  auto shot = f.Shot("console-long-line");
  const Rgb red{255, 107, 107};
  // The loop finds the extent of the red text: the first and last pixel rows that hold it and its
  // rightmost column. `top` stays -1 if no red pixel turns up, which the assertion below reports
  // before the extent is judged.
  int top = -1, bottom = -1, right = 0;
  for (int y = 0; y < shot->height(); ++y)
    for (int x = 0; x < shot->width(); ++x)
      if (shot->AtPixel(x, y).Near(red, 40)) {
        if (top < 0) top = y;
        bottom = y;
        right = std::max(right, x);
      }
  ASSERT_GE(top, 0) << "the line was not drawn";
  EXPECT_LT(right, shot->width() - 4) << "cut at the right edge";
  // A span of more than 20 pixels is taken as more than one row of text; a line cut off at the
  // margin would pass the check on the right edge but fail here.
  EXPECT_GT(bottom - top, 2 * 10) << "on one row";
}

TEST(DebugConsole, CornerButtonTogglesItAndTakesThePress) {
  FrontendFixture f(720, 1280, std::make_shared<RingSink>(), true);
  std::map<std::string, int> clicks;
  Canvas* canvas = testsupport::MakeCanvas();
  GameObject* cover = ui::CreateObject("Cover", canvas->transform);
  cover->GetComponent<RectTransform>()->StretchToParent();
  cover->AddComponent<Image>();
  cover->AddComponent<Button>()->onClick.AddListener([&] { ++clicks["Cover"]; });
  // This target has nothing to draw on and serves for its measurements alone. Its size must equal
  // the front-end's, or the button's place worked out here would not be the one on screen.
  sdl::DrawTarget target(nullptr, 720, 1280);
  sdl::ScreenRect button = sdl::ConsoleOverlay::CornerButton(target);
  f.Click({button.x + button.w / 2, button.y + button.h / 2});
  EXPECT_TRUE(f.frontend->consoleVisible());
  EXPECT_EQ(clicks["Cover"], 0);
}

// Starts each test with an interstitial and a rewarded ad loaded, and a button over the whole
// canvas that counts any press getting through to the game. `hidden` counts the ads of both kinds
// that have gone away.
class TestAd : public ::testing::Test {
 protected:
  void SetUp() override {
    AdMediationSettings settings;
    settings.autoClose = false;  // a player closes it
    settings.length = 5;
    settings.closeAfter = 2;
    settings.seed = 7;
    // The mediation is one instance shared by all tests, so it is reset both before and after
    // each. The order then matters: key, initialisation, time for that to finish, loading, and
    // time again before an ad can be shown.
    AdMediation::Instance().Reset(settings);
    AdMediation::Instance().SetSdkKey("key");
    AdMediation::Instance().Initialize();
    f.harness.Seconds(1.5);
    AdMediation::Instance().LoadInterstitial("inter-unit");
    AdMediation::Instance().LoadRewardedAd("rewarded-unit");
    f.harness.Seconds(1.5);
    connections.push_back(
        AdMediation::Instance().rewarded.hidden.Connect([this](std::string, standins::AdImpression) { ++hidden; }));
    connections.push_back(
        AdMediation::Instance().interstitial.hidden.Connect([this](std::string, standins::AdImpression) { ++hidden; }));
    canvas = testsupport::MakeCanvas();
    testsupport::MakeButton(canvas->transform, "Lift", {0, 0}, {720, 1280}, clicks);
  }
  void TearDown() override { AdMediation::Instance().Reset(); }

  // The middle of the ad's close control in screen points, for a 720 by 1280 screen as the
  // fixture's front-end has.
  Vector2 CloseCentre() {
    sdl::DrawTarget target(nullptr, 720, 1280);
    sdl::ScreenRect close = sdl::AdOverlay::CloseControl(target);
    return {close.x + close.w / 2, close.y + close.h / 2};
  }

  FrontendFixture f;
  Canvas* canvas = nullptr;
  std::map<std::string, int> clicks;
  int hidden = 0;
  std::vector<Connection> connections;
};

TEST_F(TestAd, CoversTheGameAndTakesEveryPress) {
  AdMediation::Instance().ShowInterstitial("inter-unit");
  ASSERT_TRUE(AdMediation::Instance().Showing());
  auto shot = f.Shot();
  EXPECT_TRUE(shot->At({20, 640}).Near({0x14, 0x18, 0x20}, 6));
  EXPECT_TRUE(shot->At({360, 640}).Near(Rgb::Of(Color::Hex(0xF2994A)), 6));
  f.Click({360, 300});
  EXPECT_EQ(clicks["Lift"], 0);
  EXPECT_TRUE(AdMediation::Instance().Showing());
}

// Closing is allowed after 2 of the ad's 5 seconds. The press at the start comes too early; the
// one after 2.5 seconds closes the ad before it has run out, and `hidden` must come exactly once.
TEST_F(TestAd, ShowsTheCloseControlOnlyWhenItMayBeClosed) {
  AdMediation::Instance().ShowInterstitial("inter-unit");
  Vector2 close = CloseCentre();
  auto early = f.Shot("early");
  EXPECT_FALSE(early->At(close).Near({255, 255, 255}, 10));
  f.Click(close);
  EXPECT_TRUE(AdMediation::Instance().Showing()) << "closed before its close control showed";

  f.harness.Seconds(2.5);
  auto later = f.Shot("later");
  EXPECT_GT(later->CountNear(close.x - 30, close.y - 30, 60, 60, {255, 255, 255}, 10), 500);
  f.Click(close);
  EXPECT_FALSE(AdMediation::Instance().Showing());
  f.harness.Frames(2);
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(clicks["Lift"], 0);
}

// The second press comes little more than 0.1 seconds after the ad appeared, still within the
// quarter second. Another 0.2 seconds brings the total past 0.3, and the third press counts as a
// click on the ad.
TEST_F(TestAd, TakesNoPressInTheQuarterSecondAfterItAppears) {
  int adClicks = 0;
  connections.push_back(AdMediation::Instance().interstitial.clicked.Connect(
      [&](std::string, standins::AdImpression) { ++adClicks; }));
  AdMediation::Instance().ShowInterstitial("inter-unit");
  f.harness.Frames(1);
  f.Click({360, 300});  // meant for the game a moment ago
  f.harness.Seconds(0.1);
  f.Click({360, 300});
  f.harness.Frames(2);
  EXPECT_EQ(adClicks, 0);
  EXPECT_EQ(clicks["Lift"], 0) << "nor does the press reach the game under the ad";
  EXPECT_EQ(f.harness.log().Count("A press came as the test ad appeared and was not taken"), 2u);

  f.harness.Seconds(0.2);
  f.Click({360, 300});
  f.harness.Frames(2);
  EXPECT_EQ(adClicks, 1);
}

// A press on the game held down as an ad comes up is out of sight under
// it: its release clicks nothing there.
TEST_F(TestAd, APressHeldOnTheGameAsItAppearsClicksNothing) {
  const auto& box = f.frontend->letterbox();
  f.frontend->MouseDown(box.ScreenToWindow({360, 300}));
  // This frame delivers the press to the button, so the button is already held when the ad comes
  // up. Without it, press and release would both arrive under the ad and test something else.
  f.harness.Frames(1);
  AdMediation::Instance().ShowInterstitial("inter-unit");
  f.harness.Frames(1);
  EXPECT_TRUE(ScreenCover::Shown(ScreenCover::Source::FullscreenAd));
  f.frontend->MouseUp(box.ScreenToWindow({360, 300}));
  f.harness.Frames(1);
  EXPECT_EQ(clicks["Lift"], 0);
  EXPECT_EQ(f.harness.log().Count("as the test ad appeared was dropped"), 1u);

  // Once the ad is closed, a fresh click must work: the dropped press may not leave the button, or
  // the cover over the game, in a stuck state.
  f.harness.Seconds(2.5);
  f.Click(CloseCentre());
  ASSERT_FALSE(AdMediation::Instance().Showing());
  EXPECT_FALSE(ScreenCover::Covered());
  f.Click({360, 300});
  EXPECT_EQ(clicks["Lift"], 1);
}

TEST_F(TestAd, SaysRewardEarnedWhenARewardedAdRanOut) {
  if (!sdl::FontLibrary::FindFile(sdl::FontFace::Bold)) GTEST_SKIP() << "DejaVu Sans is not installed";
  AdMediation::Instance().ShowRewardedAd("rewarded-unit");
  f.harness.Seconds(1);
  auto running = f.Shot("running");
  EXPECT_TRUE(running->At({360, 640}).Near(Rgb::Of(Color::Hex(0x7E57C2)), 6));
  EXPECT_EQ(running->CountNear(24, 1172, 330, 84, {0x27, 0xAE, 0x60}, 6), 0);
  // One second and five more exceed the ad's length of 5. As it does not close by itself here, it
  // is still showing and its reward can be read.
  f.harness.Seconds(5);
  ASSERT_TRUE(AdMediation::Instance().Showing()->rewardEarned);
  auto earned = f.Shot("earned");
  EXPECT_GT(earned->CountNear(24, 1172, 330, 84, {0x27, 0xAE, 0x60}, 6), 5000);
}

// The game binds Space and Escape as well. An Escape that comes too early must neither close the
// ad nor fall through to the game, and the one that closes it is used up too.
TEST_F(TestAd, EscapeClosesItOnceItMayBeClosedAndReachesNothingElse) {
  std::vector<std::string> got;
  f.frontend->SetKeys(Recording(got, {"Space", "Escape"}));
  AdMediation::Instance().ShowInterstitial("inter-unit");
  f.frontend->KeyDown(SDLK_SPACE);
  f.frontend->KeyDown(SDLK_ESCAPE);
  f.harness.Frames(1);
  EXPECT_TRUE(AdMediation::Instance().Showing());
  f.harness.Seconds(2.5);
  f.frontend->KeyDown(SDLK_ESCAPE);
  f.harness.Frames(1);
  EXPECT_FALSE(AdMediation::Instance().Showing());
  EXPECT_TRUE(got.empty());
}

TEST_F(TestAd, DrawsAShownBannerAtTheBottomAndTakesItsPresses) {
  AdMediation::Instance().CreateBanner("banner-unit", standins::BannerPosition::BottomCenter);
  AdMediation::Instance().ShowBanner("banner-unit");
  f.harness.Seconds(1.5);
  sdl::DrawTarget target(nullptr, 720, 1280);
  auto rect = sdl::AdOverlay::BannerRect(target, "banner-unit");
  ASSERT_TRUE(rect.has_value());
  // At 720 pixels for 360 points, a point is 2 pixels: 320 points make 640, and the height of 100
  // pixels is 50 points. Screen y counts from the bottom, so y = 0 puts the banner on the lower
  // edge.
  EXPECT_NEAR(rect->w, 640, 1);  // 320 points of a 360-point-wide screen
  EXPECT_NEAR(rect->h, 100, 1);
  EXPECT_EQ(rect->y, 0);
  auto shot = f.Shot();
  EXPECT_TRUE(shot->At({rect->x + rect->w - 10, 50}).Near({0xF4, 0xF5, 0xF7}, 4));
  int clicked = 0;
  auto connection =
      AdMediation::Instance().banner.clicked.Connect([&](std::string, standins::AdImpression) { ++clicked; });
  f.Click({rect->x + rect->w - 10, 50});
  f.harness.Frames(2);
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(clicks["Lift"], 0);
  // Unlike a full-screen ad, a banner takes presses within its own rectangle and leaves the rest
  // of the game in reach.
  f.Click({360, 640});
  EXPECT_EQ(clicks["Lift"], 1);
}

TEST(SocialPlatformScreen, CoversTheGameUntilItsCloseControlIsTapped) {
  FrontendFixture f;
  std::vector<bool> shown;
  // The second callback is told false when the platform's screen hides the game and true when the
  // game is back, hence the expected pair at the end.
  standins::SocialPlatform::Initialize([] {}, [&](bool isGameShown) { shown.push_back(isGameShown); });
  f.harness.Seconds(1);
  ASSERT_TRUE(standins::SocialPlatform::IsInitialized());
  std::map<std::string, int> clicks;
  Canvas* canvas = testsupport::MakeCanvas();
  testsupport::MakeButton(canvas->transform, "Game", {0, 0}, {720, 1280}, clicks);

  standins::SocialPlatform::ShowOwnScreen();
  f.harness.Frames(2);
  EXPECT_TRUE(ScreenCover::Shown(ScreenCover::Source::SocialScreen)) << "the game opens nothing under it";
  auto shot = f.Shot();
  EXPECT_TRUE(shot->At({20, 640}).Near({0xF0, 0xF2, 0xF5}, 4));
  // A tap elsewhere on the platform's screen must neither close it nor reach the game's button,
  // which fills the canvas beneath.
  f.Click({360, 640});
  EXPECT_TRUE(standins::SocialPlatform::IsOwnScreenShown());
  sdl::ScreenRect close = sdl::SocialOverlay::CloseControl(sdl::DrawTarget(nullptr, 720, 1280));
  f.Click({close.x + 10, close.y + 10});
  f.harness.Frames(2);
  EXPECT_FALSE(standins::SocialPlatform::IsOwnScreenShown());
  EXPECT_FALSE(ScreenCover::Covered());
  EXPECT_EQ(shown, (std::vector<bool>{false, true}));
  EXPECT_EQ(clicks["Game"], 0);
}

}  // namespace
