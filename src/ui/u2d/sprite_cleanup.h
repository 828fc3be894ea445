#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace Engine {
class Animator;
class GameObject;
class ParticleSystem;
}  // namespace Engine

namespace App::U2D {

// Destroys its object when the target is gone, or `mTime` seconds after it became active: then
// either the particles stop looping (and end naturally) or the object is destroyed.
class DestroyGameObjectOnParticleEnd : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::GameObject> mTarget;
  Engine::Ref<Engine::ParticleSystem> mParticle;
  float mTime = 0;  // seconds; 0 or less: no timed end
  bool mIsLoopOff = false;

 protected:
  void OnEnable() override;
  void Update() override;

  float mDestroyTime = -1;  // game time; negative: none
  bool mHadTarget = false;
};

// Base of the behaviours placed on animator states (by name): reports when the animator enters
// one of them.
class SpriteStateBehaviour : public Engine::Behaviour {
 public:
  std::vector<std::string> mStates;
  Engine::Ref<Engine::Animator> mAnimator;  // none: the animator on this object

 protected:
  void Awake() override;
  void LateUpdate() override;
  virtual void OnStateEnter() = 0;

 private:
  std::string mLastState;
  float mLastTime = 0;
};

// Destroys the animator's object when one of its states is entered.
class DestroyGameObject : public SpriteStateBehaviour {
 protected:
  void OnStateEnter() override;
};

// Returns the animator's SpriteObj to its pool (or destroys it without one) when one of its
// states is entered.
class ReleaseGameObject : public SpriteStateBehaviour {
 protected:
  void OnStateEnter() override;
};

}  // namespace App::U2D
