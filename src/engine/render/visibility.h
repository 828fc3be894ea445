#pragma once

namespace Engine {

class World;

// Decides which renderers some camera sees. Runs in every backend (the
// null one too) from the frame's visibility hook, so rules built on
// onBecameVisible / onBecameInvisible behave the same headless.
class VisibilitySystem {
 public:
  // Tests every enabled renderer of `world` against the frustum of each
  // camera pass whose culling mask holds its layer, then fires the
  // handlers of those whose visibility changed. Uses Screen's size for the
  // cameras' viewports.
  static void Update(World& world);
};

}  // namespace Engine
