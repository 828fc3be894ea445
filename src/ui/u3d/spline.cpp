/*
 * Evaluates a smooth curve through control points and sweeps a circle along it to make a tube
 * mesh. A query maps t to a span and a position within it, blends the four points around that span
 * in local space, and applies the owner's transform when a world result is wanted. Nearest point
 * and length are found numerically from samples of the same evaluation. The tube is built from
 * local samples, so its path is in the spline's local space.
 */
#include "ui/u3d/spline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

namespace App::U3D {
namespace {

constexpr int kNearestSamplesPerSpan = 16;
// Each step keeps two thirds of the bracket, so 24 steps shrink it to about 0.00006 of its
// starting width.
constexpr int kNearestRefineSteps = 24;
constexpr int kLengthSamplesPerSpan = 16;

// Gives p1 at u = 0 and p2 at u = 1; p0 and p3 only shape the slopes, which is (p2 - p0) / 2 at
// p1.
Engine::Vector3 CatmullRom(Engine::Vector3 p0, Engine::Vector3 p1, Engine::Vector3 p2,
                           Engine::Vector3 p3, float u) {
  const float u2 = u * u;
  const float u3 = u2 * u;
  return (p1 * 2.0f + (p2 - p0) * u + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * u2 +
          (p1 * 3.0f - p0 - p2 * 3.0f + p3) * u3) *
         0.5f;
}

// The derivative by u within one span; TangentLocal converts it to the whole curve's t.
Engine::Vector3 CatmullRomDerivative(Engine::Vector3 p0, Engine::Vector3 p1, Engine::Vector3 p2,
                                     Engine::Vector3 p3, float u) {
  return ((p2 - p0) + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * (2.0f * u) +
          (p1 * 3.0f - p0 - p2 * 3.0f + p3) * (3.0f * u * u)) *
         0.5f;
}

}  // namespace

void Spline::SetPoints(std::vector<Engine::Vector3> local_points) {
  mPoints = std::move(local_points);
}

int Spline::SpanCount() const {
  return std::max(static_cast<int>(mPoints.size()) - 1, 0);
}

// Clamping makes the end points their own neighbours: index -1 gives the first point and one past
// the end gives the last. Needs at least one point.
Engine::Vector3 Spline::Point(int i) const {
  const int last = static_cast<int>(mPoints.size()) - 1;
  return mPoints[static_cast<size_t>(std::clamp(i, 0, last))];
}

// Needs at least one span. With 5 points there are 4 spans, so t = 0.6 gives s = 2.4, span 2 and u
// = 0.4. At t = 1 the span is held at 3 and u becomes 1, the end of the last span. A t that is not
// finite counts as 0.
void Spline::SpanOf(float t, int& span, float& u) const {
  const int spans = SpanCount();
  const float s = std::clamp(std::isfinite(t) ? t : 0.0f, 0.0f, 1.0f) * static_cast<float>(spans);
  span = std::min(static_cast<int>(std::floor(s)), spans - 1);
  u = s - static_cast<float>(span);
}

Engine::Vector3 Spline::EvaluateLocal(float t) const {
  if (mPoints.empty()) {
    return Engine::Vector3::Zero();
  }
  if (mPoints.size() == 1) {
    return mPoints[0];
  }
  int span = 0;
  float u = 0;
  SpanOf(t, span, u);
  return CatmullRom(Point(span - 1), Point(span), Point(span + 1), Point(span + 2), u);
}

Engine::Vector3 Spline::TangentLocal(float t) const {
  if (mPoints.size() < 2) {
    return Engine::Vector3::Zero();
  }
  int span = 0;
  float u = 0;
  SpanOf(t, span, u);
  // Chain rule: u runs through 0..1 once per span, so it changes SpanCount() times as fast as t.
  return CatmullRomDerivative(Point(span - 1), Point(span), Point(span + 1), Point(span + 2), u) *
         static_cast<float>(SpanCount());
}

Engine::Vector3 Spline::Evaluate(float t) const {
  return GetTransform()->TransformPoint(EvaluateLocal(t));
}

Engine::Vector3 Spline::Tangent(float t) const {
  return GetTransform()->TransformVector(TangentLocal(t));
}

void Spline::GetNearestPoint(Engine::Vector3 world, Engine::Vector3& point,
                             Engine::Vector3& tangent, float* t) const {
  // The search compares distances in the curve's local space, which spares a transform for each
  // sample.
  const Engine::Vector3 local = GetTransform()->InverseTransformPoint(world);
  auto dist2 = [&](float s) { return (EvaluateLocal(s) - local).SqrMagnitude(); };

  // Coarse samples, then a ternary search in the cells beside the best one.
  const int samples = std::max(SpanCount(), 1) * kNearestSamplesPerSpan;
  float best_t = 0;
  float best_d = std::numeric_limits<float>::max();
  for (int i = 0; i <= samples; ++i) {
    const float s = static_cast<float>(i) / static_cast<float>(samples);
    if (const float d = dist2(s); d < best_d) {
      best_d = d;
      best_t = s;
    }
  }
  const float cell = 1.0f / static_cast<float>(samples);
  // The bracket is one cell to each side of the best sample, cut off at the curve's ends. With 4
  // spans a cell is 1/64, and a best sample at t = 0 searches 0 to 1/64.
  float lo = std::max(best_t - cell, 0.0f);
  float hi = std::min(best_t + cell, 1.0f);
  for (int i = 0; i < kNearestRefineSteps; ++i) {
    const float a = lo + (hi - lo) / 3.0f;
    const float b = hi - (hi - lo) / 3.0f;
    // Drops the outer third next to the farther probe, which closes in on the minimum as long as
    // the bracket holds just one.
    if (dist2(a) < dist2(b)) {
      hi = b;
    } else {
      lo = a;
    }
  }
  float found = (lo + hi) * 0.5f;
  // Refinement may settle on a worse point if the bracket holds several minima; the coarse sample
  // then wins.
  if (dist2(found) > best_d) {
    found = best_t;
  }
  point = Evaluate(found);
  tangent = Tangent(found);
  if (t) {
    *t = found;
  }
}

Engine::Vector3 Spline::GetNearestSplinePoint(Engine::Vector3 world, Engine::Vector3& dir,
                                              float& t) const {
  Engine::Vector3 point;
  GetNearestPoint(world, point, dir, &t);
  return point;
}

// Adds up straight chords between world-space samples, so the transform's scale counts and curved
// parts come out slightly short. Without a span the loop does not run and the length is 0.
float Spline::Length() const {
  const int samples = SpanCount() * kLengthSamplesPerSpan;
  float length = 0;
  Engine::Vector3 prev = Evaluate(0);
  for (int i = 1; i <= samples; ++i) {
    const Engine::Vector3 p = Evaluate(static_cast<float>(i) / static_cast<float>(samples));
    length += Engine::Vector3::Distance(prev, p);
    prev = p;
  }
  return length;
}

void SplineExtrude::Rebuild() {
  // References set explicitly win over the components on the same object.
  Spline* spline = mSpline ? mSpline : GetComponent<Spline>();
  Engine::MeshRenderer* renderer = mRenderer ? mRenderer : GetComponent<Engine::MeshRenderer>();
  if (!spline || spline->SpanCount() < 1 || !renderer) {
    Engine::Log::Warning("SplineExtrude: no curve or renderer; mesh kept");
    return;
  }
  // The range may be given in either order: (0.8, 0.2) builds the same stretch as (0.2, 0.8).
  const float from = std::clamp(std::min(mRange.x, mRange.y), 0.0f, 1.0f);
  const float to = std::clamp(std::max(mRange.x, mRange.y), 0.0f, 1.0f);
  // Sampling density follows the displayed share: 4 spans at 12 samples over half the curve give
  // 24 steps and 25 path points. The minimum of 1 keeps the division by `steps` below valid.
  const int steps = std::max(
      1, static_cast<int>(std::ceil(static_cast<float>(spline->SpanCount() * mSamplesPerSpan) *
                                    std::max(to - from, 0.0f))));

  std::vector<Engine::SplinePoint> path;
  path.reserve(static_cast<size_t>(steps) + 1);
  for (int i = 0; i <= steps; ++i) {
    const float t = from + (to - from) * static_cast<float>(i) / static_cast<float>(steps);
    const Engine::Vector3 dir = spline->TangentLocal(t).Normalized();
    // An up vector nearly parallel to the path cannot orient the cross-section, so within about 18
    // degrees of vertical the forward axis takes its place.
    const bool vertical = std::abs(Engine::Vector3::Dot(dir, Engine::Vector3::Up())) > 0.95f;
    path.push_back({spline->EvaluateLocal(t),
                    vertical ? Engine::Vector3::Forward() : Engine::Vector3::Up(), 1.0f});
  }
  std::vector<Engine::Vector2> section;
  const int sides = std::max(mSides, 3);
  // The first corner is not repeated at the end, so the section holds exactly `sides` points.
  for (int i = 0; i < sides; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(sides);
    section.push_back({std::cos(a) * mRadius, std::sin(a) * mRadius});
  }
  mMesh = Engine::Mesh::ExtrudeAlongSpline(section, path, mInward, mUvLength);
  mMesh->name = "Tunnel";
  renderer->mMesh = mMesh;
}

}  // namespace App::U3D
