/*
 * Finds which enabled renderers of a world some camera pass sees and hands changes to SetVisible.
 * It works in two phases, collecting changes first and applying them afterwards, with static
 * vectors that keep their storage between calls.
 */
#include "engine/render/visibility.h"

#include <vector>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/render/camera_passes.h"
#include "engine/render/renderer.h"

namespace Engine {

void VisibilitySystem::Update(World& world) {
  static std::vector<CameraPass> passes;
  struct Change {
    Ref<Renderer> renderer;
    bool visible;
  };
  static std::vector<Change> changed;
  BuildCameraPasses(world, Screen::width(), Screen::height(), passes);

  // Decide first, notify after: handlers may enable, disable or add renderers.
  changed.clear();
  for (Renderer* renderer : Renderer::AllEnabled()) {
    if (renderer->GetGameObject()->GetWorld() != &world) {
      continue;
    }
    bool visible = false;
    Bounds bounds;
    // A renderer without bounds, such as an empty trail, counts as not visible.
    if (renderer->GetWorldBounds(bounds)) {
      const int layer = renderer->Layer();
      for (const CameraPass& pass : passes) {
        if (pass.Sees(layer, bounds)) {
          visible = true;
          break;
        }
      }
    }
    if (visible != renderer->IsVisible()) {
      changed.push_back({Ref<Renderer>(renderer), visible});
    }
  }
  for (const Change& change : changed) {
    // An earlier handler may have destroyed or disabled this renderer, so both are checked again.
    if (Renderer* renderer = change.renderer.Get(); renderer && renderer->IsActiveAndEnabled()) {
      renderer->SetVisible(change.visible);
    }
  }
  changed.clear();
}

}  // namespace Engine
