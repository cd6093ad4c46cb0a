#include <gtest/gtest.h>

#include "harness.hpp"

using namespace engine;

namespace {

std::vector<std::string>* g_events = nullptr;

struct Recorder : Behaviour {
  std::string tag;
  explicit Recorder(std::string t = "r") : tag(std::move(t)) {}
  void Note(const std::string& what) { if (g_events) g_events->push_back(tag + "." + what); }
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationPause(bool p) override { Note(p ? "Pause" : "Resume"); }
  void OnApplicationFocus(bool f) override { Note(f ? "Focus" : "Blur"); }
};

struct Spawner : Behaviour {
  void Update() override {
    if (spawned) return;
    spawned = true;
    GameObject::Create("child")->AddComponent<Recorder>("spawned");
  }
  bool spawned = false;
};

struct Thrower : Behaviour {
  void Update() override { throw std::runtime_error("update failed"); }
};

struct UpdateOnly : Behaviour {
  std::string tag;
  explicit UpdateOnly(std::string t) : tag(std::move(t)) {}
  void Update() override { g_events->push_back(tag + ".Update"); }
};

struct LateOnly : Behaviour {
  void LateUpdate() override { g_events->push_back("late.LateUpdate"); }
};

struct NoHooks : Behaviour {};

class PrivateUpdate : public Behaviour {
 private:
  void Update() override { g_events->push_back("private.Update"); }
};

// Runs its own step once, then the base one, which says it has none.
struct CallsTheBase : Behaviour {
  void Update() override {
    g_events->push_back("base.Update");
    Behaviour::Update();
  }
};

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override { g_events = &events; }
  void TearDown() override { g_events = nullptr; }
  std::vector<std::string> events;
  testsupport::Harness h;
};

}  // namespace

TEST_F(Lifecycle, BuilderDefersCreationUntilItReturnsThenStartPrecedesTheFirstUpdate) {
  h.Build([&] {
    auto* a = GameObject::Create("a");
    a->AddComponent<Recorder>("a");
    auto* b = GameObject::Create("b", a->transform);
    b->AddComponent<Recorder>("b");
    events.push_back("builder returns");
    return a;
  });
  EXPECT_EQ(events, (std::vector<std::string>{"builder returns", "a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
  events.clear();
  h.Frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate",
                                              "b.LateUpdate"}));
}

TEST_F(Lifecycle, ComponentAddedOutsideABuilderIsCreatedAtOnce) {
  auto* go = GameObject::Create("x");
  go->AddComponent<Recorder>("x");
  EXPECT_EQ(events, (std::vector<std::string>{"x.Awake", "x.OnEnable"}));
}

TEST_F(Lifecycle, ObjectMadeDuringUpdateStartsAndUpdatesFromTheNextFrame) {
  GameObject::Create("spawner")->AddComponent<Spawner>();
  h.Frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"spawned.Awake", "spawned.OnEnable"}));
  events.clear();
  h.Frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"spawned.Start", "spawned.Update", "spawned.LateUpdate"}));
}

TEST_F(Lifecycle, InactiveObjectGetsNoCallsUntilItsFirstActivation) {
  GameObject* go = nullptr;
  h.Build([&] {
    go = GameObject::Create("sleeper");
    go->AddComponent<Recorder>("s");
    go->SetActive(false);
    return go;
  });
  h.Frames(3);
  EXPECT_TRUE(events.empty());
  go->SetActive(true);
  EXPECT_EQ(events, (std::vector<std::string>{"s.Awake", "s.OnEnable"}));
  h.Frames(1);
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_EQ(events, (std::vector<std::string>{"s.Awake", "s.OnEnable", "s.Start", "s.Update", "s.LateUpdate",
                                              "s.OnDisable", "s.OnEnable"}));
}

TEST_F(Lifecycle, DestructionWaitsForTheEndOfTheFrameAndTakesTheChildren) {
  auto* parent = GameObject::Create("parent");
  auto* child = GameObject::Create("child", parent->transform);
  auto* rec = child->AddComponent<Recorder>("c");
  Ref<GameObject> parentRef(parent);
  Ref<Recorder> recRef(rec);
  events.clear();
  GameObject::Destroy(parent);
  EXPECT_TRUE(parentRef);  // still there until the frame ends
  EXPECT_TRUE(recRef);
  h.Frames(1);
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(recRef);
  EXPECT_EQ(events, (std::vector<std::string>{"c.Start", "c.Update", "c.LateUpdate", "c.OnDisable", "c.OnDestroy"}));
  // A new object may reuse the slot; the old ref never validates again.
  auto* reuse = GameObject::Create("reuse");
  (void)reuse;
  EXPECT_FALSE(parentRef);
}

// Refs made before the object table grows still resolve after it (the
// look-up reads the table's storage as it is now), and refs made after it
// resolve to their own objects.
TEST_F(Lifecycle, RefsResolveAcrossTheGrowthOfTheObjectTable) {
  auto* early = GameObject::Create("early");
  auto* doomed = GameObject::Create("doomed");
  Ref<GameObject> earlyRef(early), doomedRef(doomed);
  Ref<Transform> earlyTransform(early->transform);
  GameObject::Destroy(doomed);
  h.Frames(1);
  const uint32_t slots = ObjectTable::SlotCount();
  std::vector<GameObject*> made;
  for (uint32_t i = 0; i <= 2 * slots + 64 && ObjectTable::SlotCount() <= 2 * slots + 64; ++i)
    made.push_back(GameObject::Create("filler"));
  ASSERT_GT(ObjectTable::SlotCount(), 2 * slots + 64);
  EXPECT_EQ(earlyRef.Get(), early);
  EXPECT_EQ(earlyTransform.Get(), early->transform);
  EXPECT_EQ(doomedRef.Get(), nullptr);
  EXPECT_EQ(Ref<GameObject>().Get(), nullptr);
  for (GameObject* go : {made.front(), made[made.size() / 2], made.back()}) EXPECT_EQ(Ref<GameObject>(go).Get(), go);
}

TEST_F(Lifecycle, ExceptionInAHookIsLoggedAndTheFrameGoesOn) {
  GameObject::Create("bad")->AddComponent<Thrower>();
  GameObject::Create("good")->AddComponent<Recorder>("g");
  events.clear();
  h.Frames(1);
  EXPECT_TRUE(h.log().ContainsError("update failed"));
  EXPECT_EQ(events, (std::vector<std::string>{"g.Start", "g.Update", "g.LateUpdate"}));
}

TEST_F(Lifecycle, PauseAndFocusReachEveryLiveComponent) {
  GameObject::Create("a")->AddComponent<Recorder>("a");
  events.clear();
  h.Pause(true);
  h.Focus(false);
  EXPECT_EQ(events, (std::vector<std::string>{"a.Pause", "a.Blur"}));
  EXPECT_FALSE(Application::isFocused());
}

TEST_F(Lifecycle, FindByNameAndPathSeesOnlyActiveObjects) {
  auto* canvas = GameObject::Create("Canvas");
  auto* popup = GameObject::Create("PopupCanvas", canvas->transform);
  EXPECT_EQ(GameObject::Find("PopupCanvas"), popup);
  EXPECT_EQ(GameObject::Find("Canvas/PopupCanvas"), popup);
  popup->SetActive(false);
  EXPECT_EQ(GameObject::Find("PopupCanvas"), nullptr);
  EXPECT_EQ(GameObject::FindObjectsOfType<Recorder>().size(), 0u);
}

TEST(Transform, SetParentKeepsWorldPlacementAndSiblingIndexShifts) {
  testsupport::Harness h;
  auto* a = GameObject::Create("a");
  a->transform->SetLocalPosition({10, 0, 0});
  a->transform->SetLocalScale({2, 2, 2});
  auto* b = GameObject::Create("b");
  b->transform->SetLocalPosition({12, 4, 0});
  b->transform->SetParent(a->transform);
  EXPECT_NEAR(b->transform->position().x, 12, 1e-5);
  EXPECT_NEAR(b->transform->localPosition().x, 1, 1e-5);
  EXPECT_NEAR(b->transform->localPosition().y, 2, 1e-5);
  EXPECT_NEAR(b->transform->localScale().x, 0.5f, 1e-5);

  auto* c1 = GameObject::Create("c1", a->transform);
  auto* c2 = GameObject::Create("c2", a->transform);
  c2->transform->SetSiblingIndex(0);
  EXPECT_EQ(a->transform->GetChild(0), c2->transform);
  EXPECT_EQ(a->transform->GetChild(1), b->transform);
  c2->transform->SetSiblingIndex(100);  // past the end: last place
  EXPECT_EQ(a->transform->GetChild(2), c2->transform);
  EXPECT_EQ(c1->transform->GetSiblingIndex(), 1);
}

// The passes visit only the classes with that hook, in creation order, also
// after a component is destroyed and another one added.
TEST_F(Lifecycle, PerFrameHooksRunInCreationOrderAmongTheClassesThatHaveThem) {
  auto* first = GameObject::Create("first");
  first->AddComponent<UpdateOnly>("u1");
  GameObject::Create("none")->AddComponent<NoHooks>();
  GameObject::Create("late")->AddComponent<LateOnly>();
  GameObject::Create("base")->AddComponent<CallsTheBase>();
  GameObject::Create("second")->AddComponent<UpdateOnly>("u2");
  GameObject::Create("private")->AddComponent<PrivateUpdate>();
  h.Frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"u1.Update", "base.Update", "u2.Update", "private.Update",
                                              "late.LateUpdate"}));
  events.clear();
  GameObject::Destroy(first);
  h.Frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"u1.Update", "u2.Update", "private.Update", "late.LateUpdate"}));
  events.clear();
  GameObject::Create("third")->AddComponent<UpdateOnly>("u3");
  h.Frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"u2.Update", "private.Update", "u3.Update", "late.LateUpdate"}));
}
