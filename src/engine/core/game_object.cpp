#include "engine/core/game_object.h"

#include "engine/core/world.h"

namespace Engine {

World* CurrentWorld() {
  return World::Current();
}

GameObject* RegisterGameObject(World* world, std::unique_ptr<GameObject> object) {
  GameObject* raw = object.get();
  world->mObjects.emplace(raw, std::move(object));
  return raw;
}

void AddRootTransform(World* world, Transform* transform) {
  world->AddRoot(transform);
}

GameObject::GameObject(World* world, std::string name) : mWorld(world) {
  mName = std::move(name);
}

GameObject::~GameObject() {
  // Components go first, the Transform (always the first component) last.
  while (mComponents.size() > 1) {
    mComponents.pop_back();
  }
  mComponents.clear();
}

bool GameObject::ActiveInHierarchy() const {
  for (const Transform* t = mTransform; t; t = t->Parent()) {
    if (!t->GetGameObject()->mActiveSelf) {
      return false;
    }
  }
  return true;
}

void GameObject::SetActive(bool active) {
  if (mActiveSelf == active) {
    return;
  }
  mActiveSelf = active;
  RefreshActiveState();
}

void GameObject::Attach(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  raw->mGameObject = this;
  mComponents.push_back(std::move(component));
  if (auto* behaviour = dynamic_cast<Behaviour*>(raw)) {
    mWorld->OnBehaviourAdded(behaviour);
  }
}

void GameObject::RefreshActiveState() {
  const bool active = ActiveInHierarchy();
  // Index loop: hooks may add components.
  for (size_t i = 0; i < mComponents.size(); ++i) {
    auto* b = ComponentAs<Behaviour>(mComponents[i].get());
    if (!b || b->IsDestroying()) {
      continue;
    }
    if (active && !b->mIsAwake) {
      b->mIsAwake = true;
      mWorld->Invoke(b, &Behaviour::Awake);
    }
    if (b->mIsAwake) {
      mWorld->SetBehaviourEnabledState(b, active && b->mEnabled);
    }
  }
  // The children as they are now (hooks may reparent them), on a stack that nested walks
  // share, so no list is built per call.
  std::vector<Transform*>& walk = mWorld->mActiveWalk;
  const size_t first = walk.size();
  walk.insert(walk.end(), mTransform->Children().begin(), mTransform->Children().end());
  const size_t end = walk.size();
  for (size_t i = first; i < end; ++i) {
    walk[i]->GetGameObject()->RefreshActiveState();
  }
  walk.resize(first);
}

}  // namespace Engine
