/*
 * Pins down which component hooks run, in what order and in which frame, while objects are
 * created, activated, moved, disabled and destroyed. Recorder components append "tag.hook" strings
 * through a global pointer to the list owned by the running fixture. The tests act on objects,
 * step the world by chosen frame lengths and compare the list with the exact sequence expected.
 * Many clear the list first, so that hooks already run by the setup do not count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "world_fixture.h"

namespace {

using Engine::Behaviour;
using Engine::GameObject;

// Points at the running test's list between SetUp and TearDown and is null otherwise, so a
// Recorder hook that runs outside that span would dereference null.
std::vector<std::string>* gCalls = nullptr;

class Recorder : public Behaviour {
 public:
  explicit Recorder(std::string tag) : mTag(std::move(tag)) {}
  void Awake() override { Add("Awake"); }
  void OnEnable() override { Add("OnEnable"); }
  void Start() override { Add("Start"); }
  void FixedUpdate() override { Add("FixedUpdate"); }
  void Update() override { Add("Update"); }
  void LateUpdate() override { Add("LateUpdate"); }
  void OnDisable() override { Add("OnDisable"); }
  void OnDestroy() override { Add("OnDestroy"); }

 private:
  // The tag tells several recorders apart in the one shared list: tag "a1" and hook "Awake" give
  // "a1.Awake".
  void Add(const char* hook) { gCalls->push_back(mTag + "." + hook); }
  std::string mTag;
};

class LifecycleTest : public Testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    gCalls = &mCalls;
  }
  void TearDown() override {
    // The base teardown goes first, so that hooks which run while it takes the world down still
    // have a list to write to. Clearing the pointer before it would make them crash.
    WorldFixture::TearDown();
    gCalls = nullptr;
  }
  std::vector<std::string> mCalls;
};

TEST_F(LifecycleTest, AwakeAndEnableRunWhenAddedToActiveObject) {
  auto* go = GameObject::Create("a");
  go->AddComponent<Recorder>("a");
  EXPECT_EQ(mCalls, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
}

TEST_F(LifecycleTest, FirstFrameRunsStartBeforeFixedAndUpdateInFrameOrder) {
  auto* go = GameObject::Create("a");
  go->AddComponent<Recorder>("a");
  mCalls.clear();
  // 0.02 s is exactly one fixed step, which is why FixedUpdate appears once in the expected order.
  Step(1, 0.02);
  EXPECT_EQ(mCalls,
            (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectDefersAwakeUntilActivated) {
  auto* go = GameObject::Create("a");
  go->SetActive(false);
  go->AddComponent<Recorder>("a");
  Step(2);
  EXPECT_TRUE(mCalls.empty());
  // No frame is stepped between this and the check: activation itself runs the deferred hooks,
  // before SetActive returns.
  go->SetActive(true);
  EXPECT_EQ(mCalls, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
}

TEST_F(LifecycleTest, DeactivatingParentDisablesChildrenAndReactivationReenables) {
  auto* parent = GameObject::Create("p");
  auto* child = GameObject::Create("c", parent->GetTransform());
  child->AddComponent<Recorder>("c");
  Step();
  mCalls.clear();
  parent->SetActive(false);
  EXPECT_FALSE(child->ActiveInHierarchy());
  EXPECT_TRUE(child->ActiveSelf());
  // The frame stepped while the parent is inactive must add nothing. Reactivation then gives
  // OnEnable alone, since Awake and Start had their one run before the list was cleared.
  Step();
  parent->SetActive(true);
  EXPECT_EQ(mCalls, (std::vector<std::string>{"c.OnDisable", "c.OnEnable"}));
}

// Moves `moved` under `to` when enabled.
class Mover : public Behaviour {
 public:
  Mover(GameObject* moved, GameObject* to) : mMoved(moved), mTo(to) {}
  void OnEnable() override { mMoved->GetTransform()->SetParent(mTo->GetTransform(), false); }

 private:
  GameObject* mMoved;
  GameObject* mTo;
};

// Activation walks the children each object had when its turn came, depth first, even when
// a hook moves a later sibling away (it then follows its new parent's state).
TEST_F(LifecycleTest, ActivationWalksTheChildrenPresentWhenItStarts) {
  auto* root = GameObject::Create("root");
  root->SetActive(false);
  auto* a = GameObject::Create("a", root->GetTransform());
  auto* b = GameObject::Create("b", root->GetTransform());
  auto* c = GameObject::Create("c", root->GetTransform());
  auto* a1 = GameObject::Create("a1", a->GetTransform());
  auto* a2 = GameObject::Create("a2", a->GetTransform());
  auto* a1x = GameObject::Create("a1x", a1->GetTransform());
  auto* elsewhere = GameObject::Create("elsewhere");
  elsewhere->SetActive(false);
  for (GameObject* go : {a, b, c, a1, a2, a1x}) {
    go->AddComponent<Recorder>(go->Name());
  }
  // The move happens in a1's OnEnable, after root's walk has begun and before b's turn, because
  // a's whole subtree comes first. By then b hangs under an inactive object, so it gets no hooks,
  // while c, the sibling after it, must still be reached.
  a1->AddComponent<Mover>(b, elsewhere);

  root->SetActive(true);
  EXPECT_EQ(mCalls, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a1.Awake", "a1.OnEnable",
                                              "a1x.Awake", "a1x.OnEnable", "a2.Awake",
                                              "a2.OnEnable", "c.Awake", "c.OnEnable"}));
  EXPECT_FALSE(b->ActiveInHierarchy());
  mCalls.clear();
  // b was skipped by the first walk, so its Awake is still due and runs here, ahead of its
  // OnEnable.
  elsewhere->SetActive(true);
  EXPECT_EQ(mCalls, (std::vector<std::string>{"b.Awake", "b.OnEnable"}));
}

TEST_F(LifecycleTest, StartRunsOnceAcrossDisableAndEnable) {
  auto* go = GameObject::Create("a");
  auto* r = go->AddComponent<Recorder>("a");
  Step();
  r->SetEnabled(false);
  Step();
  r->SetEnabled(true);
  Step();
  // The component is enabled in the first and third of the three frames, hence two updates but a
  // single Start.
  EXPECT_EQ(std::count(mCalls.begin(), mCalls.end(), "a.Start"), 1);
  EXPECT_EQ(std::count(mCalls.begin(), mCalls.end(), "a.Update"), 2);
}

TEST_F(LifecycleTest, DisabledComponentGetsNoStartUntilEnabled) {
  auto* go = GameObject::Create("a");
  go->SetActive(false);
  auto* r = go->AddComponent<Recorder>("a");
  r->SetEnabled(false);
  // Awake depends on the object being active and not on the component's own switch, so it runs
  // here, while OnEnable and Start keep waiting for SetEnabled(true).
  go->SetActive(true);
  Step();
  EXPECT_EQ(mCalls, (std::vector<std::string>{"a.Awake"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredToEndOfFrame) {
  auto* go = GameObject::Create("a");
  go->AddComponent<Recorder>("a");
  Step();
  // The Ref turns false when its object dies. The raw pointer would dangle after the frame and
  // could not be tested.
  Engine::Ref<GameObject> ref(go);
  mCalls.clear();
  Engine::Destroy(go);
  EXPECT_TRUE(ref);  // still alive until the frame ends
  Step(1, 0.001);    // too short for a fixed step
  EXPECT_FALSE(ref);
  // A pending destroy does not silence the object: its Update and LateUpdate still run in this
  // frame, and the disable and destroy hooks follow them.
  EXPECT_EQ(mCalls,
            (std::vector<std::string>{"a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(LifecycleTest, DestroyingParentKillsChildHandlesAndCallsChildHooks) {
  auto* parent = GameObject::Create("p");
  auto* child = GameObject::Create("c", parent->GetTransform());
  auto* r = child->AddComponent<Recorder>("c");
  Engine::Ref<Recorder> comp(r);
  Engine::Ref<GameObject> child_ref(child);
  Engine::Destroy(parent);
  Step();
  // Only the parent was passed to Destroy; the handles to the child and to the child's component
  // must go false with it, or callers would keep using dead objects.
  EXPECT_FALSE(child_ref);
  EXPECT_FALSE(comp);
  EXPECT_TRUE(comp == nullptr);
  EXPECT_NE(std::find(mCalls.begin(), mCalls.end(), "c.OnDestroy"), mCalls.end());
  EXPECT_EQ(mWorld->ObjectCount(), 0u);
}

TEST_F(LifecycleTest, DestroyComponentRemovesOnlyThatComponent) {
  auto* go = GameObject::Create("a");
  auto* r = go->AddComponent<Recorder>("a");
  Engine::Destroy(r);
  Step();
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
  EXPECT_NE(go->GetTransform(), nullptr);
  EXPECT_EQ(mWorld->ObjectCount(), 1u);
}

TEST_F(LifecycleTest, DestroyWithDelayWaitsScaledSeconds) {
  auto* go = GameObject::Create("a");
  Engine::Ref<GameObject> ref(go);
  Engine::Destroy(go, 0.5f);
  // 0.4 s is short of the 0.5 s delay. The next 0.2 s bring the total to 0.6 s, which is past it.
  StepSeconds(0.4);
  EXPECT_TRUE(ref);
  StepSeconds(0.2);
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
  struct Spawner : Behaviour {
    void Update() override {
      if (!mDone) {
        // The flag limits the spawner to one component; without it the second frame would add
        // another "new" and its hooks would join the expected list.
        mDone = true;
        GetGameObject()->AddComponent<Recorder>("new");
      }
    }
    bool mDone = false;
  };
  GameObject::Create("a")->AddComponent<Spawner>();
  Step(1, 0.005);  // frames too short for a fixed step
  // AddComponent runs Awake and OnEnable at once, even in the middle of an update. The newcomer
  // gets no LateUpdate in this frame, because its Start has not run yet.
  EXPECT_EQ(mCalls, (std::vector<std::string>{"new.Awake", "new.OnEnable"}));
  mCalls.clear();
  Step(1, 0.005);
  EXPECT_EQ(mCalls, (std::vector<std::string>{"new.Start", "new.Update", "new.LateUpdate"}));
}

TEST_F(LifecycleTest, ExceptionInUpdateIsLoggedAndLoopContinues) {
  struct Thrower : Behaviour {
    void Update() override { throw std::runtime_error("boom"); }
  };
  // The thrower is created ahead of the recorder, so a loop that runs in creation order and stops
  // at the exception would never reach a.Update.
  GameObject::Create("t")->AddComponent<Thrower>();
  GameObject::Create("a")->AddComponent<Recorder>("a");
  Step();
  EXPECT_TRUE(LogContains("boom"));
  EXPECT_NE(std::find(mCalls.begin(), mCalls.end(), "a.Update"), mCalls.end());
}

TEST_F(LifecycleTest, FixedStepsFollowScaledTime) {
  struct Counter : Behaviour {
    void FixedUpdate() override { mSteps++; }
    int mSteps = 0;
  };
  auto* c = GameObject::Create("c")->AddComponent<Counter>();
  Step(10, 0.05);  // 0.5 s -> 25 steps of 0.02 s
  EXPECT_EQ(c->mSteps, 25);
  Engine::Time::SetTimeScale(0);
  // Ten more frames at scale zero add no scaled time, so the count has to stay at 25.
  Step(10, 0.05);
  EXPECT_EQ(c->mSteps, 25);
  Engine::Time::SetTimeScale(0.5f);
  Step(4, 0.05);  // 0.1 s scaled -> 5 steps
  EXPECT_EQ(c->mSteps, 30);
}

TEST_F(LifecycleTest, FindLooksUpActiveObjectsByNameAndPath) {
  auto* root = GameObject::Create("Root");
  auto* a = GameObject::Create("A", root->GetTransform());
  GameObject::Create("B", a->GetTransform());
  EXPECT_EQ(mWorld->Find("A"), a);
  // A bare name matches at any depth, as "A" does above, whereas a path is spelled out from the
  // root with slashes.
  EXPECT_EQ(mWorld->Find("Root/A/B")->Name(), "B");
  a->SetActive(false);
  // B itself was never switched off; it is hidden from the lookup because its parent is inactive.
  EXPECT_EQ(mWorld->Find("B"), nullptr);
  EXPECT_EQ(mWorld->Find("missing"), nullptr);
}

TEST_F(LifecycleTest, FindObjectsOfTypeListsComponentsOfActiveObjectsInOrder) {
  auto* first = GameObject::Create("first");
  auto* a = first->AddComponent<Recorder>("a");
  auto* hidden = GameObject::Create("hidden", first->GetTransform());
  auto* h = hidden->AddComponent<Recorder>("h");
  hidden->SetActive(false);
  auto* off = GameObject::Create("off");
  auto* o = off->AddComponent<Recorder>("o");
  off->SetActive(false);
  auto* b = GameObject::Create("second")->AddComponent<Recorder>("b");

  struct Case {
    bool include_inactive;
    std::vector<Recorder*> expected;
  };
  for (const Case& c : {Case{false, {a, b}}, Case{true, {a, h, o, b}}}) {
    SCOPED_TRACE(c.include_inactive);
    EXPECT_EQ(mWorld->FindObjectsOfType<Recorder>(c.include_inactive), c.expected);
    // Five stale entries are more than either expected result (two or four), so an overload that
    // appended, or overwrote without shrinking the list, would leave some behind and fail.
    std::vector<Recorder*> kept = {b, b, b, b, b};  // a caller's list from an earlier frame
    mWorld->FindObjectsOfType(kept, c.include_inactive);
    EXPECT_EQ(kept, c.expected);
  }
}

}  // namespace
