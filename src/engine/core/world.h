#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/task.h"

namespace Engine {

// Hooks through which the backends (physics, rendering, input) take part in
// the frame; each is optional.
struct FrameHooks {
  std::function<void()> input;         // before the fixed steps
  std::function<void()> physics_step;  // inside each fixed step, after FixedUpdate
  std::function<void()> visibility;    // after LateUpdate
  std::function<void()> render;        // after visibility
};

// Owns every game object and runs the frame:
// input -> fixed steps (FixedUpdate, physics) -> Update -> routines and
// tasks -> LateUpdate -> visibility -> render -> deferred destruction.
class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World* Current();

  // One frame of `real_delta` seconds; `real_now` is the real time since
  // start-up (pass a negative value to derive it from the frame times).
  void Step(double real_delta, double real_now = -1);

  FrameHooks& Hooks() { return mHooks; }
  Scheduler& Tasks() { return mScheduler; }

  // Deferred to the end of the frame (or after `delay` scaled seconds).
  void Destroy(Object* object, float delay = 0);
  void DestroyImmediate(Object* object);

  const std::vector<Transform*>& Roots() const { return mRoots; }
  // The first active object with that name (a "/" path searches below roots).
  GameObject* Find(std::string_view name) const;
  template <class T>
  T* FindObjectOfType(bool include_inactive = false) const;
  template <class T>
  std::vector<T*> FindObjectsOfType(bool include_inactive = false) const;
  // The same into `out` (cleared first), for callers that keep the list between frames.
  template <class T>
  void FindObjectsOfType(std::vector<T*>& out, bool include_inactive = false) const;
  size_t ObjectCount() const { return mObjects.size(); }

  void SendApplicationPause(bool paused);
  // Delivers a physics callback to every active behaviour on `target`.
  void SendToBehaviours(GameObject* target, const std::function<void(Behaviour&)>& call);

 private:
  friend class GameObject;
  friend class Transform;
  friend class Behaviour;
  friend GameObject* RegisterGameObject(World*, std::unique_ptr<GameObject>);
  friend void AddRootTransform(World*, Transform*);

  void AddRoot(Transform* t);
  void RemoveRoot(Transform* t);
  void OnBehaviourAdded(Behaviour* b);
  void SetBehaviourEnabledState(Behaviour* b, bool should_be_enabled);
  void RunStarts();
  // Calls `hook` of every started behaviour that may override it (`hook_bit`).
  void ForEachBehaviour(void (Behaviour::*hook)(), uint8_t hook_bit);
  void ProcessDestroyQueue();
  void DestroyNow(Object* object);
  void DestroyGameObjectNow(GameObject* go);
  void DestroyComponentNow(Component* c);
  void UpdateDelayedDestroys();
  void Invoke(Behaviour* b, void (Behaviour::*hook)());

  std::unordered_map<GameObject*, std::unique_ptr<GameObject>> mObjects;
  std::vector<Transform*> mRoots;
  std::vector<Behaviour*> mBehaviours;  // registration order; null = removed
  std::vector<Behaviour*> mPendingStart;
  std::vector<Ref<Object>> mDestroyQueue;
  struct DelayedDestroy {
    Ref<Object> object;
    float at;
  };
  std::vector<DelayedDestroy> mDelayedDestroys;
  std::vector<Transform*> mActiveWalk;  // GameObject::RefreshActiveState's pending children
  Scheduler mScheduler;
  FrameHooks mHooks;
  World* mPrevious;
  bool mBehavioursDirty = false;
  bool mTearingDown = false;
};

// Shorthands for the current world.
void Destroy(Object* object, float delay = 0);
void DestroyImmediate(Object* object);

template <class T>
T* World::FindObjectOfType(bool include_inactive) const {
  for (Transform* root : mRoots) {
    if (T* found = root->GetGameObject()->GetComponentInChildren<T>(include_inactive)) {
      return found;
    }
  }
  return nullptr;
}

template <class T>
std::vector<T*> World::FindObjectsOfType(bool include_inactive) const {
  std::vector<T*> out;
  FindObjectsOfType(out, include_inactive);
  return out;
}

template <class T>
void World::FindObjectsOfType(std::vector<T*>& out, bool include_inactive) const {
  out.clear();
  for (Transform* root : mRoots) {
    const GameObject* go = root->GetGameObject();
    if (include_inactive || go->ActiveInHierarchy()) {
      go->AppendComponentsInChildren(out, include_inactive);
    }
  }
}

}  // namespace Engine
