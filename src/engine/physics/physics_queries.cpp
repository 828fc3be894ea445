// Ray casts, sphere casts and overlap tests against the Bullet world.

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/physics/physics_internal.h"

namespace Engine::detail {
namespace {

// Object-level test: a compound passes when any of its layers is wanted;
// its children are checked one by one as they are hit.
bool ObjectPasses(const btCollisionObject* object, const QueryFilter& filter) {
  // An object without a tag belongs to no collider or body entry, so queries pass over it.
  const auto* tag = static_cast<const ObjectTag*>(object->getUserPointer());
  if (!tag) {
    return false;
  }
  // layerBits covers the solid children only, since a body's triggers are objects of their own.
  // With children on layers 0 and 3 it is 0b1001, so a mask of 1 << 3 lets the whole compound
  // through and the child on layer 0 is dropped later by PassesQuery.
  if (tag->body) {
    return (tag->body->layerBits & filter.layerMask) != 0;
  }
  return WorldImpl::PassesQuery(*tag->collider, filter);
}

// Bullet reports the child of a compound that was hit in m_triangleIndex. A plain convex shape
// comes without shape info, which turns into -1.
int ChildIndex(const btCollisionWorld::LocalShapeInfo* info) {
  return info ? info->m_triangleIndex : -1;
}

// Bullet hands over some normals in the object's frame and flags this with in_world false, so
// those are rotated here. A near-zero normal stays zero, because normalizing it would divide by
// almost nothing.
btVector3 WorldNormal(const btCollisionObject* object, const btVector3& normal, bool in_world) {
  btVector3 n = in_world ? normal : object->getWorldTransform().getBasis() * normal;
  return n.fuzzyZero() ? btVector3(0, 0, 0) : n.normalized();
}

// Bullet reports hits as fractions of from..to. The length is kept beside the end points to turn a
// fraction back into a distance.
struct RaySegment {
  btVector3 from;
  btVector3 to;
  float length = 0.0f;
};

// Turns a ray into the finite segment Bullet needs, or returns false when the query can hit
// nothing. A direction shorter than 1e-5 has no usable heading. NaN distances are tested by name
// because NaN <= 0 is false; an infinite distance is accepted and cut to kMaxQueryDistance.
bool MakeSegment(const Ray& ray, float max_distance, RaySegment& segment) {
  if (!IsFinite(ray.origin) || !IsFinite(ray.direction) || ray.direction.SqrMagnitude() < 1e-10f ||
      std::isnan(max_distance) || max_distance <= 0.0f) {
    return false;
  }
  segment.length = std::min(max_distance, Physics::kMaxQueryDistance);
  const Vector3 direction = ray.direction.Normalized();
  segment.from = ToBt(ray.origin);
  segment.to = ToBt(ray.origin + direction * segment.length);
  return true;
}

// Keeps the nearest hit that passes the filter. The returned fraction tells Bullet how much of the
// ray still matters, so a rejected hit returns the old value: with a filtered trigger at 0.2 and a
// wall at 0.5, the trigger leaves the fraction at 1 and the wall is still found.
struct ClosestRay final : btCollisionWorld::RayResultCallback {
  explicit ClosestRay(const QueryFilter& f) : filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return ObjectPasses(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool in_world) override {
    ColliderEntry* c = WorldImpl::Resolve(r.m_collisionObject, ChildIndex(r.m_localShapeInfo));
    // ObjectPasses only accepted the object as a whole, so the child that was really hit is tested
    // again here.
    if (!c || !WorldImpl::PassesQuery(*c, filter) || r.m_hitFraction >= m_closestHitFraction) {
      return m_closestHitFraction;
    }
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    entry = c;
    normal = WorldNormal(r.m_collisionObject, r.m_hitNormalLocal, in_world);
    return r.m_hitFraction;
  }
  QueryFilter filter;
  ColliderEntry* entry = nullptr;
  btVector3 normal{0, 0, 0};
};

// Gathers each accepted hit without shortening the ray. One collider may appear several times, for
// example once per mesh triangle; RaycastAll sorts and removes the repeats.
struct AllRays final : btCollisionWorld::RayResultCallback {
  struct Hit {
    ColliderEntry* entry;
    btScalar fraction;
    btVector3 normal;
  };
  explicit AllRays(const QueryFilter& f) : filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return ObjectPasses(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool in_world) override {
    ColliderEntry* c = WorldImpl::Resolve(r.m_collisionObject, ChildIndex(r.m_localShapeInfo));
    if (c && WorldImpl::PassesQuery(*c, filter)) {
      m_collisionObject = r.m_collisionObject;
      hits.push_back(
          {c, r.m_hitFraction, WorldNormal(r.m_collisionObject, r.m_hitNormalLocal, in_world)});
    }
    return m_closestHitFraction;  // keep going
  }
  QueryFilter filter;
  std::vector<Hit> hits;
};

// The sweep counterpart of ClosestRay: only an accepted, nearer hit may lower the fraction,
// otherwise a filtered collider would hide those behind it.
struct ClosestSweep final : btCollisionWorld::ConvexResultCallback {
  explicit ClosestSweep(const QueryFilter& f) : filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return ObjectPasses(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool in_world) override {
    ColliderEntry* c = WorldImpl::Resolve(r.m_hitCollisionObject, ChildIndex(r.m_localShapeInfo));
    if (!c || !WorldImpl::PassesQuery(*c, filter) || r.m_hitFraction >= m_closestHitFraction) {
      return m_closestHitFraction;
    }
    m_closestHitFraction = r.m_hitFraction;
    entry = c;
    // Despite the member's name, Bullet's sweep gives this point in world space, so unlike the
    // normal it needs no conversion.
    point = r.m_hitPointLocal;
    normal = WorldNormal(r.m_hitCollisionObject, r.m_hitNormalLocal, in_world);
    return r.m_hitFraction;
  }
  QueryFilter filter;
  ColliderEntry* entry = nullptr;
  btVector3 point{0, 0, 0};
  btVector3 normal{0, 0, 0};
};

// Every collider the sphere meets on its way, as hits into `out`.
struct AllSweeps final : btCollisionWorld::ConvexResultCallback {
  // The segment and the output list are held by reference, so both have to outlive the sweep.
  AllSweeps(const QueryFilter& f, const RaySegment& s, std::vector<RaycastHit>& o)
      : filter(f), segment(s), out(o) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return ObjectPasses(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool in_world) override {
    ColliderEntry* c = WorldImpl::Resolve(r.m_hitCollisionObject, ChildIndex(r.m_localShapeInfo));
    if (c && WorldImpl::PassesQuery(*c, filter)) {
      out.push_back(WorldImpl::MakeHit(
          *c, FromBt(r.m_hitPointLocal),
          FromBt(WorldNormal(r.m_hitCollisionObject, r.m_hitNormalLocal, in_world)),
          r.m_hitFraction * segment.length));
    }
    return m_closestHitFraction;  // keep going
  }
  QueryFilter filter;
  const RaySegment& segment;
  std::vector<RaycastHit>& out;
};

// Collects the colliders that touch the query object, each once, although Bullet calls back for
// every contact point.
struct Overlaps final : btCollisionWorld::ContactResultCallback {
  Overlaps(const btCollisionObject& q, const QueryFilter& f) : query(q), filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return ObjectPasses(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                           const btCollisionObjectWrapper* w1, int, int i1) override {
    // The query object can arrive on either side of the pair. The child index must come from the
    // same side as the other object, or the wrong collider would be resolved.
    const bool query_first = w0->getCollisionObject() == &query;
    const btCollisionObjectWrapper* other = query_first ? w1 : w0;
    ColliderEntry* c = WorldImpl::Resolve(other->getCollisionObject(), query_first ? i1 : i0);
    // Bullet also reports points that are still slightly apart, within its contact threshold. Only
    // a distance of zero or less is a real overlap.
    if (c && cp.getDistance() <= 0 && WorldImpl::PassesQuery(*c, filter) &&
        std::find(found.begin(), found.end(), c) == found.end()) {
      found.push_back(c);
    }
    return 0;
  }
  const btCollisionObject& query;
  QueryFilter filter;
  std::vector<ColliderEntry*> found;
};

}  // namespace

// The global trigger setting is read when the filter is made, and only for UseGlobal; Collide and
// the remaining mode are settled by the argument alone.
QueryFilter WorldImpl::MakeFilter(uint32_t layer_mask, QueryTriggerInteraction triggers) const {
  QueryFilter filter;
  filter.layerMask = layer_mask;
  filter.hitTriggers =
      triggers == QueryTriggerInteraction::Collide ||
      (triggers == QueryTriggerInteraction::UseGlobal && GlobalQueriesHitTriggers());
  return filter;
}

// The shift needs a layer in 0..31, the range ClampLayer gives. Layer 5 tests bit value 32. A
// trigger has to pass the layer mask as well as the trigger setting.
bool WorldImpl::PassesQuery(const ColliderEntry& entry, const QueryFilter& filter) {
  return (filter.layerMask & (1u << entry.layer)) != 0 && (!entry.trigger || filter.hitTriggers);
}

// The hit names the exact collider, but its transform is that of the attached rigidbody when there
// is one, so all colliders of a body report the same transform.
RaycastHit WorldImpl::MakeHit(ColliderEntry& entry, Vector3 point, Vector3 normal, float distance) {
  RaycastHit hit;
  hit.point = point;
  hit.normal = normal;
  hit.distance = distance;
  hit.collider = entry.collider;
  hit.rigidbody = entry.body ? entry.body->rigidbody : nullptr;
  hit.transform = hit.rigidbody ? hit.rigidbody->GetTransform() : entry.collider->GetTransform();
  return hit;
}

// `hit` may be null for a plain yes/no test and is left untouched on a miss.
bool WorldImpl::Raycast(const Ray& ray, float max_distance, const QueryFilter& filter,
                        RaycastHit* hit) {
  RaySegment segment;
  if (!MakeSegment(ray, max_distance, segment)) {
    return false;
  }
  // Poses may have changed outside Bullet's step. The broadphase culls by stored bounds, so stale
  // ones would make the ray miss objects at their new place.
  RefreshForQuery();
  ClosestRay callback(filter);
  dynamics.rayTest(segment.from, segment.to, callback);
  if (!callback.entry) {
    return false;
  }
  if (hit) {
    // A fraction of 0.25 on a 40 m segment gives a distance of 10 m. The segment length is used
    // rather than max_distance, which may have been cut.
    const float distance = callback.m_closestHitFraction * segment.length;
    *hit = MakeHit(*callback.entry, ray.origin + ray.direction.Normalized() * distance,
                   FromBt(callback.normal), distance);
  }
  return true;
}

std::vector<RaycastHit> WorldImpl::RaycastAll(const Ray& ray, float max_distance,
                                              const QueryFilter& filter) {
  std::vector<RaycastHit> out;
  RaySegment segment;
  if (!MakeSegment(ray, max_distance, segment)) {
    return out;
  }
  RefreshForQuery();
  AllRays callback(filter);
  dynamics.rayTest(segment.from, segment.to, callback);

  // The nearest hit of each collider, then nearest first.
  auto& hits = callback.hits;
  // Equal fractions are ordered by instance id, so the result doesn't depend on the order in which
  // Bullet visits objects.
  std::sort(hits.begin(), hits.end(), [](const AllRays::Hit& l, const AllRays::Hit& r) {
    return l.fraction != r.fraction ? l.fraction < r.fraction : l.entry->id < r.entry->id;
  });
  std::vector<const ColliderEntry*> seen;
  const Vector3 direction = ray.direction.Normalized();
  for (const auto& h : hits) {
    // The list is sorted by now, so the first entry of a collider is its nearest and later ones
    // can be dropped.
    if (std::find(seen.begin(), seen.end(), h.entry) != seen.end()) {
      continue;
    }
    seen.push_back(h.entry);
    const float distance = h.fraction * segment.length;
    out.push_back(MakeHit(*h.entry, ray.origin + direction * distance, FromBt(h.normal), distance));
  }
  return out;
}

bool WorldImpl::SphereCast(const Ray& ray, float radius, float max_distance,
                           const QueryFilter& filter, RaycastHit* hit) {
  // A zero, negative, NaN or infinite radius falls back to a ray. Writing the test as !(radius >
  // 0) catches NaN too.
  if (!(radius > 0.0f) || !std::isfinite(radius)) {
    return Raycast(ray, max_distance, filter, hit);
  }
  RaySegment segment;
  if (!MakeSegment(ray, max_distance, segment)) {
    return false;
  }
  RefreshForQuery();
  btSphereShape sphere(radius);
  ClosestSweep callback(filter);
  btTransform from = btTransform::getIdentity();
  btTransform to = btTransform::getIdentity();
  from.setOrigin(segment.from);
  to.setOrigin(segment.to);
  dynamics.convexSweepTest(&sphere, from, to, callback);
  if (!callback.entry) {
    return false;
  }
  // The point lies on the surface that was touched, while the distance is how far the sphere's
  // centre travelled, so the two don't measure the same length.
  if (hit) {
    *hit = MakeHit(*callback.entry, FromBt(callback.point), FromBt(callback.normal),
                   callback.m_closestHitFraction * segment.length);
  }
  return true;
}

void WorldImpl::SphereCastAll(const Ray& ray, float radius, float max_distance,
                              const QueryFilter& filter, std::vector<RaycastHit>& out) {
  // Cleared before the checks, so that a rejected ray leaves an empty list and not the hits of an
  // earlier call.
  out.clear();
  RaySegment segment;
  if (!MakeSegment(ray, max_distance, segment)) {
    return;
  }
  RefreshForQuery();
  // An unusable radius becomes a tiny sphere here, where SphereCast switches to a ray; the sweep
  // code then serves both cases.
  btSphereShape sphere(radius > 0.0f && std::isfinite(radius) ? radius : 1e-4f);
  AllSweeps callback(filter, segment, out);
  btTransform from = btTransform::getIdentity();
  btTransform to = btTransform::getIdentity();
  from.setOrigin(segment.from);
  to.setOrigin(segment.to);
  dynamics.convexSweepTest(&sphere, from, to, callback);

  // The nearest hit of each collider, then nearest first.
  std::sort(out.begin(), out.end(), [](const RaycastHit& l, const RaycastHit& r) {
    return l.distance != r.distance ? l.distance < r.distance
                                    : l.collider->InstanceId() < r.collider->InstanceId();
  });
  // Compacts in place: everything before `kept` is unique and sorted. Hits A 1 m, B 2 m, A 3 m
  // become A 1 m, B 2 m, and the tail is erased.
  auto kept = out.begin();
  for (auto it = out.begin(); it != out.end(); ++it) {
    if (std::none_of(out.begin(), kept,
                     [&](const RaycastHit& h) { return h.collider == it->collider; })) {
      *kept++ = *it;
    }
  }
  out.erase(kept, out.end());
}

// Reads the boxes straight from the broadphase. A body yields one box around all its solid
// children, tagged with all their layers, so a mask that matches one child returns the box of the
// whole compound.
void WorldImpl::CollectBoxes(uint32_t layer_mask, std::vector<ObjectBox>& out) {
  out.clear();
  RefreshForQuery();
  const btCollisionObjectArray& objects = dynamics.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    const btCollisionObject* object = objects[i];
    const auto* tag = static_cast<const ObjectTag*>(object->getUserPointer());
    const btBroadphaseProxy* proxy = object->getBroadphaseHandle();
    if (!tag || !proxy) {
      continue;
    }
    // Stays 0 for a standalone trigger, which then fails the mask test below whatever the mask is.
    uint32_t layers = 0;
    if (tag->body) {
      layers = tag->body->layerBits;
    } else if (tag->collider && !tag->collider->trigger) {
      layers = 1u << tag->collider->layer;
    }
    if (layers & layer_mask) {
      ObjectBox& box = out.emplace_back();
      box.bounds.SetMinMax(FromBt(proxy->m_aabbMin), FromBt(proxy->m_aabbMax));
      box.layers = layers;
    }
  }
}

std::vector<Collider*> WorldImpl::OverlapSphere(Vector3 center, float radius,
                                                const QueryFilter& filter, bool first_only) {
  std::vector<Collider*> out;
  // Zero is a valid radius and is raised to 1e-4 below, which makes the call a point test.
  if (!IsFinite(center) || !std::isfinite(radius) || radius < 0.0f) {
    return out;
  }
  RefreshForQuery();
  btSphereShape sphere(std::max(radius, 1e-4f));
  // A temporary object that is never added to the world. It only points to the sphere, so the
  // sphere is declared first and outlives it.
  btCollisionObject query;
  query.setCollisionShape(&sphere);
  btTransform pose = btTransform::getIdentity();
  pose.setOrigin(ToBt(center));
  query.setWorldTransform(pose);
  Overlaps callback(query, filter);
  dynamics.contactTest(&query, callback);

  auto& found = callback.found;
  // Bullet's visiting order is not stable, so the colliders are sorted by id. With first_only the
  // result is therefore the lowest id, not the nearest collider.
  std::sort(found.begin(), found.end(),
            [](const ColliderEntry* l, const ColliderEntry* r) { return l->id < r->id; });
  if (first_only && found.size() > 1) {
    found.resize(1);
  }
  for (ColliderEntry* c : found) {
    out.push_back(c->collider);
  }
  return out;
}

}  // namespace Engine::detail
