#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace Engine {
class Material;
class Renderer;
}  // namespace Engine

namespace App::U3D {

// Blinks a model after a hit: every renderer alternates between the damage material and its own
// one every mIntervalMs (scaled time) until the flash time has passed, and ends on its own.
class DamageFlash : public Engine::Behaviour {
 public:
  static constexpr int kDefaultIntervalMs = 100;

  // Starts a flash of `t` seconds unless one is running (a running flash is not extended).
  void Set(float t);
  bool IsFlashing() const { return mDamageCount > 0; }
  int DamageCount() const { return mDamageCount; }
  // Fills mMeshRenderers with every mesh renderer on this object and below.
  void CollectRenderers();

  std::vector<Engine::Ref<Engine::Renderer>> mMeshRenderers;
  std::shared_ptr<Engine::Material> mDamageMaterial;
  int mIntervalMs = kDefaultIntervalMs;

 private:
  Engine::Task<> Flash(Engine::Ref<Engine::Renderer> renderer, float t);

  int mDamageCount = 0;  // running flash tasks, one per renderer
};

}  // namespace App::U3D
