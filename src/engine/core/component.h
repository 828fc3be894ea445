#pragma once

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

#include "engine/core/object.h"
#include "engine/core/task.h"

namespace Engine {

class GameObject;
class Transform;
class Collider;
struct Collision;

// Something attached to a game object. Components live and die with their
// object; Destroy on a component removes only that component.
class Component : public Object {
 public:
  GameObject* GetGameObject() const { return mGameObject; }
  Transform* GetTransform() const;

  template <class T>
  T* GetComponent() const;

 protected:
  friend class GameObject;
  friend class World;
  GameObject* mGameObject = nullptr;
};

// A component with an enabled flag and the lifecycle hooks. `Awake` runs
// when the component is added to an active object (or when its object first
// becomes active); `OnEnable`/`OnDisable` follow the enabled-and-active
// state; `Start` runs once before the first `Update` or `FixedUpdate`;
// `OnDestroy` runs for awoken components when they are destroyed.
class Behaviour : public Component {
 public:
  bool Enabled() const { return mEnabled; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const { return mIsEnabledCalled; }

  // Runs `routine` as this behaviour's own: it ends when the behaviour or
  // its object is destroyed, or on StopAllRoutines.
  void StartRoutine(Routine routine);
  void StopAllRoutines();
  CancellationToken RoutineToken() const { return mRoutines.Token(); }

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The frame hooks mark themselves unused when reached without an override, so the world
  // stops calling them.
  virtual void FixedUpdate() { mUnusedHooks |= kFixedUpdateHook; }
  virtual void Update() { mUnusedHooks |= kUpdateHook; }
  virtual void LateUpdate() { mUnusedHooks |= kLateUpdateHook; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool paused) { (void)paused; }
  virtual void OnTriggerEnter(Collider* other) { (void)other; }
  virtual void OnTriggerStay(Collider* other) { (void)other; }
  virtual void OnTriggerExit(Collider* other) { (void)other; }
  virtual void OnCollisionEnter(const Collision& collision) { (void)collision; }

 private:
  friend class GameObject;
  friend class World;
  friend class PhysicsEvents;
  enum : uint8_t { kFixedUpdateHook = 1, kUpdateHook = 2, kLateUpdateHook = 4 };
  bool mEnabled = true;
  uint8_t mUnusedHooks = 0;  // frame hooks this behaviour does not override
  bool mIsAwake = false;
  bool mIsStarted = false;
  bool mIsEnabledCalled = false;
  bool mIsStartQueued = false;
  int mWorldIndex = -1;
  CancellationSource mRoutines;
};

// `c` as a T, or null: dynamic_cast's answer, remembered per concrete type (a type_info
// address) so that a component lookup costs one hash probe instead of a walk of type names.
template <class T>
T* ComponentAs(Component* c) {
  if constexpr (std::is_base_of_v<Component, T>) {
    if (!c) {
      return nullptr;
    }
    thread_local std::unordered_map<const std::type_info*, bool> is_t;
    const std::type_info* type = &typeid(*c);
    auto it = is_t.find(type);
    if (it == is_t.end()) {
      it = is_t.emplace(type, dynamic_cast<T*>(c) != nullptr).first;
    }
    return it->second ? static_cast<T*>(c) : nullptr;
  } else {
    return dynamic_cast<T*>(c);
  }
}

}  // namespace Engine
