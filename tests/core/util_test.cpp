/*
 * Checks the helpers in App::Util and App::Ext: tracing, time text, angles and headings, a spline,
 * segment crossing, random ranges, a clock and scene-object helpers. The pure functions are tested
 * with plain tables of inputs and expected results. Those that need objects or layers use
 * UtilWorldTest, which supplies a world and resets the layer names afterwards. The tracing and
 * random tests change process-wide state, so the first restores the log and the others seed the
 * generator themselves.
 */
#include "core/util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/math/random.h"
#include "world_fixture.h"

namespace {

using App::Util;
using Engine::Vector2;
using Engine::Vector3;

constexpr float kPi = 3.1415927f;

// Compares per axis, so a failure shows which component is off; the tolerance is a parameter
// because the slope checks are coarser than the rest.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(UtilTest, TraceTextIsBuiltAndWrittenOnlyWhileTracing) {
  std::vector<std::string> written;
  const Engine::LogLevel level = Engine::Log::Level();
  // The level is set to Info so that the trace line is not filtered out whatever level was active
  // before; the old one is restored at the end.
  Engine::Log::SetLevel(Engine::LogLevel::Info);
  Engine::Log::SetSink(
      [&](Engine::LogLevel, std::string_view text) { written.emplace_back(text); });
  int built = 0;
  // Counts its own calls, which shows whether the macro evaluates its argument. While tracing is
  // off, the text must not even be built.
  auto text = [&] {
    ++built;
    return std::string("hit ") + std::to_string(built);
  };
  // Off, on, off: the last round shows that tracing can be switched off again, so only one text is
  // built in three.
  for (const bool on : {false, true, false}) {
    Util::SetTracing(on);
    APP_TRACE(text());
  }
  Util::SetTracing(false);
  // The sink captures the local vector by reference, so it must be removed before this test
  // returns, or a later log line would write to a dead object.
  Engine::Log::SetSink({});
  Engine::Log::SetLevel(level);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(written, std::vector<std::string>{"hit 1"});
}

// Minutes are padded with a space to two places and seconds with a zero, so 65 gives " 1:05".
// There is no hour field: 6061 is 101 minutes and 1 second and widens to "101:01". Negative input
// counts as 0.
TEST(UtilTest, SecToTimeStringPadsMinutesAndSeconds) {
  struct Case {
    int seconds;
    const char* text;
  };
  const Case cases[] = {
      {-5, " 0:00"},   {-65, " 0:00"},   {0, " 0:00"},     {9, " 0:09"},   {59, " 0:59"},
      {60, " 1:00"},   {65, " 1:05"},    {599, " 9:59"},   {600, "10:00"}, {3599, "59:59"},
      {3600, "60:00"}, {6000, "100:00"}, {6061, "101:01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Util::SecToTimeString(c.seconds), c.text) << "seconds " << c.seconds;
  }
}

// 3 radians are 171.89 degrees and give 171, and -3 gives -171, so the result is symmetric around
// zero.
TEST(UtilTest, RadToDegreeTruncatesTowardZero) {
  struct Case {
    float rad;
    int degree;
  };
  // Rounding would give 1, 172 and -172; flooring would give -1 and -58.
  const Case cases[] = {
      {0.0f, 0},   {0.0165f, 0},  {-0.0165f, 0}, {1.0f, 57},   {-1.0f, -57},
      {3.0f, 171}, {-3.0f, -171}, {kPi, 180},    {-kPi, -180}, {2 * kPi, 360},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Util::RadToDegree(c.rad), c.degree) << "rad " << c.rad;
  }
}

// The table fits (-sin, 0, -cos): an angle of 0 points along -Z and a quarter turn along -X. This
// is the opposite of the direction that VecToRad assigns to the same angle, so using one after the
// other turns a heading by half a circle.
TEST(UtilTest, RadToVec3IsHorizontalUnitVector) {
  struct Case {
    float rad;
    Vector3 vec;
  };
  const Case cases[] = {
      {0.0f, {0, 0, -1}},
      {kPi / 2, {-1, 0, 0}},
      {kPi, {0, 0, 1}},
      {-kPi / 2, {1, 0, 0}},
      {kPi / 4, {-std::sqrt(0.5f), 0, -std::sqrt(0.5f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rad);
    ExpectNear(Util::RadToVec3(c.rad), c.vec);
  }
}

// The heading is measured from +Z towards +X, as in atan2(x, z), so {1, 0, 2} gives atan(0.5).
// Using both signs matters: {-1, -3, -1} lies in the rear left quarter and gives -135 degrees,
// where a plain x / z would give 45.
TEST(UtilTest, VecToRadIsHeadingAroundYAndIgnoresHeight) {
  struct Case {
    Vector3 vec;
    float rad;
  };
  const Case cases[] = {
      {{0, 0, 1}, 0.0f},
      {{1, 0, 0}, kPi / 2},
      {{-1, 0, 0}, -kPi / 2},
      {{0, 0, -1}, kPi},
      {{1, 0, 1}, kPi / 4},
      {{1, 7, 1}, kPi / 4},
      {{-1, -3, -1}, -3 * kPi / 4},
      {{1, 0, 2}, std::atan(0.5f)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Util::VecToRad(c.vec), c.rad, 1e-5f) << c.vec.x << "," << c.vec.y << "," << c.vec.z;
  }
}

// Height is set against the length in the XZ plane: {3, 5, 4} has a horizontal length of 5 and so
// rises at 45 degrees. A vector straight up has a horizontal length of 0 and must still give a
// quarter turn.
TEST(UtilTest, VecToPitchIsElevationOverHorizontalLength) {
  struct Case {
    Vector3 vec;
    float rad;
  };
  const Case cases[] = {
      {{0, 0, 1}, 0.0f},     {{0, 1, 0}, kPi / 2},           {{0, -1, 0}, -kPi / 2},
      {{1, 1, 0}, kPi / 4},  {{0, -1, 1}, -kPi / 4},         {{3, 5, 4}, kPi / 4},
      {{0, 1, -1}, kPi / 4}, {{-4, 3, 0}, std::atan(0.75f)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Util::VecToPitch(c.vec), c.rad, 1e-5f)
        << c.vec.x << "," << c.vec.y << "," << c.vec.z;
  }
}

TEST(UtilTest, VecToDegreeIsWholeDegreesTruncatedTowardZero) {
  struct Case {
    Vector3 vec;
    float degree;
  };
  // atan2(1, 2) is 26.57 degrees: rounding gives 27, flooring the negative -27.
  const Case cases[] = {
      {{1, 0, 1}, 45.0f}, {{-1, 0, -1}, -135.0f}, {{0, 0, 1}, 0.0f},
      {{1, 0, 0}, 90.0f}, {{-1, 0, 0}, -90.0f},   {{0, 0, -1}, 180.0f},
      {{1, 0, 2}, 26.0f}, {{-1, 0, 2}, -26.0f},   {{1, 9, 1}, 45.0f},
  };
  for (const Case& c : cases) {
    // The result is a float holding a whole number, so an exact comparison is fine here.
    EXPECT_EQ(Util::VecToDegree(c.vec), c.degree) << c.vec.x << "," << c.vec.y << "," << c.vec.z;
  }
}

// The turn is counter-clockwise in the XY plane, taking right to up at 90 degrees, and 270 ends
// where -90 does.
TEST(UtilTest, DegreeToQuaternion2RotatesAboutZ) {
  struct Case {
    int degree;
    Vector3 right_to;
  };
  const Case cases[] = {
      {0, {1, 0, 0}}, {90, {0, 1, 0}}, {180, {-1, 0, 0}}, {-90, {0, -1, 0}}, {270, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degree);
    const Engine::Quaternion q = Util::DegreeToQuaternion2(c.degree);
    ExpectNear(q * Vector3::Right(), c.right_to);
    // Forward is the axis of the turn and must not move; a rotation about another axis would fail
    // here.
    ExpectNear(q * Vector3::Forward(), Vector3::Forward());
    // The absolute value is taken because a quaternion and its negative describe the same
    // rotation.
    EXPECT_NEAR(std::abs(Engine::Quaternion::Dot(
                    q, Engine::Quaternion::Euler(0, 0, static_cast<float>(c.degree)))),
                1.0f, 1e-5f);
  }
}

// The curve is a cubic Hermite spline: it passes through p1 at 0 and p2 at 1, and v1 and v2 are
// its derivatives there. At the middle these inputs give (-1.5, 1, 5.5) + (1.25, -0.75, -0.375) =
// (-0.25, 0.25, 5.125).
TEST(UtilTest, CalcSplineMeetsEndPointsAndTangents) {
  const Vector3 p1{1, 2, 3};
  const Vector3 p2{-4, 0, 8};
  const Vector3 v1{10, 0, -2};
  const Vector3 v2{0, 6, 1};

  ExpectNear(Util::CalcSpline(p1, p2, v1, v2, 0.0f), p1);
  ExpectNear(Util::CalcSpline(p1, p2, v1, v2, 1.0f), p2);
  // Basis weights at the middle: 1/2, 1/2, 1/8, -1/8.
  ExpectNear(Util::CalcSpline(p1, p2, v1, v2, 0.5f), (p1 + p2) * 0.5f + (v1 - v2) * 0.125f);

  constexpr float h = 1e-3f;
  const Vector3 start_slope =
      (Util::CalcSpline(p1, p2, v1, v2, h) - Util::CalcSpline(p1, p2, v1, v2, 0.0f)) / h;
  const Vector3 end_slope =
      (Util::CalcSpline(p1, p2, v1, v2, 1.0f) - Util::CalcSpline(p1, p2, v1, v2, 1.0f - h)) / h;
  // A one-sided difference is off by about half the second derivative times h. At the start that
  // is -70 on x, so the error is about 0.035, which is why the tolerance is 0.05 and not the
  // default.
  ExpectNear(start_slope, v1, 0.05f);
  ExpectNear(end_slope, v2, 0.05f);
}

// End points belong to the segments, so touching counts as crossing. In the off-centre case the
// point lies 3/4 along a and 1/2 along b; a crossing of the lines outside 0 to 1 on either segment
// is a miss. Parallel, collinear and zero-length segments have no single crossing point and also
// give false, even where they overlap.
TEST(UtilTest, GetCrossPointOfSegments) {
  struct Case {
    const char* name;
    Vector2 a0, a1, b0, b1;
    bool crosses;
    Vector2 point;
  };
  const Case cases[] = {
      {"diagonals cross", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, {1, 1}},
      {"off-centre crossing", {0, 0}, {4, 0}, {3, -1}, {3, 1}, true, {3, 0}},
      {"far from origin", {10, 10}, {14, 10}, {11, 8}, {11, 12}, true, {11, 10}},
      {"touch at end points", {0, 0}, {1, 0}, {1, 0}, {1, 1}, true, {1, 0}},
      {"end point on the other segment", {0, 0}, {2, 0}, {1, 0}, {1, 5}, true, {1, 0}},
      {"lines cross beyond a", {0, 0}, {1, 0}, {2, -1}, {2, 1}, false, {0, 0}},
      {"lines cross beyond b", {0, 0}, {4, 0}, {1, 1}, {1, 3}, false, {0, 0}},
      {"lines cross before b", {0, 0}, {4, 0}, {1, -3}, {1, -1}, false, {0, 0}},
      {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, {0, 0}},
      {"collinear overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, {0, 0}},
      {"collinear identical", {1, 1}, {3, 3}, {1, 1}, {3, 3}, false, {0, 0}},
      {"zero-length b", {0, 0}, {2, 0}, {1, 0}, {1, 0}, false, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with a value no case expects, so the checks show that the point is written in every
    // case, with zeros on a miss.
    Vector2 point{9, 9};
    EXPECT_EQ(Util::GetCrossPoint(c.a0, c.a1, c.b0, c.b1, point), c.crosses);
    EXPECT_NEAR(point.x, c.point.x, 1e-5f);
    EXPECT_NEAR(point.y, c.point.y, 1e-5f);
  }
}

TEST(UtilTest, SignedRandomRangeDrawsSignThenMagnitude) {
  constexpr float kMin = 2.0f;
  constexpr float kMax = 5.0f;
  constexpr uint32_t kSeed = 1234;

  Engine::Random::InitState(kSeed);
  // A separate generator with the same seed yields the same numbers, so it predicts the shared one
  // as long as exactly two values are taken per call.
  Engine::Random reference(kSeed);
  for (int i = 0; i < 1000; ++i) {
    // The two draws are separate statements so that their order is fixed; inside one expression it
    // could be left to the compiler.
    const float r1 = reference.Value();
    const float r2 = reference.Value();
    const float magnitude = (kMax - kMin) * r2 + kMin;
    ASSERT_FLOAT_EQ(Util::SignedRandomRange(kMin, kMax), r1 < 0.5f ? -magnitude : magnitude)
        << "draw " << i;
  }
}

TEST(UtilTest, SignedRandomRangeSplitsSignsEvenlyWithMagnitudesInRange) {
  constexpr float kMin = 2.0f;
  constexpr float kMax = 5.0f;
  constexpr int kDraws = 100000;
  Engine::Random::InitState(99);

  int negative = 0;
  double negative_sum = 0;
  double positive_sum = 0;
  for (int i = 0; i < kDraws; ++i) {
    const float v = Util::SignedRandomRange(kMin, kMax);
    // The magnitude never falls below kMin, so there is a gap from -2 to 2 and a result of 0
    // cannot occur with these limits.
    ASSERT_GE(std::abs(v), kMin);
    ASSERT_LE(std::abs(v), kMax);
    if (v < 0) {
      ++negative;
      // Sums magnitudes, so that both halves can be compared with the same mean of (2 + 5) / 2 =
      // 3.5. If the sign came from the same draw as the magnitude, one half would average lower
      // than the other.
      negative_sum += -v;
    } else {
      positive_sum += v;
    }
  }
  const int positive = kDraws - negative;
  // The standard error of the share is 0.0016 and of each mean below 0.006.
  EXPECT_NEAR(static_cast<double>(negative) / kDraws, 0.5, 0.01);
  // Sign and magnitude come from separate draws: both halves span the range.
  EXPECT_NEAR(negative_sum / negative, 3.5, 0.05);
  EXPECT_NEAR(positive_sum / positive, 3.5, 0.05);
}

TEST(UtilTest, GetTotalSecondsFrom2024MatchesSystemClock) {
  using namespace std::chrono;
  const sys_seconds epoch = sys_days{year_month_day{year{2024}, month{1}, day{1}}};
  ASSERT_EQ(epoch.time_since_epoch().count(), 1704067200);  // 2024-01-01T00:00:00Z

  // The clock is read before and after the call, so the test holds even if a second ticks over in
  // between; an equality check could fail then.
  const auto before = floor<seconds>(system_clock::now()) - epoch;
  const int32_t value = Util::GetTotalSecondsFrom2024();
  const auto after = floor<seconds>(system_clock::now()) - epoch;
  EXPECT_GE(value, before.count());
  EXPECT_LE(value, after.count());
}

class UtilWorldTest : public Testing::WorldFixture {
 protected:
  // Layer names are static and outlive the world, so names set by one test would otherwise be seen
  // by the next.
  void TearDown() override {
    Engine::Layers::Reset();
    WorldFixture::TearDown();
  }
};

// The path is built from the parent links, starts at the root and has no leading slash. A null
// transform gives an empty string.
TEST_F(UtilWorldTest, GetTransformFullPathJoinsAncestorsRootFirst) {
  auto* root = Engine::GameObject::Create("Root");
  auto* mid = Engine::GameObject::Create("Mid", root->GetTransform());
  auto* leaf = Engine::GameObject::Create("Leaf", mid->GetTransform());

  EXPECT_EQ(Util::GetTransformFullPath(leaf->GetTransform()), "Root/Mid/Leaf");
  EXPECT_EQ(Util::GetTransformFullPath(mid->GetTransform()), "Root/Mid");
  EXPECT_EQ(Util::GetTransformFullPath(root->GetTransform()), "Root");
  EXPECT_EQ(Util::GetTransformFullPath(nullptr), "");
}

TEST_F(UtilWorldTest, RemoveChildrenDestroysDirectChildrenAtEndOfFrame) {
  auto* root = Engine::GameObject::Create("Root");
  // Ref turns false once its object is destroyed, which a raw pointer could not show without being
  // read after the object is gone.
  std::vector<Engine::Ref<Engine::GameObject>> children;
  std::vector<Engine::Ref<Engine::GameObject>> grandchildren;
  for (int i = 0; i < 3; ++i) {
    auto* child = Engine::GameObject::Create("Child" + std::to_string(i), root->GetTransform());
    children.emplace_back(child);
    grandchildren.emplace_back(Engine::GameObject::Create("Grandchild", child->GetTransform()));
  }
  auto* other = Engine::GameObject::Create("Other");

  Util::RemoveChildren(root->GetTransform());
  // The children must still be alive here: the destruction only takes effect in the Step below, so
  // code running later in the same frame still finds them.
  for (const auto& child : children) {
    EXPECT_TRUE(child) << "destruction is deferred";
  }

  Step();
  EXPECT_EQ(root->GetTransform()->ChildCount(), 0);
  for (const auto& child : children) {
    EXPECT_FALSE(child);
  }
  // Only direct children are asked to go, but their own children are destroyed along with them.
  for (const auto& grandchild : grandchildren) {
    EXPECT_FALSE(grandchild);
  }
  EXPECT_TRUE(Engine::Ref<Engine::GameObject>(root)) << "the root itself stays";
  EXPECT_EQ(mWorld->Find("Other"), other);

  // Neither a null transform nor one that has no children left may cause a crash or remove the
  // root.
  Util::RemoveChildren(nullptr);
  Util::RemoveChildren(root->GetTransform());
  Step();
  EXPECT_EQ(mWorld->Find("Root"), root);
}

TEST_F(UtilWorldTest, IsLayerComparesWithTheNamedLayer) {
  Engine::Layers::SetName(8, "Enemy");
  Engine::Layers::SetName(9, "Player");
  auto* go = Engine::GameObject::Create("Ship");
  go->SetLayer(8);

  EXPECT_TRUE(App::Ext::IsLayer(go, "Enemy"));
  EXPECT_FALSE(App::Ext::IsLayer(go, "Player"));
  EXPECT_FALSE(App::Ext::IsLayer(go, "Default"));
  // A name that no layer carries must not match, whatever layer the object is on, and the same
  // goes for an empty name and a null object.
  EXPECT_FALSE(App::Ext::IsLayer(go, "Unknown"));
  EXPECT_FALSE(App::Ext::IsLayer(go, ""));
  EXPECT_FALSE(App::Ext::IsLayer(nullptr, "Enemy"));

  // "Default" names layer 0 without having been set in this test.
  go->SetLayer(0);
  EXPECT_TRUE(App::Ext::IsLayer(go, "Default"));
  EXPECT_FALSE(App::Ext::IsLayer(go, "Enemy"));

  // Renaming layer 9 drops its old name, so "Player" no longer matches although the number is the
  // same. The name is therefore resolved on each call and must not be cached.
  Engine::Layers::SetName(9, "Enemy2");
  go->SetLayer(9);
  EXPECT_TRUE(App::Ext::IsLayer(go, "Enemy2"));
  EXPECT_FALSE(App::Ext::IsLayer(go, "Player"));
}

}  // namespace
