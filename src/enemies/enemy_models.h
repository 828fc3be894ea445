#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/mesh.h"

// Low-poly building blocks of the enemy models (object space, +z forward).
namespace Game::EnemyModels {

using MeshPtr = std::shared_ptr<Engine::Mesh>;

// A cylinder along z, `length` long, centred on the origin.
MeshPtr Tube(float radius, float length, int segments = 8);
// A ring of `segments` blocks in the xz plane.
MeshPtr Ring(float radius, float thickness, int segments = 16);
// A lumpy rock of about `radius`; `seed` picks its shape.
MeshPtr Rock(float radius, unsigned seed);
// A ball with `segments` around and `rings` from pole to pole.
MeshPtr Ball(float radius, int segments = 12, int rings = 8);

Engine::Matrix4x4 At(Engine::Vector3 pos, Engine::Vector3 euler = Engine::Vector3::Zero(),
                     Engine::Vector3 scale = Engine::Vector3::One());

// Collects one model's parts by material: a lit hull tinted per part, and unlit glowing parts.
class Kit {
 public:
  void Hull(const MeshPtr& mesh, const Engine::Matrix4x4& m, Engine::Color tint,
            bool mirror = false);
  void Glow(const MeshPtr& mesh, const Engine::Matrix4x4& m,
            Engine::Color tint = Engine::Color::White(), bool mirror = false);

  bool HasGlow() const { return !mGlow.empty(); }
  // Flat-shaded, merged hull; null when empty.
  MeshPtr HullMesh() const;
  MeshPtr GlowMesh() const;

 private:
  static void Add(std::vector<Engine::MeshPart>& parts, const MeshPtr& mesh,
                  const Engine::Matrix4x4& m, Engine::Color tint, bool mirror);

  std::vector<Engine::MeshPart> mHull;
  std::vector<Engine::MeshPart> mGlow;
};

}  // namespace Game::EnemyModels
