#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace Engine {
namespace {

struct NodeState {
  Matrix4x4 matrix;
  float alpha = 1.0f;
  bool blocks_raycasts = true;
  bool has_clip = false;
  Rect clip;
};

// One graphic in draw order, with everything the walk accumulated above it.
struct DrawItem {
  Graphic* graphic = nullptr;
  Affine2D to_pixels;
  float alpha = 1.0f;
  bool has_clip = false;
  Rect clip;
  bool draw = true;
  bool raycast = true;
};

// One draw list: a root canvas or a nested canvas with override sorting.
struct Pass {
  Canvas* canvas = nullptr;
  int group = 0;  // 0 = drawn by a camera, 1 = overlay
  float depth = 0;
  int order = 0;
  float scale = 1.0f;
  size_t first_item = 0;
  size_t item_count = 0;
};

struct PendingPass {
  Pass pass;
  Transform* start;
  NodeState state;
};

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.XMin(), b.XMin()), y0 = std::max(a.YMin(), b.YMin());
  const float x1 = std::min(a.XMax(), b.XMax()), y1 = std::min(a.YMax(), b.YMax());
  return Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
}

bool IsEnabled(const Behaviour* b) {
  return b && b->IsActiveAndEnabled();
}

template <class T>
T* EnabledComponent(const GameObject* go) {
  for (T* c : go->GetComponents<T>()) {
    if (c->IsActiveAndEnabled()) {
      return c;
    }
  }
  return nullptr;
}

// Whether a root canvas takes part at all: screen-space, and its camera (if
// any) is live.
bool IsDrawable(const Canvas& canvas) {
  if (canvas.mRenderMode == CanvasRenderMode::WorldSpace) {
    return false;
  }
  if (canvas.mRenderMode == CanvasRenderMode::ScreenSpaceCamera && canvas.mWorldCamera) {
    return canvas.mWorldCamera->IsActiveAndEnabled();
  }
  return true;
}

Matrix4x4 CanvasBase(const RectTransform& rt, float scale, const Rect& area) {
  const Vector2 centre = area.Center() - rt.GetRect().Center() * scale;
  return Matrix4x4::Translate({centre.x, centre.y, 0}) * Matrix4x4::Scale({scale, scale, 1});
}

Matrix4x4 LocalMatrix(const Transform& t) {
  return Matrix4x4::TRS(t.LocalPosition(), t.LocalRotation(), t.LocalScale());
}

std::vector<Canvas*> RootCanvases(World& world) {
  std::vector<Canvas*> roots;
  for (Canvas* c : world.FindObjectsOfType<Canvas>()) {
    if (c->IsActiveAndEnabled() && c->IsRootCanvas() && IsDrawable(*c)) {
      roots.push_back(c);
    }
  }
  return roots;
}

class Collector {
 public:
  std::vector<Pass> passes;
  std::vector<DrawItem> items;

  void Collect(World& world) {
    passes.clear();
    items.clear();
    for (Canvas* canvas : RootCanvases(world)) {
      AddRoot(*canvas);
    }
    std::stable_sort(passes.begin(), passes.end(), [](const Pass& a, const Pass& b) {
      if (a.group != b.group) {
        return a.group < b.group;
      }
      if (a.depth != b.depth) {
        return a.depth < b.depth;
      }
      return a.order < b.order;
    });
  }

 private:
  void AddRoot(Canvas& canvas) {
    const Rect area = canvas.PixelArea();
    const float scale = canvas.ScaleFactor();
    if (area.width <= 0 || area.height <= 0 || !(scale > 0)) {
      return;
    }
    RectTransform* rt = canvas.SyncRootRect();
    if (!rt) {
      return;
    }
    rt->ApplyLayout();

    Pass pass;
    pass.canvas = &canvas;
    const Camera* camera = canvas.RenderCamera();
    pass.group = camera ? 0 : 1;
    pass.depth = camera ? camera->mDepth : 0;
    pass.order = canvas.mSortingOrder;
    pass.scale = scale;

    NodeState state;
    state.matrix = CanvasBase(*rt, scale, area);
    const Rect screen{0, 0, static_cast<float>(Screen::width()),
                      static_cast<float>(Screen::height())};
    if (camera && !(area == screen)) {
      state.has_clip = true;
      state.clip = area;
    }

    mPending.clear();
    Walk(pass, rt, state);
    // Nested canvases found meanwhile add their own passes (and may nest further).
    for (size_t i = 0; i < mPending.size(); ++i) {
      PendingPass pending = mPending[i];
      Walk(pending.pass, pending.start, pending.state);
    }
  }

  void Walk(Pass pass, Transform* start, const NodeState& state) {
    pass.first_item = items.size();
    mPassRoot = start;
    mPass = pass;
    Visit(start, state);
    pass.item_count = items.size() - pass.first_item;
    passes.push_back(pass);
  }

  void Visit(Transform* t, NodeState state) {
    GameObject* go = t->GetGameObject();
    if (!go->ActiveSelf() || go->IsDestroying()) {
      return;
    }
    if (t != mPassRoot) {
      state.matrix = state.matrix * LocalMatrix(*t);
      if (Canvas* nested = EnabledComponent<Canvas>(go); nested && nested->mOverrideSorting) {
        Pass pass = mPass;
        pass.canvas = nested;
        pass.order = nested->mSortingOrder;
        mPending.push_back({pass, t, state});
        return;
      }
    }
    ApplyGroups(*go, state);

    const auto* rt = dynamic_cast<const RectTransform*>(t);
    const Affine2D to_pixels = Affine2D::FromMatrix(state.matrix);
    const Mask* mask = EnabledComponent<Mask>(go);
    if (rt) {
      AddGraphics(*go, *rt, to_pixels, state, mask && !mask->mShowMaskGraphic);
    }

    const RectMask2D* rect_mask = EnabledComponent<RectMask2D>(go);
    if (rt && (mask || rect_mask)) {
      Rect local = rt->GetRect();
      if (rect_mask) {
        const Vector4 p = rect_mask->mPadding;
        local = Rect::MinMaxRect(local.XMin() + p.x, local.YMin() + p.y, local.XMax() - p.z,
                                 local.YMax() - p.w);
      }
      const Rect bounds = to_pixels.Bounds(local);
      state.clip = state.has_clip ? Intersect(state.clip, bounds) : bounds;
      state.has_clip = true;
      if (state.clip.width <= 0 || state.clip.height <= 0) {
        return;
      }
    }
    for (Transform* child : t->Children()) {
      Visit(child, state);
    }
  }

  static void ApplyGroups(const GameObject& go, NodeState& state) {
    for (CanvasGroup* group : go.GetComponents<CanvasGroup>()) {
      if (!group->IsActiveAndEnabled()) {
        continue;
      }
      if (group->mIgnoreParentGroups) {
        state.alpha = group->mAlpha;
        state.blocks_raycasts = group->mBlocksRaycasts;
      } else {
        state.alpha *= group->mAlpha;
        state.blocks_raycasts = state.blocks_raycasts && group->mBlocksRaycasts;
      }
    }
  }

  void AddGraphics(const GameObject& go, const RectTransform& rt, const Affine2D& to_pixels,
                   const NodeState& state, bool hidden) {
    for (const auto& component : go.Components()) {
      auto* graphic = dynamic_cast<Graphic*>(component.get());
      if (!IsEnabled(graphic) || graphic->IsDestroying()) {
        continue;
      }
      if (state.has_clip && graphic->StaysInsideRect() &&
          !to_pixels.Bounds(rt.GetRect()).Overlaps(state.clip)) {
        continue;
      }
      DrawItem item;
      item.graphic = graphic;
      item.to_pixels = to_pixels;
      item.alpha = state.alpha;
      item.has_clip = state.has_clip;
      item.clip = state.clip;
      item.draw = !hidden && state.alpha > 0;
      item.raycast = graphic->mRaycastTarget && state.blocks_raycasts;
      items.push_back(item);
    }
  }

  std::vector<PendingPass> mPending;
  Transform* mPassRoot = nullptr;
  Pass mPass;
};

Collector& SharedCollector() {
  static Collector collector;
  return collector;
}

UiMesh& SharedMesh() {
  static UiMesh mesh;
  return mesh;
}

void Append(UiDrawList& list, const UiMesh& mesh, const DrawItem& item) {
  const auto base = static_cast<uint32_t>(list.vertices.size());
  for (UiVertex v : mesh.vertices) {
    const Vector2 p = item.to_pixels.Apply({v.x, v.y});
    v.x = p.x;
    v.y = p.y;
    list.vertices.push_back(v);
  }
  const auto first = static_cast<uint32_t>(list.indices.size());
  for (uint32_t index : mesh.indices) {
    list.indices.push_back(base + index);
  }
  for (const UiMesh::Batch& batch : mesh.batches) {
    const uint32_t start = first + batch.first_index;
    if (!list.commands.empty()) {
      UiDrawCommand& last = list.commands.back();
      const bool same_clip =
          last.has_clip == item.has_clip && (!item.has_clip || last.clip == item.clip);
      if (last.texture == batch.texture && same_clip &&
          last.first_index + last.index_count == start) {
        last.index_count += batch.index_count;
        continue;
      }
    }
    UiDrawCommand command;
    command.texture = batch.texture;
    command.first_index = start;
    command.index_count = batch.index_count;
    command.has_clip = item.has_clip;
    command.clip = item.clip;
    list.commands.push_back(std::move(command));
  }
}

void BuildPass(const Pass& pass, const std::vector<DrawItem>& items, UiDrawList& list) {
  list.sorting_order = pass.order;
  list.vertices.clear();
  list.indices.clear();
  list.commands.clear();
  UiMesh& mesh = SharedMesh();
  for (size_t i = pass.first_item; i < pass.first_item + pass.item_count; ++i) {
    const DrawItem& item = items[i];
    if (!item.draw) {
      continue;
    }
    Color color = item.graphic->DrawColor();
    color.a *= item.alpha;
    if (!(color.a > 0)) {
      continue;
    }
    mesh.Clear();
    item.graphic->PopulateMesh(mesh, {pass.scale, item.to_pixels}, color);
    if (!mesh.Empty()) {
      Append(list, mesh, item);
    }
  }
}

// The canvas that lays out `rect`: the root canvas above it.
Canvas* OwningRootCanvas(const RectTransform& rect) {
  for (const Transform* t = &rect; t; t = t->Parent()) {
    if (Canvas* c = EnabledComponent<Canvas>(t->GetGameObject())) {
      return c->RootCanvas();
    }
  }
  return nullptr;
}

}  // namespace

void UiSystem::Layout(World& world) {
  for (Canvas* canvas : RootCanvases(world)) {
    if (RectTransform* rt = canvas->SyncRootRect()) {
      rt->ApplyLayout();
    }
  }
}

void UiSystem::BuildDrawLists(World& world, std::vector<UiDrawList>& lists) {
  Collector& collector = SharedCollector();
  collector.Collect(world);
  lists.resize(collector.passes.size());
  for (size_t i = 0; i < collector.passes.size(); ++i) {
    BuildPass(collector.passes[i], collector.items, lists[i]);
  }
}

std::vector<UiDrawList> UiSystem::BuildDrawLists(World& world) {
  std::vector<UiDrawList> lists;
  BuildDrawLists(world, lists);
  return lists;
}

std::vector<UiRaycastHit> UiSystem::RaycastAll(World& world, Vector2 screen) {
  Collector& collector = SharedCollector();
  collector.Collect(world);
  std::vector<UiRaycastHit> hits;
  for (auto pass = collector.passes.rbegin(); pass != collector.passes.rend(); ++pass) {
    for (size_t i = pass->first_item + pass->item_count; i-- > pass->first_item;) {
      const DrawItem& item = collector.items[i];
      if (!item.raycast || (item.has_clip && !item.clip.Contains(screen))) {
        continue;
      }
      Affine2D inverse;
      if (!item.to_pixels.Inverse(inverse)) {
        continue;
      }
      const Vector2 local = inverse.Apply(screen);
      if (item.graphic->IsRaycastLocationValid(local)) {
        hits.push_back({item.graphic, pass->canvas, local});
      }
    }
  }
  return hits;
}

bool UiSystem::LocalToScreen(const RectTransform& rect, Affine2D& out) {
  Canvas* canvas = OwningRootCanvas(rect);
  if (!canvas || !IsDrawable(*canvas)) {
    return false;
  }
  const Rect area = canvas->PixelArea();
  const float scale = canvas->ScaleFactor();
  if (area.width <= 0 || area.height <= 0 || !(scale > 0)) {
    return false;
  }
  RectTransform* root = canvas->SyncRootRect();
  if (!root) {
    return false;
  }

  // Compose from the canvas down, positions taken fresh from the anchors.
  std::vector<const Transform*> chain;
  for (const Transform* t = &rect; t && t != root; t = t->Parent()) {
    chain.push_back(t);
  }
  Matrix4x4 m = CanvasBase(*root, scale, area);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Transform* t = *it;
    Vector3 position = t->LocalPosition();
    const auto* rt = dynamic_cast<const RectTransform*>(t);
    if (rt && dynamic_cast<const RectTransform*>(t->Parent())) {
      position = rt->LayoutPosition();
    }
    m = m * Matrix4x4::TRS(position, t->LocalRotation(), t->LocalScale());
  }
  out = Affine2D::FromMatrix(m);
  return true;
}

Rect UiSystem::ScreenRect(const RectTransform& rect) {
  Affine2D m;
  if (!LocalToScreen(rect, m)) {
    return {};
  }
  return m.Bounds(rect.GetRect());
}

}  // namespace Engine
