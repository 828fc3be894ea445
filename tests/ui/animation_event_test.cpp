/*
 * Tests how App::UI::AnimationEvent passes on the events and the end of animator states. SetUp
 * puts the animator and the bridge on one object and collects the reported event ids in mEvents.
 * Tests that play a state start it with a wait or SetTrigger, step frames of 1/60 s, and then
 * check mEvents, a flag set at the end of the wait, or whether the object still exists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/animator.h"
#include "ui/animation_event.h"
#include "world_fixture.h"

namespace {

// An animator with an "out" state of 0.2 s marked to report its end, keyed
// event 7 at 0.1 s; an unmarked "spin" state whose event at 0.1 s is the
// destroy event; and an unmarked, eventless "idle" state.
class AnimationEventTest : public Testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    mObject = Engine::GameObject::Create("Animated");
    // Kept inactive while the parts are added, so that whatever runs on activation finds the
    // finished setup.
    mObject->SetActive(false);
    auto* animator = mObject->AddComponent<Engine::Animator>();
    Engine::AnimatorState& out = animator->AddState("out", 0.2f);
    out.events.push_back({0.1f, 7});
    animator->AddState("spin", 0.2f).events.push_back({0.1f, -1});
    animator->AddState("idle", 0.2f);
    mObject->AddComponent<App::UI::OnAnimationEnd>()->mStates = {"out"};
    mBridge = mObject->AddComponent<App::UI::AnimationEvent>();
    mObject->SetActive(true);
    mBridge->onEvent = [this](int id) { mEvents.push_back(id); };
  }

  // The flag is written when the wait ends, frames after the call, so it must outlive the routine.
  Engine::Routine Wait(const char* key, bool* done) {
    co_await mBridge->WaitForAnimationEnd(key);
    *done = true;
  }

  Engine::GameObject* mObject = nullptr;
  App::UI::AnimationEvent* mBridge = nullptr;
  std::vector<int> mEvents;
};

TEST_F(AnimationEventTest, TheBridgeTakesTheAnimatorOfItsObject) {
  EXPECT_EQ(mBridge->mAnimator.Get(), mObject->GetComponent<Engine::Animator>());
}

TEST_F(AnimationEventTest, WaitingEndsWhenTheMarkedStateEnds) {
  bool done = false;
  Wait("out", &done).Forget();
  EXPECT_FALSE(done);
  // Six frames make 0.1 s, when event 7 is due but "out" is only half over. Ten more make 16
  // frames, about 0.27 s, past its end at 0.2 s.
  Step(6);
  EXPECT_FALSE(done);
  EXPECT_EQ(mEvents, std::vector<int>{7});
  Step(10);
  EXPECT_TRUE(done);
  EXPECT_TRUE(mBridge->IsEnd());
}

TEST_F(AnimationEventTest, TheAsyncFormCallsItsFinishAction) {
  int finished = 0;
  mBridge->WaitForAnimationEnd("out", [&finished] { finished++; }).Forget();
  Step(20);
  EXPECT_EQ(finished, 1);
}

TEST_F(AnimationEventTest, AnUnknownTriggerOrNoAnimatorEndsAtOnce) {
  bool done = false;
  Wait("nonexistent", &done).Forget();
  // No frame has run, so the wait must have ended inside the call.
  EXPECT_TRUE(done);

  auto* bare = Engine::GameObject::Create("Bare")->AddComponent<App::UI::AnimationEvent>();
  int finished = 0;
  bare->WaitForAnimationEnd("out", [&finished] { finished++; }).Forget();
  EXPECT_EQ(finished, 1);
  bare->SetTrigger("out");  // nothing to trigger: no effect
}

TEST_F(AnimationEventTest, AnUnmarkedStateDoesNotReportAnEnd) {
  Engine::Ref<App::UI::AnimationEvent> bridge(mBridge);
  mBridge->SetTrigger("idle");
  Step(20);
  ASSERT_TRUE(bridge);
  EXPECT_FALSE(bridge->IsEnd());
  EXPECT_TRUE(mEvents.empty());
}

TEST_F(AnimationEventTest, TheDestroyEventDestroysTheObject) {
  Engine::Ref<Engine::GameObject> ref(mObject);
  mBridge->SetTrigger("spin");
  // Ten frames are about 0.17 s: the event at 0.1 s has fired but the 0.2 s state has not ended,
  // so it is the event that removes the object.
  Step(10);
  EXPECT_FALSE(ref);
  EXPECT_TRUE(mEvents.empty());
}

TEST_F(AnimationEventTest, DestroyOnEndRemovesTheObjectAfterTheState) {
  Engine::Ref<Engine::GameObject> ref(mObject);
  mBridge->mDestroyOnEnd = true;
  bool done = false;
  Wait("out", &done).Forget();
  Step(20);
  EXPECT_FALSE(ref);
  EXPECT_TRUE(done);  // the wait does not hang on a destroyed object
}

TEST_F(AnimationEventTest, AWaitOnAnObjectDestroyedMidwayEnds) {
  bool done = false;
  Wait("out", &done).Forget();
  // Two frames are about 0.03 s, so the object goes while "out" is still playing.
  Step(2);
  Engine::Destroy(mObject);
  Step(3);
  EXPECT_TRUE(done);
}

}  // namespace
