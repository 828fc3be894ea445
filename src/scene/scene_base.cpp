/*
 * Supplies the default behaviour that screens inherit: an empty resume step, a short fade through
 * the scene manager, and the fitting of a screen's canvases to its layer camera. The canvas size
 * comes from the scene manager, which all screens share. View adds the loading of widget prefabs
 * and the lookup of their safe area.
 */
#include "scene/scene_base.h"

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "resources/loader.h"
#include "scene/scene_manager.h"
#include "ui/fade.h"

namespace App::Scene::Base {

std::string Scene::Description() const {
  return GetGameObject()->Name() + " (" + TypeName() + ")";
}

Engine::Routine Scene::OnResume() {
  co_return;
}

Engine::Routine Scene::Transition(bool fadeout) {
  if (auto* scene = App::Manager::Instance()->Scene()) {
    co_await scene->Fade(fadeout, 0.1f);
  }
}

void Scene::SetCameraToCanvas(Engine::Camera* cam, int& w, int& h, bool is_fit_rect_to_canvas) {
  w = 0;
  h = 0;
  auto* manager = App::Manager::Instance()->Scene();
  // The sibling index is the stack depth: the third scene in a layer has index 2, so its canvases
  // rise by 20. The rise is added to the current order, so a second call would raise them again.
  const int depth = GetTransform()->GetSiblingIndex();
  int remembered_w = 0;
  int remembered_h = 0;
  bool first = true;
  for (Engine::Canvas* canvas : GetGameObject()->GetComponentsInChildren<Engine::Canvas>(true)) {
    if (!canvas->mWorldCamera) {
      canvas->mWorldCamera = cam;  // a canvas that brings its own camera keeps it
    }
    canvas->mSortingOrder += 10 * depth;
    if (!first) {
      continue;
    }
    first = false;
    // The fallback is written back to the manager, so later scenes use the same size.
    if (manager->CanvasWidth == 0 || manager->CanvasHeight == 0) {
      Engine::Log::Error("SceneManagerのCanvasサイズを設定してください！");
      manager->CanvasWidth = 256;
      manager->CanvasHeight = 256;
    }
    if (auto* scaler = canvas->GetComponent<Engine::CanvasScaler>()) {
      scaler->mReferenceResolution = {static_cast<float>(manager->CanvasWidth),
                                      static_cast<float>(manager->CanvasHeight)};
    }
    remembered_w = manager->CanvasWidth;
    remembered_h = manager->CanvasHeight;
  }
  // Without fitting, a canvas or a camera, the caller gets 0 by 0 and the viewport stays as it
  // was.
  if (!is_fit_rect_to_canvas || first || !cam) {
    return;
  }
  w = remembered_w;
  h = remembered_h;
  const float screen = static_cast<float>(Engine::Screen::width()) / Engine::Screen::height();
  // A screen narrower than the canvas keeps the full width.
  const float x = std::min((static_cast<float>(w) / h) / screen, 1.0f);
  // Centres the narrowed viewport. A 540x960 canvas on a 1920x1080 screen gives x = 0.5625 /
  // 1.7778, about 0.316, so the view starts at about 0.342.
  cam->mRect = {(1 - x) / 2, 0, x, 1};
}

void Scene::SetCanvasResolution(Engine::Transform* t) {
  auto* manager = App::Manager::Instance()->Scene();
  if (!t || !manager) {
    return;
  }
  if (auto* scaler = t->GetGameObject()->GetComponent<Engine::CanvasScaler>()) {
    scaler->mReferenceResolution = {static_cast<float>(manager->CanvasWidth),
                                    static_cast<float>(manager->CanvasHeight)};
  }
}

Engine::Transform* View::SafeAreaRoot() const {
  auto* safe = GetGameObject()->GetComponentInChildren<UI::SafeArea>(true);
  return safe ? safe->GetTransform() : nullptr;
}

Engine::GameObject* View::Instantiate(const std::string& prefab_path, Engine::Transform* root) {
  APP_TRACE("App.Base.Vew.Create prefab:" + prefab_path);
  return Loader::Manager::Instantiate(prefab_path, root, Engine::Vector3::Zero());
}

}  // namespace App::Scene::Base
