#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/core/log.h"

namespace Engine {

// Raised inside a task whose cancellation token fired while it waited (and
// in every task still waiting when its world goes). Deliberately not a
// std::exception: a handler for failures must not swallow the unwinding and
// run on in a world that is being torn down.
struct TaskCanceled {
  const char* what() const noexcept { return "task canceled"; }
};

class CancellationToken {
 public:
  CancellationToken() = default;  // a token that never fires
  bool IsCancelled() const { return mState && mState->cancelled; }
  bool CanBeCancelled() const { return mState != nullptr; }

 private:
  friend class CancellationSource;
  struct State {
    bool cancelled = false;
  };
  explicit CancellationToken(std::shared_ptr<State> state) : mState(std::move(state)) {}
  std::shared_ptr<State> mState;
};

class CancellationSource {
 public:
  CancellationSource() : mState(std::make_shared<CancellationToken::State>()) {}
  void Cancel() { mState->cancelled = true; }
  bool IsCancelled() const { return mState->cancelled; }
  CancellationToken Token() const { return CancellationToken(mState); }

 private:
  std::shared_ptr<CancellationToken::State> mState;
};

// Resumes suspended tasks on the main thread, once per frame, in the
// routine phase of the frame loop.
class Scheduler {
 public:
  struct Waiter {
    std::coroutine_handle<> handle;
    CancellationToken token;
    bool cancelled = false;
    virtual ~Waiter() = default;
    virtual bool Ready() const = 0;
  };

  Scheduler();
  ~Scheduler();
  static Scheduler* Current();

  void Add(Waiter* waiter);
  // Runs posted callbacks, then resumes every waiter that was waiting before
  // this call and is ready or cancelled. Waiters added meanwhile wait for
  // the next call.
  void Step();
  // Thread-safe: runs `fn` on the main thread at the next Step.
  void Post(std::function<void()> fn);
  // Resumes every waiter as cancelled so their frames unwind (teardown).
  void CancelAll();
  size_t PendingCount() const { return mWaiters.size(); }

  static void SetUnobservedExceptionLevel(LogLevel level);
  static void ReportUnobserved(std::exception_ptr error);

 private:
  std::vector<Waiter*> mWaiters;
  // Step's working lists, kept so that a steady frame allocates nothing.
  std::vector<Waiter*> mStepping;
  std::vector<Waiter*> mKept;
  bool mIsStepping = false;
  std::mutex mPostMutex;
  std::vector<std::function<void()>> mPosted;
  Scheduler* mPrevious;
};

namespace detail {

// Coroutine frames come from per-thread free lists by size, so a steady frame that starts
// routines (a sound, a flash) allocates nothing once the lists hold enough frames. Sanitized
// builds take every frame from the heap, so that they see each frame's lifetime.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kReusesFrames = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kReusesFrames = false;
#else
inline constexpr bool kReusesFrames = true;
#endif
#else
inline constexpr bool kReusesFrames = true;
#endif
void* AllocateFrame(std::size_t size);
void FreeFrame(void* frame, std::size_t size) noexcept;

struct PromiseBase {
  static void* operator new(std::size_t size) { return AllocateFrame(size); }
  static void operator delete(void* frame, std::size_t size) noexcept { FreeFrame(frame, size); }

  CancellationToken token;
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  bool detached = false;

  std::suspend_always initial_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept {
      PromiseBase& promise = self.promise();
      if (promise.continuation) {
        return promise.continuation;
      }
      if (promise.detached) {
        if (promise.error) {
          Scheduler::ReportUnobserved(promise.error);
        }
        self.destroy();
      }
      return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
};

template <class T>
struct ValuePromise : PromiseBase {
  std::optional<T> value;
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};
template <>
struct ValuePromise<void> : PromiseBase {
  void return_void() {}
};

template <class P>
concept EnginePromise = std::is_base_of_v<PromiseBase, P>;

// Suspends the awaiting task on the scheduler until the condition holds.
template <class Condition>
struct WaitAwaiter : Scheduler::Waiter {
  Condition condition;
  explicit WaitAwaiter(Condition c) : condition(std::move(c)) {}
  bool Ready() const override { return condition(); }
  bool await_ready() const { return condition.ReadyAtOnce(); }
  template <EnginePromise P>
  void await_suspend(std::coroutine_handle<P> awaiting) {
    handle = awaiting;
    token = awaiting.promise().token;
    Scheduler::Current()->Add(this);
  }
  void await_resume() const {
    if (cancelled) {
      throw TaskCanceled();
    }
  }
};

}  // namespace detail

// An awaitable coroutine resumed on the main thread. It starts when awaited,
// when `Forget()` is called, or when a behaviour starts it as a routine.
// Awaiting it yields its result or rethrows its exception. A task without a
// token of its own inherits the token of the task that awaits it.
template <class T = void>
class [[nodiscard]] Task {
 public:
  struct promise_type : detail::ValuePromise<T> {
    Task get_return_object() { return Task(Handle::from_promise(*this)); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  Task(Task&& other) noexcept : mHandle(std::exchange(other.mHandle, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      Release();
      mHandle = std::exchange(other.mHandle, {});
    }
    return *this;
  }
  ~Task() { Release(); }

  bool IsValid() const { return static_cast<bool>(mHandle); }
  bool IsDone() const { return mHandle && mHandle.done(); }

  // Binds the task to a token before it starts.
  Task&& WithToken(CancellationToken token) && {
    if (mHandle) {
      mHandle.promise().token = std::move(token);
    }
    return std::move(*this);
  }

  // Starts the task and lets it run to its end on its own; an exception it
  // ends with is reported, a cancellation is not.
  void Forget() && {
    if (!mHandle) {
      return;
    }
    Handle h = std::exchange(mHandle, {});
    h.promise().detached = true;
    h.resume();
  }

  bool await_ready() const noexcept { return !mHandle || mHandle.done(); }
  template <detail::EnginePromise P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) {
    auto& promise = mHandle.promise();
    promise.continuation = awaiting;
    if (!promise.token.CanBeCancelled()) {
      promise.token = awaiting.promise().token;
    }
    return mHandle;
  }
  T await_resume() {
    if (!mHandle) {
      throw std::logic_error("awaited an empty task");
    }
    auto& promise = mHandle.promise();
    if (promise.error) {
      std::rethrow_exception(promise.error);
    }
    if constexpr (!std::is_void_v<T>) {
      return std::move(*promise.value);
    }
  }

 private:
  explicit Task(Handle h) : mHandle(h) {}
  void Release() {
    if (mHandle) {
      mHandle.destroy();
      mHandle = {};
    }
  }
  Handle mHandle;
};

// A frame routine: a task owned by a behaviour and ended with it.
using Routine = Task<void>;

// ---- Awaitables -------------------------------------------------------------

enum class TimeKind { Scaled, Unscaled, Realtime };

namespace detail {
struct NextFrameCondition {
  int64_t frame;
  bool ReadyAtOnce() const { return false; }
  bool operator()() const;
};
struct DelayCondition {
  double until;
  TimeKind kind;
  bool ReadyAtOnce() const { return (*this)(); }
  bool operator()() const;
};
struct PredicateCondition {
  std::function<bool()> done;
  bool ReadyAtOnce() const { return done(); }
  bool operator()() const { return done(); }
};
struct CurrentTokenAwaiter {
  CancellationToken token;
  bool await_ready() const noexcept { return false; }
  template <EnginePromise P>
  bool await_suspend(std::coroutine_handle<P> awaiting) noexcept {
    token = awaiting.promise().token;
    return false;
  }
  CancellationToken await_resume() const { return token; }
};
double Now(TimeKind kind);
}  // namespace detail

// Resumes in the next frame's routine phase.
detail::WaitAwaiter<detail::NextFrameCondition> NextFrame();
// Resumes once `seconds` have passed on the given clock (at once for <= 0).
detail::WaitAwaiter<detail::DelayCondition> Delay(float seconds, TimeKind kind = TimeKind::Scaled);
detail::WaitAwaiter<detail::DelayCondition> DelayMs(int milliseconds,
                                                    TimeKind kind = TimeKind::Scaled);
// Resumes in the first routine phase in which `done` holds (at once if it
// already holds).
detail::WaitAwaiter<detail::PredicateCondition> WaitUntil(std::function<bool()> done);
detail::WaitAwaiter<detail::PredicateCondition> WaitWhile(std::function<bool()> busy);
// The token of the awaiting task, without suspending.
inline detail::CurrentTokenAwaiter CurrentToken() {
  return {};
}

// Completes when every task has completed; rethrows the first failure.
Task<> WhenAll(std::vector<Task<>> tasks);

}  // namespace Engine
