/*
 * Plans where the mouth, the chamber and the ground lie by sampling the tunnel's spline.
 * PlanLayout also fills the corridor, whose Nearest then answers how far a ground position is from
 * the lane and how high the terrain may rise there.
 */
#include "stage/course_layout.h"

#include <algorithm>
#include <cmath>

#include "engine/math/vector2.h"
#include "ui/u3d/spline.h"

namespace Game::Stage {
namespace {

using Engine::Vector2;
using Engine::Vector3;

constexpr float kLaneClearance = 12.0f;  // terrain stays this far below the tunnel

}  // namespace

// Projects the position onto each segment and keeps the closest. For a segment from (0, 0) to (10,
// 0) with ceilings 50 and 60, the position (4, 3) gives t = 0.4, distance 3 and ceiling 54.
void Corridor::Nearest(float x, float z, float& distance, float& ceiling) const {
  float best = 1e30f;
  ceiling = 0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const Vector2 a(points[i].x, points[i].z);
    const Vector2 b(points[i + 1].x, points[i + 1].z);
    const Vector2 ab = b - a;
    const float len2 = Vector2::Dot(ab, ab);
    // Repeated points give a segment of length 0, which would divide by zero.
    const float t =
        len2 > 0 ? std::clamp(Vector2::Dot(Vector2(x, z) - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    const Vector2 q = a + ab * t;
    const float d2 = (Vector2(x, z) - q).SqrMagnitude();
    if (d2 < best) {
      best = d2;
      ceiling = points[i].y + (points[i + 1].y - points[i].y) * t;
    }
  }
  distance = std::sqrt(best);
}

Layout PlanLayout(const CourseData& d, const App::U3D::Spline& spline) {
  Layout l;
  const float r = d.tube.radius;
  const float big_r = d.tube.chamber_radius;
  l.mouth = spline.Evaluate(0);
  l.mouth_dir = spline.Tangent(0).Normalized();
  l.end_dir = spline.Tangent(1).Normalized();
  // Puts the tunnel's end rim on the chamber's sphere: radii 13 and 5 give an offset of 12.
  l.chamber = spline.Evaluate(1) + l.end_dir * std::sqrt(big_r * big_r - r * r);

  // Start -> a run-up in front of the mouth -> along the tunnel.
  const float start_ceiling = d.start_center.y - d.start_size.y * 0.5f - 35.0f;
  const Vector3 run_up = l.mouth - l.mouth_dir * 250.0f;
  auto& pts = l.corridor.points;
  pts.push_back({d.start_center.x, start_ceiling, d.start_center.z - d.terrain.margin});
  pts.push_back({d.start_center.x, start_ceiling, d.start_center.z});
  pts.push_back({run_up.x, l.mouth.y - r - kLaneClearance, run_up.z});
  constexpr int kSamples = 48;
  for (int i = 0; i <= kSamples; ++i) {
    const Vector3 p = spline.Evaluate(static_cast<float>(i) / kSamples);
    pts.push_back({p.x, p.y - r - kLaneClearance, p.z});
  }
  l.z_min = l.z_max = d.start_center.z;
  for (const Vector3& p : pts) {
    l.z_min = std::min(l.z_min, p.z);
    l.z_max = std::max(l.z_max, p.z);
  }
  l.z_min = std::min(l.z_min, d.start_center.z - d.terrain.margin);
  l.z_max = std::max(l.z_max, l.chamber.z + big_r) + d.terrain.margin;
  return l;
}

}  // namespace Game::Stage
