/*
 * Runs a world of game objects one frame at a time and controls when their behaviours are called
 * and when objects are freed. Step drives the frame: it starts newly enabled behaviours, runs the
 * update passes over mBehaviours and carries out destruction last. Destroy only marks and queues
 * an object, and the queue is emptied once the passes are over, while DestroyImmediate does the
 * same work on the spot. Removed behaviours leave a null in mBehaviours, so indices stay valid
 * until Step compacts the list. Behaviour hooks may call back into the world, which is why queues
 * are swapped out before they are walked and flags are set before hooks run.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/log.h"
#include "engine/core/time.h"

namespace Engine {
namespace {

World* gCurrent = nullptr;

// Appends a parent before its children, depth first, so callers visit the list from the top down.
void CollectSubtree(GameObject* go, std::vector<GameObject*>& out) {
  out.push_back(go);
  for (Transform* child : go->GetTransform()->Children()) {
    CollectSubtree(child->GetGameObject(), out);
  }
}

}  // namespace

// The world that was current is remembered, so worlds can nest: creating B while A is current
// makes B current, and destroying B brings A back.
World::World() : mPrevious(gCurrent) {
  gCurrent = this;
  Time::Reset();
}

World::~World() {
  mTearingDown = true;
  mScheduler.CancelAll();
  // The loop ends only when mRoots is empty, so destroying a root must also take it out of that
  // list.
  while (!mRoots.empty()) {
    DestroyGameObjectNow(mRoots.back()->GetGameObject());
  }
  // Hooks run by the loop above may have scheduled new work, which must not outlive the objects.
  mScheduler.CancelAll();
  mObjects.clear();
  if (gCurrent == this) {
    gCurrent = mPrevious;
  }
}

World* World::Current() {
  return gCurrent;
}

void World::Step(double real_delta, double real_now) {
  if (real_now < 0) {
    real_now = Time::realtimeSinceStartup() + real_delta;
  }
  Time::BeginFrame(real_delta, real_now);

  if (mHooks.input) {
    mHooks.input();
  }
  // ForEachBehaviour skips behaviours that have not started, so those enabled since the last frame
  // are started here to take part in the fixed steps.
  RunStarts();
  while (Time::BeginFixedStep()) {
    ForEachBehaviour(&Behaviour::FixedUpdate, Behaviour::kFixedUpdateHook);
    if (mHooks.physics_step) {
      mHooks.physics_step();
    }
    Time::EndFixedStep();
  }
  // Again, for behaviours enabled during the fixed steps or physics: they get Start before their
  // first Update in this same frame.
  RunStarts();
  ForEachBehaviour(&Behaviour::Update, Behaviour::kUpdateHook);
  mScheduler.Step();
  ForEachBehaviour(&Behaviour::LateUpdate, Behaviour::kLateUpdateHook);
  if (mHooks.visibility) {
    mHooks.visibility();
  }
  if (mHooks.render) {
    mHooks.render();
  }
  // Must come before ProcessDestroyQueue: objects whose delay has run out are moved to the queue
  // and so go in this frame.
  UpdateDelayedDestroys();
  ProcessDestroyQueue();

  // Compacting waits until no pass is walking the list by index. Order is kept: [A, null, C]
  // becomes [A, C], and C's mWorldIndex drops from 2 to 1.
  if (mBehavioursDirty) {
    std::erase(mBehaviours, nullptr);
    for (size_t i = 0; i < mBehaviours.size(); ++i) {
      mBehaviours[i]->mWorldIndex = static_cast<int>(i);
    }
    mBehavioursDirty = false;
  }
}

// Exceptions stop here, so one failing behaviour is logged and the rest of the pass still runs.
void World::Invoke(Behaviour* b, void (Behaviour::*hook)()) {
  try {
    (b->*hook)();
  } catch (const std::exception& e) {
    Log::Error(std::string("exception in ") + b->GetGameObject()->Name() + ": " + e.what());
  } catch (...) {
    Log::Error("exception of unknown type in " + b->GetGameObject()->Name());
  }
}

void World::ForEachBehaviour(void (Behaviour::*hook)(), uint8_t hook_bit) {
  // Behaviours added meanwhile wait for the next frame.
  const size_t count = mBehaviours.size();
  // A hook may grow the vector and reallocate it, or null a slot, so the loop uses indices and
  // reads each slot afresh.
  for (size_t i = 0; i < count; ++i) {
    Behaviour* b = mBehaviours[i];
    if (b && b->mIsEnabledCalled && b->mIsStarted && !(b->mUnusedHooks & hook_bit)) {
      Invoke(b, hook);
    }
  }
}

// Start may enable further behaviours, which land in the emptied mPendingStart; the outer loop
// repeats until no round adds more.
void World::RunStarts() {
  while (!mPendingStart.empty()) {
    std::vector<Behaviour*> pending;
    pending.swap(mPendingStart);
    for (Behaviour* b : pending) {
      if (!b) {
        continue;
      }
      b->mIsStartQueued = false;
      // A behaviour disabled while it waited is dropped unstarted, and enabling it later queues it
      // again. mIsStarted is set before the call, so Start is not repeated even if it throws.
      if (b->mIsEnabledCalled && !b->mIsStarted) {
        b->mIsStarted = true;
        Invoke(b, &Behaviour::Start);
      }
    }
  }
}

// On an inactive object the behaviour is only registered, without Awake or OnEnable. The index is
// recorded first because Awake may already lead to its removal.
void World::OnBehaviourAdded(Behaviour* b) {
  b->mWorldIndex = static_cast<int>(mBehaviours.size());
  mBehaviours.push_back(b);
  if (b->GetGameObject()->ActiveInHierarchy()) {
    b->mIsAwake = true;
    Invoke(b, &Behaviour::Awake);
    // Awake may have asked for its own destruction, in which case OnEnable must not follow.
    if (!b->IsDestroying()) {
      SetBehaviourEnabledState(b, b->mEnabled);
    }
  }
}

// Acts only on a change of state, and sets the flag before the hook so a nested call with the same
// state does nothing. Enabling, disabling and enabling again before the next RunStarts leaves one
// queue entry, thanks to mIsStartQueued.
void World::SetBehaviourEnabledState(Behaviour* b, bool should_be_enabled) {
  if (should_be_enabled && !b->mIsEnabledCalled) {
    b->mIsEnabledCalled = true;
    if (!b->mIsStarted && !b->mIsStartQueued) {
      b->mIsStartQueued = true;
      mPendingStart.push_back(b);
    }
    Invoke(b, &Behaviour::OnEnable);
  } else if (!should_be_enabled && b->mIsEnabledCalled) {
    b->mIsEnabledCalled = false;
    Invoke(b, &Behaviour::OnDisable);
  }
}

void World::Destroy(Object* object, float delay) {
  if (!object || object->IsDestroying()) {
    return;
  }
  if (dynamic_cast<Transform*>(object)) {
    Log::Error("a Transform cannot be destroyed; destroy its game object instead");
    return;
  }
  // The object is not marked as destroying yet, so a later call without a delay still takes effect
  // at once.
  if (delay > 0) {
    mDelayedDestroys.push_back({Ref<Object>(object), Time::time() + delay});
    return;
  }
  object->mIsDestroying = true;
  // Cancelled at the request, not when the object is freed at the end of the frame.
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    go->mDestroySource.Cancel();
  }
  mDestroyQueue.emplace_back(object);
}

// Unlike Destroy, this accepts an object already marked as destroying, so a queued one can be
// removed early.
void World::DestroyImmediate(Object* object) {
  if (!object) {
    return;
  }
  if (dynamic_cast<Transform*>(object)) {
    Log::Error("a Transform cannot be destroyed; destroy its game object instead");
    return;
  }
  object->mIsDestroying = true;
  DestroyNow(object);
}

void World::UpdateDelayedDestroys() {
  if (mDelayedDestroys.empty()) {
    return;
  }
  const float now = Time::time();
  std::vector<DelayedDestroy> due;
  // Due entries are copied out first, so Destroy runs when the list is no longer being edited. A
  // delay of 2 requested at time 3 gives `at` 5 and falls due in the first frame whose time is 5
  // or more.
  std::erase_if(mDelayedDestroys, [&](DelayedDestroy& d) {
    if (!d.object) {
      return true;
    }
    if (d.at <= now) {
      due.push_back(d);
      return true;
    }
    return false;
  });
  for (auto& d : due) {
    Destroy(d.object.Get());
  }
}

// OnDisable and OnDestroy may queue more objects; swapping keeps the walked list stable, and the
// outer loop destroys the additions in the same frame.
void World::ProcessDestroyQueue() {
  while (!mDestroyQueue.empty()) {
    std::vector<Ref<Object>> queue;
    queue.swap(mDestroyQueue);
    for (auto& ref : queue) {
      if (Object* object = ref.Get()) {
        DestroyNow(object);
      }
    }
  }
}

void World::DestroyNow(Object* object) {
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    DestroyGameObjectNow(go);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    DestroyComponentNow(c);
  }
}

void World::DestroyGameObjectNow(GameObject* go) {
  // Stops re-entry when a hook destroys an object whose subtree is already being taken down.
  if (go->mIsDeleting) {
    return;
  }
  std::vector<GameObject*> subtree;
  CollectSubtree(go, subtree);
  for (GameObject* g : subtree) {
    g->mIsDeleting = true;
    g->mIsDestroying = true;
    g->mDestroySource.Cancel();
  }

  // OnDisable for every enabled behaviour, then OnDestroy for awoken ones.
  for (GameObject* g : subtree) {
    // The size is read on each pass because a hook may add components.
    for (size_t i = 0; i < g->mComponents.size(); ++i) {
      if (auto* b = dynamic_cast<Behaviour*>(g->mComponents[i].get()); b && b->mIsEnabledCalled) {
        b->mIsEnabledCalled = false;
        Invoke(b, &Behaviour::OnDisable);
      }
    }
  }
  for (GameObject* g : subtree) {
    for (size_t i = 0; i < g->mComponents.size(); ++i) {
      auto* b = dynamic_cast<Behaviour*>(g->mComponents[i].get());
      if (!b) {
        continue;
      }
      b->mIsDestroying = true;
      b->mRoutines.Cancel();
      if (b->mIsAwake) {
        Invoke(b, &Behaviour::OnDestroy);
      }
      // The slot is nulled, not erased, since erasing would shift the index of every later
      // behaviour and disturb a running pass.
      if (b->mWorldIndex >= 0) {
        mBehaviours[b->mWorldIndex] = nullptr;
        mBehavioursDirty = true;
      }
      std::replace(mPendingStart.begin(), mPendingStart.end(), b, static_cast<Behaviour*>(nullptr));
    }
  }

  // The subtree leaves the hierarchy before anything is freed, and the links between its
  // transforms are cut, so no transform refers to one already gone.
  go->mTransform->Detach();
  for (GameObject* g : subtree) {
    g->mTransform->InvalidateWorld();
    g->mTransform->mChildren.clear();
    g->mTransform->mParent = nullptr;
  }
  // mObjects owns the game objects, so erasing an entry frees the object together with its
  // components.
  for (GameObject* g : subtree) {
    mObjects.erase(g);
  }
}

void World::DestroyComponentNow(Component* c) {
  GameObject* go = c->GetGameObject();
  if (auto* b = dynamic_cast<Behaviour*>(c)) {
    if (b->mIsEnabledCalled) {
      b->mIsEnabledCalled = false;
      Invoke(b, &Behaviour::OnDisable);
    }
    b->mRoutines.Cancel();
    if (b->mIsAwake) {
      Invoke(b, &Behaviour::OnDestroy);
    }
    if (b->mWorldIndex >= 0) {
      mBehaviours[b->mWorldIndex] = nullptr;
      mBehavioursDirty = true;
    }
    std::replace(mPendingStart.begin(), mPendingStart.end(), b, static_cast<Behaviour*>(nullptr));
  }
  // The game object owns its components: this frees `c`, so it must come after the hooks and the
  // clearing of the lists above.
  std::erase_if(go->mComponents, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
}

void World::AddRoot(Transform* t) {
  mRoots.push_back(t);
}

void World::RemoveRoot(Transform* t) {
  std::erase(mRoots, t);
}

GameObject* World::Find(std::string_view name) const {
  std::string_view first = name;
  std::string_view rest;
  // Only the first slash splits: "Ship/Wing/Tip" looks for a root "Ship" and hands "Wing/Tip" to
  // its Transform::Find. Without a slash the name is sought through whole trees, root by root.
  if (auto slash = name.find('/'); slash != std::string_view::npos) {
    first = name.substr(0, slash);
    rest = name.substr(slash + 1);
  }
  for (Transform* root : mRoots) {
    GameObject* go = root->GetGameObject();
    if (rest.empty()) {
      if (go->Name() == name && go->ActiveInHierarchy()) {
        return go;
      }
      std::vector<GameObject*> all;
      CollectSubtree(go, all);
      for (GameObject* g : all) {
        if (g->Name() == name && g->ActiveInHierarchy() && !g->IsDestroying()) {
          return g;
        }
      }
    } else if (go->Name() == first) {
      // Several roots may share a name, so a root without an active match does not end the search.
      if (Transform* found = root->Find(rest);
          found && found->GetGameObject()->ActiveInHierarchy()) {
        return found->GetGameObject();
      }
    }
  }
  return nullptr;
}

void World::SendApplicationPause(bool paused) {
  const size_t count = mBehaviours.size();
  for (size_t i = 0; i < count; ++i) {
    Behaviour* b = mBehaviours[i];
    // Behaviours still waiting for Start are told too, unlike in ForEachBehaviour.
    if (b && b->mIsEnabledCalled) {
      try {
        b->OnApplicationPause(paused);
      } catch (const std::exception& e) {
        Log::Error(std::string("exception in OnApplicationPause: ") + e.what());
      }
    }
  }
}

void World::SendToBehaviours(GameObject* target, const std::function<void(Behaviour&)>& call) {
  if (!target || target->mIsDeleting) {
    return;
  }
  for (size_t i = 0; i < target->mComponents.size(); ++i) {
    auto* b = ComponentAs<Behaviour>(target->mComponents[i].get());
    if (b && b->mIsEnabledCalled) {
      try {
        call(*b);
      } catch (const std::exception& e) {
        Log::Error(std::string("exception in a physics callback: ") + e.what());
      }
    }
  }
}

// Needs a living World, since the call goes through World::Current().
void Destroy(Object* object, float delay) {
  World::Current()->Destroy(object, delay);
}
void DestroyImmediate(Object* object) {
  World::Current()->DestroyImmediate(object);
}

}  // namespace Engine
