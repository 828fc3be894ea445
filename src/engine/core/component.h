#pragma once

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
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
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
  bool mEnabled = true;
  bool mIsAwake = false;
  bool mIsStarted = false;
  bool mIsEnabledCalled = false;
  bool mIsStartQueued = false;
  int mWorldIndex = -1;
  CancellationSource mRoutines;
};

}  // namespace Engine
