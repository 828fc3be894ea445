/*
 * Creates game objects from the asset store, either at once or in a coroutine that resumes in the
 * next frame and then calls back. Both ways go through InstantiateNow, so names and traces come
 * out the same.
 */
#include "resources/loader.h"

#include "core/util.h"
#include "engine/core/game_object.h"
#include "engine/core/task.h"

namespace App::Loader {
namespace {

// Takes `fn` by value so that the coroutine owns it; a reference would dangle once Later has
// returned.
Engine::Task<> RunNextFrame(std::function<void()> fn) {
  co_await Engine::NextFrame();
  fn();
}

void StripCloneSuffix(Engine::GameObject* go) {
  static const std::string kSuffix = "(Clone)";
  const std::string& name = go->Name();
  // The length test comes first because the unsigned subtraction would wrap for a shorter name.
  // "Ship(Clone)" becomes "Ship"; one suffix is removed per call.
  if (name.size() >= kSuffix.size() &&
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
    go->SetName(name.substr(0, name.size() - kSuffix.size()));
  }
}

}  // namespace

void Manager::Later(std::function<void()> fn) {
  RunNextFrame(std::move(fn)).Forget();
}

void Manager::TraceLoaded(const std::string& addr) {
  APP_TRACE("Loaded addr:" + addr);
}

Engine::GameObject* Manager::InstantiateNow(const std::string& addr, Engine::Transform* root,
                                            Engine::Vector3 pos) {
  Engine::GameObject* go = Engine::AssetStore::Instance().Instantiate(addr, root, pos);
  // A null instance skips the renaming but is still passed on, so a callback can receive null.
  if (go) {
    StripCloneSuffix(go);
  }
  APP_TRACE("Instantiated addr:" + addr);
  return go;
}

Engine::GameObject* Manager::Instantiate(const std::string& addr, Engine::Transform* root,
                                         Engine::Vector3 pos,
                                         std::function<void(Engine::GameObject*)> on_complete) {
  if (!on_complete) {
    return InstantiateNow(addr, root, pos);
  }
  // The parent may be gone by the next frame; then the instance is a root.
  Later([addr, parent = Engine::Ref<Engine::Transform>(root), pos,
         on_complete = std::move(on_complete)] {
    on_complete(InstantiateNow(addr, parent.Get(), pos));
  });
  return nullptr;
}

}  // namespace App::Loader
