#pragma once

#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector3.h"
#include "engine/render/gradient.h"
#include "engine/render/renderer.h"

namespace Engine {

// A camera-facing ribbon behind a moving object. A point is left each time
// the object has moved `mMinVertexDistance` since the last one (so a still
// object's trail runs out) and lives
// `mTime` seconds of scaled time; width and colour follow a point's age
// (0 = new at the object, 1 = about to expire).
class TrailRenderer : public Renderer {
 public:
  float mTime = 5.0f;
  float mStartWidth = 1.0f;
  float mEndWidth = 0.0f;
  ColorGradient mColorGradient;
  float mMinVertexDistance = 0.1f;
  bool mEmitting = true;

  void Clear();
  // The points left behind, oldest first (the object's current position,
  // drawn as the head while emitting, is not among them).
  int PositionCount() const { return static_cast<int>(mPoints.size()); }
  Vector3 GetPosition(int index) const;

  bool GetWorldBounds(Bounds& out) const override;
  void BuildCameraFacing(const CameraView& view, DynamicGeometry& out) const override;

 protected:
  void LateUpdate() override;
  const Material& DefaultMaterial() const override;

 private:
  void ExpirePoints(float now);
  float AgeFraction(size_t index, float now) const;

  std::vector<Vector3> mPoints;  // world space, oldest first
  std::vector<float> mTimes;     // Time::time() when each point was left
  Vector3 mLastLeft;             // the newest point ever left (it may have expired)
  bool mHasLastLeft = false;
  mutable std::vector<Vector3> mDrawPoints;
  mutable std::vector<float> mDrawTimes;
};

// A camera-facing polyline through `mPositions` (world space, or the
// object's local space), width and colour blended from start to end.
class LineRenderer : public Renderer {
 public:
  std::vector<Vector3> mPositions;
  bool mUseWorldSpace = true;
  float mStartWidth = 0.1f;
  float mEndWidth = 0.1f;
  Color mStartColor = Color::White();
  Color mEndColor = Color::White();
  bool mLoop = false;

  bool GetWorldBounds(Bounds& out) const override;
  void BuildCameraFacing(const CameraView& view, DynamicGeometry& out) const override;

 protected:
  const Material& DefaultMaterial() const override;

 private:
  const std::vector<Vector3>& WorldPoints() const;

  mutable std::vector<Vector3> mWorldPoints;
};

}  // namespace Engine
