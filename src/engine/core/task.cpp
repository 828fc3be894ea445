#include "engine/core/task.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>

#include "engine/core/time.h"

namespace Engine {
namespace {

Scheduler* gCurrent = nullptr;
LogLevel gUnobservedLevel = LogLevel::Error;

// Frames are kept in classes of 64 bytes up to 2 KiB, at most 256 a class and thread; larger
// frames use the heap directly.
constexpr std::size_t kFrameGrain = 64;
constexpr std::size_t kFrameClasses = 32;
constexpr int kFramesKept = 256;

struct FreeFrameLink {
  FreeFrameLink* next;
};

// Set once the thread's frame lists are gone: frames freed later (by thread-local
// destructors running after them) go straight back to the heap.
thread_local bool tFrameListsGone = false;

struct FrameLists {
  FreeFrameLink* head[kFrameClasses] = {};
  int count[kFrameClasses] = {};
  ~FrameLists() {
    for (FreeFrameLink* link : head) {
      while (link) {
        FreeFrameLink* next = link->next;
        ::operator delete(link);
        link = next;
      }
    }
    tFrameListsGone = true;
  }
};
thread_local FrameLists tFrameLists;

// The class of a frame of `size` bytes, or kFrameClasses when it is not kept.
std::size_t FrameClass(std::size_t size) {
  const std::size_t index = (size + kFrameGrain - 1) / kFrameGrain;
  return detail::kReusesFrames && index > 0 && index <= kFrameClasses ? index - 1 : kFrameClasses;
}

}  // namespace

namespace detail {

void* AllocateFrame(std::size_t size) {
  const std::size_t index = FrameClass(size);
  if (index == kFrameClasses || tFrameListsGone) {
    return ::operator new(size);
  }
  FrameLists& lists = tFrameLists;
  if (FreeFrameLink* link = lists.head[index]) {
    lists.head[index] = link->next;
    --lists.count[index];
    return link;
  }
  return ::operator new((index + 1) * kFrameGrain);
}

void FreeFrame(void* frame, std::size_t size) noexcept {
  const std::size_t index = FrameClass(size);
  if (index == kFrameClasses || tFrameListsGone || tFrameLists.count[index] >= kFramesKept) {
    ::operator delete(frame);
    return;
  }
  FrameLists& lists = tFrameLists;
  auto* link = static_cast<FreeFrameLink*>(frame);
  link->next = lists.head[index];
  lists.head[index] = link;
  ++lists.count[index];
}

}  // namespace detail

Scheduler::Scheduler() : mPrevious(gCurrent) {
  gCurrent = this;
}

Scheduler::~Scheduler() {
  CancelAll();
  if (gCurrent == this) {
    gCurrent = mPrevious;
  }
}

Scheduler* Scheduler::Current() {
  return gCurrent;
}

void Scheduler::Add(Waiter* waiter) {
  mWaiters.push_back(waiter);
}

void Scheduler::Step() {
  std::vector<std::function<void()>> posted;
  {
    std::lock_guard lock(mPostMutex);
    posted.swap(mPosted);
  }
  for (auto& fn : posted) {
    fn();
  }

  // Only waiters present now are considered; resuming may add new ones. A nested Step (from a
  // resumed frame) works on its own lists.
  std::vector<Waiter*> own_waiting;
  std::vector<Waiter*> own_kept;
  const bool nested = mIsStepping;
  std::vector<Waiter*>& waiting = nested ? own_waiting : mStepping;
  std::vector<Waiter*>& still_waiting = nested ? own_kept : mKept;
  mIsStepping = true;
  waiting.swap(mWaiters);
  mWaiters.clear();
  still_waiting.clear();
  for (size_t i = 0; i < waiting.size(); ++i) {
    Waiter* w = waiting[i];
    if (w->token.IsCancelled()) {
      w->cancelled = true;
    } else if (!w->Ready()) {
      still_waiting.push_back(w);
      continue;
    }
    w->handle.resume();
  }
  still_waiting.insert(still_waiting.end(), mWaiters.begin(), mWaiters.end());
  mWaiters.swap(still_waiting);
  still_waiting.clear();
  waiting.clear();
  mIsStepping = nested;
}

void Scheduler::Post(std::function<void()> fn) {
  std::lock_guard lock(mPostMutex);
  mPosted.push_back(std::move(fn));
}

void Scheduler::CancelAll() {
  // Unwinding a frame may start new waits; bound the passes.
  for (int pass = 0; pass < 16 && !mWaiters.empty(); ++pass) {
    std::vector<Waiter*> waiting;
    waiting.swap(mWaiters);
    for (Waiter* w : waiting) {
      w->cancelled = true;
      w->handle.resume();
    }
  }
  mWaiters.clear();
}

void Scheduler::SetUnobservedExceptionLevel(LogLevel level) {
  gUnobservedLevel = level;
}

void Scheduler::ReportUnobserved(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const TaskCanceled&) {
    // A cancellation ends a task quietly.
  } catch (const std::exception& e) {
    Log::Write(gUnobservedLevel, std::string("unobserved task exception: ") + e.what());
  } catch (...) {
    Log::Write(gUnobservedLevel, "unobserved task exception of unknown type");
  }
}

namespace detail {

bool NextFrameCondition::operator()() const {
  return Time::frameCount() > frame;
}

double Now(TimeKind kind) {
  switch (kind) {
    case TimeKind::Scaled:
      return Time::time();
    case TimeKind::Unscaled:
      return Time::unscaledTime();
    case TimeKind::Realtime:
      return Time::realtimeSinceStartup();
  }
  return 0;
}

bool DelayCondition::operator()() const {
  return Now(kind) >= until;
}

}  // namespace detail

detail::WaitAwaiter<detail::NextFrameCondition> NextFrame() {
  return detail::WaitAwaiter<detail::NextFrameCondition>({Time::frameCount()});
}

detail::WaitAwaiter<detail::DelayCondition> Delay(float seconds, TimeKind kind) {
  return detail::WaitAwaiter<detail::DelayCondition>({detail::Now(kind) + seconds, kind});
}

detail::WaitAwaiter<detail::DelayCondition> DelayMs(int milliseconds, TimeKind kind) {
  return Delay(static_cast<float>(milliseconds) / 1000.0f, kind);
}

detail::WaitAwaiter<detail::PredicateCondition> WaitUntil(std::function<bool()> done) {
  return detail::WaitAwaiter<detail::PredicateCondition>({std::move(done)});
}

detail::WaitAwaiter<detail::PredicateCondition> WaitWhile(std::function<bool()> busy) {
  return WaitUntil([busy = std::move(busy)] { return !busy(); });
}

namespace {

struct WhenAllState {
  size_t remaining = 0;
  std::exception_ptr error;
};

Task<> RunOne(Task<> task, std::shared_ptr<WhenAllState> state) {
  try {
    co_await task;
  } catch (...) {
    if (!state->error) {
      state->error = std::current_exception();
    }
  }
  state->remaining--;
}

}  // namespace

Task<> WhenAll(std::vector<Task<>> tasks) {
  CancellationToken token = co_await CurrentToken();
  auto state = std::make_shared<WhenAllState>();
  state->remaining = tasks.size();
  for (auto& task : tasks) {
    RunOne(std::move(task), state).WithToken(token).Forget();
  }
  // A raw pointer (the frame keeps `state` alive): GCC 12 may destroy a temporary made inside
  // a co_await expression twice, which a captured shared_ptr would not survive.
  const WhenAllState* shared = state.get();
  co_await WaitUntil([shared] { return shared->remaining == 0; });
  if (state->error) {
    std::rethrow_exception(state->error);
  }
}

}  // namespace Engine
