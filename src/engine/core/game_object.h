/*
 * Builds game objects and searches their components. Create hands each new object to the current
 * world, gives it a transform and only then links it to a parent. Components attach through one
 * shared path, which sets their owner and tells the world about behaviours. Lookups walk the
 * component list in attach order, and the wider ones follow the transform tree up or down, passing
 * over components already marked for destruction.
 */
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/task.h"
#include "engine/core/transform.h"

namespace Engine {

class World;

// A named node of the scene: an active flag, a physics/render layer, a tag,
// its Transform and its components. Created in the current world, which
// owns it; removed with Destroy.
class GameObject final : public Object {
 public:
  // `TransformType` lets UI objects carry a RectTransform.
  template <class TransformType = Transform>
  static GameObject* Create(std::string name, Transform* parent = nullptr);

  ~GameObject() override;

  Transform* GetTransform() const { return mTransform; }
  World* GetWorld() const { return mWorld; }

  bool ActiveSelf() const { return mActiveSelf; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);

  int Layer() const { return mLayer; }
  void SetLayer(int layer) { mLayer = layer; }
  const std::string& Tag() const { return mTag; }
  void SetTag(std::string tag) { mTag = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return mTag == tag; }

  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren(bool include_inactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  // The raw list: unlike the lookups, it can still hold components that are being destroyed.
  const std::vector<std::unique_ptr<Component>>& Components() const { return mComponents; }

  // Fires when the object is destroyed; tasks bound to it end then.
  CancellationToken DestroyToken() const { return mDestroySource.Token(); }

 private:
  friend class World;
  friend class Transform;
  friend class Behaviour;
  GameObject(World* world, std::string name);
  void Attach(std::unique_ptr<Component> component);
  void RefreshActiveState();
  // Components of this object and then of each child's subtree, in order.
  template <class T>
  void AppendComponentsInChildren(std::vector<T*>& out, bool include_inactive) const;

  World* mWorld;
  Transform* mTransform = nullptr;
  // The transform sits at index 0, because Create attaches it before anything else can be added;
  // the destructor relies on this to remove it last.
  std::vector<std::unique_ptr<Component>> mComponents;
  std::string mTag = "Untagged";
  int mLayer = 0;
  bool mActiveSelf = true;
  bool mIsDeleting = false;
  CancellationSource mDestroySource;
};

// These free functions let the Create template reach the world while World is only
// forward-declared here.
World* CurrentWorld();
GameObject* RegisterGameObject(World* world, std::unique_ptr<GameObject> object);
void AddRootTransform(World* world, Transform* transform);

template <class TransformType>
GameObject* GameObject::Create(std::string name, Transform* parent) {
  static_assert(std::is_base_of_v<Transform, TransformType>);
  World* world = CurrentWorld();
  // The world takes ownership first, so the raw pointer stays valid for the steps below. The
  // constructor is private, which rules out make_unique.
  GameObject* go = RegisterGameObject(
      world, std::unique_ptr<GameObject>(new GameObject(world, std::move(name))));
  auto transform = std::make_unique<TransformType>();
  // Set before Attach moves the unique_ptr away; the active-state check and child walks all start
  // from mTransform.
  go->mTransform = transform.get();
  go->Attach(std::move(transform));
  // Every object starts as a root, and SetParent then moves it under its parent if one was given.
  AddRootTransform(world, go->mTransform);
  if (parent) {
    go->mTransform->SetParent(parent, false);
  }
  return go;
}

// The arguments go to the component's constructor, which runs before Attach sets mGameObject, so a
// constructor can't use its game object. For a behaviour on an active object, Awake runs inside
// Attach, before the caller receives the pointer.
template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>);
  auto component = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = component.get();
  Attach(std::move(component));
  return raw;
}

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : mComponents) {
    // A component marked for destruction stays in the list for a while, so a replacement added
    // behind it is found instead.
    if (auto* typed = ComponentAs<T>(c.get()); typed && !c->IsDestroying()) {
      return typed;
    }
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : mComponents) {
    if (auto* typed = ComponentAs<T>(c.get()); typed && !c->IsDestroying()) {
      out.push_back(typed);
    }
  }
  return out;
}

// Depth first: an object's own components win over its children's, and an earlier child's whole
// subtree is searched before the next child.
template <class T>
T* GameObject::GetComponentInChildren(bool include_inactive) const {
  if (!include_inactive && !ActiveInHierarchy()) {
    return nullptr;
  }
  if (T* own = GetComponent<T>()) {
    return own;
  }
  for (Transform* child : mTransform->Children()) {
    if (T* found = child->GetGameObject()->GetComponentInChildren<T>(include_inactive)) {
      return found;
    }
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool include_inactive) const {
  std::vector<T*> out;
  // This climbs the ancestors once. From here down, each child's own flag is enough.
  if (!include_inactive && !ActiveInHierarchy()) {
    return out;
  }
  AppendComponentsInChildren(out, include_inactive);
  return out;
}

template <class T>
void GameObject::AppendComponentsInChildren(std::vector<T*>& out, bool include_inactive) const {
  for (const auto& c : mComponents) {
    if (auto* typed = ComponentAs<T>(c.get()); typed && !c->IsDestroying()) {
      out.push_back(typed);
    }
  }
  for (Transform* child : mTransform->Children()) {
    const GameObject* go = child->GetGameObject();
    // An inactive child hides its whole subtree: with A off and its child B on, the walk stops at
    // A and never reaches B.
    if (include_inactive || go->mActiveSelf) {  // below an active object: active if set so
      go->AppendComponentsInChildren(out, include_inactive);
    }
  }
}

// The search starts at this object itself and ignores active flags all the way up to the root.
template <class T>
T* GameObject::GetComponentInParent() const {
  for (Transform* t = mTransform; t; t = t->Parent()) {
    if (T* found = t->GetGameObject()->GetComponent<T>()) {
      return found;
    }
  }
  return nullptr;
}

// Defined here because GameObject must be complete. The component must already be attached, since
// mGameObject is used without a null check.
template <class T>
T* Component::GetComponent() const {
  return mGameObject->GetComponent<T>();
}

inline Transform* Component::GetTransform() const {
  return mGameObject->GetTransform();
}

}  // namespace Engine
