/*
 * Checks how transforms combine along a hierarchy and how parenting, ordering and movement change
 * them. World values are compared with results worked out by hand, within a small tolerance. The
 * later tests repeat reads between changes, so that cached world matrices, positions and rotations
 * are filled before something above them moves, turns, scales or gets another parent; a missed
 * invalidation then shows up as an old value.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/math/quaternion.h"
#include "world_fixture.h"

namespace {

using Engine::GameObject;
using Engine::Quaternion;
using Engine::Vector3;

// Rotations leave float rounding errors, so each component may differ by up to 1e-4.
void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

using TransformTest = Testing::WorldFixture;

TEST_F(TransformTest, ChildWorldPoseComposesParentTranslationRotationScale) {
  auto* parent = GameObject::Create("p");
  parent->GetTransform()->SetPosition({10, 0, 0});
  parent->GetTransform()->SetRotation(Quaternion::Euler(0, 90, 0));
  parent->GetTransform()->SetLocalScale({2, 2, 2});
  auto* child = GameObject::Create("c", parent->GetTransform());
  // The parent's scale applies first, then its rotation, then its position: (0,0,1) becomes
  // (0,0,2), then (2,0,0), then (12,0,0).
  child->GetTransform()->SetLocalPosition({0, 0, 1});
  // Parent's forward is world +x after a yaw of 90; scaled by 2.
  ExpectNear(child->GetTransform()->Position(), {12, 0, 0});
  // Forward is a direction of unit length, so the parent's scale of 2 must not show in it.
  ExpectNear(child->GetTransform()->Forward(), {1, 0, 0});
  ExpectNear(child->GetTransform()->LossyScale(), {2, 2, 2});
}

TEST_F(TransformTest, SetPositionOnChildIsInverseOfParentTransform) {
  auto* parent = GameObject::Create("p");
  parent->GetTransform()->SetPosition({1, 2, 3});
  parent->GetTransform()->SetRotation(Quaternion::Euler(30, 45, 10));
  auto* child = GameObject::Create("c", parent->GetTransform());
  // The setter takes a world position, so it has to undo the parent's rotation and translation to
  // find the local value to store.
  child->GetTransform()->SetPosition({5, -1, 7});
  ExpectNear(child->GetTransform()->Position(), {5, -1, 7});
  // Goes through the stored local position explicitly, so the setter is checked by more than
  // reading Position back. The check after it runs the same mapping in reverse.
  ExpectNear(parent->GetTransform()->TransformPoint(child->GetTransform()->LocalPosition()),
             {5, -1, 7});
  ExpectNear(parent->GetTransform()->InverseTransformPoint({5, -1, 7}),
             child->GetTransform()->LocalPosition());
}

TEST_F(TransformTest, SetParentKeepsWorldPoseOrLocalValues) {
  auto* parent = GameObject::Create("p");
  parent->GetTransform()->SetPosition({0, 5, 0});
  auto* a = GameObject::Create("a");
  a->GetTransform()->SetPosition({1, 1, 1});
  // With true the world pose stays and the local values are recomputed: 1 - 5 gives the local y of
  // -4.
  a->GetTransform()->SetParent(parent->GetTransform(), true);
  ExpectNear(a->GetTransform()->Position(), {1, 1, 1});
  ExpectNear(a->GetTransform()->LocalPosition(), {1, -4, 1});

  auto* b = GameObject::Create("b");
  b->GetTransform()->SetPosition({1, 1, 1});
  // With false the local values stay, so the object moves with its new parent: 1 + 5 gives a world
  // y of 6.
  b->GetTransform()->SetParent(parent->GetTransform(), false);
  ExpectNear(b->GetTransform()->Position(), {1, 6, 1});
}

TEST_F(TransformTest, ParentingIntoOwnSubtreeIsRefused) {
  auto* a = GameObject::Create("a");
  auto* b = GameObject::Create("b", a->GetTransform());
  // Accepting this would make a and b each other's ancestor, and a walk up the parents would never
  // end. The call leaves both links as they were.
  a->GetTransform()->SetParent(b->GetTransform());
  EXPECT_EQ(a->GetTransform()->Parent(), nullptr);
  EXPECT_EQ(b->GetTransform()->Parent(), a->GetTransform());
}

TEST_F(TransformTest, SiblingOrderAndRootsFollowParenting) {
  auto* p = GameObject::Create("p");
  auto* a = GameObject::Create("a", p->GetTransform());
  auto* b = GameObject::Create("b", p->GetTransform());
  EXPECT_EQ(b->GetTransform()->GetSiblingIndex(), 1);
  // b moves from index 1 to 0 and pushes a behind it.
  b->GetTransform()->SetAsFirstSibling();
  EXPECT_EQ(p->GetTransform()->GetChild(0), b->GetTransform());
  // A null parent turns a into a root, placed after the existing roots, here after p.
  a->GetTransform()->SetParent(nullptr);
  EXPECT_EQ(mWorld->Roots().back(), a->GetTransform());
}

TEST_F(TransformTest, LookAtFacesTargetAndTranslateSelfUsesOrientation) {
  auto* go = GameObject::Create("g");
  auto* t = go->GetTransform();
  t->LookAt({0, 0, -10});
  ExpectNear(t->Forward(), {0, 0, -1});
  // Without a space argument the step follows the object's own axes: facing -z, two units forward
  // lead to z = -2.
  t->Translate({0, 0, 2});
  ExpectNear(t->Position(), {0, 0, -2});
  // World space ignores the facing, so x grows by 1. Along its own axes the turned object would
  // have gone to x = -1.
  t->Translate({1, 0, 0}, Engine::Space::World);
  ExpectNear(t->Position(), {1, 0, -2});
}

TEST_F(TransformTest, RotateAroundMovesPositionAndRotation) {
  auto* t = GameObject::Create("g")->GetTransform();
  t->SetPosition({1, 0, 0});
  // A quarter turn about up takes +x to -z and +z to +x, so the orbiting position and the facing
  // turn together.
  t->RotateAround({0, 0, 0}, Vector3::Up(), 90);
  ExpectNear(t->Position(), {0, 0, -1});
  ExpectNear(t->Forward(), {1, 0, 0});
}

// The world matrix is cached; every change above a transform must reach it.
TEST_F(TransformTest, WorldMatrixFollowsEveryChangeAboveIt) {
  auto* grand = GameObject::Create("g");
  auto* parent = GameObject::Create("p", grand->GetTransform());
  auto* child = GameObject::Create("c", parent->GetTransform());
  auto* other = GameObject::Create("o");
  child->GetTransform()->SetLocalPosition({0, 0, 1});
  // Mapping the local origin through the matrix gives its translation, which is the child's world
  // position.
  const auto world_point = [&] {
    return child->GetTransform()->LocalToWorldMatrix().MultiplyPoint({0, 0, 0});
  };
  ExpectNear(world_point(), {0, 0, 1});  // cached from here on

  grand->GetTransform()->SetPosition({5, 0, 0});
  ExpectNear(world_point(), {5, 0, 1});
  // The turn takes the child's offset from (0,0,1) to (1,0,0), so x becomes 5 + 1.
  parent->GetTransform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
  ExpectNear(world_point(), {6, 0, 0});
  // Scaling the grandparent doubles the offset below it but not its own position: 5 + 2 gives 7.
  grand->GetTransform()->SetLocalScale({2, 2, 2});
  ExpectNear(world_point(), {7, 0, 0});
  other->GetTransform()->SetPosition({0, 100, 0});
  // Keeping local values drops the old grandparent's position and scale but keeps the parent's own
  // turn, so the offset is (1,0,0) again, now from y = 100.
  parent->GetTransform()->SetParent(other->GetTransform(), false);
  ExpectNear(world_point(), {1, 100, 0});
  other->GetTransform()->Translate({0, 0, 3}, Engine::Space::World);
  ExpectNear(world_point(), {1, 100, 3});
  // Matches the uncached pose at every step.
  ExpectNear(world_point(), child->GetTransform()->Position());
}

// Position and rotation are cached too, also where only a descendant was ever read: a change
// above must still reach every cached value below it.
TEST_F(TransformTest, CachedPositionAndRotationFollowChangesAboveThem) {
  auto* grand = GameObject::Create("g");
  auto* parent = GameObject::Create("p", grand->GetTransform());
  auto* child = GameObject::Create("c", parent->GetTransform());
  auto* leaf = GameObject::Create("l", child->GetTransform());
  leaf->GetTransform()->SetLocalPosition({0, 0, 1});
  Engine::Transform* t = leaf->GetTransform();
  const auto expect_pose = [&](Vector3 position, Vector3 forward) {
    ExpectNear(t->Position(), position);
    ExpectNear(t->Forward(), forward);
  };
  expect_pose({0, 0, 1}, {0, 0, 1});  // only the leaf is read, and cached

  grand->GetTransform()->SetPosition({5, 0, 0});
  expect_pose({5, 0, 1}, {0, 0, 1});
  // This read fills a cache halfway up the chain, so the later changes must reach it as well as
  // the leaf.
  ExpectNear(child->GetTransform()->Position(), {5, 0, 0});  // the middle cached as well
  grand->GetTransform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
  expect_pose({6, 0, 0}, {1, 0, 0});
  child->GetTransform()->SetLocalPosition({0, 2, 0});
  expect_pose({6, 2, 0}, {1, 0, 0});
  // As a root with its local values kept, the parent loses both the shift by 5 and the turn, which
  // leaves the leaf at the sum of the two local offsets, (0,2,1).
  parent->GetTransform()->SetParent(nullptr, false);
  expect_pose({0, 2, 1}, {0, 0, 1});
  grand->GetTransform()->SetPosition({-5, 0, 0});  // no longer above the leaf
  expect_pose({0, 2, 1}, {0, 0, 1});
  // The world pose has to survive although the new parent sits at x = -5 and is turned by 90
  // degrees; both are cancelled by new local values.
  parent->GetTransform()->SetParent(grand->GetTransform(), true);
  expect_pose({0, 2, 1}, {0, 0, 1});
  // The link is live again: a world move of 3 along z above the leaf takes it from z = 1 to z = 4.
  grand->GetTransform()->Translate({0, 0, 3}, Engine::Space::World);
  expect_pose({0, 2, 4}, {0, 0, 1});
  ExpectNear(t->LocalToWorldMatrix().MultiplyPoint({0, 0, 0}), {0, 2, 4});
}

}  // namespace
