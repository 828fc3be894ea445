#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/asset_store.h"
#include "engine/core/component.h"
#include "engine/math/vector3.h"

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

namespace App::Loader {

// The game's only way into the asset store. Blocking forms return the
// asset; callback forms return null at once and call back in a later frame.
class Manager : public Engine::Behaviour {
 public:
  template <class T>
  static std::shared_ptr<T> Load(const std::string& addr,
                                 std::function<void(std::shared_ptr<T>)> on_complete = {});
  static Engine::GameObject* Instantiate(const std::string& addr, Engine::Transform* root,
                                         Engine::Vector3 pos,
                                         std::function<void(Engine::GameObject*)> on_complete = {});

  // Runs `fn` in the next frame's routine phase.
  static void Later(std::function<void()> fn);
  static Engine::GameObject* InstantiateNow(const std::string& addr, Engine::Transform* root,
                                            Engine::Vector3 pos);
  static void TraceLoaded(const std::string& addr);
};

template <class T>
std::shared_ptr<T> Manager::Load(const std::string& addr,
                                 std::function<void(std::shared_ptr<T>)> on_complete) {
  if (!on_complete) {
    auto asset = Engine::AssetStore::Instance().Load<T>(addr);
    TraceLoaded(addr);
    return asset;
  }
  Later([addr, on_complete = std::move(on_complete)] {
    auto asset = Engine::AssetStore::Instance().Load<T>(addr);
    TraceLoaded(addr);
    on_complete(asset);
  });
  return nullptr;
}

}  // namespace App::Loader
