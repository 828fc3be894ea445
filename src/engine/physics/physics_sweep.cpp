// Swept motion of fast dynamic bodies against static colliders.
//
// Bullet's own continuous collision only handles bodies with a convex shape,
// and every body here is a compound, so a body covering more than its radius
// in one step could end past a thin surface (a course mesh), where the
// triangle contacts then push it further through. After each step, a body
// that moved far is swept back along its path with a sphere standing for its
// largest solid child; on a hit it stops where the sphere touches and slides
// on along the surface for the rest of the step. Its velocity is kept: the
// contact found at the start of the next step takes the speed into the
// surface (and reports the impact) as for any other collision.

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_internal.h"

namespace Engine::detail {
namespace {

// The probe is a little smaller than the child it stands for, so a body
// resting on the ground does not start its sweep inside it. A step shorter
// than the probe's radius cannot carry its centre through a surface it
// started clear of, so only longer steps are swept.
constexpr btScalar kProbeScale = 0.9f;
// Hits less deep than this along the motion (m), or on surfaces being left,
// do not stop the body.
constexpr btScalar kAllowedPenetration = 0.04f;

// Largest sphere about the hull's vertex centroid that stays inside it.
bool HullInnerSphere(const btConvexHullShape& hull, btVector3& center, btScalar& radius) {
  const int n = hull.getNumPoints();
  if (n < 4) {
    return false;
  }
  btAlignedObjectArray<btVector3> points;
  points.resize(n);
  for (int i = 0; i < n; ++i) {
    points[i] = hull.getScaledPoint(i);
  }
  btConvexHullComputer computer;
  computer.compute(&points[0].getX(), sizeof(btVector3), n, 0, 0);
  if (computer.faces.size() < 4 || computer.vertices.size() < 4) {
    return false;
  }
  center.setZero();
  for (int i = 0; i < computer.vertices.size(); ++i) {
    center += computer.vertices[i];
  }
  center /= static_cast<btScalar>(computer.vertices.size());
  radius = BT_LARGE_FLOAT;
  for (int f = 0; f < computer.faces.size(); ++f) {
    const btConvexHullComputer::Edge* edge = &computer.edges[computer.faces[f]];
    const btVector3& a = computer.vertices[edge->getSourceVertex()];
    edge = edge->getNextEdgeOfFace();
    const btVector3& b = computer.vertices[edge->getSourceVertex()];
    const btVector3& c = computer.vertices[edge->getTargetVertex()];
    btVector3 normal = (b - a).cross(c - a);
    if (normal.length2() < 1e-12f) {
      continue;
    }
    normal.normalize();
    radius = std::min(radius, std::abs((center - a).dot(normal)));
  }
  return radius < BT_LARGE_FLOAT;
}

// Largest sphere inside a child shape, in the shape's own frame.
bool InnerSphere(const btCollisionShape& shape, btVector3& center, btScalar& radius) {
  center.setZero();
  switch (shape.getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
      radius = static_cast<const btSphereShape&>(shape).getRadius();
      return true;
    case CAPSULE_SHAPE_PROXYTYPE:
      radius = static_cast<const btCapsuleShape&>(shape).getRadius();
      return true;
    case BOX_SHAPE_PROXYTYPE: {
      const btVector3 half = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
      radius = std::min({half.x(), half.y(), half.z()});
      return true;
    }
    case CONVEX_HULL_SHAPE_PROXYTYPE:
      return HullInnerSphere(static_cast<const btConvexHullShape&>(shape), center, radius);
    default:
      return false;
  }
}

// Closest approaching hit on a static solid collider the probe's layer meets.
class GroundSweep final : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  GroundSweep(const btVector3& from, const btVector3& to, uint32_t layer_bit)
      : ClosestConvexResultCallback(from, to), mLayerBit(layer_bit) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const auto* tag = object ? static_cast<const ObjectTag*>(object->getUserPointer()) : nullptr;
    if (!tag || !tag->collider) {
      return false;  // bodies meet through the solver
    }
    const ColliderEntry& c = *tag->collider;
    return !c.body && !c.trigger && LayersCollide(mLayerBit, 1u << c.layer);
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result,
                           bool normal_in_world) override {
    const btVector3 normal =
        normal_in_world
            ? result.m_hitNormalLocal
            : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    if (normal.dot(m_convexToWorld - m_convexFromWorld) >= -kAllowedPenetration) {
      return 1;
    }
    return ClosestConvexResultCallback::addSingleResult(result, normal_in_world);
  }

 private:
  uint32_t mLayerBit;
};

}  // namespace

void WorldImpl::ChooseSweepSphere(BodyEntry& body) {
  body.sweepRadius = 0;
  body.sweepChild = -1;
  if (IsKinematic(body)) {
    return;  // a kinematic change rebuilds the body
  }
  for (int i = 0; i < body.compound->getNumChildShapes(); ++i) {
    btVector3 center;
    btScalar radius = 0;
    if (InnerSphere(*body.compound->getChildShape(i), center, radius) &&
        radius > body.sweepRadius && std::isfinite(radius)) {
      body.sweepRadius = radius;
      body.sweepChild = i;
      body.sweepCenter = body.compound->getChildTransform(i) * center;
    }
  }
}

void WorldImpl::BeginSweep(BodyEntry& body) {
  if (body.sweepChild >= 0 && body.inWorld) {
    body.sweepFrom = body.body->getWorldTransform().getOrigin() +
                     body.body->getWorldTransform().getBasis() * body.sweepCenter;
  }
}

bool WorldImpl::SweepProbe(const btConvexShape& probe, uint32_t layer_bit, const btVector3& from,
                           btVector3& to, btVector3& normal) const {
  GroundSweep sweep(from, to, layer_bit);
  dynamics.convexSweepTest(&probe, btTransform(btQuaternion::getIdentity(), from),
                           btTransform(btQuaternion::getIdentity(), to), sweep);
  if (!sweep.hasHit() || !(sweep.m_closestHitFraction < 1)) {
    return false;
  }
  to = from.lerp(to, sweep.m_closestHitFraction);
  normal = sweep.m_hitNormalWorld;
  return true;
}

void WorldImpl::SweepFastBody(BodyEntry& body) {
  if (body.sweepChild < 0 || !body.inWorld || IsKinematic(body) || !body.active ||
      body.sweepChild >= static_cast<int>(body.children.size())) {
    return;
  }
  btRigidBody& b = *body.body;
  const btTransform& end = b.getWorldTransform();
  const btVector3 from = body.sweepFrom;
  const btVector3 to = end.getOrigin() + end.getBasis() * body.sweepCenter;
  const btScalar radius = kProbeScale * body.sweepRadius;
  const btScalar travel = (to - from).length2();
  if (!(travel > radius * radius) || !std::isfinite(travel)) {
    return;
  }

  const btSphereShape probe(radius);
  const uint32_t layer_bit = 1u << body.children[body.sweepChild]->layer;
  btVector3 reached = to;
  btVector3 normal;
  if (!SweepProbe(probe, layer_bit, from, reached, normal)) {
    return;
  }
  // The rest of the step, along the surface.
  btVector3 rest = to - reached;
  rest -= normal * std::min(btScalar(0), rest.dot(normal));
  rest *= b.getLinearFactor();
  if (rest.length2() > kAllowedPenetration * kAllowedPenetration) {
    btVector3 slid = reached + rest;
    SweepProbe(probe, layer_bit, reached, slid, normal);
    reached = slid;
  }

  btTransform placed = end;
  placed.setOrigin(end.getOrigin() + (reached - to));
  b.setWorldTransform(placed);
  b.setInterpolationWorldTransform(placed);
}

}  // namespace Engine::detail
