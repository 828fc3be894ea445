/*
 * Removes objects on a lost target, a timer or an animator state. The state behaviours share one
 * LateUpdate, which detects that a state was entered and calls OnStateEnter if mStates lists it;
 * the subclasses then destroy or release the animator's object.
 */
#include "ui/u2d/sprite_cleanup.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/render/particle_system.h"
#include "engine/ui/animator.h"
#include "ui/u2d/sprite_obj.h"

namespace App::U2D {

// ---- DestroyGameObjectOnParticleEnd ----------------------------------------

void DestroyGameObjectOnParticleEnd::OnEnable() {
  mDestroyTime = mTime > 0 ? Engine::Time::time() + mTime : -1.0f;
  // Remembered so that a target never assigned is not taken for one that was lost.
  mHadTarget = static_cast<bool>(mTarget);
}

void DestroyGameObjectOnParticleEnd::Update() {
  if (mHadTarget && !mTarget) {
    Engine::Destroy(GetGameObject());
    return;
  }
  if (mDestroyTime < 0 || Engine::Time::time() < mDestroyTime) {
    return;
  }
  // Disarmed so the timed end runs once; with looping off the object lives on and Update still
  // watches the target.
  mDestroyTime = -1;
  if (mIsLoopOff && mParticle) {
    mParticle->mLooping = false;
  } else {
    Engine::Destroy(GetGameObject());
  }
}

// ---- animator state behaviours -------------------------------------------------

void SpriteStateBehaviour::Awake() {
  if (!mAnimator) {
    mAnimator = GetComponent<Engine::Animator>();
  }
}

// Polled after the animators' Update, so a state entered this frame is seen this frame.
void SpriteStateBehaviour::LateUpdate() {
  if (!mAnimator) {
    return;
  }
  const std::string& state = mAnimator->CurrentState();
  const float time = mAnimator->StateTime();
  // The same state restarted (its clock went back) counts as entered again.
  const bool entered = state != mLastState || time < mLastTime;
  // Stored before the early return, so that each poll is compared with the one before it.
  mLastState = state;
  mLastTime = time;
  if (!entered) {
    return;
  }
  if (std::find(mStates.begin(), mStates.end(), state) != mStates.end()) {
    OnStateEnter();
  }
}

void DestroyGameObject::OnStateEnter() {
  Engine::Destroy(mAnimator->GetGameObject());
}

void ReleaseGameObject::OnStateEnter() {
  Engine::GameObject* go = mAnimator->GetGameObject();
  if (SpriteObj* spr = go->GetComponent<SpriteObj>()) {
    spr->ReleasePool();
  } else {
    SpriteObj::Destroy(go);
  }
}

}  // namespace App::U2D
