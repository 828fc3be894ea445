/*
 * Checks a spline component, a tube mesh extruded along it, and a component that turns a mesh
 * inside out. The spline takes its points in local space while Evaluate, Tangent and the
 * nearest-point queries work in world space, so the shared curve hangs under a moved, turned
 * parent. The extrusion uses the same 0 to 1 curve parameter to choose the stretch it shows. The
 * reversal is run by calling Setup or by letting a step start it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "support/world_fixture.h"
#include "ui/u3d/mesh_reverse.h"
#include "ui/u3d/spline.h"

namespace {

using App::U3D::Spline;
using Engine::GameObject;
using Engine::Quaternion;
using Engine::Vector3;

void ExpectNear(Vector3 a, Vector3 b, float tol, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

class SplineTest : public Testing::WorldFixture {
 protected:
  // A bent curve under a moved, turned parent.
  Spline* MakeCurve() {
    GameObject* parent = GameObject::Create("Parent");
    parent->GetTransform()->SetPosition({100, -20, 50});
    parent->GetTransform()->SetRotation(Quaternion::Euler(0, 90, 0));
    GameObject* go = GameObject::Create("Curve", parent->GetTransform());
    auto* spline = go->AddComponent<Spline>();
    spline->SetPoints(mPoints);
    return spline;
  }
  // The points lie about 100, 117 and 100 units apart, yet each span takes a third of t: the
  // second point is at t = 1/3.
  std::vector<Vector3> mPoints{{0, 0, 0}, {0, 10, 100}, {60, 10, 200}, {60, 0, 300}};
};

TEST_F(SplineTest, PassesThroughEveryControlPointInWorldSpace) {
  Spline* spline = MakeCurve();
  for (size_t i = 0; i < mPoints.size(); ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(mPoints.size() - 1);
    ExpectNear(spline->Evaluate(t), spline->GetTransform()->TransformPoint(mPoints[i]), 1e-3f);
  }
}

TEST_F(SplineTest, TangentIsTheWorldDerivativeOfPosition) {
  Spline* spline = MakeCurve();
  constexpr float h = 1e-3f;
  for (float t : {0.1f, 0.37f, 0.5f, 0.83f}) {
    // Central difference: 0.5 / h divides by the 2h between the samples. That factor of 500 also
    // magnifies float rounding in the positions, hence the loose tolerance.
    const Vector3 numeric = (spline->Evaluate(t + h) - spline->Evaluate(t - h)) * (0.5f / h);
    ExpectNear(spline->Tangent(t), numeric, 0.5f);
  }
  // The parent's 90 degree turn maps local +z onto world +x.
  EXPECT_GT(spline->Tangent(0).x, 0.0f);
}

TEST_F(SplineTest, NearestPointFindsTheCurveParameterOfAnOffsetPoint) {
  Spline* spline = MakeCurve();
  for (float t : {0.05f, 0.3f, 0.5f, 0.72f, 0.95f}) {
    const Vector3 on = spline->Evaluate(t);
    const Vector3 dir = spline->Tangent(t).Normalized();
    // At right angles to the curve, so the starting point stays the nearest one; a slanted offset
    // would shift the expected t.
    const Vector3 side = Vector3::Cross(dir, Vector3::Up()).Normalized();
    Vector3 point;
    Vector3 tangent;
    float found = -1;
    spline->GetNearestPoint(on + side * 8.0f, point, tangent, &found);
    EXPECT_NEAR(found, t, 0.01f);
    ExpectNear(point, on, 0.5f);
    EXPECT_GT(Vector3::Dot(tangent.Normalized(), dir), 0.99f);
  }
}

TEST_F(SplineTest, NearestPointBeyondTheEndsClampsToTheEnds) {
  Spline* spline = MakeCurve();
  Vector3 point;
  Vector3 tangent;
  float t = -1;
  // The tangent is a derivative by t, not a unit vector, so this lands far beyond the end rather
  // than two units past it.
  spline->GetNearestPoint(spline->Evaluate(0) - spline->Tangent(0) * 2.0f, point, tangent, &t);
  EXPECT_NEAR(t, 0.0f, 1e-3f);
  spline->GetNearestPoint(spline->Evaluate(1) + spline->Tangent(1) * 2.0f, point, tangent, &t);
  EXPECT_NEAR(t, 1.0f, 1e-3f);
  float t2 = -1;
  Vector3 dir;
  const Vector3 nearest =
      spline->GetNearestSplinePoint(spline->Evaluate(1) + Vector3(0, 50, 0), dir, t2);
  // Only agreement between the returned point and t2 is required. The curve descends towards its
  // end, so the nearest point to a spot above it may come slightly earlier.
  ExpectNear(nearest, spline->Evaluate(t2), 1e-3f);
}

TEST_F(SplineTest, FewPointsAndBadParametersAreSafe) {
  auto* spline = GameObject::Create("Empty")->AddComponent<Spline>();
  // Starts non-zero, so the zero expected below has to be written by the query.
  Vector3 point{1, 1, 1};
  Vector3 tangent{1, 1, 1};
  float t = -1;
  spline->GetNearestPoint({5, 5, 5}, point, tangent, &t);
  ExpectNear(point, Vector3::Zero(), 1e-6f);
  EXPECT_EQ(spline->SpanCount(), 0);
  spline->SetPoints({{3, 4, 5}});
  ExpectNear(spline->Evaluate(0.7f), {3, 4, 5}, 1e-6f);
  ExpectNear(spline->Tangent(0.7f), Vector3::Zero(), 1e-6f);
  spline->SetPoints({{0, 0, 0}, {0, 0, 10}});
  // A NaN parameter falls back to the start of the curve, and one past 1 is held at the end.
  ExpectNear(spline->Evaluate(std::nanf("")), {0, 0, 0}, 1e-6f);
  ExpectNear(spline->Evaluate(7.0f), {0, 0, 10}, 1e-5f);
  EXPECT_NEAR(spline->Length(), 10.0f, 1e-3f);
}

TEST_F(SplineTest, ExtrudeCoversOnlyTheDisplayRange) {
  auto* go = GameObject::Create("Tunnel");
  auto* spline = go->AddComponent<Spline>();
  spline->SetPoints({{0, 0, 0}, {0, 0, 100}, {0, 0, 200}});
  auto* renderer = go->AddComponent<Engine::MeshRenderer>();
  auto* extrude = go->AddComponent<App::U3D::SplineExtrude>();
  extrude->mRadius = 5;
  extrude->Rebuild();
  ASSERT_TRUE(renderer->mMesh);
  EXPECT_NEAR(renderer->mMesh->bounds.Min().z, 0.0f, 1e-3f);
  EXPECT_NEAR(renderer->mMesh->bounds.Max().z, 200.0f, 1e-3f);
  EXPECT_NEAR(renderer->mMesh->bounds.Max().x, 5.0f, 1e-3f);
  extrude->SetDisplayRange({0.25f, 0.5f});
  extrude->Rebuild();
  EXPECT_NEAR(renderer->mMesh->bounds.Min().z, spline->EvaluateLocal(0.25f).z, 1e-2f);
  EXPECT_NEAR(renderer->mMesh->bounds.Max().z, spline->EvaluateLocal(0.5f).z, 1e-2f);
  // Fixed bounds that do not depend on EvaluateLocal, which the two checks above share with the
  // curve: t = 0.5 is the middle point, at z = 100.
  EXPECT_GT(renderer->mMesh->bounds.Min().z, 20.0f);
  EXPECT_LT(renderer->mMesh->bounds.Max().z, 101.0f);
}

class MeshReverseTest : public Testing::WorldFixture {};

TEST_F(MeshReverseTest, FlipsWindingAndNormalsAndReplacesItsCollider) {
  auto* go = GameObject::Create("Pipe");
  auto* renderer = go->AddComponent<Engine::MeshRenderer>();
  renderer->mMesh = Engine::Mesh::Box({2, 2, 2});
  // A copy, because Setup reorders the mesh's own list.
  const std::vector<uint32_t> original = renderer->mMesh->indices;
  const Vector3 first_normal = renderer->mMesh->normals[0];
  auto* reverse = go->AddComponent<App::U3D::MeshReverse>();
  // Otherwise the Step below would start a further flip and upset the comparison with the
  // original.
  reverse->mInvokeOnStart = false;
  reverse->mMeshFilter = renderer;

  reverse->Setup();
  const Engine::Mesh& mesh = *renderer->mMesh;
  ASSERT_EQ(mesh.indices.size(), original.size());
  for (size_t i = 0; i < original.size(); ++i) {
    // The whole list is reversed, so a triangle (a, b, c) becomes (c, b, a), which flips its
    // winding, and the triangles also swap order.
    EXPECT_EQ(mesh.indices[i], original[original.size() - 1 - i]);
  }
  ExpectNear(mesh.normals[0], -first_normal, 1e-6f);
  Engine::MeshCollider* first = reverse->AddedCollider();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Indices(), mesh.indices);

  reverse->Setup();
  Step();  // the replaced collider goes at the end of the frame
  EXPECT_EQ(renderer->mMesh->indices, original);
  EXPECT_EQ(go->GetComponents<Engine::MeshCollider>().size(), 1u);
  EXPECT_EQ(reverse->AddedCollider()->Indices(), original);
}

TEST_F(MeshReverseTest, RunsOnStartOnlyWhenAsked) {
  for (bool on_start : {true, false}) {
    auto* go = GameObject::Create("Pipe");
    auto* renderer = go->AddComponent<Engine::MeshRenderer>();
    renderer->mMesh = Engine::Mesh::Box();
    auto* reverse = go->AddComponent<App::U3D::MeshReverse>();
    reverse->mInvokeOnStart = on_start;
    // With the collider turned off, even the run that does flip must leave none behind.
    reverse->mIsAddMeshCollider = false;
    Step();
    EXPECT_EQ(reverse->FlipCount(), on_start ? 1 : 0);
    EXPECT_EQ(go->GetComponent<Engine::MeshCollider>(), nullptr);
  }
}

TEST_F(MeshReverseTest, WithoutAMeshNothingHappens) {
  auto* reverse = GameObject::Create("Empty")->AddComponent<App::U3D::MeshReverse>();
  reverse->mInvokeOnStart = false;
  // The object has no renderer to supply a mesh, so Setup must return without counting a flip or
  // adding a collider.
  reverse->Setup();
  EXPECT_EQ(reverse->FlipCount(), 0);
  EXPECT_EQ(reverse->AddedCollider(), nullptr);
}

}  // namespace
