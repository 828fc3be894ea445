#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/param.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "weapons/hull_grid.h"

namespace Engine {
class InstancedMeshRenderer;
class Material;
class Mesh;
class Transform;
}  // namespace Engine

namespace Game {

class Base;

// A kind of straight bullet: its tables, its reach and its look.
struct ProjectileKind {
  struct Part {
    std::shared_ptr<Engine::Mesh> mesh;
    std::shared_ptr<Engine::Material> material;
    Engine::Vector3 offset;  // where on the bullet (+z: its head's way)
  };

  std::string name;  // the guns' bullet address ("Bullet/PlayerVulcan")
  int layer = 0;     // its side's bullet layer
  float hitRadius = 0.5f;
  Param atk;    // damage per hit
  Param speed;  // units per second
  Param range;  // removed beyond this distance from the start; <= 0 unlimited
  std::vector<Part> parts;
};

// A straight bullet in flight: plain data in the projectiles' flat array.
struct Projectile {
  Engine::Vector3 position;
  Engine::Quaternion rotation;  // it flies along its +z
  Engine::Vector3 startPos;
  float atk = 0;
  float speed = 0;
  float range = 0;
  float courseClear = 0;  // how far ahead the course is known to leave its path free
  Engine::Ref<Base> shotFrom;
  int side = 0;  // Base::AllyType::Type of the owner at the shot
  uint32_t kind = 0;
  uint32_t serial = 0;  // tells this flight from earlier ones of its slot
  int64_t shotFrame = 0;
  bool flying = false;
};

// Which flight of which slot; stale once that flight has ended.
struct ProjectileId {
  uint32_t index = UINT32_MAX;
  uint32_t serial = 0;
  explicit operator bool() const { return index != UINT32_MAX; }
};

// The straight bullets of a world: one flat array of plain data, moved and swept (the hit rule
// of BulletBase) in one pass per frame and drawn by one instanced renderer per part of each
// kind's look. Spent slots are reused: a steady fire allocates nothing.
class Projectiles : public Engine::Behaviour {
 public:
  // Seconds of flight the course is cast ahead of a bullet at once.
  static constexpr float kCourseLookahead = 0.1f;

  // Adds (or replaces) a kind; its look is drawn from the next system made.
  static void RegisterKind(ProjectileKind kind);
  static bool IsKind(const std::string& name);

  // One bullet of `kind` from `muzzle`'s position along its facing, for `shot_from` at
  // `level`; a null table takes the kind's own. An empty id for an unknown kind.
  static ProjectileId Fire(const std::string& kind, const Engine::Transform& muzzle,
                           Base* shot_from, int level, Param* atk = nullptr, Param* speed = nullptr,
                           Param* range = nullptr);
  // The bullet while that flight lasts, else null.
  static Projectile* Find(ProjectileId id);
  // Ends the flight quietly; nothing for a stale id.
  static void Release(ProjectileId id);
  // The current world's system, or null before its first shot.
  static Projectiles* Current();

  int FlyingCount() const { return mFlying; }
  // Slots in the flat array, flying or free.
  size_t Capacity() const { return mBullets.size(); }
  // The renderer drawing `part` of `kind`'s look, or null.
  const Engine::InstancedMeshRenderer* PartRenderer(const std::string& kind, size_t part) const;

 protected:
  void Update() override;      // moves and sweeps every flying bullet
  void LateUpdate() override;  // places the drawn copies, shots of this frame included

 private:
  static Projectiles* Make();
  void BuildLooks();
  void Step(uint32_t index, float dt);
  void Free(uint32_t index);

  std::vector<Projectile> mBullets;
  HullGrid mHulls;  // the combatants as this frame's pass finds them
  std::vector<uint32_t> mFreeSlots;
  // Per kind, the renderers of its parts.
  std::vector<std::vector<Engine::Ref<Engine::InstancedMeshRenderer>>> mLooks;
  int mFlying = 0;
  uint32_t mSerial = 0;  // of the latest shot
};

}  // namespace Game
