/*
 * Lets UI code fire an animator trigger and wait until the animation ends. Bind hooks into the
 * animator's callbacks; when a state ends, the first OnAnimationEnd on the same game object that
 * lists it calls OnEnd. That sets mIsEnd, which WaitForAnimationEnd polls every frame.
 */
#include "ui/animation_event.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/animator.h"

namespace App::UI {

// ---- AnimationEvent --------------------------------------------------------

void AnimationEvent::Awake() {
  if (!mAnimator) {
    mAnimator = GetGameObject()->GetComponent<Engine::Animator>();
  }
  Bind();
}

void AnimationEvent::Bind() {
  Engine::Animator* animator = mAnimator.Get();
  // Repeated calls cost nothing, so Trigger can call Bind each time and pick up a changed
  // animator.
  if (!animator || animator == mBound) {
    return;
  }
  mBound = animator;
  // The callbacks hold a Ref because the animator can outlive this component.
  Engine::Ref<AnimationEvent> self(this);
  animator->onStateEnd = [self](const std::string& state) {
    if (!self) {
      return;
    }
    for (OnAnimationEnd* marker : self->GetGameObject()->GetComponents<OnAnimationEnd>()) {
      if (marker->IsPlacedOn(state)) {
        marker->OnStateExit(state);
        // Stops at the first match, so one state end reports once.
        return;
      }
    }
  };
  animator->onEvent = [self](int id) {
    if (self) {
      self->OnEvent(id);
    }
  };
}

void AnimationEvent::SetTrigger(const std::string& key) {
  Trigger(key);
}

bool AnimationEvent::Trigger(const std::string& key) {
  Bind();
  if (!mAnimator || key.empty()) {
    return false;
  }
  return mAnimator->SetTrigger(key);
}

Engine::Routine AnimationEvent::WaitForAnimationEnd(const std::string& key) {
  // Cleared before the trigger, so an end reported during it isn't lost. Overlapping waits share
  // this flag.
  mIsEnd = false;
  if (!Trigger(key)) {
    mIsEnd = true;
    co_return;
  }
  Engine::Ref<AnimationEvent> self(this);
  // The component may be destroyed between frames, so it is tested before each read.
  while (self && !self->mIsEnd) {
    co_await Engine::NextFrame();
  }
}

Engine::Task<> AnimationEvent::WaitForAnimationEnd(const std::string& key,
                                                   std::function<void()> on_finish) {
  Engine::Ref<AnimationEvent> self(this);
  co_await WaitForAnimationEnd(key);
  // Also runs when the trigger failed, but not once the component is gone.
  if (self && on_finish) {
    on_finish();
  }
}

void AnimationEvent::OnEnd() {
  mIsEnd = true;
  if (mDestroyOnEnd) {
    Engine::Destroy(GetGameObject());
  }
}

void AnimationEvent::OnEvent(int id) {
  // The destroy event is handled here and not passed on to onEvent.
  if (id == kDestroyEvent) {
    DestroyFromAnimationEvent();
    return;
  }
  if (onEvent) {
    onEvent(id);
  }
}

void AnimationEvent::DestroyFromAnimationEvent() {
  Engine::Destroy(GetGameObject());
}

// ---- OnAnimationEnd --------------------------------------------------------

bool OnAnimationEnd::IsPlacedOn(const std::string& state) const {
  return std::find(mStates.begin(), mStates.end(), state) != mStates.end();
}

void OnAnimationEnd::OnStateExit(const std::string& state) {
  (void)state;
  if (auto* bridge = GetGameObject()->GetComponent<AnimationEvent>()) {
    bridge->OnEnd();
  }
}

}  // namespace App::UI
