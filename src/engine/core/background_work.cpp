/*
 * Counts background work under one mutex, so any thread may begin or end a piece while another
 * waits for the count to reach zero.
 */
#include "engine/core/background_work.h"

#include <condition_variable>
#include <mutex>

namespace Engine {
namespace {

std::mutex sMutex;
std::condition_variable sIdle;
int sInFlight = 0;

}  // namespace

void BackgroundWork::Begin() {
  std::lock_guard lock(sMutex);
  ++sInFlight;
}

void BackgroundWork::End() {
  {
    std::lock_guard lock(sMutex);
    --sInFlight;
  }
  sIdle.notify_all();
}

int BackgroundWork::InFlight() {
  std::lock_guard lock(sMutex);
  return sInFlight;
}

bool BackgroundWork::WaitIdle(std::chrono::milliseconds timeout) {
  // The predicate is tested under the lock, so an idle count returns true at once.
  std::unique_lock lock(sMutex);
  return sIdle.wait_for(lock, timeout, [] { return sInFlight == 0; });
}

}  // namespace Engine
