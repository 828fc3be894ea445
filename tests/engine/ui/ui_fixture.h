/*
 * Gives UI tests a fresh world with a canvas, ways to build rectangles and graphics under it, and
 * ways to measure what gets drawn. A test creates graphics below Root(), calls Draw() to turn the
 * world into draw lists, and reads geometry back in pixels. Positions and sizes go in as canvas
 * units, so expected pixels are twice the inputs unless the test resizes the screen. A derived
 * SetUp has to call this one before using any helper.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "world_fixture.h"

namespace Testing {

// A 1080x1920 screen with one overlay canvas scaled from a 540x960
// reference (scale 2), and helpers to place rectangles on it.
class UiFixture : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    Engine::Screen::SetSize(1080, 1920);
    mCanvas = MakeCanvas("Canvas", 0);
  }

  void TearDown() override {
    WorldFixture::TearDown();
    // The screen size is static and survives the world, so it is reset explicitly.
    Engine::Screen::SetSize(540, 960);
  }

  Engine::Canvas* MakeCanvas(const std::string& name, int order) {
    auto* go = Engine::GameObject::Create<Engine::RectTransform>(name);
    auto* canvas = go->AddComponent<Engine::Canvas>();
    canvas->mRenderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
    canvas->mSortingOrder = order;
    auto* scaler = go->AddComponent<Engine::CanvasScaler>();
    // Both axes give the same ratio, 1080/540 and 1920/960, so the scale is 2 whichever axis the
    // scaler follows.
    scaler->mReferenceResolution = {540, 960};
    return canvas;
  }

  // Gives null if the component's object has a plain transform.
  static Engine::RectTransform* Rt(Engine::Component* c) {
    return dynamic_cast<Engine::RectTransform*>(c->GetTransform());
  }

  // A rectangle anchored and pivoted at its parent's bottom-left corner.
  Engine::RectTransform* MakeRect(const std::string& name, Engine::Transform* parent,
                                  Engine::Vector2 position, Engine::Vector2 size) {
    auto* go = Engine::GameObject::Create<Engine::RectTransform>(name, parent);
    auto* rt = dynamic_cast<Engine::RectTransform*>(go->GetTransform());
    // With both anchors on one point the size delta is the whole size. Position {20, 20} and size
    // {100, 50} cover pixels 40 to 240 across and 40 to 140 up.
    rt->mAnchorMin = rt->mAnchorMax = rt->mPivot = {0, 0};
    rt->mAnchoredPosition = position;
    rt->mSizeDelta = size;
    return rt;
  }

  template <class T>
  T* MakeGraphic(const std::string& name, Engine::Transform* parent, Engine::Vector2 position,
                 Engine::Vector2 size) {
    return MakeRect(name, parent, position, size)->GetGameObject()->AddComponent<T>();
  }

  Engine::Transform* Root() const { return mCanvas->GetTransform(); }

  std::vector<Engine::UiDrawList> Draw() { return Engine::UiSystem::BuildDrawLists(*mWorld); }

  // Pixel bounds of the vertices of one draw command.
  static Engine::Rect CommandBounds(const Engine::UiDrawList& list,
                                    const Engine::UiDrawCommand& cmd) {
    // The bounds start inverted so that the first vertex replaces them; a command with no indices
    // would return them inverted.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (uint32_t i = cmd.first_index; i < cmd.first_index + cmd.index_count; ++i) {
      const Engine::UiVertex& v = list.vertices[list.indices[i]];
      x0 = std::min(x0, v.x);
      y0 = std::min(y0, v.y);
      x1 = std::max(x1, v.x);
      y1 = std::max(y1, v.y);
    }
    return Engine::Rect::MinMaxRect(x0, y0, x1, y1);
  }

  // Covered pixel area of one command's triangles.
  static float CommandArea(const Engine::UiDrawList& list, const Engine::UiDrawCommand& cmd) {
    float area = 0;
    for (uint32_t i = cmd.first_index; i < cmd.first_index + cmd.index_count; i += 3) {
      const auto& a = list.vertices[list.indices[i]];
      const auto& b = list.vertices[list.indices[i + 1]];
      const auto& c = list.vertices[list.indices[i + 2]];
      // Half the cross product, made absolute so that winding does not matter. Overlapping
      // triangles count twice.
      area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return area;
  }

  Engine::Canvas* mCanvas = nullptr;
};

}  // namespace Testing
