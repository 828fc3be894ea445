#include "frontend/title/title_scene.h"

#include "engine/core/asset_store.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "scene/scene_manager.h"

namespace Scenes::Title {

void Scene::OnCreate(const std::any& arg) {
  (void)arg;
  mView = View::Create(GetTransform());
}

void RegisterTemplates() {
  App::Scene::Manager::RegisterSceneType<Scene>();
  Engine::AssetStore::Instance().RegisterTemplate(View::kAddress, [](Engine::Transform* parent) {
    auto* go = Engine::GameObject::Create<Engine::RectTransform>("Title", parent);
    go->AddComponent<Engine::Canvas>();
    go->AddComponent<Engine::CanvasScaler>();
    go->AddComponent<View>();
    return go;
  });
}

}  // namespace Scenes::Title
