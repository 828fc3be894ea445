#include "frontend/title/title_scene.h"

#include "ads/ads_manager.h"
#include "core/manager.h"
#include "engine/core/asset_store.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "frontend/title/title_backdrop.h"
#include "input/setting_button.h"
#include "mission/game_manager.h"
#include "resources/loader.h"
#include "scene/scene_manager.h"
#include "ui/button.h"
#include "ui/ops_info.h"
#include "ui/ui_style.h"

namespace Scenes::Title {

void Scene::OnCreate() {
  // A fresh title ends the mission's world and offers its debug values.
  Game::Manager::Destroy();
  Game::Manager::RegisterCommands();
  mView = View::Create(GetTransform());
  // The operations notice, when the remote configuration has one.
  Engine::GameObject* notice = mView ? App::Loader::Manager::InstantiateNow(
                                           App::UI::OpsInfo::kAddress, mView->GetTransform(), {})
                                     : nullptr;
  if (auto* info = notice ? notice->GetComponent<App::UI::OpsInfo>() : nullptr) {
    info->Show().WithToken(notice->DestroyToken()).Forget();
  }
}

void Scene::StartControl() {
  if (auto* ads = App::Manager::Instance()->Ads()) {
    ads->Show(App::Ads::Manager::Type::Banner, {}, true, false);
  }
  if (auto* setting = mView ? mView->mSettingButton.Get() : nullptr) {
    setting->StartControl();
  }
}

void Scene::StopControl() {
  if (auto* setting = mView ? mView->mSettingButton.Get() : nullptr) {
    setting->StopControl();
  }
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

// The settings (top page) in the top-right corner; the pause action opens it too.
App::Scene::Setting::SettingButton* AddSettingButton(Engine::Transform* root) {
  App::UI::ButtonFull* button = App::UI::Style::AddButtonFull(
      "SettingButton", root, {0, 0}, {150, 60}, App::UI::Style::kButtonSecondary, 24);
  auto* rect = static_cast<Engine::RectTransform*>(button->GetTransform());
  rect->mAnchorMin = rect->mAnchorMax = {1, 1};
  rect->mAnchoredPosition = {-95, -50};
  button->Setup({}, "#setting_title_top");
  auto* opener = button->GetGameObject()->AddComponent<App::Scene::Setting::SettingButton>();
  opener->mButton = button;
  opener->mType = App::Scene::Setting::Type::Top;
  return opener;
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
    go->AddComponent<View>()->mSettingButton = AddSettingButton(go->GetTransform());
    return go;
  });
}

}  // namespace Scenes::Title
