#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector3.h"

namespace Engine {
class Collider;
class ParticleSystem;
}  // namespace Engine

namespace App::U3D {

// Smoke that comes from scraping along the course: while its trigger touches "Stage" geometry,
// the emission rate follows the distance moved per physics step; off the ground it stops.
class EfxSmoke : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::ParticleSystem> mParticle;  // null: the first one on this object or below
  float mEmissionRate = 100.0f;                   // particles per unit moved
  Engine::Vector3 mPrevPos;

 protected:
  void Awake() override;
  void OnTriggerEnter(Engine::Collider* other) override;
  void OnTriggerStay(Engine::Collider* other) override;
  void OnTriggerExit(Engine::Collider* other) override;

  void SetRate(float per_second);

  float mLastStepTime = -1.0f;  // one rate update per physics step, however many contacts
};

// Keeps an effect's pace independent of its size: when it becomes active, its simulation speed
// becomes mSpeedRate / its local x scale (a larger blast plays slower).
class EfxSpeedByScale : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::ParticleSystem> mParticle;  // null: the first one on this object or below
  float mSpeedRate = 1.0f;

  // The speed for the current scale (what is applied on activation).
  void Apply();

 protected:
  void OnEnable() override;
  // Pooled effects are placed and scaled right after they turn active; the first frame after
  // that applies the final scale.
  void Update() override;

  bool mPending = false;
};

}  // namespace App::U3D
