#pragma once

#include <vector>

#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/render/draw_list.h"
#include "engine/ui/ui_mesh.h"

namespace Engine {

class World;
class Canvas;
class Graphic;
class RectTransform;

struct UiRaycastHit {
  Graphic* graphic = nullptr;
  Canvas* canvas = nullptr;  // the canvas whose list draws the graphic
  Vector2 local;             // the point in the graphic's local space
};

// Lays out canvases, turns them into draw lists and answers pointer
// raycasts. Each enabled root canvas (and each nested canvas with override
// sorting) becomes one list: camera canvases first (by camera depth, then
// sorting order), overlay canvases after them (by sorting order); ties keep
// hierarchy order. A canvas fills its camera's viewport (or the screen)
// divided by its scale factor, centred. Within a canvas, graphics draw in
// hierarchy order, parents before children.
class UiSystem {
 public:
  // Sizes every root canvas to its area and applies RectTransform layout.
  static void Layout(World& world);

  // Lays out, then builds one list per canvas pass (reusing `lists`).
  static void BuildDrawLists(World& world, std::vector<UiDrawList>& lists);
  static std::vector<UiDrawList> BuildDrawLists(World& world);
  // Builds into lists the UI system keeps (valid until the next call): the
  // shape a render hook wants, e.g.
  //   InstallRenderHooks(world, backend,
  //                      [&]() -> const auto& { return UiSystem::BuildFrame(world); });
  static const std::vector<UiDrawList>& BuildFrame(World& world);

  // Raycast targets under a screen point (pixels, origin bottom-left),
  // top-most first. Lays out first.
  static std::vector<UiRaycastHit> RaycastAll(World& world, Vector2 screen);

  // The map from `rect`'s local space to screen pixels, from the current
  // anchors (no layout pass needed). False when `rect` is not under an
  // enabled screen-space canvas.
  static bool LocalToScreen(const RectTransform& rect, Affine2D& out);
  // The pixel bounds of `rect` (empty when not under a screen-space canvas).
  static Rect ScreenRect(const RectTransform& rect);
};

}  // namespace Engine
