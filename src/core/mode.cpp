/*
 * Runs one registered state at a time. Set switches at once: the old exit action runs inside the
 * call, while the new enter action waits for the next Update. Update runs enter once, then the
 * frame action, then the timer check, which moves on through Next. With an empty queue, an expired
 * timer leaves the machine idle at -1.
 */
#include "core/mode.h"

#include <algorithm>
#include <string>

#include "core/util.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace App {

void Mode::Regist(int idx, Action on_init, Action on_update, Action on_term, float time) {
  if (mActions.contains(idx)) {
    Engine::Log::Error("Mode: state " + std::to_string(idx) + " registered twice");
    return;
  }
  mActions[idx] = Actions{std::move(on_init), std::move(on_update), std::move(on_term), time};
}

const Mode::Actions* Mode::Current() const {
  auto it = mActions.find(mMode);
  return it == mActions.end() ? nullptr : &it->second;
}

void Mode::Set(int idx) {
  if (const Actions* current = Current(); current && current->mOnTerm) {
    current->mOnTerm();
  }
  APP_TRACE(std::to_string(mMode) + "→" + std::to_string(idx));
  mMode = idx;
  mIsInit = false;
  const Actions* next = Current();
  if (!next) {
    Engine::Log::Error("Mode: state " + std::to_string(idx) + " was never registered");
  }
  // The deadline counts from Set, not from the enter action: at time 12 a 3-second state ends
  // after 15. 0 means no deadline.
  mTimer = next && next->mTime > 0 ? Engine::Time::time() + next->mTime : 0;
}

void Mode::Add(int idx) {
  mQueue.push_back(idx);
}

void Mode::Next() {
  if (mQueue.empty()) {
    Clear();
    return;
  }
  const int idx = mQueue.front();
  mQueue.pop_front();
  Set(idx);
}

// Leaves the current state (its exit runs once) and drops the queue.
void Mode::Clear() {
  if (const Actions* current = Current(); current && current->mOnTerm) {
    current->mOnTerm();
  }
  mMode = -1;
  mIsInit = false;
  mTimer = 0;
  mQueue.clear();
}

void Mode::Update() {
  const Actions* current = Current();
  if (mMode < 0 || !current) {
    return;
  }
  if (!mIsInit) {
    // Raised before the call, so a Set made by the enter action can clear it again and the new
    // state still gets its own enter.
    mIsInit = true;
    if (current->mOnInit) {
      current->mOnInit();
    }
  }
  if (current->mOnUpdate) {
    current->mOnUpdate();
  }
  if (mTimer > 0 && Engine::Time::time() > mTimer) {
    Next();
  }
}

float Mode::TotalTime() const {
  const Actions* current = Current();
  return current ? current->mTime : 0;
}

float Mode::RemainTime() const {
  return mTimer > 0 ? std::max(mTimer - Engine::Time::time(), 0.0f) : 0;
}

// With 1 of 4 seconds remaining this gives 0.75; a state without a duration stays at 0.
float Mode::Progress() const {
  const float total = TotalTime();
  return total > 0 && mTimer > 0 ? 1.0f - RemainTime() / total : 0;
}

}  // namespace App
