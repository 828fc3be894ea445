#include "frontend/title/title_scene.h"

#include "ads/ads_manager.h"
#include "core/manager.h"
#include "engine/core/asset_store.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "frontend/title/title_backdrop.h"
#include "mission/game_manager.h"
#include "scene/scene_manager.h"

namespace Scenes::Title {

void Scene::OnCreate() {
  // A fresh title ends the mission's world and offers its debug values.
  Game::Manager::Destroy();
  Game::Manager::RegisterCommands();
  mView = View::Create(GetTransform());
}

void Scene::StartControl() {
  if (auto* ads = App::Manager::Instance()->Ads()) {
    ads->Show(App::Ads::Manager::Type::Banner, {}, true, false);
  }
}

void Scene::StopControl() {
  if (auto* ads = App::Manager::Instance()->Ads()) {
    ads->HideBanner();
    ads->Show(App::Ads::Manager::Type::Reward, {}, true, true);
  }
}

namespace {

Engine::RectTransform* AddRect(const char* name, Engine::Transform* parent) {
  auto* go = Engine::GameObject::Create<Engine::RectTransform>(name, parent);
  return static_cast<Engine::RectTransform*>(go->GetTransform());
}

void AddLogo(Engine::Transform* root) {
  auto* logo = AddRect("Logo", root);
  logo->mAnchorMin = logo->mAnchorMax = {0.5f, 0.68f};
  logo->mSizeDelta = {520, 90};
  auto* text = logo->GetGameObject()->AddComponent<Engine::Text>();
  text->mText = "WINGTRACE";
  text->mFontSize = 64;
  text->mFontStyle = Engine::FontStyle::Bold;
  text->mAlignment = Engine::TextAnchor::MiddleCenter;
  text->mColor = {0.55f, 0.85f, 1.0f, 1};

  auto* tagline = AddRect("Tagline", root);
  tagline->mAnchorMin = tagline->mAnchorMax = {0.5f, 0.61f};
  tagline->mSizeDelta = {520, 40};
  auto* line = tagline->GetGameObject()->AddComponent<Engine::Text>();
  line->mText = "fly beside the traces of other pilots";
  line->mFontSize = 22;
  line->mAlignment = Engine::TextAnchor::MiddleCenter;
  line->mColor = {0.75f, 0.78f, 0.9f, 0.9f};
}

}  // namespace

void RegisterTemplates() {
  App::Scene::Manager::RegisterSceneType<Scene>();
  Engine::AssetStore::Instance().RegisterTemplate(View::kAddress, [](Engine::Transform* parent) {
    auto* go = Engine::GameObject::Create<Engine::RectTransform>("Title", parent);
    go->AddComponent<Engine::Canvas>();
    go->AddComponent<Engine::CanvasScaler>();
    static_cast<Engine::RectTransform*>(go->GetTransform())->SetFullStretch();
    go->AddComponent<Backdrop>();
    AddLogo(go->GetTransform());
    go->AddComponent<View>();
    return go;
  });
}

}  // namespace Scenes::Title
