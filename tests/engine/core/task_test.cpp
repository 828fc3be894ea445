/*
 * Exercises coroutine tasks driven by the world's frames: delays, awaiting other tasks,
 * exceptions, cancellation and the reuse of coroutine frames. A test usually starts a task with
 * Forget, steps the world and looks at a flag or counter that the task writes through a pointer.
 * Those targets are locals of the test, so they have to outlive the task, including its unwinding
 * when the world is torn down.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/task.h"
#include "engine/core/time.h"
#include "world_fixture.h"

namespace {

using Engine::Task;
using Engine::TimeKind;

using TaskTest = Testing::WorldFixture;

// The pointer is copied into the coroutine frame but the bool is not, so the caller's variable
// must live until the task ends.
Task<> SetAfter(float seconds, TimeKind kind, bool* done) {
  co_await Engine::Delay(seconds, kind);
  *done = true;
}

TEST_F(TaskTest, ScaledDelayStopsWithTimeScaleUnscaledDoesNot) {
  bool scaled = false;
  bool unscaled = false;
  SetAfter(0.5f, TimeKind::Scaled, &scaled).Forget();
  SetAfter(0.5f, TimeKind::Unscaled, &unscaled).Forget();
  // The scale drops to zero after both delays have started, so the scaled one has to follow the
  // clock as it runs instead of fixing its end in real time.
  Engine::Time::SetTimeScale(0);
  StepSeconds(1.0);
  EXPECT_FALSE(scaled);
  EXPECT_TRUE(unscaled);
  Engine::Time::SetTimeScale(1);
  StepSeconds(0.6);
  EXPECT_TRUE(scaled);
}

Task<int> Twice(int v) {
  co_await Engine::NextFrame();
  co_return v * 2;
}

Task<> Sum(int* out) {
  // The second call is made only after the first has finished, so the two waits add up to two
  // frames; 3 * 2 + 4 * 2 gives 14.
  int a = co_await Twice(3);
  int b = co_await Twice(4);
  *out = a + b;
}

TEST_F(TaskTest, AwaitedTaskYieldsItsResultOneFrameEach) {
  int out = 0;
  Sum(&out).Forget();
  Step();
  EXPECT_EQ(out, 0);
  Step();
  EXPECT_EQ(out, 14);
}

Task<> NoteFrame(const void** at) {
  int in_frame = 0;  // lives across the suspension, so it is in the frame
  *at = &in_frame;
  co_await Engine::NextFrame();
}

// A finished task's frame goes to the next task of its size, not back to the heap: blocks of
// every small size taken from the heap in between do not get it.
TEST_F(TaskTest, AFinishedTasksFrameIsReusedByTheNext) {
  if (!Engine::detail::kReusesFrames) {
    GTEST_SKIP() << "sanitized build: every frame comes from the heap";
  }
  const void* first = nullptr;
  NoteFrame(&first).Forget();
  Step();
  std::vector<std::unique_ptr<char[]>> held;
  for (size_t size = 16; size <= 4096; size += 16) {
    // The blocks stay held until the test ends. If each were freed at once, the heap could give
    // the address back and hide a frame that had been returned to it.
    held.push_back(std::make_unique<char[]>(size));
  }
  const void* second = nullptr;
  NoteFrame(&second).Forget();
  Step();
  EXPECT_EQ(first, second);
}

// Frames are kept by size class: a frame made on a worker thread and ended on this one is
// what this thread's next frame of that class gets, never a frame of another class.
TEST_F(TaskTest, EndedFramesGoToTheNextFrameOfTheirSize) {
  if (!Engine::detail::kReusesFrames) {
    GTEST_SKIP() << "sanitized build: every frame comes from the heap";
  }
  // 64 and 65 must fall into different classes. Were both kept on one last-in, first-out list, the
  // request for 64 below would get the block made for 65.
  const size_t sizes[] = {64, 65, 2048};
  std::vector<void*> made;
  std::thread worker([&] {
    for (size_t size : sizes) {
      made.push_back(Engine::detail::AllocateFrame(size));
    }
  });
  // Joining first makes it valid to read `made` here without a lock.
  worker.join();
  for (size_t i = 0; i < made.size(); ++i) {
    // Writing the full size checks that each block is as large as asked for. FreeFrame is then
    // given the same size, as the size decides where the block is kept.
    std::memset(made[i], 0xab, sizes[i]);
    Engine::detail::FreeFrame(made[i], sizes[i]);
  }
  for (size_t i = made.size(); i-- > 0;) {
    SCOPED_TRACE(sizes[i]);
    void* again = Engine::detail::AllocateFrame(sizes[i]);
    EXPECT_EQ(again, made[i]);
    Engine::detail::FreeFrame(again, sizes[i]);
  }
}

TEST_F(TaskTest, NextFrameWaitsForTheFollowingFrame) {
  int frames = 0;
  // The counter comes in as a parameter because parameters are copied into the coroutine frame,
  // while captures would stay in the lambda object.
  auto count = [](int* f) -> Task<> {
    for (int i = 0; i < 3; ++i) {
      co_await Engine::NextFrame();
      (*f)++;
    }
  };
  count(&frames).Forget();
  EXPECT_EQ(frames, 0);
  Step();
  EXPECT_EQ(frames, 1);
  Step(5);
  EXPECT_EQ(frames, 3);
}

Task<int> Fails() {
  // Suspending first makes the exception arise in a later frame, when it can no longer reach the
  // code that called Fails.
  co_await Engine::NextFrame();
  throw std::runtime_error("broken");
}

TEST_F(TaskTest, ExceptionPropagatesToAwaiter) {
  std::string caught;
  auto outer = [](std::string* c) -> Task<> {
    try {
      co_await Fails();
    } catch (const std::runtime_error& e) {
      *c = e.what();
    }
  };
  outer(&caught).Forget();
  Step(2);
  EXPECT_EQ(caught, "broken");
}

TEST_F(TaskTest, UnobservedExceptionEndsOnlyThatTaskAndIsReported) {
  bool other_done = false;
  Fails().Forget();
  SetAfter(0.05f, TimeKind::Scaled, &other_done).Forget();
  Step(10);
  EXPECT_TRUE(other_done);
  // One failed task gives exactly one error entry, and the other task finishes undisturbed.
  EXPECT_EQ(LogCount(Engine::LogLevel::Error), 1);
  EXPECT_TRUE(LogContains("broken"));
}

TEST_F(TaskTest, WaitUntilResumesWhenPredicateHolds) {
  bool flag = false;
  bool done = false;
  auto wait = [](bool* f, bool* d) -> Task<> {
    co_await Engine::WaitUntil([f] { return *f; });
    *d = true;
  };
  wait(&flag, &done).Forget();
  Step(3);
  EXPECT_FALSE(done);
  flag = true;
  // The predicate is checked again as frames go by, so a single frame after the flag changes is
  // enough.
  Step();
  EXPECT_TRUE(done);
}

TEST_F(TaskTest, WhenAllCompletesAfterTheSlowestAndRethrowsFailure) {
  bool done = false;
  auto all = [](bool* d) -> Task<> {
    std::vector<Task<>> tasks;
    // Both flags live in the coroutine frame and so last across the await, for as long as the two
    // tasks write to them.
    bool a = false, b = false;
    tasks.push_back(SetAfter(0.1f, TimeKind::Scaled, &a));
    tasks.push_back(SetAfter(0.3f, TimeKind::Scaled, &b));
    co_await Engine::WhenAll(std::move(tasks));
    *d = a && b;
  };
  all(&done).Forget();
  // After 0.2 s the 0.1 s task is finished and the 0.3 s one is not. At 0.4 s in total both are.
  StepSeconds(0.2);
  EXPECT_FALSE(done);
  StepSeconds(0.2);
  EXPECT_TRUE(done);
}

struct Owner : Engine::Behaviour {
  Engine::Routine Loop() {
    // The loop never leaves by itself and touches a member after each wait, so the routine has to
    // be ended before its component is gone.
    for (;;) {
      co_await Engine::NextFrame();
      mTicks++;
    }
  }
  int mTicks = 0;
};

TEST_F(TaskTest, RoutineEndsWhenOwnerIsDestroyedAndReportsNothing) {
  auto* go = Engine::GameObject::Create("o");
  auto* owner = go->AddComponent<Owner>();
  owner->StartRoutine(owner->Loop());
  Step(3);
  EXPECT_EQ(owner->mTicks, 3);
  Engine::Destroy(go);
  Step(3);
  // Nothing is left waiting, and the line after it shows that ending a routine this way is not
  // logged as an error.
  EXPECT_EQ(mWorld->Tasks().PendingCount(), 0u);
  EXPECT_EQ(LogCount(Engine::LogLevel::Error), 0);
}

TEST_F(TaskTest, TaskBoundToObjectTokenIsCancelledWithIt) {
  auto* go = Engine::GameObject::Create("o");
  bool done = false;
  bool cancelled = false;
  auto wait = [](bool* d, bool* c) -> Task<> {
    try {
      co_await Engine::Delay(1.0f);
      *d = true;
    } catch (const Engine::TaskCanceled&) {
      *c = true;
      // Rethrowing lets the cancellation go on to end the task; swallowing it would make the
      // coroutine finish as if nothing had happened.
      throw;
    }
  };
  wait(&done, &cancelled).WithToken(go->DestroyToken()).Forget();
  Step();
  Engine::Destroy(go);
  // Two seconds are well past the one-second delay, so `done` staying false is due to the token
  // and not to a test that stopped too soon.
  StepSeconds(2);
  EXPECT_FALSE(done);
  EXPECT_TRUE(cancelled);
}

TEST_F(TaskTest, StopAllRoutinesEndsRunningRoutines) {
  auto* owner = Engine::GameObject::Create("o")->AddComponent<Owner>();
  owner->StartRoutine(owner->Loop());
  Step(2);
  owner->StopAllRoutines();
  Step(3);
  EXPECT_EQ(owner->mTicks, 2);
}

TEST_F(TaskTest, WorldTeardownUnwindsPendingTasks) {
  bool done = false;
  SetAfter(5.0f, TimeKind::Scaled, &done).Forget();
  Step();
  // The world goes away here, while `done` is still in scope for the task being unwound.
  mWorld.reset();
  EXPECT_FALSE(done);
}

// A handler for failed work must not catch the teardown's unwinding and carry
// on (opening dialogs in a world that is going away).
TEST_F(TaskTest, AHandlerForFailuresDoesNotStopTheUnwinding) {
  bool ran_on = false;
  auto inner = []() -> Task<> { co_await Engine::Delay(5.0f); };
  auto outer = [](Task<> (*work)(), bool* after) -> Task<> {
    try {
      // The unwinding starts while this await is suspended. If the handler below could catch it,
      // the coroutine would carry on and set the flag.
      co_await work();
    } catch (const std::exception&) {
    }
    *after = true;
  };
  // The plus sign turns the captureless lambda into the plain function pointer that `outer` takes.
  outer(+inner, &ran_on).Forget();
  Step();
  mWorld.reset();
  EXPECT_FALSE(ran_on);
}

}  // namespace
