/*
 * Checks the state machine App::Mode: registered callbacks, entering and leaving states, the queue
 * and timed states. Regist makes each callback append a tag such as "1.init" to mCalls, and Take
 * returns that record and empties it, so a test can check one phase at a time. Frame advances the
 * world clock first and calls Update after it, as an owner would. Set and Next run the old state's
 * term at once, while the new state's init waits for the next Update. A value of -1 means idle.
 */
#include "core/mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/time.h"
#include "world_fixture.h"

namespace {

using App::Mode;

// Records every action as "<state>.<action>".
class ModeTest : public Testing::WorldFixture {
 protected:
  // A time of 0, the default, registers a state without a duration. The lambdas capture this, so
  // they write to the fixture's own record.
  void Regist(int idx, float time = 0) {
    const std::string tag = std::to_string(idx);
    mMode.Regist(
        idx, [this, tag] { mCalls.push_back(tag + ".init"); },
        [this, tag] { mCalls.push_back(tag + ".update"); },
        [this, tag] { mCalls.push_back(tag + ".term"); }, time);
  }

  // One frame of the world followed by the owner's per-frame call.
  void Frame() {
    Step();
    mMode.Update();
  }

  std::vector<std::string> Take() {
    std::vector<std::string> out;
    // Swapping with an empty vector hands over the record and clears it in one step.
    out.swap(mCalls);
    return out;
  }

  Mode mMode;
  std::vector<std::string> mCalls;
};

using Calls = std::vector<std::string>;

TEST_F(ModeTest, IdleModeDoesNothing) {
  Regist(1);
  // Update is called both before and after the clock has moved, since neither may run a state that
  // was registered but not set.
  mMode.Update();
  Frame();
  EXPECT_EQ(mMode.Value(), -1);
  EXPECT_TRUE(mCalls.empty());
  EXPECT_FLOAT_EQ(mMode.TotalTime(), 0);
  EXPECT_FLOAT_EQ(mMode.RemainTime(), 0);
  EXPECT_FLOAT_EQ(mMode.Progress(), 0);
}

TEST_F(ModeTest, InitRunsOnceThenUpdateEveryCall) {
  Regist(1);
  mMode.Set(1);
  EXPECT_EQ(mMode.Value(), 1);
  EXPECT_TRUE(mCalls.empty()) << "enter waits for the first Update";

  mMode.Update();
  mMode.Update();
  mMode.Update();
  EXPECT_EQ(Take(), (Calls{"1.init", "1.update", "1.update", "1.update"}));
}

TEST_F(ModeTest, SetLeavesTheCurrentStateFirst) {
  Regist(1);
  Regist(2);
  mMode.Set(1);
  mMode.Update();
  Take();

  mMode.Set(2);
  EXPECT_EQ(Take(), (Calls{"1.term"}));
  mMode.Update();
  EXPECT_EQ(Take(), (Calls{"2.init", "2.update"}));

  // Setting the state that is already current is not ignored: it is left and entered again.
  mMode.Set(2);
  mMode.Update();
  EXPECT_EQ(Take(), (Calls{"2.term", "2.init", "2.update"})) << "re-entering runs init again";
}

TEST_F(ModeTest, TimedStateMovesToQueuedStateAtFirstUpdateAfterItsEnd) {
  Regist(1, 2.0f);
  Regist(2);
  // Moves the clock far from zero, so a duration measured from the start of the world and not from
  // the entry would end state 1 at once.
  StepSeconds(10.0);
  const float entered = Engine::Time::time();
  ASSERT_GE(entered, 10.0f);

  mMode.Set(1);
  mMode.Add(2);
  const float end = entered + 2.0f;
  float now = entered;
  for (;;) {
    // State 1 lasts while now is at most end and is left on the first Update past it. With an
    // entry at 10.0 and a duration of 2, a frame at exactly 12.0 still belongs to state 1. The
    // extra second only keeps a broken timer from looping forever.
    Frame();
    now = Engine::Time::time();
    if (mMode.Value() != 1) {
      break;
    }
    EXPECT_LE(now, end) << "state 1 outlived its duration";
    ASSERT_LT(now, end + 1.0f) << "state 1 never ended";
  }
  EXPECT_EQ(mMode.Value(), 2);
  EXPECT_GT(now, end);

  const Calls calls = Take();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), "1.init");
  // The last frame of state 1 still updates it before it is left.
  EXPECT_EQ((Calls{calls.end() - 2, calls.end()}), (Calls{"1.update", "1.term"}));

  Frame();
  // State 2 became current in the previous frame, but its init runs only now, followed by its
  // update in the same call.
  EXPECT_EQ(Take(), (Calls{"2.init", "2.update"}));
}

TEST_F(ModeTest, TimedStateWithEmptyQueueEndsIdleAfterItsTerm) {
  Regist(1, 2.0f);
  mMode.Set(1);
  // The limit of 5 seconds ends the loop if the state never times out, and the check below then
  // reports it.
  while (mMode.Value() == 1 && Engine::Time::time() < 5.0f) {
    Frame();
  }
  EXPECT_EQ(mMode.Value(), -1);
  const Calls calls = Take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "1.term");
  EXPECT_FLOAT_EQ(mMode.RemainTime(), 0);

  Frame();
  EXPECT_TRUE(mCalls.empty());
}

TEST_F(ModeTest, StateWithoutDurationNeverEndsByItself) {
  Regist(1);
  Regist(2);
  mMode.Set(1);
  mMode.Add(2);
  // The queued state 2 must not push state 1 out: without a duration, the queue moves only through
  // Next.
  for (int i = 0; i < 600; ++i) {
    Frame();
  }
  EXPECT_EQ(mMode.Value(), 1);
  EXPECT_FLOAT_EQ(mMode.TotalTime(), 0);
  EXPECT_FLOAT_EQ(mMode.RemainTime(), 0);
  EXPECT_FLOAT_EQ(mMode.Progress(), 0);
}

TEST_F(ModeTest, DurationRunsOnScaledGameTime) {
  Regist(1, 1.0f);
  mMode.Set(1);
  // With the scale at 0 the frames go by but game time stands still, so the full second must
  // remain after 300 of them.
  Engine::Time::SetTimeScale(0);
  for (int i = 0; i < 300; ++i) {
    Frame();
  }
  EXPECT_EQ(mMode.Value(), 1);
  EXPECT_FLOAT_EQ(mMode.RemainTime(), 1.0f);

  Engine::Time::SetTimeScale(1);
  // Only the world is stepped here, without an Update, so the remaining time has to come from the
  // clock and not from a sum kept by Update.
  StepSeconds(0.5);
  EXPECT_NEAR(mMode.RemainTime(), 0.5f, 0.02f);
}

TEST_F(ModeTest, RemainTimeAndProgressFollowTheClock) {
  Regist(1, 2.0f);
  mMode.Set(1);
  EXPECT_FLOAT_EQ(mMode.TotalTime(), 2.0f);
  EXPECT_NEAR(mMode.RemainTime(), 2.0f, 1e-5f);
  EXPECT_NEAR(mMode.Progress(), 0.0f, 1e-5f);

  const float start = Engine::Time::time();
  StepSeconds(0.5);
  // Measured from the clock, since stepping whole frames need not add up to exactly half a second.
  const float elapsed = Engine::Time::time() - start;
  EXPECT_NEAR(mMode.RemainTime(), 2.0f - elapsed, 1e-4f);
  EXPECT_NEAR(mMode.Progress(), elapsed / 2.0f, 1e-4f);

  StepSeconds(3.0);  // past the end without an Update: remaining time stops at 0
  EXPECT_FLOAT_EQ(mMode.RemainTime(), 0);
  EXPECT_FLOAT_EQ(mMode.Progress(), 1);
}

TEST_F(ModeTest, NextEntersQueuedStatesInOrderThenGoesIdle) {
  Regist(1);
  Regist(2);
  Regist(3);
  mMode.Set(1);
  mMode.Add(3);
  mMode.Add(2);

  // No Update has run, so no init was called, yet each state that is left still gets its term. The
  // queue is first in, first out: 3 was added before 2.
  mMode.Next();
  EXPECT_EQ(mMode.Value(), 3);
  mMode.Next();
  EXPECT_EQ(mMode.Value(), 2);
  mMode.Next();
  EXPECT_EQ(mMode.Value(), -1);
  EXPECT_EQ(Take(), (Calls{"1.term", "3.term", "2.term"}));
}

TEST_F(ModeTest, ClearWithQueuedStatesLeavesOnceAndDropsTheQueue) {
  Regist(1);
  Regist(2);
  mMode.Set(1);
  mMode.Add(2);

  mMode.Clear();
  EXPECT_EQ(Take(), (Calls{"1.term"}));
  EXPECT_EQ(mMode.Value(), -1);

  // Both ways to revive something are tried: Next would enter a state still queued, and Frame
  // would run one that is still current.
  mMode.Next();
  Frame();
  EXPECT_EQ(mMode.Value(), -1) << "the queue was dropped";
  EXPECT_TRUE(Take().empty()) << "the cleared state's exit ran again";
}

TEST_F(ModeTest, ClearWithEmptyQueueGoesIdle) {
  Regist(1, 3.0f);
  mMode.Set(1);
  mMode.Clear();
  EXPECT_EQ(Take(), (Calls{"1.term"}));
  EXPECT_EQ(mMode.Value(), -1);
  EXPECT_FLOAT_EQ(mMode.RemainTime(), 0);
  EXPECT_FLOAT_EQ(mMode.TotalTime(), 0);
}

TEST_F(ModeTest, ClearWhileIdleEmptiesTheQueue) {
  Regist(2);
  mMode.Add(2);
  mMode.Clear();
  // Had the queue survived, Next would enter state 2 and the value would be 2.
  mMode.Next();
  EXPECT_EQ(mMode.Value(), -1);
  EXPECT_TRUE(mCalls.empty());
}

TEST_F(ModeTest, UnregisteredStateIsReportedAndNeverRuns) {
  Regist(1);
  mMode.Set(1);
  mMode.Set(99);
  EXPECT_GE(LogCount(Engine::LogLevel::Error), 1);
  // Drops what the switch away from state 1 recorded, so the check below sees only what Update
  // does in a state without callbacks.
  Take();
  mMode.Update();
  EXPECT_TRUE(mCalls.empty());
  EXPECT_FLOAT_EQ(mMode.TotalTime(), 0);
}

}  // namespace
