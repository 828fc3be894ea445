/*
 * Flips a renderer's mesh in place and can build a collider from the result; a second Setup turns
 * the mesh back.
 */
#include "ui/u3d/mesh_reverse.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

namespace App::U3D {

void MeshReverse::Start() {
  if (mInvokeOnStart) {
    Setup();
  }
}

void MeshReverse::Setup() {
  Engine::MeshRenderer* renderer = mMeshFilter ? mMeshFilter : GetComponent<Engine::MeshRenderer>();
  if (!renderer || !renderer->mMesh) {
    Engine::Log::Warning("MeshReverse: no mesh to flip");
    return;
  }
  // This is a reference, so other users of the same mesh see the flip too.
  Engine::Mesh& mesh = *renderer->mMesh;
  // Reversing the whole list also reverses each triangle's winding: 0 1 2, 2 1 3 becomes 3 1 2, 2
  // 1 0.
  std::reverse(mesh.indices.begin(), mesh.indices.end());
  for (Engine::Vector3& n : mesh.normals) {
    n = -n;
  }
  mesh.Touch();
  mFlipCount++;

  if (!mIsAddMeshCollider) {
    return;
  }
  if (mMeshCollider) {
    Engine::Destroy(mMeshCollider.Get());
  }
  auto* collider = GetGameObject()->AddComponent<Engine::MeshCollider>();
  collider->SetMesh(mesh.positions, mesh.indices);
  mMeshCollider = collider;
}

}  // namespace App::U3D
