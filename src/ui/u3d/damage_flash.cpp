/*
 * Runs one coroutine per collected renderer to blink a model, with a shared count of running
 * coroutines deciding whether a new hit may start a flash.
 */
#include "ui/u3d/damage_flash.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/render/renderer.h"

namespace App::U3D {

void DamageFlash::Set(float t) {
  // A second task on a blinking renderer could record the damage material as its own and leave it
  // there.
  if (mDamageCount > 0) {
    return;
  }
  for (const auto& renderer : mMeshRenderers) {
    StartRoutine(Flash(renderer, t));
  }
}

void DamageFlash::CollectRenderers() {
  mMeshRenderers.clear();
  for (Engine::MeshRenderer* renderer :
       GetGameObject()->GetComponentsInChildren<Engine::MeshRenderer>(true)) {
    mMeshRenderers.emplace_back(renderer);
  }
}

Engine::Task<> DamageFlash::Flash(Engine::Ref<Engine::Renderer> renderer, float t) {
  if (!renderer) {
    co_return;
  }
  ++mDamageCount;
  const float end = Engine::Time::time() + t;
  const std::shared_ptr<Engine::Material> own = renderer->mMaterial;
  // Time is tested once per on/off pair: 0.25 s at 100 ms starts pairs near 0 and 0.2 and ends
  // near 0.4 s.
  while (Engine::Time::time() < end) {
    renderer->mMaterial = mDamageMaterial;
    co_await Engine::DelayMs(mIntervalMs);
    if (!renderer) {
      break;
    }
    renderer->mMaterial = own;
    co_await Engine::DelayMs(mIntervalMs);
    if (!renderer) {
      break;
    }
  }
  // A renderer destroyed mid-flash ends its task too, or the model would never flash again.
  --mDamageCount;
}

}  // namespace App::U3D
