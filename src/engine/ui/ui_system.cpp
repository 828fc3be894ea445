/*
 * Turns the UI hierarchy under each drawable root canvas into draw lists and answers pointer
 * queries from the same data. A Collector walks the transforms top-down, carrying matrix,
 * rectangle, alpha and clip, and leaves flat arrays of passes and items. List building reads those
 * arrays forwards and raycasting reads them backwards, so hits come out top-most first. The walk
 * also writes layout positions back into the transforms. Collector and mesh scratch are function
 * statics, so calls must not overlap or run on several threads. Mapping a single rectangle skips
 * the walk and multiplies the matrices along its parent chain instead.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <typeindex>
#include <unordered_map>

#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace Engine {
namespace {

// What a node hands down to its children. Visit takes it by value, so a change made for one
// subtree does not leak into its siblings.
struct NodeState {
  Matrix4x4 matrix;
  Rect rect;              // this node's laid-out rectangle
  bool has_rect = false;  // the node is a RectTransform
  float alpha = 1.0f;
  bool blocks_raycasts = true;
  bool has_clip = false;
  // In screen pixels and already intersected with the clips above; meaningful only when has_clip
  // is set.
  Rect clip;
};

// One graphic in draw order, with everything the walk accumulated above it.
struct DrawItem {
  Graphic* graphic = nullptr;
  Affine2D to_pixels;
  Rect rect;
  float alpha = 1.0f;
  bool has_clip = false;
  Rect clip;
  // Cleared when a mask hides its own graphic or the alpha is zero. The item is still recorded,
  // because it can take raycasts without being drawn.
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
  // A range in Collector::items. It is contiguous because Walk finishes one pass before the next
  // one starts.
  size_t first_item = 0;
  size_t item_count = 0;
};

// A nested canvas met during a walk, kept until that walk is done. `state` already holds the
// object's own matrix and rectangle but not its own groups, which are applied when the object is
// visited again.
struct PendingPass {
  Pass pass;
  Transform* start;
  NodeState state;
};

// Disjoint inputs give a zero-sized rectangle, not a negative one: x spans 0..10 and 20..30 give
// x0 = 20 and x1 = 10, and the max pins the far edge to 20.
Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.XMin(), b.XMin()), y0 = std::max(a.YMin(), b.YMin());
  const float x1 = std::min(a.XMax(), b.XMax()), y1 = std::min(a.YMax(), b.YMax());
  return Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
}

// The first match in component order that is active, enabled and not being destroyed, or null.
template <class T>
T* EnabledComponent(const GameObject* go) {
  for (const auto& component : go->Components()) {
    if (T* c = ComponentAs<T>(component.get());
        c && !c->IsDestroying() && c->IsActiveAndEnabled()) {
      return c;
    }
  }
  return nullptr;
}

// What the walk cares about in a component, cached per concrete type so
// that each component costs one typeid lookup instead of five casts.
enum Kind : uint8_t {
  // Bit flags, so a class deriving from several of these types can set several of them.
  kGraphic = 1,
  kCanvas = 2,
  kGroup = 4,
  kMask = 8,
  kRectMask = 16,
};

// A type is classified by casts on first sight and looked up afterwards. Types the walk ignores
// are stored as 0, so they are not cast again either.
uint8_t KindOf(const Component* c) {
  static std::unordered_map<std::type_index, uint8_t> kinds;
  auto [it, inserted] = kinds.try_emplace(std::type_index(typeid(*c)), 0);
  if (inserted) {
    it->second = (dynamic_cast<const Graphic*>(c) ? kGraphic : 0) |
                 (dynamic_cast<const Canvas*>(c) ? kCanvas : 0) |
                 (dynamic_cast<const CanvasGroup*>(c) ? kGroup : 0) |
                 (dynamic_cast<const Mask*>(c) ? kMask : 0) |
                 (dynamic_cast<const RectMask2D*>(c) ? kRectMask : 0);
  }
  return it->second;
}

// The cast is unchecked, so call this only for a component with a nonzero KindOf; Visit tests the
// kind first for that reason.
bool IsLive(const Component* c) {
  const auto* b = static_cast<const Behaviour*>(c);
  return b->IsActiveAndEnabled() && !b->IsDestroying();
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
  // This includes a ScreenSpaceCamera canvas that has no camera assigned.
  return true;
}

// Maps the root's local space to pixels: scale first, then a shift that puts the rectangle's
// centre on the area's centre. With an area centred on (960, 540), scale 2 and a rectangle centred
// on the local origin, local (10, 0) lands on (980, 540).
Matrix4x4 CanvasBase(const RectTransform& rt, float scale, const Rect& area) {
  const Vector2 centre = area.Center() - rt.GetRect().Center() * scale;
  return Matrix4x4::Translate({centre.x, centre.y, 0}) * Matrix4x4::Scale({scale, scale, 1});
}

// parent * TRS(local), with a shortcut for the usual unrotated case.
Matrix4x4 Compose(const Matrix4x4& parent, const Transform& t) {
  const Quaternion q = t.LocalRotation();
  // With x, y and z at zero a unit quaternion is the identity whatever the sign of w, so w is not
  // looked at.
  if (!(q.x == 0 && q.y == 0 && q.z == 0)) {
    return parent * Matrix4x4::TRS(t.LocalPosition(), q, t.LocalScale());
  }
  const Vector3 p = t.LocalPosition();
  const Vector3 s = t.LocalScale();
  // The product written out: the first three columns are the parent's times the scale, and the
  // last is the parent applied to the position. Each term reads `parent`, not `m`, so the order of
  // the writes does not matter.
  Matrix4x4 m = parent;
  for (int row = 0; row < 4; ++row) {
    m(row, 3) = parent(row, 0) * p.x + parent(row, 1) * p.y + parent(row, 2) * p.z + parent(row, 3);
    m(row, 0) = parent(row, 0) * s.x;
    m(row, 1) = parent(row, 1) * s.y;
    m(row, 2) = parent(row, 2) * s.z;
  }
  return m;
}

// Sibling indices from the world root down: orders canvases by hierarchy.
std::vector<int> HierarchyPath(const World& world, const Transform* t) {
  // Vectors compare element by element, so an ancestor sorts before its descendants and siblings
  // sort by index: {0, 2} comes before {0, 2, 1}, which comes before {1}.
  std::vector<int> path;
  for (; t->Parent(); t = t->Parent()) {
    path.push_back(t->GetSiblingIndex());
  }
  const auto& roots = world.Roots();
  // The topmost transform has no parent to give it an index, so its position among the world's
  // roots is used.
  path.push_back(static_cast<int>(std::find(roots.begin(), roots.end(), t) - roots.begin()));
  std::reverse(path.begin(), path.end());
  return path;
}

// The list of enabled canvases is not tied to one world, hence the world check. The order made
// here decides ties in Collector::Collect.
std::vector<Canvas*> RootCanvases(World& world) {
  std::vector<std::pair<std::vector<int>, Canvas*>> found;
  for (Canvas* c : Canvas::AllEnabled()) {
    if (c->GetGameObject()->GetWorld() == &world && !c->IsDestroying() && c->IsRootCanvas() &&
        IsDrawable(*c)) {
      found.emplace_back(HierarchyPath(world, c->GetTransform()), c);
    }
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Canvas*> roots;
  for (auto& [path, canvas] : found) {
    roots.push_back(canvas);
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
    // Stable, so equal passes stay in the order Walk appended them: roots by hierarchy, nested
    // canvases after the walk that found them. Only passes move; their item ranges stay valid
    // because items is left unsorted.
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
    // Written as !(scale > 0) so that NaN is rejected along with zero and negative scales.
    if (area.width <= 0 || area.height <= 0 || !(scale > 0)) {
      return;
    }
    RectTransform* rt = canvas.SyncRootRect();
    if (!rt) {
      return;
    }

    Pass pass;
    pass.canvas = &canvas;
    const Camera* camera = canvas.RenderCamera();
    pass.group = camera ? 0 : 1;
    pass.depth = camera ? camera->mDepth : 0;
    pass.order = canvas.mSortingOrder;
    pass.scale = scale;

    NodeState state;
    state.matrix = CanvasBase(*rt, scale, area);
    state.rect = rt->GetRect();
    state.has_rect = true;
    const Rect screen{0, 0, static_cast<float>(Screen::width()),
                      static_cast<float>(Screen::height())};
    // A camera canvas whose area differs from the whole screen must not draw outside it, so the
    // area becomes the first clip, and masks below can only narrow it.
    if (camera && !(area == screen)) {
      state.has_clip = true;
      state.clip = area;
    }

    mPending.clear();
    Walk(pass, rt, state);
    // Nested canvases found meanwhile add their own passes (and may nest further).
    for (size_t i = 0; i < mPending.size(); ++i) {
      // A copy, because Walk can push onto mPending and move its storage.
      PendingPass pending = mPending[i];
      Walk(pending.pass, pending.start, pending.state);
    }
  }

  // `state` must already contain the matrix and rectangle of `start`. mPassRoot keeps Visit from
  // applying them twice and from queueing the same canvas again, which would not end. A pass is
  // added even when it collected no items.
  void Walk(Pass pass, Transform* start, const NodeState& state) {
    pass.first_item = items.size();
    mPassRoot = start;
    mPass = pass;
    Visit(start, state);
    pass.item_count = items.size() - pass.first_item;
    passes.push_back(pass);
  }

  // Lays out `t` in its parent's rectangle (as RectTransform::ApplyLayout
  // does, in one top-down pass) and returns its own rectangle.
  static Rect LayoutChild(RectTransform& rt, const Rect& parent) {
    // Example along x: parent at -100 with width 200, anchors 0 and 1, size delta -20, pivot 0.5.
    // The size is 200 - 20 = 180, the pivot sits at -100 + 200 * 0.5 = 0, and the result runs from
    // -90 to 90.
    const Vector2 span = rt.mAnchorMax - rt.mAnchorMin;
    const Vector2 size{parent.width * span.x + rt.mSizeDelta.x,
                       parent.height * span.y + rt.mSizeDelta.y};
    const float x = parent.x + parent.width * (rt.mAnchorMin.x + span.x * rt.mPivot.x);
    const float y = parent.y + parent.height * (rt.mAnchorMin.y + span.y * rt.mPivot.y);
    const Vector3 old = rt.LocalPosition();
    const Vector3 position{x + rt.mAnchoredPosition.x, y + rt.mAnchoredPosition.y, old.z};
    // The setter is skipped when nothing moved. z does not take part in layout and is kept.
    if (!(position.x == old.x && position.y == old.y)) {
      rt.SetLocalPosition(position);
    }
    return {-rt.mPivot.x * size.x, -rt.mPivot.y * size.y, size.x, size.y};
  }

  // Parents before children, which is the draw order. Within a node, layout and matrix come first
  // because graphics and masks need both; its groups affect its own graphics as well as its
  // children, while its masks clip only the children.
  void Visit(Transform* t, NodeState state) {
    GameObject* go = t->GetGameObject();
    if (!go->ActiveSelf() || go->IsDestroying()) {
      return;
    }
    auto* rt = dynamic_cast<RectTransform*>(t);
    if (t != mPassRoot) {
      if (rt) {
        state.rect = state.has_rect ? LayoutChild(*rt, state.rect) : rt->GetRect();
      }
      // A plain Transform still passes its matrix down, but its children have no rectangle to
      // anchor to and use their own GetRect().
      state.has_rect = rt != nullptr;
      // Must follow LayoutChild, which may just have changed the local position read here.
      state.matrix = Compose(state.matrix, *t);
    }

    // 1. What this object carries: one look at each component.
    const Mask* mask = nullptr;
    const RectMask2D* rect_mask = nullptr;
    // Scratch shared by the whole recursion: it has to be used up before the children are visited,
    // as each visit clears it.
    mGraphics.clear();
    const NodeState entry = state;
    const auto& components = go->Components();
    for (size_t i = 0; i < components.size(); ++i) {
      Component* c = components[i].get();
      const uint8_t kind = c == t ? 0 : KindOf(c);
      if (kind == 0 || !IsLive(c)) {
        continue;
      }
      // The canvas leaves this pass with its whole subtree. It is queued with `entry`, not
      // `state`: a CanvasGroup earlier in the component list has already changed `state`, and an
      // alpha of 0.5 would count twice and become 0.25 when the object is walked again.
      if ((kind & kCanvas) && t != mPassRoot && static_cast<Canvas*>(c)->mOverrideSorting) {
        // Group, camera depth and scale carry over from the enclosing pass, so the nested canvas
        // is sorted against it by sorting order alone.
        Pass pass = mPass;
        pass.canvas = static_cast<Canvas*>(c);
        pass.order = pass.canvas->mSortingOrder;
        mPending.push_back({pass, t, entry});
        return;
      }
      if (kind & kGroup) {
        ApplyGroup(*static_cast<CanvasGroup*>(c), state);
      }
      if (kind & kMask) {
        mask = static_cast<Mask*>(c);
      }
      if (kind & kRectMask) {
        rect_mask = static_cast<RectMask2D*>(c);
      }
      if (kind & kGraphic) {
        // Only gathered here, since a CanvasGroup or Mask later in the component list must still
        // affect it.
        mGraphics.push_back(static_cast<Graphic*>(c));
      }
    }

    // 2. Its graphics, then the clip its masks set for the children.
    const Affine2D to_pixels = Affine2D::FromMatrix(state.matrix);
    if (rt) {
      for (Graphic* graphic : mGraphics) {
        AddGraphic(graphic, to_pixels, state, mask && !mask->mShowMaskGraphic);
      }
    }
    if (rt && (mask || rect_mask)) {
      Rect local = state.rect;
      if (rect_mask) {
        const Vector4 p = rect_mask->mPadding;
        // Padding is left, bottom, right, top: with x = 5 and z = 10, a width of 100 shrinks to
        // 85.
        local = Rect::MinMaxRect(local.XMin() + p.x, local.YMin() + p.y, local.XMax() - p.z,
                                 local.YMax() - p.w);
      }
      // The clip is an axis-aligned pixel box, so a rotated mask clips to the box around it, not
      // to its slanted edges.
      const Rect bounds = to_pixels.Bounds(local);
      state.clip = state.has_clip ? Intersect(state.clip, bounds) : bounds;
      state.has_clip = true;
      // Nothing below could show, so the subtree is dropped, along with its raycasts and nested
      // canvases.
      if (state.clip.width <= 0 || state.clip.height <= 0) {
        return;
      }
    }

    // 3. Children, in order.
    for (Transform* child : t->Children()) {
      Visit(child, state);
    }
  }

  // Alphas multiply down the tree, and raycasts once switched off stay off. A group that ignores
  // its parents replaces both values, so it can be opaque and clickable inside a faded,
  // non-blocking one.
  static void ApplyGroup(const CanvasGroup& group, NodeState& state) {
    if (group.mIgnoreParentGroups) {
      state.alpha = group.mAlpha;
      state.blocks_raycasts = group.mBlocksRaycasts;
    } else {
      state.alpha *= group.mAlpha;
      state.blocks_raycasts = state.blocks_raycasts && group.mBlocksRaycasts;
    }
  }

  void AddGraphic(Graphic* graphic, const Affine2D& to_pixels, const NodeState& state,
                  bool hidden) {
    // Only graphics that keep to their rectangle can be culled by it; others may draw beyond it
    // and have to stay. A culled graphic is not raycast either.
    if (state.has_clip && graphic->StaysInsideRect() &&
        !to_pixels.Bounds(state.rect).Overlaps(state.clip)) {
      return;
    }
    DrawItem item;
    item.graphic = graphic;
    item.to_pixels = to_pixels;
    item.rect = state.rect;
    item.alpha = state.alpha;
    item.has_clip = state.has_clip;
    item.clip = state.clip;
    item.draw = !hidden && state.alpha > 0;
    item.raycast = graphic->mRaycastTarget && state.blocks_raycasts;
    items.push_back(item);
  }

  std::vector<Graphic*> mGraphics;
  // Belongs to the root being added: AddRoot clears it, then works through it by index while it
  // may still grow.
  std::vector<PendingPass> mPending;
  Transform* mPassRoot = nullptr;
  Pass mPass;
};

// Each Collect overwrites the previous results, so code called while items are being read, such as
// PopulateMesh or IsRaycastLocationValid, must not start another build or raycast.
Collector& SharedCollector() {
  static Collector collector;
  return collector;
}

UiMesh& SharedMesh() {
  static UiMesh mesh;
  return mesh;
}

// Vertices become pixels, indices are rebased and batches become commands. With 8 vertices and 12
// indices already in the list, a quad's indices 0..3 turn into 8..11 and its batch starts at 12.
void Append(UiDrawList& list, const UiMesh& mesh, const DrawItem& item) {
  const auto base = static_cast<uint32_t>(list.vertices.size());
  list.vertices.resize(base + mesh.vertices.size());
  UiVertex* out = list.vertices.data() + base;
  const Affine2D& m = item.to_pixels;
  for (const UiVertex& v : mesh.vertices) {
    *out = v;
    out->x = m.a * v.x + m.c * v.y + m.tx;
    out->y = m.b * v.x + m.d * v.y + m.ty;
    ++out;
  }
  const auto first = static_cast<uint32_t>(list.indices.size());
  list.indices.resize(first + mesh.indices.size());
  uint32_t* index = list.indices.data() + first;
  for (uint32_t i : mesh.indices) {
    *index++ = base + i;
  }
  for (const UiMesh::Batch& batch : mesh.batches) {
    const uint32_t start = first + batch.first_index;
    // Only the last command is a candidate for merging, as joining an earlier one would change the
    // draw order. Its indices must also end exactly where this batch begins, because a command
    // covers one unbroken range.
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

// Clearing the vectors keeps their capacity, so a list reused from the previous frame rarely needs
// to allocate.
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
    // The alpha is tested again because the graphic's own colour can bring it to zero; this form
    // also drops NaN.
    if (!(color.a > 0)) {
      continue;
    }
    mesh.Clear();
    item.graphic->PopulateMesh(mesh, {pass.scale, item.to_pixels, item.rect}, color);
    if (!mesh.Empty()) {
      Append(list, mesh, item);
    }
  }
}

// The canvas that lays out `rect`: the root canvas above it.
// `base` (the root's matrix) times each local matrix from below the root down to `t`,
// positions taken fresh from the anchors.
Matrix4x4 CanvasToScreen(const Transform& t, const Transform& root, const Matrix4x4& base) {
  if (&t == &root) {
    return base;
  }
  Vector3 position = t.LocalPosition();
  const auto* rt = dynamic_cast<const RectTransform*>(&t);
  // The same condition as in Visit: anchors count only directly under another RectTransform,
  // otherwise the stored position holds.
  if (rt && dynamic_cast<const RectTransform*>(t.Parent())) {
    position = rt->LayoutPosition();
  }
  const Matrix4x4 above = t.Parent() ? CanvasToScreen(*t.Parent(), root, base) : base;
  return above * Matrix4x4::TRS(position, t.LocalRotation(), t.LocalScale());
}

// Starts at the rectangle's own object, so a canvas on it counts too. Null when no enabled canvas
// is found up to the top.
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

// `lists` is resized, not cleared, so surviving entries keep their buffers. The index of a list is
// its place in the draw order.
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

// One set of lists serves every world, so building a second world replaces the first one's result.
const std::vector<UiDrawList>& UiSystem::BuildFrame(World& world) {
  static std::vector<UiDrawList> lists;
  BuildDrawLists(world, lists);
  return lists;
}

std::vector<UiRaycastHit> UiSystem::RaycastAll(World& world, Vector2 screen) {
  Collector& collector = SharedCollector();
  collector.Collect(world);
  std::vector<UiRaycastHit> hits;
  for (auto pass = collector.passes.rbegin(); pass != collector.passes.rend(); ++pass) {
    // The test compares before it decrements, which keeps the unsigned index in range: with
    // first_item 3 and item_count 2 the body sees 4, then 3.
    for (size_t i = pass->first_item + pass->item_count; i-- > pass->first_item;) {
      const DrawItem& item = collector.items[i];
      if (!item.raycast || (item.has_clip && !item.clip.Contains(screen))) {
        continue;
      }
      Affine2D inverse;
      // A map that collapses the plane, such as a scale of 0, has no local point to test and
      // cannot be hit.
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

// Applies the same area and scale checks as the walk and starts from the same base matrix. `out`
// is written only on success.
bool UiSystem::LocalToScreen(const RectTransform& rect, Affine2D& out) {
  Canvas* canvas = OwningRootCanvas(rect);
  if (!canvas || !IsDrawable(*canvas)) {
    return false;
  }
  // The owning root canvas is a root: no need to look up the hierarchy again.
  const Rect area = canvas->PixelArea();
  const float scale = canvas->RootScaleFactor();
  if (area.width <= 0 || area.height <= 0 || !(scale > 0)) {
    return false;
  }
  RectTransform* root = canvas->SyncAsRoot();
  if (!root) {
    return false;
  }

  out = Affine2D::FromMatrix(CanvasToScreen(rect, *root, CanvasBase(*root, scale, area)));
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
