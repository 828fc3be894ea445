#pragma once

#include <string>

#include "app_fixture.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace Testing {

// The application root with an overlay canvas of the 540x960 design size
// (screen 540x960, scale 1) to put widgets on, and an event system.
class WidgetFixture : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    auto* go = Engine::GameObject::Create<Engine::RectTransform>("TestCanvas");
    auto* canvas = go->AddComponent<Engine::Canvas>();
    canvas->mRenderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
    canvas->mSortingOrder = 100;
    go->AddComponent<Engine::CanvasScaler>()->mReferenceResolution = {540, 960};
    mCanvas = go->GetTransform();
    mEvents = Engine::EventSystem::GetOrCreate();
  }

  // An inactive object under the canvas: add components, set their fields,
  // then activate it, as the templates do.
  Engine::GameObject* MakeInactive(const std::string& name, Engine::Vector2 size = {100, 100},
                                   Engine::Transform* parent = nullptr) {
    auto* go = Engine::GameObject::Create<Engine::RectTransform>(name, parent ? parent : mCanvas);
    auto* rect = static_cast<Engine::RectTransform*>(go->GetTransform());
    rect->mSizeDelta = size;
    go->SetActive(false);
    return go;
  }

  static Engine::Vector2 CentreOf(Engine::Component* c) {
    return Engine::UiSystem::ScreenRect(*dynamic_cast<Engine::RectTransform*>(c->GetTransform()))
        .Center();
  }

  void Pointer(Engine::Vector2 screen, Engine::PointerPhase phase, int id = 0) {
    mEvents->ProcessPointer(id, screen, phase);
  }
  void Tap(Engine::Vector2 screen) {
    Pointer(screen, Engine::PointerPhase::Down);
    Pointer(screen, Engine::PointerPhase::Up);
  }

  Engine::Transform* mCanvas = nullptr;
  Engine::EventSystem* mEvents = nullptr;
};

}  // namespace Testing
