/*
 * Tests the gradients and curves that style a ribbon, then the two renderers that build one. A
 * trail records points as its object moves and drops them with age, while a line takes a fixed
 * list of positions. Both turn their points into camera-facing geometry with a vertex pair per
 * point and two triangles per segment, so the tests can read widths and colours straight from the
 * vertices without a GL context.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/render/gradient.h"
#include "engine/render/trail_renderer.h"
#include "support/world_fixture.h"

namespace Testing {
namespace {

using Engine::Color;
using Engine::Vector3;

// Eye at z = -10 looking along +z. The test points lie in the z = 0 plane, so their ribbons are
// seen face on.
const Engine::CameraView kViewFromMinusZ{
    {0, 0, -10}, Vector3::Right(), Vector3::Up(), Vector3::Forward()};

// Keys are passed out of order on purpose. Time 0.25 is halfway between red at 0 and green at 0.5,
// and 0.75 is halfway from opaque green to transparent blue, so alpha blends to 0.5 as well.
TEST(ColorGradientTest, InterpolatesBetweenKeysAndHoldsBeyond) {
  const Engine::ColorGradient g(
      {{1.0f, Color(0, 0, 1, 0)}, {0.0f, Color(1, 0, 0, 1)}, {0.5f, Color(0, 1, 0, 1)}});
  ASSERT_EQ(g.Keys().size(), 3u);
  EXPECT_EQ(g.Keys().front().time, 0.0f);  // sorted
  EXPECT_EQ(g.Evaluate(-1), Color(1, 0, 0, 1));
  EXPECT_EQ(g.Evaluate(0.25f), Color(0.5f, 0.5f, 0, 1));
  EXPECT_EQ(g.Evaluate(0.75f), Color(0, 0.5f, 0.5f, 0.5f));
  EXPECT_EQ(g.Evaluate(2), Color(0, 0, 1, 0));
  // NaN compares false with every key time, so a plain search has no defined place for it. The
  // expected answer is the first key.
  EXPECT_EQ(g.Evaluate(std::nanf("")), Color(1, 0, 0, 1));
  // Without keys the gradient is plain white, which leaves a colour unchanged when multiplied.
  EXPECT_EQ(Engine::ColorGradient().Evaluate(0.3f), Color::White());
}

TEST(FloatCurveTest, InterpolatesAndDefaultsToOne) {
  // From 2 down to 0, so a quarter of the way gives 2 - 2 * 0.25 = 1.5. Times past the end hold
  // the last value.
  const Engine::FloatCurve curve = Engine::FloatCurve::Linear(2, 0);
  EXPECT_FLOAT_EQ(curve.Evaluate(0.25f), 1.5f);
  EXPECT_FLOAT_EQ(curve.Evaluate(5), 0.0f);
  EXPECT_FLOAT_EQ(Engine::FloatCurve().Evaluate(0.5f), 1.0f);
  EXPECT_FLOAT_EQ(Engine::FloatCurve::Constant(3).Evaluate(0.9f), 3.0f);
}

class TrailRendererTest : public WorldFixture {
 protected:
  // The tests below depend on these two numbers: points live for one second and lie at least half
  // a unit apart.
  void SetUp() override {
    WorldFixture::SetUp();
    mObject = Engine::GameObject::Create("Ship");
    mTrail = mObject->AddComponent<Engine::TrailRenderer>();
    mTrail->mTime = 1.0f;
    mTrail->mMinVertexDistance = 0.5f;
  }

  // The move comes before the step, so the trail samples the new position in that same frame.
  void MoveAndStep(Vector3 position) {
    mObject->GetTransform()->SetPosition(position);
    Step();
  }

  Engine::GameObject* mObject = nullptr;
  Engine::TrailRenderer* mTrail = nullptr;
};

// Distance is measured from the last recorded point, not from the previous frame. Single moves
// here are about 0.2, yet the one to 0.6 leaves a point because it is 0.6 away from the first.
TEST_F(TrailRendererTest, LeavesPointsOnlyAfterMinVertexDistance) {
  MoveAndStep({0, 0, 0});
  MoveAndStep({0.2f, 0, 0});
  MoveAndStep({0.4f, 0, 0});
  EXPECT_EQ(mTrail->PositionCount(), 1);
  MoveAndStep({0.6f, 0, 0});
  ASSERT_EQ(mTrail->PositionCount(), 2);
  EXPECT_EQ(mTrail->GetPosition(0), Vector3(0, 0, 0));
  EXPECT_EQ(mTrail->GetPosition(1), Vector3(0.6f, 0, 0));
}

// Moves of one unit exceed the minimum distance, so each step leaves a point, and the 30 steps
// have to fit within the one-second lifetime. After 0.6 s at rest the oldest have expired; after
// 1.2 s even the newest has.
TEST_F(TrailRendererTest, PointsExpireAfterTrailTime) {
  for (int i = 0; i < 30; ++i) {
    MoveAndStep({static_cast<float>(i), 0, 0});
  }
  EXPECT_EQ(mTrail->PositionCount(), 30);
  StepSeconds(0.6);  // standing still: no new points
  EXPECT_LT(mTrail->PositionCount(), 30);
  EXPECT_GT(mTrail->PositionCount(), 0);
  StepSeconds(0.6);
  EXPECT_EQ(mTrail->PositionCount(), 0);
}

// Switching emission off stops new points but keeps the two already laid down. An empty trail
// reports no bounds.
TEST_F(TrailRendererTest, NotEmittingLeavesNoPointsAndClearEmpties) {
  MoveAndStep({0, 0, 0});
  MoveAndStep({1, 0, 0});
  mTrail->mEmitting = false;
  MoveAndStep({2, 0, 0});
  MoveAndStep({3, 0, 0});
  EXPECT_EQ(mTrail->PositionCount(), 2);
  mTrail->Clear();
  EXPECT_EQ(mTrail->PositionCount(), 0);
  Engine::Bounds bounds;
  EXPECT_FALSE(mTrail->GetWorldBounds(bounds));
}

TEST_F(TrailRendererTest, RibbonNarrowsAndFadesWithAge) {
  mTrail->mStartWidth = 1.0f;
  mTrail->mEndWidth = 0.0f;
  mTrail->mColorGradient = Engine::ColorGradient::Linear(Color(1, 1, 1, 1), Color(1, 1, 1, 0));
  MoveAndStep({0, 0, 0});
  // Standing still ages the first point without adding another.
  StepSeconds(0.25);
  MoveAndStep({2, 0, 0});  // head, new

  Engine::DynamicGeometry geometry;
  mTrail->BuildCameraFacing(kViewFromMinusZ, geometry);
  ASSERT_EQ(geometry.vertices.size(), 4u);  // two points, a pair each
  // Two points make one segment, which is two triangles.
  ASSERT_EQ(geometry.indices.size(), 6u);
  const float old_width =
      Vector3::Distance(geometry.vertices[0].position, geometry.vertices[1].position);
  const float new_width =
      Vector3::Distance(geometry.vertices[2].position, geometry.vertices[3].position);
  // The old point is a little over 0.25 s old.
  EXPECT_NEAR(new_width, 1.0f, 0.05f);
  // Width and alpha fall linearly over the one-second life. At an age of about 0.28 s the width is
  // 1 - 0.28 = 0.72 and alpha is 0.72 * 255, about 184. Vertices run from oldest to newest, so
  // pair 0 and 1 is the old point.
  EXPECT_NEAR(old_width, 0.72f, 0.05f);
  EXPECT_NEAR(geometry.vertices[0].color.a, 184, 12);
  EXPECT_EQ(geometry.vertices[2].color.a, 255);
  // Facing the camera: the pair spreads across the line of sight.
  EXPECT_NEAR(geometry.vertices[2].position.z, geometry.vertices[3].position.z, 1e-5f);

  Engine::Bounds bounds;
  ASSERT_TRUE(mTrail->GetWorldBounds(bounds));
  EXPECT_TRUE(bounds.Contains({0, 0, 0}));
  EXPECT_TRUE(bounds.Contains({2, 0, 0}));
}

class LineRendererTest : public WorldFixture {
 protected:
  Engine::LineRenderer* MakeLine() {
    auto* line = Engine::GameObject::Create("Line")->AddComponent<Engine::LineRenderer>();
    // Two segments of equal length with a right-angle corner, so the middle point is halfway along
    // the line.
    line->mPositions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    return line;
  }
};

TEST_F(LineRendererTest, WidthsAndColoursBlendFromStartToEnd) {
  Engine::LineRenderer* line = MakeLine();
  line->mStartWidth = 0.2f;
  line->mEndWidth = 0.6f;
  line->mStartColor = Color::Red();
  line->mEndColor = Color::Blue();
  Engine::DynamicGeometry geometry;
  line->BuildCameraFacing(kViewFromMinusZ, geometry);
  // Three points give three pairs, and two segments give 2 * 6 = 12 indices.
  ASSERT_EQ(geometry.vertices.size(), 6u);
  EXPECT_EQ(geometry.indices.size(), 12u);
  EXPECT_NEAR(Vector3::Distance(geometry.vertices[0].position, geometry.vertices[1].position), 0.2f,
              1e-4f);
  EXPECT_NEAR(Vector3::Distance(geometry.vertices[4].position, geometry.vertices[5].position), 0.6f,
              1e-4f);
  EXPECT_EQ(geometry.vertices[0].color, (Engine::Color32{255, 0, 0, 255}));
  // Halfway between red and blue: 127.5 rounds up to 128 in both channels.
  EXPECT_EQ(geometry.vertices[2].color, (Engine::Color32{128, 0, 128, 255}));
  EXPECT_EQ(geometry.vertices[5].color, (Engine::Color32{0, 0, 255, 255}));
}

// Closing the loop repeats the first point as a fourth pair and adds a third segment, hence 8
// vertices and 18 indices.
TEST_F(LineRendererTest, LoopClosesBackToTheFirstPoint) {
  Engine::LineRenderer* line = MakeLine();
  line->mLoop = true;
  Engine::DynamicGeometry geometry;
  line->BuildCameraFacing(kViewFromMinusZ, geometry);
  ASSERT_EQ(geometry.vertices.size(), 8u);
  EXPECT_EQ(geometry.indices.size(), 18u);
  // Midpoints are compared because they recover the line's own points, whatever way the pairs
  // spread at either end.
  const Vector3 first = (geometry.vertices[0].position + geometry.vertices[1].position) * 0.5f;
  const Vector3 last = (geometry.vertices[6].position + geometry.vertices[7].position) * 0.5f;
  EXPECT_EQ(first, last);
}

// Points span x from 0 to 1. In world space, the default, the object's position is ignored and the
// centre is 0.5; in local space the offset of 10 is added.
TEST_F(LineRendererTest, LocalSpacePointsFollowTheObject) {
  Engine::LineRenderer* line = MakeLine();
  line->GetTransform()->SetPosition({10, 0, 0});
  Engine::Bounds bounds;
  ASSERT_TRUE(line->GetWorldBounds(bounds));
  EXPECT_NEAR(bounds.center.x, 0.5f, 1e-4f);
  line->mUseWorldSpace = false;
  ASSERT_TRUE(line->GetWorldBounds(bounds));
  EXPECT_NEAR(bounds.center.x, 10.5f, 1e-4f);
}

TEST_F(LineRendererTest, FewerThanTwoPointsDrawNothing) {
  Engine::LineRenderer* line = MakeLine();
  // One point has no direction to span a ribbon along, so neither geometry nor bounds are
  // produced.
  line->mPositions.resize(1);
  Engine::DynamicGeometry geometry;
  line->BuildCameraFacing(kViewFromMinusZ, geometry);
  EXPECT_TRUE(geometry.vertices.empty());
  Engine::Bounds bounds;
  EXPECT_FALSE(line->GetWorldBounds(bounds));
}

}  // namespace
}  // namespace Testing
