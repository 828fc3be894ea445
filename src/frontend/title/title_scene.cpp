#include "frontend/title/title_scene.h"

#include "ads/ads_manager.h"
#include "core/manager.h"
#include "engine/core/asset_store.h"
#include "engine/math/random.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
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

// A deep-space backdrop: a dark gradient band and a fixed field of stars.
void AddBackdrop(Engine::Transform* root) {
  auto* sky = AddRect("Sky", root);
  sky->SetFullStretch();
  // Violet near the horizon fading to black at the top.
  auto gradient = std::make_shared<Engine::Texture>();
  gradient->width = 1;
  gradient->height = 64;
  for (int y = 0; y < gradient->height; ++y) {
    const float t = static_cast<float>(y) / (gradient->height - 1);
    const float k = (1 - t) * (1 - t);
    gradient->pixels.push_back(static_cast<uint8_t>(255 * (0.01f + 0.13f * k)));
    gradient->pixels.push_back(static_cast<uint8_t>(255 * (0.02f + 0.05f * k)));
    gradient->pixels.push_back(static_cast<uint8_t>(255 * (0.06f + 0.22f * k)));
    gradient->pixels.push_back(255);
  }
  sky->GetGameObject()->AddComponent<Engine::RawImage>()->mTexture = gradient;

  Engine::Random rng(2024);
  for (int i = 0; i < 90; ++i) {
    auto* star = AddRect("Star", root);
    star->mAnchorMin = star->mAnchorMax = {rng.Value(), rng.Value()};
    const float size = 1.5f + 2.5f * rng.Value() * rng.Value();
    star->mSizeDelta = {size, size};
    const float b = 0.5f + 0.5f * rng.Value();
    star->GetGameObject()->AddComponent<Engine::Image>()->mColor = {b, b, 0.85f + 0.15f * b, 1};
  }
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
    AddBackdrop(go->GetTransform());
    AddLogo(go->GetTransform());
    go->AddComponent<View>();
    return go;
  });
}

}  // namespace Scenes::Title
