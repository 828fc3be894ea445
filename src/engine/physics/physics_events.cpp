// Contact bookkeeping after each step: which collider pairs touch, and the
// trigger and collision callbacks that follow from the change.

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/physics/physics_internal.h"

namespace Engine::detail {
namespace {

// Solid pairs start touching within this gap (m) and keep touching while
// Bullet keeps any contact point, so resting contacts do not flicker.
// Trigger pairs touch only while the shapes overlap.
constexpr float kContactOffset = 0.01f;

using Hook = void (*)(Behaviour&, Collider*);

// Copies what the callbacks need out of the entries, so the event does not depend on them once
// they are freed.
PhysicsEvent MakeEvent(EventKind kind, const TouchingPair& pair) {
  PhysicsEvent e;
  e.kind = kind;
  e.a = pair.a->collider;
  e.b = pair.b->collider;
  auto fill = [](const ColliderEntry& c, Ref<Rigidbody>& body, Ref<GameObject>& body_object,
                 Vector3& velocity) {
    if (!c.body) {
      return;
    }
    Rigidbody* rb = c.body->rigidbody;
    body = rb;
    // Set just when the Rigidbody sits on another object than the collider; otherwise Deliver
    // would call the same object twice.
    if (rb->GetGameObject() != c.collider->GetGameObject()) {
      body_object = rb->GetGameObject();
    }
    velocity = c.body->preStepVelocity;
  };
  fill(*pair.a, e.aBody, e.aBodyObject, e.aVelocity);
  fill(*pair.b, e.bBody, e.bBodyObject, e.bVelocity);
  return e;
}

// Refills `c` (its contact list keeps its storage).
void FillCollision(Collision& c, Collider* other, Rigidbody* other_body, Vector3 own_velocity,
                   Vector3 other_velocity) {
  c.collider = other;
  c.rigidbody = other_body;
  c.gameObject = other->GetGameObject();
  c.transform = other_body ? other_body->GetTransform() : other->GetTransform();
  // Own (2, 0, 0) and other (-1, 0, 0) give (-3, 0, 0), the other side's motion as seen from this
  // one.
  c.relativeVelocity = other_velocity - own_velocity;
  c.contacts.clear();
}

}  // namespace

void WorldImpl::CollectPoints() {
  points.clear();
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int count = m->getNumContacts();
    for (int j = 0; j < count; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      ColliderEntry* c0 = Resolve(m->getBody0(), pt.m_index0);
      ColliderEntry* c1 = Resolve(m->getBody1(), pt.m_index1);
      if (!c0 || !c1 || c0 == c1) {
        continue;
      }
      // Side a is the older collider; the normal points from b towards a.
      const bool swap = c1->id < c0->id;
      PointRecord r;
      r.a = swap ? c1 : c0;
      r.b = swap ? c0 : c1;
      // The trigger flag is part of the key, so a collider switched from trigger to solid forms a
      // new pair and the old trigger pair gets its exit.
      r.key = {r.a->id, r.b->id, r.a->trigger || r.b->trigger};
      r.point = FromBt((pt.m_positionWorldOnA + pt.m_positionWorldOnB) * btScalar(0.5));
      // Bullet's normal points from its body 1 towards body 0, so it is negated when the sides are
      // swapped.
      r.normal = FromBt(swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB);
      r.separation = static_cast<float>(pt.getDistance());
      points.push_back(r);
    }
  }
  // Brings the points of a pair together, even from several manifolds, as UpdatePairs needs. The
  // order within a pair is unspecified.
  std::sort(points.begin(), points.end(),
            [](const PointRecord& l, const PointRecord& r) { return l.key < r.key; });
}

// Merges this step's pairs with the touching set of the last step.
void WorldImpl::UpdatePairs() {
  events.clear();
  eventPoints.clear();
  nextTouching.clear();
  size_t i = 0;
  size_t j = 0;
  // Both lists are sorted by key, so one pass is enough: i walks this step's points, j the old
  // pairs. New pairs are appended in key order, which keeps the list sorted for the next step.
  while (i < points.size() || j < touching.size()) {
    const bool has_point = i < points.size();
    const bool has_old = j < touching.size();
    // The old pair has no points left in this step. A trigger pair reports its exit; a solid pair
    // ends without an event.
    if (has_old && (!has_point || touching[j].key < points[i].key)) {
      if (touching[j].key.trigger) {
        AddEvent(EventKind::TriggerExit, touching[j], 0, 0);
      }
      ++j;
      continue;
    }
    size_t end = i;
    float closest = points[i].separation;
    while (end < points.size() && points[end].key == points[i].key) {
      closest = std::min(closest, points[end].separation);
      ++end;
    }
    const TouchingPair pair{points[i].key, points[i].a, points[i].b};
    const bool trigger = pair.key.trigger;
    const bool was_touching = has_old && touching[j].key == pair.key;
    // A solid pair with a gap of 0.015 does not start touching, but one that touched before goes
    // on. A trigger pair at a gap of 0.005 does not touch, whatever it did before.
    const bool touches = trigger ? closest <= 0.0f : (was_touching || closest <= kContactOffset);
    if (touches) {
      nextTouching.push_back(pair);
      if (trigger) {
        AddEvent(was_touching ? EventKind::TriggerStay : EventKind::TriggerEnter, pair, 0, 0);
      } else if (!was_touching) {
        AddEvent(EventKind::CollisionEnter, pair, i, end - i);
      }
    } else if (was_touching && trigger) {
      AddEvent(EventKind::TriggerExit, pair, 0, 0);
    }
    if (was_touching) {
      ++j;
    }
    i = end;
  }
  // Swapping keeps the storage of both vectors for the next step.
  touching.swap(nextTouching);
}

void WorldImpl::AddEvent(EventKind kind, const TouchingPair& pair, size_t first_point,
                         size_t count) {
  PhysicsEvent e = MakeEvent(kind, pair);
  // An index and not a pointer, since eventPoints may reallocate as it grows. If the first event
  // carries 4 points, the next one starts at 4.
  e.firstPoint = eventPoints.size();
  e.pointCount = count;
  for (size_t k = first_point; k < first_point + count; ++k) {
    const PointRecord& r = points[k];
    eventPoints.push_back({r.point, r.normal, r.separation, r.a->collider, r.b->collider});
  }
  events.push_back(std::move(e));
}

// RemoveCollider calls this while the entry is still alive. Trigger exits are queued now, because
// the pairs leave the touching set and UpdatePairs could no longer report them; solid pairs are
// dropped without an event. Erasing keeps the key order the merge needs.
void WorldImpl::EndPairsOf(const ColliderEntry& entry) {
  auto involved = [&entry](const TouchingPair& p) { return p.a == &entry || p.b == &entry; };
  for (const TouchingPair& pair : touching) {
    if (involved(pair) && pair.key.trigger) {
      pendingExits.push_back(MakeEvent(EventKind::TriggerExit, pair));
    }
  }
  std::erase_if(touching, involved);
}

void WorldImpl::DeliverEvents(std::vector<PhysicsEvent>& list) {
  // Callbacks may add or remove colliders; the list itself stays as it is.
  for (size_t i = 0; i < list.size(); ++i) {
    Deliver(list[i]);
  }
}

void WorldImpl::Deliver(const PhysicsEvent& e) {
  // Each send re-checks both colliders: a callback may destroy either one.
  auto alive = [&e] { return e.a && e.b; };
  auto send = [this, &alive](GameObject* target, auto&& call) {
    if (target && alive()) {
      world->SendToBehaviours(target, call);
    }
  };

  if (e.kind == EventKind::CollisionEnter) {
    if (!alive()) {
      return;
    }
    Collision& for_a = collisionForA;
    Collision& for_b = collisionForB;
    FillCollision(for_a, e.b.Get(), e.bBody.Get(), e.aVelocity, e.bVelocity);
    FillCollision(for_b, e.a.Get(), e.aBody.Get(), e.bVelocity, e.aVelocity);
    for (size_t k = e.firstPoint; k < e.firstPoint + e.pointCount; ++k) {
      // A copy, turned round for side b: the stored point has a as thisCollider and its normal
      // points towards a. The separation is the same for both.
      ContactPoint p = eventPoints[k];
      for_a.contacts.push_back(p);
      p.normal = -p.normal;
      std::swap(p.thisCollider, p.otherCollider);
      for_b.contacts.push_back(p);
    }
    // Checked again for each behaviour, because one object may have several and an earlier one may
    // destroy a collider that for_a points to.
    auto to_a = [&for_a, &alive](Behaviour& b) {
      if (alive()) {
        PhysicsEvents::CollisionEnter(b, for_a);
      }
    };
    auto to_b = [&for_b, &alive](Behaviour& b) {
      if (alive()) {
        PhysicsEvents::CollisionEnter(b, for_b);
      }
    };
    // Side a is served before side b, and on each side the collider's object before the body's. An
    // empty body object is skipped by send.
    send(e.a ? e.a->GetGameObject() : nullptr, to_a);
    send(e.aBodyObject.Get(), to_a);
    send(e.b ? e.b->GetGameObject() : nullptr, to_b);
    send(e.bBodyObject.Get(), to_b);
    return;
  }

  Hook hook = e.kind == EventKind::TriggerEnter  ? &PhysicsEvents::TriggerEnter
              : e.kind == EventKind::TriggerStay ? &PhysicsEvents::TriggerStay
                                                 : &PhysicsEvents::TriggerExit;
  auto to_a = [hook, &e](Behaviour& b) {
    if (Collider* other = e.b.Get()) {
      hook(b, other);
    }
  };
  auto to_b = [hook, &e](Behaviour& b) {
    if (Collider* other = e.a.Get()) {
      hook(b, other);
    }
  };
  // An exit queued by EndPairsOf is delivered if both colliders still exist, as when one was just
  // unregistered. If either is destroyed by then, neither side is called.
  send(e.a ? e.a->GetGameObject() : nullptr, to_a);
  send(e.aBodyObject.Get(), to_a);
  send(e.b ? e.b->GetGameObject() : nullptr, to_b);
  send(e.bBodyObject.Get(), to_b);
}

}  // namespace Engine::detail
