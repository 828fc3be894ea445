#pragma once

#include <vector>

#include "engine/math/vector3.h"
#include "stage/course.h"

namespace App::U3D {
class Spline;
}

namespace Game::Stage {

// A polyline in xz with the highest allowed ground at each point.
struct Corridor {
  std::vector<Engine::Vector3> points;  // y = ground ceiling there

  // Distance in xz to the corridor and the ceiling at the nearest point.
  void Nearest(float x, float z, float& distance, float& ceiling) const;
};

// Where a course's pieces lie, planned from its tunnel before anything else is built.
struct Layout {
  Engine::Vector3 mouth;
  Engine::Vector3 mouth_dir;
  Engine::Vector3 chamber;
  Engine::Vector3 end_dir;
  Corridor corridor;  // the flight lane from the start along the tunnel
  float z_min = 0;    // the ground's extent along z
  float z_max = 0;
};

// The layout of course `d` whose tunnel runs along `spline`.
Layout PlanLayout(const CourseData& d, const App::U3D::Spline& spline);

}  // namespace Game::Stage
