#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace Engine {
class MeshRenderer;
struct Mesh;
}  // namespace Engine

namespace App::U3D {

// A Catmull-Rom curve through control points in the owner's local space.
// The curve parameter t runs 0..1 over the whole curve (uniform per span);
// the end points are their own neighbours.
class Spline : public Engine::Component {
 public:
  Engine::Vector3 mScale{1, 1, 1};  // kept for data compatibility; no effect on queries
  bool mExecScaling = false;

  void SetPoints(std::vector<Engine::Vector3> local_points);
  const std::vector<Engine::Vector3>& Points() const { return mPoints; }
  int SpanCount() const;

  Engine::Vector3 EvaluateLocal(float t) const;
  Engine::Vector3 TangentLocal(float t) const;  // d(position)/dt, local space
  // World-space position and tangent (not normalised) at t in [0, 1].
  Engine::Vector3 Evaluate(float t) const;
  Engine::Vector3 Tangent(float t) const;
  Engine::Vector3 GetPositionFromTime(float t) const { return Evaluate(t); }
  Engine::Vector3 GetDirectionFromTime(float t) const { return Tangent(t); }

  // Nearest curve point to `world` (coarse samples, then refinement).
  void GetNearestPoint(Engine::Vector3 world, Engine::Vector3& point, Engine::Vector3& tangent,
                       float* t = nullptr) const;
  Engine::Vector3 GetNearestSplinePoint(Engine::Vector3 world, Engine::Vector3& dir,
                                        float& t) const;
  // Approximate arc length in world units.
  float Length() const;

 private:
  void SpanOf(float t, int& span, float& u) const;
  Engine::Vector3 Point(int i) const;

  std::vector<Engine::Vector3> mPoints;
};

// Builds a tube mesh along a Spline of the same object into its
// MeshRenderer: a circle of `mRadius` swept over the display range
// (curve fractions). `mInward` makes the inside the front face.
class SplineExtrude : public Engine::Component {
 public:
  Spline* mSpline = nullptr;
  Engine::MeshRenderer* mRenderer = nullptr;
  float mRadius = 20.0f;
  int mSides = 16;
  int mSamplesPerSpan = 12;
  Engine::Vector2 mRange{0, 1};
  bool mInward = false;
  float mUvLength = 40.0f;

  void SetDisplayRange(Engine::Vector2 range) { mRange = range; }
  // Rebuilds the mesh; keeps the old one when there is no curve.
  void Rebuild();
  std::shared_ptr<Engine::Mesh> BuiltMesh() const { return mMesh; }

 private:
  std::shared_ptr<Engine::Mesh> mMesh;
};

}  // namespace App::U3D
