/*
 * Pins down when component hooks run and in what order, and the rules for refs, transforms and
 * activation, by driving small scenes frame by frame through the harness. The test components
 * append entries such as "a.Awake" to the list behind g_events, which the Lifecycle fixture points
 * at its own vector for the length of a test. Tests clear that list after setting up and then
 * compare it whole, so an extra or misplaced call fails just as a missing one does. The Transform
 * tests use no hooks and check placements and matrices directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "harness.hpp"

using namespace engine;

namespace {

// Set only while a Lifecycle test runs. Recorder checks it for null, but the smaller components
// write through it directly and so need that fixture.
std::vector<std::string>* g_events = nullptr;

// Notes its hooks under a tag, so that several instances can be told apart in one list.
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

// Creates its child in the first Update only; without the flag each further frame would add
// another and spoil the expected list.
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

// Overrides a single hook, so it should be visited by the Update pass and by no other.
struct UpdateOnly : Behaviour {
  std::string tag;
  explicit UpdateOnly(std::string t) : tag(std::move(t)) {}
  void Update() override { g_events->push_back(tag + ".Update"); }
};

struct LateOnly : Behaviour {
  void LateUpdate() override { g_events->push_back("late.LateUpdate"); }
};

struct NoHooks : Behaviour {};

// Access is checked on the type a call is made through, so an override that is private here still
// runs when called through Behaviour.
class PrivateUpdate : public Behaviour {
 private:
  void Update() override { g_events->push_back("private.Update"); }
};

// Switches other objects on and off from its own OnEnable and OnDisable.
struct Switcher : Recorder {
  using Recorder::Recorder;
  GameObject* onWhenEnabled = nullptr;
  GameObject* offWhenEnabled = nullptr;
  GameObject* onWhenDisabled = nullptr;
  void OnEnable() override {
    // The switcher's own event is noted first, so whatever its switching causes appears after it
    // in the list.
    Recorder::OnEnable();
    if (onWhenEnabled) onWhenEnabled->SetActive(true);
    if (offWhenEnabled) offWhenEnabled->SetActive(false);
  }
  void OnDisable() override {
    Recorder::OnDisable();
    if (onWhenDisabled) onWhenDisabled->SetActive(true);
  }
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
  // From here on Recorder notes nothing, so hooks that run while the harness is taken down leave
  // the list alone.
  void TearDown() override { g_events = nullptr; }
  std::vector<std::string> events;
  // Declared after events, so it is destroyed first, while the list still exists.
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
  // The hooks wait for the builder to return, then go object by object, parent first: a gets both
  // Awake and OnEnable before b gets its Awake.
  EXPECT_EQ(events, (std::vector<std::string>{"builder returns", "a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
  events.clear();
  h.Frames(1);
  // Each pass covers both objects before the next pass begins.
  EXPECT_EQ(events, (std::vector<std::string>{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate",
                                              "b.LateUpdate"}));
}

TEST_F(Lifecycle, ComponentAddedOutsideABuilderIsCreatedAtOnce) {
  auto* go = GameObject::Create("x");
  go->AddComponent<Recorder>("x");
  // Awake and OnEnable run inside AddComponent, with no frame needed; Start is left for the first
  // frame.
  EXPECT_EQ(events, (std::vector<std::string>{"x.Awake", "x.OnEnable"}));
}

TEST_F(Lifecycle, ObjectMadeDuringUpdateStartsAndUpdatesFromTheNextFrame) {
  GameObject::Create("spawner")->AddComponent<Spawner>();
  h.Frames(1);
  // The spawner made the child within the Update pass, so it woke at once but was given no Start,
  // Update or LateUpdate in that frame.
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
    // Switched off before the builder returns, so even Awake is held back until the first
    // activation.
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
  // Going off and on again adds only OnDisable and OnEnable: Awake and Start are not repeated.
  EXPECT_EQ(events, (std::vector<std::string>{"s.Awake", "s.OnEnable", "s.Start", "s.Update", "s.LateUpdate",
                                              "s.OnDisable", "s.OnEnable"}));
}

TEST_F(Lifecycle, DestructionWaitsForTheEndOfTheFrameAndTakesTheChildren) {
  auto* parent = GameObject::Create("parent");
  auto* child = GameObject::Create("child", parent->transform);
  auto* rec = child->AddComponent<Recorder>("c");
  // Refs are used because the raw pointers must not be read once the objects are gone; a ref turns
  // false instead.
  Ref<GameObject> parentRef(parent);
  Ref<Recorder> recRef(rec);
  events.clear();
  GameObject::Destroy(parent);
  EXPECT_TRUE(parentRef);  // still there until the frame ends
  EXPECT_TRUE(recRef);
  h.Frames(1);
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(recRef);
  // Only the parent was destroyed, yet its child still gets a whole frame, Start included, before
  // OnDisable and OnDestroy.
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
  // Destroyed before the table grows, so the old ref must stay empty even if a filler object takes
  // the freed slot.
  GameObject::Destroy(doomed);
  h.Frames(1);
  const uint32_t slots = ObjectTable::SlotCount();
  std::vector<GameObject*> made;
  // Fills the table past twice its size plus 64: from 10 slots it goes on until there are more
  // than 84. The bound on i ends the loop after 85 objects in that case, should the count never
  // rise, and the assertion below then fails.
  for (uint32_t i = 0; i <= 2 * slots + 64 && ObjectTable::SlotCount() <= 2 * slots + 64; ++i)
    made.push_back(GameObject::Create("filler"));
  ASSERT_GT(ObjectTable::SlotCount(), 2 * slots + 64);
  EXPECT_EQ(earlyRef.Get(), early);
  EXPECT_EQ(earlyTransform.Get(), early->transform);
  EXPECT_EQ(doomedRef.Get(), nullptr);
  EXPECT_EQ(Ref<GameObject>().Get(), nullptr);
  for (GameObject* go : {made.front(), made[made.size() / 2], made.back()}) EXPECT_EQ(Ref<GameObject>(go).Get(), go);
}

#ifndef NDEBUG
// A stale ref dereferenced is a fault of its caller: a debug build stops
// there, naming it, instead of reading through null.
TEST(LifecycleDeathTest, DereferencingAStaleRefStopsADebugBuild) {
  // In this style the child process runs the test binary afresh instead of going on from a bare
  // fork. The harness is made inside the statement, so it lives only in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        testsupport::Harness h;
        auto* doomed = GameObject::Create("doomed");
        Ref<GameObject> ref(doomed);
        GameObject::Destroy(doomed);
        h.Frames(1);
        (void)ref->name.size();
      },
      "dereferenced after its object was destroyed");
}
#endif

TEST_F(Lifecycle, ExceptionInAHookIsLoggedAndTheFrameGoesOn) {
  GameObject::Create("bad")->AddComponent<Thrower>();
  GameObject::Create("good")->AddComponent<Recorder>("g");
  events.clear();
  h.Frames(1);
  // The thrower was created first, so the recorder's Update comes after the exception in the same
  // pass and shows that the pass went on.
  EXPECT_TRUE(h.log().ContainsError("update failed"));
  EXPECT_EQ(events, (std::vector<std::string>{"g.Start", "g.Update", "g.LateUpdate"}));
}

TEST_F(Lifecycle, PauseAndFocusReachEveryLiveComponent) {
  GameObject::Create("a")->AddComponent<Recorder>("a");
  events.clear();
  h.Pause(true);
  h.Focus(false);
  // Both calls arrive at once, with no frame run, and even before the component has had its Start.
  EXPECT_EQ(events, (std::vector<std::string>{"a.Pause", "a.Blur"}));
  EXPECT_FALSE(Application::isFocused());
}

TEST_F(Lifecycle, FindByNameAndPathSeesOnlyActiveObjects) {
  auto* canvas = GameObject::Create("Canvas");
  auto* popup = GameObject::Create("PopupCanvas", canvas->transform);
  // A bare name is found at any depth, while a path is followed down from the root.
  EXPECT_EQ(GameObject::Find("PopupCanvas"), popup);
  EXPECT_EQ(GameObject::Find("Canvas/PopupCanvas"), popup);
  popup->SetActive(false);
  // Its parent is still active; being inactive itself is enough to hide it.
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
  // The world placement is kept, so the locals are worked out against a, at x 10 with scale 2: x
  // is (12 - 10) / 2 = 1, y is 4 / 2 = 2 and the scale is 1 / 2 = 0.5.
  b->transform->SetParent(a->transform);
  EXPECT_NEAR(b->transform->position().x, 12, 1e-5);
  EXPECT_NEAR(b->transform->localPosition().x, 1, 1e-5);
  EXPECT_NEAR(b->transform->localPosition().y, 2, 1e-5);
  EXPECT_NEAR(b->transform->localScale().x, 0.5f, 1e-5);

  // The children start as b, c1, c2. Moving c2 to 0 gives c2, b, c1; moving it past the end gives
  // b, c1, c2, which leaves c1 at index 1.
  auto* c1 = GameObject::Create("c1", a->transform);
  auto* c2 = GameObject::Create("c2", a->transform);
  c2->transform->SetSiblingIndex(0);
  EXPECT_EQ(a->transform->GetChild(0), c2->transform);
  EXPECT_EQ(a->transform->GetChild(1), b->transform);
  c2->transform->SetSiblingIndex(100);  // past the end: last place
  EXPECT_EQ(a->transform->GetChild(2), c2->transform);
  EXPECT_EQ(c1->transform->GetSiblingIndex(), 1);
}

namespace {
// A transform's world matrix made from scratch: the local placements from
// the root down, multiplied in the same order.
Matrix4x4 WorldFromScratch(const Transform* t) {
  std::vector<const Transform*> chain;
  // Inserting at the front while climbing leaves the root first in the chain.
  for (; t; t = t->parent()) chain.insert(chain.begin(), t);
  Matrix4x4 m;
  for (size_t i = 0; i < chain.size(); ++i) {
    Matrix4x4 local = Matrix4x4::TRS(chain[i]->localPosition(), chain[i]->localRotation(), chain[i]->localScale());
    // Products are taken from the root down because float multiplication is not associative, and
    // another grouping could differ in the last bits. The root's matrix is taken as it is, with no
    // extra product.
    m = i == 0 ? local : m * local;
  }
  return m;
}

// Compares for equality, with no tolerance: a kept matrix must come from the same operations as a
// fresh one.
void ExpectSameMatrix(const Matrix4x4& a, const Matrix4x4& b, const std::string& what) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_EQ(a.m[c][r], b.m[c][r]) << what << " [" << c << "][" << r << "]";
}
}  // namespace

// The world matrices a transform keeps between calls are those made from
// scratch after any change of it, its ancestors or its parent, to the bit.
TEST(Transform, KeptWorldMatricesFollowEveryChangeAboveThem) {
  // The first four form one chain from grand down to leaf; other is a separate root that serves as
  // a new parent.
  struct Scene {
    GameObject *grand, *parent, *child, *leaf, *other;
  };
  const std::pair<const char*, std::function<void(Scene&)>> changes[] = {
      {"ChildMoved", [](Scene& s) { s.child->transform->SetLocalPosition({4, -2, 1}); }},
      {"ChildTurned", [](Scene& s) { s.child->transform->SetLocalEulerAngles({0, 45, 10}); }},
      {"ChildScaled", [](Scene& s) { s.child->transform->SetLocalScale({3, 1, 0.5f}); }},
      {"ParentMoved", [](Scene& s) { s.parent->transform->SetLocalPosition({-1, 7, 2}); }},
      {"GrandparentTurned", [](Scene& s) { s.grand->transform->SetLocalRotation(Quaternion::Euler(30, 0, 60)); }},
      {"GrandparentScaled", [](Scene& s) { s.grand->transform->SetLocalScale({0.25f, 2, 2}); }},
      {"ChildWorldPositionSet", [](Scene& s) { s.child->transform->SetPosition({9, 9, 9}); }},
      {"ChildReparentedKeepingItsPlace", [](Scene& s) { s.child->transform->SetParent(s.other->transform); }},
      {"ChildReparentedKeepingItsLocals", [](Scene& s) { s.child->transform->SetParent(s.other->transform, false); }},
      {"ChildMadeARoot", [](Scene& s) { s.child->transform->SetParent(nullptr, false); }},
      {"ParentReparentedThenItsNewParentMoved",
       [](Scene& s) {
         // The leaf is read between the two changes so that matrices are kept again under the new
         // parent. The move of other must then reach them through a link that did not exist when
         // the scene was built.
         s.parent->transform->SetParent(s.other->transform, false);
         (void)s.leaf->transform->localToWorldMatrix();
         s.other->transform->SetLocalPosition({0, -5, 3});
       }},
      {"NewChildUnderAKeptParent",
       [](Scene& s) {
         // Takes the place of s.leaf, so the checks that follow look at the new object. Its
         // position is read before the child moves, to have something kept that can go stale.
         s.leaf = GameObject::Create("newLeaf", s.child->transform);
         s.leaf->transform->SetLocalPosition({1, 1, 1});
         (void)s.leaf->transform->position();
         s.child->transform->SetLocalPosition({2, 0, 0});
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // Made anew for each change, so no case sees the objects or kept matrices of the one before.
    testsupport::Harness h;
    Scene s;
    s.grand = GameObject::Create("grand");
    s.parent = GameObject::Create("parent", s.grand->transform);
    s.child = GameObject::Create("child", s.parent->transform);
    s.leaf = GameObject::Create("leaf", s.child->transform);
    s.other = GameObject::Create("other");
    // Turns and uneven scales are mixed down the chain so that a wrong order of multiplication
    // changes the result.
    s.grand->transform->SetLocalPosition({1, 2, 3});
    s.grand->transform->SetLocalEulerAngles({10, 20, 30});
    s.parent->transform->SetLocalScale({2, 0.5f, 1});
    s.parent->transform->SetLocalPosition({0.5f, 0, -1});
    s.child->transform->SetLocalEulerAngles({0, 0, 90});
    s.child->transform->SetLocalPosition({1, 1, 0});
    s.leaf->transform->SetLocalPosition({0, 3, 0});
    s.other->transform->SetLocalPosition({-6, 0, 2});
    s.other->transform->SetLocalScale({1.5f, 1.5f, 1.5f});
    // Members are named instead of objects because a change may replace s.leaf; the object is
    // looked up again after it.
    const std::pair<const char*, GameObject* Scene::*> all[] = {
        {"grand", &Scene::grand}, {"parent", &Scene::parent}, {"child", &Scene::child},
        {"leaf", &Scene::leaf},   {"other", &Scene::other}};
    // Without these reads the matrices would first be made after the change, and a stale one could
    // never show.
    for (const auto& [name, member] : all) {  // every transform keeps its matrices
      (void)(s.*member)->transform->localToWorldMatrix();
      (void)(s.*member)->transform->worldToLocalMatrix();
    }
    change(s);
    for (const auto& [name, member] : all) {
      const Transform* t = (s.*member)->transform;
      const Matrix4x4 world = WorldFromScratch(t);
      ExpectSameMatrix(t->localToWorldMatrix(), world, std::string(name) + " to world");
      ExpectSameMatrix(t->worldToLocalMatrix(), world.Inverse(), std::string(name) + " to local");
      // A root's position is its local one as it stands; any other is the local position taken
      // through the parent's world matrix.
      const Vector3 origin = t->parent() ? WorldFromScratch(t->parent()).MultiplyPoint3x4(t->localPosition()) : t->localPosition();
      EXPECT_EQ(t->position(), origin) << name;
    }
  }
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
  // The Update entries follow the order of creation across different classes, and LateUpdate comes
  // in its own pass after them.
  EXPECT_EQ(events, (std::vector<std::string>{"u1.Update", "base.Update", "u2.Update", "private.Update",
                                              "late.LateUpdate"}));
  events.clear();
  GameObject::Destroy(first);
  h.Frames(1);
  // u1 still updates because destruction waits for the end of the frame. base.Update is gone:
  // calling Behaviour::Update in the first frame took that component out of the pass.
  EXPECT_EQ(events, (std::vector<std::string>{"u1.Update", "u2.Update", "private.Update", "late.LateUpdate"}));
  events.clear();
  GameObject::Create("third")->AddComponent<UpdateOnly>("u3");
  h.Frames(1);
  // The new component goes to the end of the order; it does not take the place u1 left.
  EXPECT_EQ(events, (std::vector<std::string>{"u2.Update", "private.Update", "u3.Update", "late.LateUpdate"}));
}

// An activation made by a hook while another activation walks its objects
// is complete in itself, and the walk it interrupted goes on over every
// object it had found, in order.
TEST_F(Lifecycle, ActivationsMadeByTheHooksOfAnActivationRunWithinItAndLeaveItWhole) {
  GameObject* group = nullptr;
  GameObject* other = nullptr;
  GameObject* lamp = nullptr;
  GameObject* spare = nullptr;
  Switcher* first = nullptr;
  h.Build([&] {
    group = GameObject::Create("group");
    first = GameObject::Create("a", group->transform)->AddComponent<Switcher>("a");
    GameObject::Create("b", group->transform)->AddComponent<Recorder>("b");
    GameObject::Create("c", group->transform)->AddComponent<Recorder>("c");
    // Built inactive, so a, b and c have not had their Awake when the group is switched on below.
    group->SetActive(false);
    return group;
  });
  h.Build([&] {
    other = GameObject::Create("other");
    for (const char* name : {"o1", "o2", "o3", "o4"}) GameObject::Create(name, other->transform)->AddComponent<Recorder>(name);
    other->SetActive(false);
    return other;
  });
  lamp = GameObject::Create("lamp");
  lamp->AddComponent<Recorder>("lamp");
  spare = GameObject::Create("spare");
  spare->AddComponent<Recorder>("spare");
  // It has been awake once already, so switching it on later gives OnEnable without Awake.
  spare->SetActive(false);
  // Set only now, after the objects exist, and the events so far are cleared, so the list below
  // holds the effects of one activation.
  first->onWhenEnabled = other;
  first->offWhenEnabled = lamp;
  first->onWhenDisabled = spare;
  events.clear();

  group->SetActive(true);
  // OnEnable of a switches on other, whose four children wake completely, and then switches off
  // lamp. Only after that does the walk over group go on to b and c.
  EXPECT_EQ(events, (std::vector<std::string>{"a.Awake", "a.OnEnable", "o1.Awake", "o1.OnEnable", "o2.Awake",
                                              "o2.OnEnable", "o3.Awake", "o3.OnEnable", "o4.Awake", "o4.OnEnable",
                                              "lamp.OnDisable", "b.Awake", "b.OnEnable", "c.Awake", "c.OnEnable"}));
  events.clear();
  group->SetActive(false);
  // The same nesting on the way down: spare comes on inside a's OnDisable, before b and c are
  // disabled.
  EXPECT_EQ(events, (std::vector<std::string>{"a.OnDisable", "spare.OnEnable", "b.OnDisable", "c.OnDisable"}));
  // Switching group off does not undo what its activation did to objects outside it.
  EXPECT_TRUE(other->activeInHierarchy());
  EXPECT_FALSE(lamp->activeInHierarchy());
}
