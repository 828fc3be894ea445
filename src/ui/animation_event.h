#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace Engine {
class Animator;
}

namespace App::UI {

// The bridge through which code triggers an animation of the animator on
// the same object and waits for its end. States marked with an
// OnAnimationEnd report their end here; the animator's keyed events are
// forwarded to onEvent, except kDestroyEvent, which destroys the object.
class AnimationEvent : public Engine::Behaviour {
 public:
  static constexpr int kDestroyEvent = -1;

  bool mDestroyOnEnd = false;
  Engine::Ref<Engine::Animator> mAnimator;
  std::function<void(int)> onEvent;

  // Sets the animator trigger (nothing without an animator or for an empty key).
  void SetTrigger(const std::string& key);
  // Triggers `key` and completes when a marked state reports its end, at
  // once when there is nothing to wait for (no animator, unknown trigger).
  Engine::Routine WaitForAnimationEnd(const std::string& key);
  Engine::Task<> WaitForAnimationEnd(const std::string& key, std::function<void()> on_finish);

  // Called from animation states and keyed events.
  void OnEnd();
  void OnEvent(int id);
  void DestroyFromAnimationEvent();
  bool IsEnd() const { return mIsEnd; }

 protected:
  void Awake() override;

 private:
  // Takes the animator's end and event reports (once per animator).
  void Bind();
  // False when the trigger started nothing.
  bool Trigger(const std::string& key);

  bool mIsEnd = false;
  Engine::Animator* mBound = nullptr;
};

// Placed on animation states (by name) of the animator on its object: when
// one of them ends, the object's AnimationEvent is told.
class OnAnimationEnd : public Engine::Behaviour {
 public:
  std::vector<std::string> mStates;

  bool IsPlacedOn(const std::string& state) const;
  // The state exit: reports the end to the bridge.
  void OnStateExit(const std::string& state);
};

}  // namespace App::UI
