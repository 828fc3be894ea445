#pragma once

#include <vector>

#include "engine/core/object.h"
#include "engine/math/vector2.h"

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

namespace Game::Stage {

struct CourseData;
struct Layout;

// The terrain mesh's vertex heights, sampled the way its triangles run, so
// that what stands on the ground stands on the drawn surface.
struct TerrainGrid {
  std::vector<float> heights;  // row-major, rows along z
  int columns = 0;
  int rows = 0;
  Engine::Vector2 size;
  float z_center = 0;

  // The drawn ground's height at course position (x, z); 0 on an empty grid.
  float Height(float x, float z) const;
};

// Builds the ground of course `d` under `root`: the terrain with its collider and the rock
// needles beside the lane. Both are added to `outside` (shown only outside the tube).
TerrainGrid BuildTerrain(const CourseData& d, const Layout& l, Engine::Transform* root,
                         std::vector<Engine::Ref<Engine::GameObject>>& outside);

}  // namespace Game::Stage
