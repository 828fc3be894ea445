#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/math/matrix4x4.h"
#include "engine/math/plane.h"
#include "engine/math/rect.h"
#include "engine/render/renderer.h"

namespace Engine {

class Camera;
class World;

// One camera's part of a frame: what it sees and where on the target.
struct CameraPass {
  Camera* camera = nullptr;
  bool overlay = false;  // draws over its base camera, clearing depth only
  Rect viewport;         // whole pixels, inside the target
  Matrix4x4 view;
  Matrix4x4 projection;
  Matrix4x4 view_projection;
  std::array<Plane, 6> frustum;
  uint32_t culling_mask = 0;
  CameraView eye;

  bool Sees(int layer, const Bounds& bounds) const;
};

// The frame's camera passes in drawing order: enabled base cameras of
// `world` by depth (stable for equal depths), each followed by the enabled
// overlay cameras of its stack, which share its viewport. Cameras with an
// empty viewport are left out. Reuses `out`'s storage.
void BuildCameraPasses(const World& world, int target_width, int target_height,
                       std::vector<CameraPass>& out);

// Projection of `camera` for a viewport of the given aspect.
Matrix4x4 CameraProjection(const Camera& camera, float aspect);

}  // namespace Engine
