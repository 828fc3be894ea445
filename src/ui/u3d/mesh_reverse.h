#pragma once

#include "engine/core/component.h"

namespace Engine {
class MeshRenderer;
class MeshCollider;
}  // namespace Engine

namespace App::U3D {

// Turns a mesh inside out (reverses the triangle index list and negates the
// normals), e.g. so a tube is seen from inside, and optionally replaces the
// mesh collider it added before with one built from the flipped mesh.
class MeshReverse : public Engine::Behaviour {
 public:
  Engine::MeshRenderer* mMeshFilter = nullptr;
  bool mIsAddMeshCollider = true;
  bool mInvokeOnStart = true;

  void Setup();
  Engine::MeshCollider* AddedCollider() const { return mMeshCollider.Get(); }
  int FlipCount() const { return mFlipCount; }

 protected:
  void Start() override;

 private:
  Engine::Ref<Engine::MeshCollider> mMeshCollider;
  int mFlipCount = 0;
};

}  // namespace App::U3D
