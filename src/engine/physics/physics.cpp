/*
 * Gives static access to physics: gravity, transform syncing and scene queries go to the physics
 * world of the current World, while the layer matrix and two flags live in one settings object
 * shared by all worlds. Queries made without a physics world report no hit or an empty result
 * instead of failing. The detail functions expose the same settings to the rest of the physics
 * code, and a generation number tells it when the layer matrix has been touched.
 */
#include "engine/physics/physics.h"

#include <array>
#include <bit>

#include "engine/core/world.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_world.h"

namespace Engine {
namespace {

struct Settings {
  // Bit b of rows[a] is set when layers a and b collide. The matrix must stay symmetric, because
  // LayersCollide reads only the rows of its first argument.
  std::array<uint32_t, 32> rows;
  uint64_t generation = 1;
  bool queriesHitTriggers = true;
  bool autoSyncTransforms = false;

  Settings() { rows.fill(Physics::kAllLayers); }
};

Settings& GetSettings() {
  // Built on first use, so it is ready even if called during static initialization elsewhere.
  static Settings settings;
  return settings;
}

bool ValidLayer(int layer) {
  return layer >= 0 && layer < 32;
}

PhysicsWorld* CurrentPhysics() {
  return PhysicsWorld::For(World::Current());
}

}  // namespace

namespace detail {

uint32_t LayerCollisionRow(int layer) {
  // An invalid layer gets an empty row and so collides with nothing.
  return ValidLayer(layer) ? GetSettings().rows[layer] : 0u;
}

uint64_t LayerMatrixGeneration() {
  return GetSettings().generation;
}

bool LayersCollide(uint32_t layers_a, uint32_t layers_b) {
  const auto& rows = GetSettings().rows;
  while (layers_a != 0) {
    // Visits just the set bits, lowest first, and clears each one afterwards: for binary 1010 it
    // checks row 1, is left with 1000, then checks row 3. An empty mask on either side gives
    // false.
    const int layer = std::countr_zero(layers_a);
    if ((rows[layer] & layers_b) != 0) {
      return true;
    }
    layers_a &= layers_a - 1;
  }
  return false;
}

bool GlobalQueriesHitTriggers() {
  return GetSettings().queriesHitTriggers;
}

bool GlobalAutoSyncTransforms() {
  return GetSettings().autoSyncTransforms;
}

}  // namespace detail

Vector3 Physics::Gravity() {
  PhysicsWorld* physics = CurrentPhysics();
  // Without a physics world the caller gets this default, pointing down the y axis.
  return physics ? physics->Gravity() : Vector3(0.0f, -9.81f, 0.0f);
}

void Physics::SetGravity(Vector3 gravity) {
  // With no current World the value is dropped, and Gravity() will not report it later.
  if (World* world = World::Current()) {
    Attach(*world).SetGravity(gravity);
  }
}

void Physics::IgnoreLayerCollision(int layer_a, int layer_b, bool ignore) {
  if (!ValidLayer(layer_a) || !ValidLayer(layer_b)) {
    return;
  }
  auto& s = GetSettings();
  const uint32_t bit_a = 1u << layer_a;
  const uint32_t bit_b = 1u << layer_b;
  // Both rows change together to keep the symmetry: ignoring layers 3 and 5 clears bit 5 in row 3
  // and bit 3 in row 5. Two equal layers switch collisions within that layer.
  if (ignore) {
    s.rows[layer_a] &= ~bit_b;
    s.rows[layer_b] &= ~bit_a;
  } else {
    s.rows[layer_a] |= bit_b;
    s.rows[layer_b] |= bit_a;
  }
  // Goes up even if the bits were already as requested, so a change in the number does not prove
  // that the matrix differs.
  ++s.generation;
}

bool Physics::GetIgnoreLayerCollision(int layer_a, int layer_b) {
  if (!ValidLayer(layer_a) || !ValidLayer(layer_b)) {
    // Reported as ignored, in line with the empty row an invalid layer has elsewhere.
    return true;
  }
  return (GetSettings().rows[layer_a] & (1u << layer_b)) == 0;
}

uint32_t Physics::LayerCollisionMask(int layer) {
  return ValidLayer(layer) ? GetSettings().rows[layer] : 0u;
}

void Physics::ResetLayerCollisionMatrix() {
  auto& s = GetSettings();
  s.rows.fill(kAllLayers);
  ++s.generation;
}

bool Physics::QueriesHitTriggers() {
  return GetSettings().queriesHitTriggers;
}

void Physics::SetQueriesHitTriggers(bool hit) {
  GetSettings().queriesHitTriggers = hit;
}

bool Physics::AutoSyncTransforms() {
  return GetSettings().autoSyncTransforms;
}

void Physics::SetAutoSyncTransforms(bool sync) {
  GetSettings().autoSyncTransforms = sync;
}

void Physics::SyncTransforms() {
  if (PhysicsWorld* physics = CurrentPhysics()) {
    physics->SyncTransforms();
  }
}

bool Physics::Raycast(const Ray& ray, float max_distance, uint32_t layer_mask,
                      QueryTriggerInteraction triggers, RaycastHit* hit) {
  PhysicsWorld* physics = CurrentPhysics();
  // Without a physics world the result is false and hit is left untouched.
  return physics && physics->Raycast(ray, max_distance, layer_mask, triggers, hit);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float max_distance, uint32_t layer_mask,
                      QueryTriggerInteraction triggers) {
  // The pointer in last place selects the other overload, so this does not call itself.
  return Raycast(ray, max_distance, layer_mask, triggers, &hit);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float max_distance, uint32_t layer_mask,
                                            QueryTriggerInteraction triggers) {
  PhysicsWorld* physics = CurrentPhysics();
  return physics ? physics->RaycastAll(ray, max_distance, layer_mask, triggers)
                 : std::vector<RaycastHit>{};
}

bool Physics::SphereCast(const Ray& ray, float radius, float max_distance, uint32_t layer_mask,
                         QueryTriggerInteraction triggers, RaycastHit* hit) {
  PhysicsWorld* physics = CurrentPhysics();
  return physics && physics->SphereCast(ray, radius, max_distance, layer_mask, triggers, hit);
}

void Physics::SphereCastAll(const Ray& ray, float radius, float max_distance, uint32_t layer_mask,
                            QueryTriggerInteraction triggers, std::vector<RaycastHit>& hits) {
  PhysicsWorld* physics = CurrentPhysics();
  if (physics) {
    physics->SphereCastAll(ray, radius, max_distance, layer_mask, triggers, hits);
  } else {
    // Clears results left from an earlier call, so a reused vector does not show stale hits.
    hits.clear();
  }
}

void Physics::CollectBoxes(uint32_t layer_mask, std::vector<ObjectBox>& out) {
  PhysicsWorld* physics = CurrentPhysics();
  if (physics) {
    physics->CollectBoxes(layer_mask, out);
  } else {
    out.clear();
  }
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 center, float radius, uint32_t layer_mask,
                                              QueryTriggerInteraction triggers) {
  PhysicsWorld* physics = CurrentPhysics();
  return physics ? physics->OverlapSphere(center, radius, layer_mask, triggers)
                 : std::vector<Collider*>{};
}

bool Physics::CheckSphere(Vector3 center, float radius, uint32_t layer_mask,
                          QueryTriggerInteraction triggers) {
  PhysicsWorld* physics = CurrentPhysics();
  // Runs the same overlap query as OverlapSphere with one more argument, and only looks at whether
  // the list is empty.
  return physics && !physics->OverlapSphere(center, radius, layer_mask, triggers, true).empty();
}

}  // namespace Engine
