/*
 * Adjusts particle systems from the state of the object they belong to. EfxSmoke turns distance
 * moved during ground contact into an emission rate, and EfxSpeedByScale turns scale into playback
 * speed. Both find their system through FindParticle, which stores its result in the caller's
 * reference.
 */
#include "ui/u3d/efx.h"

#include <cmath>

#include "core/layers.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/render/particle_system.h"

namespace App::U3D {

namespace {

Engine::ParticleSystem* FindParticle(Engine::Ref<Engine::ParticleSystem>& ref,
                                     const Engine::GameObject* go) {
  if (!ref) {
    ref = go->GetComponentInChildren<Engine::ParticleSystem>(true);
  }
  return ref.Get();
}

}  // namespace

// ---- EfxSmoke ---------------------------------------------------------------------------------

void EfxSmoke::Awake() {
  FindParticle(mParticle, GetGameObject());
}

void EfxSmoke::OnTriggerEnter(Engine::Collider* other) {
  (void)other;
  // Starting from the entry point keeps travel through the air out of the first distance.
  mPrevPos = GetTransform()->Position();
}

void EfxSmoke::OnTriggerStay(Engine::Collider* other) {
  if (!other || other->GetGameObject()->Layer() != Game::Layer::kStage) {
    return;
  }
  const float step = Engine::Time::fixedTime();
  // A second contact in the same step would measure zero distance and switch the smoke off.
  if (step == mLastStepTime) {
    return;
  }
  mLastStepTime = step;
  const Engine::Vector3 pos = GetTransform()->Position();
  // Moving 0.2 units in a step at the default 100 gives 20 particles per second.
  SetRate(Engine::Vector3::Distance(pos, mPrevPos) * mEmissionRate);
  mPrevPos = pos;
}

void EfxSmoke::OnTriggerExit(Engine::Collider* other) {
  (void)other;
  SetRate(0.0f);
}

void EfxSmoke::SetRate(float per_second) {
  if (Engine::ParticleSystem* particle = FindParticle(mParticle, GetGameObject())) {
    particle->mRateOverTime = per_second;
  }
}

// ---- EfxSpeedByScale --------------------------------------------------------------------------

void EfxSpeedByScale::Apply() {
  Engine::ParticleSystem* particle = FindParticle(mParticle, GetGameObject());
  const float scale = GetTransform()->LocalScale().x;
  // A zero, tiny or non-finite scale leaves the previous speed in place.
  if (particle && std::isfinite(scale) && std::fabs(scale) > 1e-6f) {
    particle->mSimulationSpeed = mSpeedRate / scale;
  }
}

void EfxSpeedByScale::OnEnable() {
  Apply();
  mPending = true;
}

void EfxSpeedByScale::Update() {
  if (mPending) {
    mPending = false;
    Apply();
  }
}

}  // namespace App::U3D
