/*
 * Covers how popups and other singleton components are found, made, placed, shown and destroyed.
 * INSTANCE() of a popup returns the live object, takes over one named like the class, or copies
 * the registered template, with an empty holder as the last resort. Show stores its data, calls
 * PopupShowBegin, grows the body and then calls PopupShowComplete; Close plays a shorter animation
 * and destroys the object. The harness moves time forward, and a destroyed object is gone only
 * after a frame has run. The tests at the end cover Singleton and BaseInstance, which differ in
 * what they do once their object is lost.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base_popup.hpp"
#include "framework/singleton.hpp"
#include "framework/singleton_prefab.hpp"
#include "harness.hpp"
#include "platform/core/scene.hpp"
#include "platform/storage/resources.hpp"
#include "platform/ui/rect_transform.hpp"

using namespace TarvelCommon;
using engine::GameObject;

namespace {

class TestPopup : public BasePopup<TestPopup> {
 public:
  int showBegins = 0;
  int showCompletes = 0;
  bool closeInShowBegin = false;
  int awakeSawInstance = 0;

  void Awake() override {
    BasePopup::Awake();
    // Runs while the outer INSTANCE() call is still making this object, so it has to yield this
    // object and not start a second copy.
    if (INSTANCE() == this) ++awakeSawInstance;  // the lock is re-entrant
  }
  template <class V>
  V Data(std::string_view key, V def) const {
    return GetData(key, def);
  }

 protected:
  void PopupShowBegin() override {
    ++showBegins;
    // Closes from inside Show, before the showing animation has begun.
    if (closeInShowBegin) Close();
  }
  void PopupShowComplete() override {
    ++showCompletes;
    ++completesEver;
  }

 public:
  // Outlives the popups.
  static inline int completesEver = 0;
};
// The last argument is the sibling index wanted under the canvas. A canvas with fewer children
// puts the popup at its end: 3 children give index 3, 150 give 100.
TARVEL_PREFAB(TestPopup, "Prefabs/Popup/TestPopup", 100);

// Declares a template that nobody registered.
class MissingTemplatePopup : public BasePopup<MissingTemplatePopup> {
 protected:
  void PopupShowBegin() override {}
  void PopupShowComplete() override {}
};
TARVEL_PREFAB(MissingTemplatePopup, "Prefabs/Popup/NotThere", 100);

class PlainSingleton : public SingletonPrefab<PlainSingleton> {};

int g_templateCopies = 0;

void RegisterTestPopupTemplate() {
  // The function builds a new object tree for every copy, and the counter tells the tests how many
  // were made.
  engine::Resources::RegisterPrefab("Prefabs/Popup/TestPopup", [] {
    ++g_templateCopies;
    auto* root = GameObject::Create("TestPopup");
    auto* rect = engine::RectTransform::Of(root);
    // The anchors stretch the popup over its parent. The offsets are deliberately not zero, so
    // that a test can see Show reset them.
    rect->SetAnchors({0, 0}, {1, 1});
    rect->SetOffsetMin({30, 40});
    rect->SetOffsetMax({-10, -20});
    auto* body = GameObject::Create("Body", root->transform);
    // Half size differs from 0, where showing starts, and from 1, where it ends, so a test can
    // tell a body that no animation has touched.
    body->transform->SetLocalScale({0.5f, 0.5f, 0.5f});
    auto* popup = root->AddComponent<TestPopup>();
    popup->body = body;
    return root;
  });
}

// The children take up sibling positions, so a test can see where among them a popup is placed.
GameObject* MakeCanvas(const std::string& name, int children) {
  auto* canvas = GameObject::Create(name);
  for (int i = 0; i < children; ++i) GameObject::Create("child" + std::to_string(i), canvas->transform);
  return canvas;
}

class Popups : public ::testing::Test {
 protected:
  // Runs after the harness member is constructed, so the template is registered with the runtime
  // already up; TearDown removes it before the harness goes.
  void SetUp() override {
    g_templateCopies = 0;
    RegisterTestPopupTemplate();
  }
  void TearDown() override { engine::Resources::ClearPrefabs(); }

  static float BodyScale(TestPopup* p) { return p->body->transform->localScale().x; }
  testsupport::Harness h;
};

}  // namespace

TEST_F(Popups, TheFirstInstanceIsACopyOfTheTemplateUnderThePopupCanvasAtItsSiblingIndex) {
  struct Case {
    int canvasChildren;
    int expectedIndex;
  };
  // Fewer children than the declared index, exactly as many, and more: the expected index is the
  // smaller of the child count and 100.
  for (Case c : {Case{0, 0}, Case{3, 3}, Case{100, 100}, Case{150, 100}}) {
    GameObject* canvas = MakeCanvas("PopupCanvas", c.canvasChildren);
    // The canvas is scaled and moved so that the checks below show the popup with local scale 1
    // and position 0, its values relative to the canvas.
    canvas->transform->SetLocalScale({2, 2, 2});
    canvas->transform->SetLocalPosition({10, 20, 0});

    TestPopup* popup = TestPopup::INSTANCE();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->gameObject->transform->parent(), canvas->transform);
    EXPECT_EQ(popup->gameObject->name, "TestPopup");
    EXPECT_EQ(popup->transform->localScale(), (engine::Vector3{1, 1, 1}));
    EXPECT_EQ(popup->transform->localPosition(), (engine::Vector3{0, 0, 0}));
    EXPECT_EQ(popup->transform->GetSiblingIndex(), c.expectedIndex) << c.canvasChildren;
    EXPECT_EQ(TestPopup::INSTANCE(), popup);
    EXPECT_EQ(popup->awakeSawInstance, 1);
    EXPECT_TRUE(TestPopup::IsAwake());

    // The popup goes with the canvas that holds it, so each round makes a new one, which gives
    // four copies in the end.
    GameObject::Destroy(canvas);
    h.Frames(1);
    EXPECT_FALSE(TestPopup::IsAwake());
  }
  EXPECT_EQ(g_templateCopies, 4);
}

TEST_F(Popups, ThePopupCanvasIsPreferredThenTheCanvasThenTheRoot) {
  GameObject* canvas = MakeCanvas("Canvas", 1);
  GameObject* popupCanvas = MakeCanvas("PopupCanvas", 0);
  EXPECT_EQ(TestPopup::INSTANCE()->transform->parent(), popupCanvas->transform);
  GameObject::Destroy(popupCanvas);
  h.Frames(1);

  EXPECT_EQ(TestPopup::INSTANCE()->transform->parent(), canvas->transform);
  GameObject::Destroy(canvas);
  h.Frames(1);

  TestPopup* rootPopup = TestPopup::INSTANCE();
  // With neither canvas present the popup has no parent and moves to the persistent scene.
  EXPECT_EQ(rootPopup->transform->parent(), nullptr);
  EXPECT_EQ(rootPopup->gameObject->scene(), h.runtime().persistentScene());  // kept across scene changes
}

TEST_F(Popups, AnObjectAlreadyNamedLikeTheClassIsTheHolderAndNoTemplateIsCopied) {
  GameObject* existing = GameObject::Create("TestPopup");
  TestPopup* popup = TestPopup::INSTANCE();
  // The component is added to the object found by name, which stays in its own scene instead of
  // moving to the persistent one.
  EXPECT_EQ(popup->gameObject, existing);
  EXPECT_EQ(g_templateCopies, 0);
  EXPECT_NE(existing->scene(), h.runtime().persistentScene());
}

TEST_F(Popups, AMissingTemplateIsLoggedAndAnEmptyHolderIsMade) {
  MakeCanvas("PopupCanvas", 0);
  MissingTemplatePopup* popup = MissingTemplatePopup::INSTANCE();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(h.log().ContainsError("MissingTemplatePopup: cannot make it from the template \"Prefabs/Popup/NotThere\""));
  EXPECT_EQ(popup->gameObject->name, "MissingTemplatePopup");
  // The empty holder gets no parent even though a popup canvas exists.
  EXPECT_EQ(popup->transform->parent(), nullptr);
  EXPECT_NO_THROW(popup->Show());  // no body, no screen rectangle
}

TEST_F(Popups, AClassWithoutATemplateIsMadeOnAnEmptyHolderKeptAcrossScenes) {
  PlainSingleton* single = PlainSingleton::INSTANCE();
  EXPECT_EQ(single->gameObject->name, "PlainSingleton");
  EXPECT_EQ(single->gameObject->scene(), h.runtime().persistentScene());
  EXPECT_EQ(PlainSingleton::INSTANCE(), single);
}

TEST_F(Popups, ShowStoresItsDataAndAGivenKeyTwiceIsAnError) {
  TestPopup* popup = TestPopup::INSTANCE();
  popup->Show();
  EXPECT_EQ(popup->Data<int>("anything", 7), 7);

  popup->Show({{"level", 3}, {"name", std::string("bag")}, {"none", std::any()}});
  EXPECT_EQ(popup->Data<int>("level", 0), 3);
  EXPECT_EQ(popup->Data<std::string>("name", ""), "bag");
  // A key stored with an empty std::any counts as present: a pointer read gives null and not the
  // default, which is for missing keys.
  EXPECT_EQ(popup->Data<const char*>("none", "def"), nullptr);
  // The stored int is not converted; asking for another type throws.
  EXPECT_THROW(popup->Data<float>("level", 0), std::bad_any_cast);

  const int begins = popup->showBegins;
  EXPECT_THROW(popup->Show({{"a", 1}, {"a", 2}}), PopupDataError);
  // The first value of the repeated key was stored before the second was refused. The error stops
  // Show before PopupShowBegin, so the popup keeps that data without being shown.
  EXPECT_EQ(popup->Data<int>("a", 0), 1);
  EXPECT_EQ(popup->showBegins, begins);
}

TEST_F(Popups, ShowMakesThePopupCoverExactlyWhatItsAnchorsGive) {
  TestPopup* popup = TestPopup::INSTANCE();
  auto* rect = popup->gameObject->GetComponent<engine::RectTransform>();
  EXPECT_EQ(rect->offsetMin(), (engine::Vector2{30, 40}));
  popup->Show();
  // With anchors from (0, 0) to (1, 1), zero offsets make the popup cover its parent exactly.
  EXPECT_EQ(rect->offsetMin(), (engine::Vector2{0, 0}));
  EXPECT_EQ(rect->offsetMax(), (engine::Vector2{0, 0}));
}

TEST_F(Popups, ShowGrowsTheBodyOverThreeTenthsOfASecondThenCompletes) {
  TestPopup* popup = TestPopup::INSTANCE();
  popup->Show();
  EXPECT_EQ(popup->showBegins, 1);
  EXPECT_EQ(BodyScale(popup), 0.0f);
  // 0.25 seconds is short of the 0.3 the animation takes, and the further 0.1 passes it, so the
  // two checks enclose the moment of completion.
  h.Seconds(0.25);
  EXPECT_EQ(popup->showCompletes, 0);
  EXPECT_GT(BodyScale(popup), 0.0f);
  h.Seconds(0.1);
  EXPECT_EQ(popup->showCompletes, 1);
  EXPECT_EQ(BodyScale(popup), 1.0f);
}

TEST_F(Popups, WithoutAShowingAnimationShowCompletesBeforeItReturns) {
  TestPopup* popup = TestPopup::INSTANCE();
  popup->advancedConfig.animScaleWhenShow = false;
  popup->Show();
  EXPECT_EQ(popup->showCompletes, 1);
  // Without the animation the body's scale is not set at all, not even to 1.
  EXPECT_EQ(BodyScale(popup), 0.5f);  // as the template left it
}

TEST_F(Popups, CloseDestroysThePopupTwoTenthsOfASecondLaterAndTheNextInstanceIsFresh) {
  TestPopup* popup = TestPopup::INSTANCE();
  popup->advancedConfig.animScaleWhenShow = false;
  popup->Show();
  popup->Close();
  // Close puts the body at full size before shrinking it, so it jumps from the template's 0.5 to 1
  // at once.
  EXPECT_EQ(BodyScale(popup), 1.0f);
  h.Seconds(0.15);
  EXPECT_TRUE(TestPopup::IsAwake());
  h.Seconds(0.1);
  EXPECT_FALSE(TestPopup::IsAwake());

  TestPopup* fresh = TestPopup::INSTANCE();
  EXPECT_EQ(fresh->showBegins, 0);
  EXPECT_EQ(g_templateCopies, 2);
}

TEST_F(Popups, AShowDuringTheClosingAnimationKeepsThePopup) {
  TestPopup* popup = TestPopup::INSTANCE();
  popup->Show();
  h.Seconds(0.5);
  popup->Close();
  h.Seconds(0.1);
  // Comes halfway through the closing time of 0.2 seconds and has to cancel the pending
  // destruction; the long wait after it would reveal one left over.
  popup->Show();
  h.Seconds(1.0);
  EXPECT_TRUE(TestPopup::IsAwake());
  EXPECT_EQ(TestPopup::INSTANCE(), popup);
  EXPECT_EQ(popup->showCompletes, 2);
  EXPECT_EQ(BodyScale(popup), 1.0f);
}

TEST_F(Popups, WithoutAClosingAnimationCloseDestroysAtTheEndOfTheFrame) {
  TestPopup* popup = TestPopup::INSTANCE();
  popup->advancedConfig.animScaleWhenClose = false;
  popup->Close();
  // The object is only marked so far, and IsAwake() stays true until the frame ends.
  EXPECT_TRUE(TestPopup::IsAwake());
  h.Frames(1);
  EXPECT_FALSE(TestPopup::IsAwake());
}

// The bot asks this first every frame before looking at each popup class.
TEST_F(Popups, APopupExistsFromItsMakingUntilItIsFreedWhateverItsClass) {
  EXPECT_FALSE(AnyPopupExists());
  PlainSingleton::INSTANCE();
  EXPECT_FALSE(AnyPopupExists()) << "a singleton that is no popup";

  TestPopup* popup = TestPopup::INSTANCE();
  MissingTemplatePopup* other = MissingTemplatePopup::INSTANCE();
  EXPECT_TRUE(AnyPopupExists());
  popup->advancedConfig.animScaleWhenShow = false;
  popup->Show();
  popup->Close();
  // Longer than the closing animation, so the first popup is freed while the one of the other
  // class remains.
  h.Seconds(0.3);
  EXPECT_FALSE(TestPopup::IsAwake());
  EXPECT_TRUE(AnyPopupExists()) << "the other class's popup is still there";

  GameObject::Destroy(other->gameObject);
  EXPECT_TRUE(AnyPopupExists()) << "marked for destruction, not yet freed";
  h.Frames(1);
  EXPECT_FALSE(AnyPopupExists());
  EXPECT_FALSE(MissingTemplatePopup::IsAwake());
}

TEST_F(Popups, AShowBeginThatClosesStopsTheShow) {
  TestPopup* popup = TestPopup::INSTANCE();
  popup->closeInShowBegin = true;
  // A static count, because the popup and its own counters are gone by the time of the last check.
  // It keeps its value between tests, so it starts from zero here.
  TestPopup::completesEver = 0;
  popup->Show();
  EXPECT_EQ(popup->showBegins, 1);
  // A Show that went on after the Close would have set the scale to 0 for its own animation.
  EXPECT_EQ(BodyScale(popup), 1.0f);  // the closing animation's start, not the showing one's
  h.Seconds(0.5);
  EXPECT_FALSE(TestPopup::IsAwake());
  EXPECT_EQ(TestPopup::completesEver, 0);
}

namespace {

int g_inits = 0;

// Every N makes a separate class with its own Singleton base and static members. Using a different
// N in each test keeps the state of one, such as a lost instance, out of the others.
template <int N>
class Service : public Singleton<Service<N>> {
 public:
  void Init() override { ++g_inits; }
};

class Instanced : public BaseInstance<Instanced> {};

class Singletons : public ::testing::Test {
 protected:
  void SetUp() override { g_inits = 0; }
  testsupport::Harness h;
};

}  // namespace

TEST_F(Singletons, InstanceMakesOneKeptHolderAndInitsItOnce) {
  using S = Service<1>;
  S* made = S::Instance();
  ASSERT_NE(made, nullptr);
  // The name contains the full type name, so moving Service to another namespace changes the
  // expected text.
  EXPECT_EQ(made->gameObject->name, "(Singleton) (anonymous namespace)::Service<1>");
  EXPECT_EQ(made->gameObject->scene(), h.runtime().persistentScene());
  EXPECT_EQ(S::Instance(), made);
  EXPECT_EQ(g_inits, 1);
}

TEST_F(Singletons, ALoadedObjectIsFoundAndNotInited) {
  using S = Service<2>;
  auto* loaded = GameObject::Create("holder")->AddComponent<S>();
  // An object that is already loaded is taken as it is; Init runs only for one that Instance()
  // makes itself.
  EXPECT_EQ(S::Instance(), loaded);
  EXPECT_EQ(g_inits, 0);
}

TEST_F(Singletons, WithTwoLoadedObjectsNothingIsMade) {
  using S = Service<3>;
  auto* first = GameObject::Create("a")->AddComponent<S>();
  GameObject::Create("b")->AddComponent<S>();
  // The one created first is returned, and the surplus object is left alone.
  EXPECT_EQ(S::Instance(), first);
  EXPECT_EQ(GameObject::FindObjectsOfType<S>().size(), 2u);
  EXPECT_EQ(g_inits, 0);
}

TEST_F(Singletons, AfterTheInstancesObjectIsDestroyedInstanceYieldsNothing) {
  using S = Service<4>;
  GameObject::Destroy(S::Instance()->gameObject);
  h.Frames(1);
  // Once its object is lost, this kind of singleton gives null and makes no replacement, unlike
  // INSTANCE() of a popup. Callers have to expect null from then on.
  EXPECT_EQ(S::Instance(), nullptr);
  EXPECT_EQ(g_inits, 1);
}

TEST_F(Singletons, ABaseInstanceRegistersItselfOrIsMadeOnDemand) {
  auto* registered = GameObject::Create("scene object")->AddComponent<Instanced>();
  EXPECT_EQ(Instanced::INSTANCE(), registered);
  GameObject::Destroy(registered->gameObject);
  h.Frames(1);

  // With the registered object gone a new one is made, named after the class and left in the
  // ordinary scene, so it is not kept across scene changes.
  Instanced* made = Instanced::INSTANCE();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->gameObject->name, "Instanced");
  EXPECT_NE(made->gameObject->scene(), h.runtime().persistentScene());
}
