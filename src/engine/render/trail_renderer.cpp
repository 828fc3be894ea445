/*
 * Builds camera-facing ribbons from points dropped by a moving object or from a given list of
 * positions. The trail drops and expires points in LateUpdate, keeping positions and times in two
 * parallel vectors; drawing works on scratch copies, so it leaves the trail itself alone. The line
 * converts its positions to world space on demand. Both pass points with width and colour
 * functions to AddRibbon, and share one unlit, transparent default material.
 */
#include "engine/render/trail_renderer.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/math/mathf.h"

namespace Engine {
namespace {

const Material& UnlitRibbonMaterial() {
  static const Material material = [] {
    Material m;
    m.mName = "Default-Line";
    m.mLit = false;
    m.mTransparent = true;
    return m;
  }();
  return material;
}

// Boxes the points and grows the box by `half_width` on every side, since the ribbon may turn
// towards any camera. Leaves `out` alone when there are no points.
bool PointsBounds(const std::vector<Vector3>& points, float half_width, Bounds& out) {
  if (points.empty()) {
    return false;
  }
  Vector3 lo = points[0];
  Vector3 hi = points[0];
  for (const Vector3& p : points) {
    lo = Vector3::Min(lo, p);
    hi = Vector3::Max(hi, p);
  }
  const Vector3 pad = Vector3::One() * std::max(half_width, 0.0f);
  out.SetMinMax(lo - pad, hi + pad);
  return true;
}

}  // namespace

void TrailRenderer::Clear() {
  mPoints.clear();
  mTimes.clear();
  // Without this the next point would wait until the object is far enough from the old spot.
  mHasLastLeft = false;
}

Vector3 TrailRenderer::GetPosition(int index) const {
  if (index < 0 || index >= PositionCount()) {
    return Vector3::Zero();
  }
  return mPoints[static_cast<size_t>(index)];
}

void TrailRenderer::LateUpdate() {
  const float now = Time::time();
  ExpirePoints(now);
  if (!mEmitting || !(mTime > 0.0f)) {
    return;
  }
  const Vector3 head = GetTransform()->Position();
  const float min_distance = std::max(mMinVertexDistance, 0.0f);
  if (!mHasLastLeft || Vector3::Distance(mLastLeft, head) >= min_distance) {
    mPoints.push_back(head);
    mTimes.push_back(now);
    mLastLeft = head;
    mHasLastLeft = true;
  }
}

void TrailRenderer::ExpirePoints(float now) {
  size_t expired = 0;
  // The oldest points come first, so the scan stops at the first one still alive.
  while (expired < mTimes.size() && now - mTimes[expired] > mTime) {
    ++expired;
  }
  if (expired > 0) {
    mPoints.erase(mPoints.begin(), mPoints.begin() + static_cast<std::ptrdiff_t>(expired));
    mTimes.erase(mTimes.begin(), mTimes.begin() + static_cast<std::ptrdiff_t>(expired));
  }
}

// Reads `mDrawTimes`, so BuildCameraFacing must have filled it. With a lifetime of 5, a point 2
// seconds old gives 0.4, and widths 1 to 0 make the ribbon 0.6 wide there.
float TrailRenderer::AgeFraction(size_t index, float now) const {
  return mTime > 0.0f ? Mathf::Clamp01((now - mDrawTimes[index]) / mTime) : 1.0f;
}

bool TrailRenderer::GetWorldBounds(Bounds& out) const {
  if (mPoints.empty()) {
    return false;
  }
  if (!PointsBounds(mPoints, std::max(mStartWidth, mEndWidth) * 0.5f, out)) {
    return false;
  }
  if (mEmitting) {
    out.Encapsulate(GetTransform()->Position());
  }
  return true;
}

void TrailRenderer::BuildCameraFacing(const CameraView& view, DynamicGeometry& out) const {
  const float now = Time::time();
  mDrawPoints.assign(mPoints.begin(), mPoints.end());
  mDrawTimes.assign(mTimes.begin(), mTimes.end());
  const Vector3 head = GetTransform()->Position();
  // Joins the ribbon to the object between dropped points; the equality test avoids a zero-length
  // last segment.
  if (mEmitting && !mDrawPoints.empty() && !(mDrawPoints.back() == head)) {
    mDrawPoints.push_back(head);
    mDrawTimes.push_back(now);
  }
  out.AddRibbon(
      view, mDrawPoints,
      [this, now](size_t i) { return Mathf::Lerp(mStartWidth, mEndWidth, AgeFraction(i, now)); },
      [this, now](size_t i) { return mColorGradient.Evaluate(AgeFraction(i, now)); }, false);
}

const Material& TrailRenderer::DefaultMaterial() const {
  return UnlitRibbonMaterial();
}

const std::vector<Vector3>& LineRenderer::WorldPoints() const {
  if (mUseWorldSpace) {
    return mPositions;
  }
  const Matrix4x4 to_world = GetTransform()->LocalToWorldMatrix();
  // The buffer is reused, so the returned contents hold only until the next call.
  mWorldPoints.resize(mPositions.size());
  for (size_t i = 0; i < mPositions.size(); ++i) {
    mWorldPoints[i] = to_world.MultiplyPoint3x4(mPositions[i]);
  }
  return mWorldPoints;
}

bool LineRenderer::GetWorldBounds(Bounds& out) const {
  if (mPositions.size() < 2) {
    return false;
  }
  return PointsBounds(WorldPoints(), std::max(mStartWidth, mEndWidth) * 0.5f, out);
}

void LineRenderer::BuildCameraFacing(const CameraView& view, DynamicGeometry& out) const {
  const std::vector<Vector3>& points = WorldPoints();
  const size_t n = points.size();
  if (n < 2) {
    return;
  }
  // Blending goes by index, not by distance: with 5 points, point 1 is at 0.25 however far apart
  // they lie. Having at least two points keeps the divisor above zero.
  const float last = static_cast<float>(n - 1);
  out.AddRibbon(
      view, points,
      [this, last](size_t i) { return Mathf::Lerp(mStartWidth, mEndWidth, i / last); },
      [this, last](size_t i) { return Color::Lerp(mStartColor, mEndColor, i / last); }, mLoop);
}

const Material& LineRenderer::DefaultMaterial() const {
  return UnlitRibbonMaterial();
}

}  // namespace Engine
