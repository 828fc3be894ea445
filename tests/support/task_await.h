#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "engine/core/task.h"
#include "engine/core/world.h"

namespace Testing {

// Runs a task to its end in `world`, stepping frames and letting other
// threads (a database worker) run between them. Rethrows its failure.
template <class T>
struct TaskOutcome {
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
};

template <>
struct TaskOutcome<void> {
  bool done = false;
  std::exception_ptr error;
};

template <class T>
Engine::Task<> CaptureTask(Engine::Task<T> task, std::shared_ptr<TaskOutcome<T>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      out->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}

// Steps frames until `done` holds, sleeping a little between frames; false
// when it still does not hold after about ten seconds.
template <class Done>
bool StepUntilSettled(Engine::World& world, Done&& done, int max_frames = 20000) {
  for (int i = 0; i < max_frames; ++i) {
    if (done()) {
      return true;
    }
    world.Step(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return done();
}

template <class T>
auto AwaitTask(Engine::World& world, Engine::Task<T> task) {
  auto out = std::make_shared<TaskOutcome<T>>();
  CaptureTask(std::move(task), out).Forget();
  if (!StepUntilSettled(world, [&] { return out->done; })) {
    throw std::runtime_error("task did not complete");
  }
  if (out->error) {
    std::rethrow_exception(out->error);
  }
  if constexpr (!std::is_void_v<T>) {
    return std::move(*out->value);
  }
}

}  // namespace Testing
