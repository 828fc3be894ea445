/*
 * Wraps another backend and passes each operation through Enter first, which can hold it, delay it
 * or make it fail. When Enter throws, the inner backend is not called, so a failed write changes
 * nothing there.
 */
#include <chrono>
#include <thread>

#include "engine/db/db_backends.h"

namespace Engine::Db {

void FaultBackend::SetPaused(bool paused) {
  {
    std::lock_guard lock(mPauseMutex);
    mPaused = paused;
  }
  mResume.notify_all();
}

// Numbers are given out after the pause, so a held operation gets its number when released. The
// delay comes before both failure checks, so one operation can be slow and then fail. Dropped
// operations use up numbers too.
void FaultBackend::Enter() {
  {
    std::unique_lock lock(mPauseMutex);
    ++mWaiting;
    mResume.wait(lock, [this] { return !mPaused; });
    --mWaiting;
  }
  const int n = ++mCount;
  if (n == mDelayAt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(mDelayMs.load()));
  }
  if (mDropped) {
    throw Error(ErrorKind::Unavailable, "database: connection dropped");
  }
  if (n == mFailAt) {
    throw Error(ErrorKind::Unavailable,
                "database: injected failure of operation " + std::to_string(n));
  }
}

void FaultBackend::Check() {
  Enter();
  mInner->Check();
}

Json FaultBackend::Read(const Path& path) {
  Enter();
  return mInner->Read(path);
}

void FaultBackend::Write(const Path& path, const Json& value) {
  Enter();
  mInner->Write(path, value);
}

std::vector<Node> FaultBackend::Query(const Path& path, const std::string& order_key, int limit,
                                      bool from_last) {
  Enter();
  return mInner->Query(path, order_key, limit, from_last);
}

std::vector<Node> FaultBackend::QueryBrief(const Path& path, const std::string& order_key,
                                           int limit, bool from_last) {
  Enter();
  return mInner->QueryBrief(path, order_key, limit, from_last);
}

void FaultBackend::Append(const Path& path, const std::string& text) {
  Enter();
  mInner->Append(path, text);
}

}  // namespace Engine::Db
