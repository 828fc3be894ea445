/*
 * Checks the static physics queries: ray casts, sphere casts and overlap tests, along with the
 * collider shapes they depend on. The fixture puts three colliders without bodies on the z axis,
 * each in its own layer, and the tests pick among them by mask, trigger setting and distance.
 * Expected distances follow from the positions and sizes of the shapes. No step is needed before
 * new colliders can be found, but later transform edits wait for a sync or a step.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "physics_fixture.h"

namespace {

using Engine::Collider;
using Engine::GameObject;
using Engine::Physics;
using Engine::QueryTriggerInteraction;
using Engine::Ray;
using Engine::RaycastHit;
using Engine::Rigidbody;
using Engine::Vector3;

// Turns a layer number into its mask bit; the layer must be from 0 to 31.
constexpr uint32_t Bit(int layer) {
  return 1u << layer;
}

// Along +z from the origin: a trigger sphere (layer 9) at z = 3, a box
// (layer 8) at z = 5 and a box (layer 10) at z = 10.
class QueriesTest : public Testing::PhysicsFixture {
 protected:
  void SetUp() override {
    // The base goes first because the objects below need its world. Their surfaces facing the
    // origin lie at z = 2.5, 4.5 and 9, the distances used throughout the tests.
    PhysicsFixture::SetUp();
    mTrigger = Sphere(Layered("trigger", {0, 0, 3}, 9), 0.5f, true);
    mNear = Box(Layered("near", {0, 0, 5}, 8), {1, 1, 1});
    mFar = Box(Layered("far", {0, 0, 10}, 10), {2, 2, 2});
  }

  GameObject* Layered(const char* name, Vector3 position, int layer) {
    GameObject* go = Make(name, position);
    go->SetLayer(layer);
    return go;
  }

  Collider* mTrigger = nullptr;
  Collider* mNear = nullptr;
  Collider* mFar = nullptr;
};

// `triggers` is the query's own choice, and `global_hits_triggers` counts when that choice is
// UseGlobal. `distance` is ignored when `expected` is null.
struct RayCase {
  const char* name;
  float max_distance;
  uint32_t mask;
  QueryTriggerInteraction triggers;
  bool global_hits_triggers;
  const char* expected;  // object name, or null for no hit
  float distance;
};

class RaycastTest : public QueriesTest, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RaycastTest, HonoursMaskDistanceAndTriggers) {
  const RayCase c = GetParam();
  Physics::SetQueriesHitTriggers(c.global_hits_triggers);
  RaycastHit hit;
  const bool found =
      Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), c.max_distance, c.mask, c.triggers, &hit);
  ASSERT_EQ(found, c.expected != nullptr) << c.name;
  if (!found) {
    return;
  }
  EXPECT_EQ(hit.collider->GetGameObject()->Name(), c.expected) << c.name;
  EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.name;
  // The ray starts at the origin and runs along +z, so the z of the hit point equals the distance.
  EXPECT_NEAR(hit.point.z, c.distance, 1e-3f) << c.name;
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f) << c.name;
  EXPECT_EQ(hit.transform, hit.collider->GetTransform()) << c.name;
  EXPECT_EQ(hit.rigidbody, nullptr) << c.name;
}

constexpr float kInf = Physics::kInfinity;
constexpr uint32_t kAll = Physics::kAllLayers;

// The first two cases set the global flag against the query's own choice, to show that the query
// wins. A length of 2 ends before the trigger's surface at 2.5, while 4.6 just passes the near
// face at 4.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, RaycastTest,
    ::testing::Values(
        RayCase{"collide hits the trigger", kInf, kAll, QueryTriggerInteraction::Collide, false,
                "trigger", 2.5f},
        RayCase{"ignore skips the trigger", kInf, kAll, QueryTriggerInteraction::Ignore, true,
                "near", 4.5f},
        RayCase{"global on", kInf, kAll, QueryTriggerInteraction::UseGlobal, true, "trigger", 2.5f},
        RayCase{"global off", kInf, kAll, QueryTriggerInteraction::UseGlobal, false, "near", 4.5f},
        RayCase{"mask selects the far box", kInf, Bit(10), QueryTriggerInteraction::Collide, true,
                "far", 9.0f},
        RayCase{"mask of the trigger, triggers ignored", kInf, Bit(9),
                QueryTriggerInteraction::Ignore, true, nullptr, 0},
        RayCase{"too short", 2.0f, kAll, QueryTriggerInteraction::Collide, true, nullptr, 0},
        RayCase{"just long enough", 4.6f, Bit(8), QueryTriggerInteraction::Collide, true, "near",
                4.5f}));

TEST_F(QueriesTest, RaycastAllSortsByDistanceOncePerCollider) {
  // Starting at z = -20 adds 20 to each surface: 2.5 becomes 22.5 and 9 becomes 29.
  const auto hits = Physics::RaycastAll(Ray({0, 0, -20}, {0, 0, 1}));
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].collider, mTrigger);
  EXPECT_EQ(hits[1].collider, mNear);
  EXPECT_EQ(hits[2].collider, mFar);
  EXPECT_NEAR(hits[0].distance, 22.5f, 1e-3f);
  EXPECT_NEAR(hits[2].distance, 29.0f, 1e-3f);
  EXPECT_TRUE(std::is_sorted(
      hits.begin(), hits.end(),
      [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; }));

  const auto solids = Physics::RaycastAll(Ray({0, 0, -20}, {0, 0, 1}), 40.0f, kAll,
                                          QueryTriggerInteraction::Ignore);
  ASSERT_EQ(solids.size(), 2u);
  EXPECT_EQ(solids[0].collider, mNear);
}

TEST_F(QueriesTest, RaycastReportsTheChildOfACompoundAndItsBody) {
  // The body sits on the ship and the shapes on its children. A hit must name the wing as collider
  // but the ship's transform, whereas a collider without a body reports its own transform.
  GameObject* ship = Make("ship", {5, 0, 0});
  Rigidbody* rb = Body(ship, 1.0f);
  GameObject* wing = Make("wing", {5, 0, 2}, ship->GetTransform());
  auto* wing_collider = Box(wing, {1, 1, 1});
  Sphere(Make("nose", {5, 0, -2}, ship->GetTransform()), 0.5f);

  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray({5, 10, 2}, {0, -1, 0}), hit));
  EXPECT_EQ(hit.collider, wing_collider);
  EXPECT_EQ(hit.rigidbody, rb);
  EXPECT_EQ(hit.transform, ship->GetTransform());
  EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
}

TEST_F(QueriesTest, RaycastHitsAStaticTriangleMesh) {
  GameObject* ground = Make("ground", {0, -1, 0});
  auto* mesh = ground->AddComponent<Engine::MeshCollider>();
  // Both triangles are wound to face up. The ray at (7, -20) falls inside one of them, away from
  // the shared diagonal, and drops from y = 4 to the ground at -1.
  mesh->SetMesh({{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}}, {0, 2, 1, 0, 3, 2});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray({7, 4, -20}, {0, -1, 0}), hit));
  EXPECT_EQ(hit.collider, mesh);
  EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
  // From below the normal faces the ray too.
  ASSERT_TRUE(Physics::Raycast(Ray({7, -4, -20}, {0, 1, 0}), hit));
  EXPECT_NEAR(hit.normal.y, -1.0f, 1e-3f);
}

TEST_F(QueriesTest, BadRaysFindNothing) {
  // A zero direction, a NaN origin, a negative length and a NaN length must each give no hit. The
  // last two rays point straight at the colliders, so it is the length alone that rules them out.
  EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 0})));
  EXPECT_FALSE(Physics::Raycast(Ray({NAN, 0, 0}, {0, 0, 1})));
  EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), -1.0f));
  EXPECT_TRUE(Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}), NAN).empty());
}

TEST_F(QueriesTest, QueriesSeeTransformEditsAfterSyncOrStep) {
  Collider* moved = mNear;
  moved->GetTransform()->SetPosition({0, 0, 1.5f});
  RaycastHit hit;
  // Auto sync is off in the fixture, so the query still sees the old face at 4.5 and not the new
  // one at 1.0. The mask keeps the trigger at 2.5 out of the result.
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit, kInf, Bit(8)));
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);  // not yet synced
  Physics::SyncTransforms();
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit, kInf, Bit(8)));
  EXPECT_NEAR(hit.distance, 1.0f, 1e-3f);

  Physics::SetAutoSyncTransforms(true);
  moved->GetTransform()->SetPosition({0, 0, 7});
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit, kInf, Bit(8)));
  EXPECT_NEAR(hit.distance, 6.5f, 1e-3f);
}

TEST_F(QueriesTest, QueriesAfterAStepSeeWhereBodiesMoved) {
  GameObject* go = Make("fast", {0, 20, 0});
  Sphere(go, 0.5f);
  Rigidbody* rb = Body(go);
  rb->SetVelocity({100, 0, 0});
  StepFixed();  // now at x = 2, well outside its old bounds
  RaycastHit hit;
  // One step of 0.02 s at 100 units/s moves the body by 2. The top of the sphere is then at y =
  // 20.5, which is 9.5 below the ray's start. The ray at the old x = 0 must miss.
  ASSERT_TRUE(Physics::Raycast(Ray({2, 30, 0}, {0, -1, 0}), hit, 15.0f));
  EXPECT_EQ(hit.rigidbody, rb);
  EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
  EXPECT_FALSE(Physics::Raycast(Ray({0, 30, 0}, {0, -1, 0}), 15.0f));
  EXPECT_TRUE(Physics::CheckSphere({2, 20, 0}, 0.1f));
}

TEST_F(QueriesTest, SphereCastMeasuresTheCentreTravel) {
  RaycastHit hit;
  ASSERT_TRUE(Physics::SphereCast(Ray({0, 0, 0}, {0, 0, 1}), 0.25f, kInf, Bit(8),
                                  QueryTriggerInteraction::Ignore, &hit));
  EXPECT_EQ(hit.collider, mNear);
  // `distance` is how far the centre travels, one radius less than the surface at 4.5, while
  // `point` lies on the surface itself.
  EXPECT_NEAR(hit.distance, 4.25f, 2e-3f);
  EXPECT_NEAR(hit.point.z, 4.5f, 2e-3f);
  // Off to the side by 0.7: a thin ray misses, a fat sphere grazes the box.
  EXPECT_FALSE(Physics::Raycast(Ray({0.7f, 0, 0}, {0, 0, 1}), 8.0f, Bit(8)));
  // The box ends at x = 0.5. The ray at 0.7 misses it by 0.2, less than the sphere's radius of
  // 0.25.
  EXPECT_TRUE(Physics::SphereCast(Ray({0.7f, 0, 0}, {0, 0, 1}), 0.25f, 8.0f, Bit(8)));
}

TEST_F(QueriesTest, SphereCastAllReportsEachColliderOnceNearestFirst) {
  // A sphere behind the far box: every collider on the way, in order.
  Collider* behind = Sphere(Layered("behind", {0, 0, 20}, 10), 1.0f);
  std::vector<RaycastHit> hits(5);  // stale content is cleared
  Physics::SphereCastAll(Ray({0, 0, 0}, {0, 0, 1}), 0.25f, 30.0f, kAll,
                         QueryTriggerInteraction::Ignore, hits);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].collider, mNear);
  EXPECT_NEAR(hits[0].distance, 4.25f, 2e-3f);
  EXPECT_NEAR(hits[0].point.z, 4.5f, 2e-3f);
  EXPECT_LT(hits[0].normal.z, -0.99f) << "facing the query's origin";
  EXPECT_EQ(hits[1].collider, mFar);
  EXPECT_NEAR(hits[1].distance, 8.75f, 2e-3f);
  EXPECT_EQ(hits[2].collider, behind);

  // The mask, the triggers and the length decide what counts.
  Physics::SphereCastAll(Ray({0, 0, 0}, {0, 0, 1}), 0.25f, 30.0f, Bit(9) | Bit(10),
                         QueryTriggerInteraction::Collide, hits);
  // The trigger, the far box and the sphere behind it; the mask leaves out the near box in layer
  // 8.
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].collider, mTrigger);
  EXPECT_EQ(hits[1].collider, mFar);
  Physics::SphereCastAll(Ray({0, 0, 0}, {0, 0, 1}), 0.25f, 6.0f, kAll,
                         QueryTriggerInteraction::Ignore, hits);
  // Six units reach the near box at 4.25 but not the far one at 8.75.
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].collider, mNear);
  Physics::SphereCastAll(Ray({0.8f, 0, 0}, {0, 0, 1}), 0.25f, 6.0f, kAll,
                         QueryTriggerInteraction::Ignore, hits);
  // At x = 0.8 the sphere's edge comes to 0.55, just outside the face at 0.5.
  EXPECT_TRUE(hits.empty()) << "passes beside the near box";
}

TEST_F(QueriesTest, OverlapSphereFindsTouchingCollidersByMaskAndTriggers) {
  auto names = [](const std::vector<Collider*>& found) {
    std::vector<std::string> out;
    for (Collider* c : found) {
      out.push_back(c->GetGameObject()->Name());
    }
    return out;
  };
  using V = std::vector<std::string>;
  // Reaches the trigger (surface at z = 2.5) and the near box (face at 4.5).
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 3.5f}, 1.1f)), (V{"trigger", "near"}));
  EXPECT_EQ(
      names(Physics::OverlapSphere({0, 0, 3.5f}, 1.1f, kAll, QueryTriggerInteraction::Ignore)),
      (V{"near"}));
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 3.5f}, 1.1f, Bit(9))), (V{"trigger"}));
  // This sphere covers z from 3.6 to 4.4 and fits between the trigger, which ends at 3.5, and the
  // near box, which starts at 4.5.
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 4.0f}, 0.4f)), (V{}));
  EXPECT_TRUE(Physics::CheckSphere({0, 0, 10}, 0.1f));  // inside the far box
  EXPECT_FALSE(Physics::CheckSphere({0, 0, 10}, 0.1f, Bit(8)));
  EXPECT_FALSE(Physics::CheckSphere({30, 0, 0}, 5.0f));
}

TEST_F(QueriesTest, CollidersScaleWithTheLossyScale) {
  GameObject* parent = Make("parent", {20, 0, 0});
  parent->GetTransform()->SetLocalScale({2, 2, 2});
  GameObject* child = Make("child", {20, 0, 0}, parent->GetTransform());
  child->GetTransform()->SetLocalScale({1, 3, 1});
  auto* sphere = Sphere(child, 0.5f);  // radius by the largest axis: 0.5 * 6
  // The scales multiply to (2, 6, 2). A sphere can't stretch along one axis, so the largest factor
  // counts on all three: radius 3, size 6.
  EXPECT_EQ(sphere->Bounds().Size(), Vector3(6, 6, 6));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray({20, 10, 0}, {0, -1, 0}), hit));
  EXPECT_NEAR(hit.distance, 7.0f, 1e-3f);

  GameObject* slab = Make("slab", {40, 0, 0});
  slab->GetTransform()->SetLocalScale({4, 1, 2});
  auto* box = Box(slab, {1, 1, 1});
  EXPECT_EQ(box->Bounds().Size(), Vector3(4, 1, 2));
  ASSERT_TRUE(Physics::Raycast(Ray({30, 0, 0}, {1, 0, 0}), hit));
  // The box does scale per axis: 4 wide around x = 40, its face is at 38, 8 from the ray's start.
  EXPECT_NEAR(hit.distance, 8.0f, 1e-3f);

  // Rescaling later reshapes the collider at the next step.
  slab->GetTransform()->SetLocalScale({8, 1, 2});
  // Needed because auto sync is off. At 8 wide the face moves to x = 36, hence 6.
  StepFixed();
  ASSERT_TRUE(Physics::Raycast(Ray({30, 0, 0}, {1, 0, 0}), hit));
  EXPECT_NEAR(hit.distance, 6.0f, 1e-3f);
}

TEST_F(QueriesTest, CapsuleBoundsFollowItsAxis) {
  GameObject* go = Make("capsule", {0, 50, 0});
  auto* capsule = go->AddComponent<Engine::CapsuleCollider>();
  capsule->SetRadius(0.5f);
  capsule->SetHeight(3.0f);
  capsule->SetDirection(2);
  // Direction 2 is the z axis, and the height of 3 includes the round caps.
  EXPECT_EQ(capsule->Bounds().Size(), Vector3(1, 1, 3));
  capsule->SetDirection(7);
  // An invalid direction is logged and the previous value stays, so the ray below still meets the
  // capsule's end at z = -1.5.
  EXPECT_EQ(capsule->Direction(), 2);
  EXPECT_TRUE(LogContains("SetDirection"));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray({0, 50, -10}, {0, 0, 1}), hit));
  EXPECT_NEAR(hit.distance, 8.5f, 2e-3f);
}

TEST_F(QueriesTest, MalformedMeshIsRefused) {
  GameObject* go = Make("broken", {0, -5, 0});
  auto* mesh = go->AddComponent<Engine::MeshCollider>();
  // Index 5 is out of range for three vertices. The whole mesh is refused, so no indices are kept
  // and the ray finds nothing where the triangle would have been.
  mesh->SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 5});
  EXPECT_TRUE(mesh->Indices().empty());
  EXPECT_TRUE(LogContains("malformed mesh"));
  EXPECT_FALSE(Physics::Raycast(Ray({0.2f, 0, 0.2f}, {0, -1, 0})));
  StepFixed();  // a collider without a shape is harmless
}

}  // namespace
