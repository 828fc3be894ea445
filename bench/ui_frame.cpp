/*
 * Times the UI from layout to pixels on one synthetic list screen. BuildScene makes the world,
 * UiSystem::BuildDrawLists turns it into draw lists, and the benchmarks vary what is reusable
 * between frames: everything, everything but the numbers, or no cached glyphs. Two more time
 * pointer raycasts and full offscreen drawing. The glyph cache is a process-wide singleton shared
 * by all of them, so the benchmarks that report its counters reset them before their timed loop,
 * after any warm-up frame.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/egl_offscreen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/font.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"

namespace {

using namespace Engine;

constexpr int kRows = 50;  // four widgets each: panel, label, value text, gauge

// `values` points at the number texts of the rows, in row order. The pointers do not own them;
// they belong to objects in `world` and must not be used after it is gone.
struct UiScene {
  std::unique_ptr<World> world;
  std::vector<Text*> values;
};

// Creates a child placed by plain offset and size: with both anchors and the pivot on the same
// corner, the parent's size does not stretch it. The cast is needed because GetTransform returns
// the base type.
RectTransform* Rect(const std::string& name, Transform* parent, Vector2 position, Vector2 size) {
  auto* rt =
      dynamic_cast<RectTransform*>(GameObject::Create<RectTransform>(name, parent)->GetTransform());
  rt->mAnchorMin = rt->mAnchorMax = rt->mPivot = {0, 0};
  rt->mAnchoredPosition = position;
  rt->mSizeDelta = size;
  return rt;
}

// A 540x960 reference canvas on a 1080x1920 screen with kRows list rows of a
// sliced button panel, a bilingual label, a number and a filled gauge.
UiScene BuildScene() {
  Log::SetEnabled(false);
  Screen::SetSize(1080, 1920);
  UiScene scene;
  scene.world = std::make_unique<World>();
  auto* root = GameObject::Create<RectTransform>("Canvas");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->mRenderMode = CanvasRenderMode::ScreenSpaceOverlay;
  // The screen is exactly twice this reference in both directions, so width and height agree on a
  // scale of 2.
  root->AddComponent<CanvasScaler>()->mReferenceResolution = {540, 960};

  auto frame = Sprite::FromTexture("frame", Texture::Solid(32, 32, 0xffffffff));
  // Borders of 8 on a 32-pixel texture leave a 16-pixel centre for slicing.
  frame->border = {8, 8, 8, 8};
  const char* labels[] = {"Mission 1", "ミッション２", "Ranking", "ランキング", "Hangar"};
  for (int i = 0; i < kRows; ++i) {
    // The 18.5 step leaves half a unit between rows of height 18. The last row starts at 916.5 and
    // ends at 934.5, so all 50 fit within the 960 units.
    const float y = 10.0f + 18.5f * i;
    RectTransform* row = Rect("row", root->GetTransform(), {10, y}, {520, 18});
    auto* panel = row->GetGameObject()->AddComponent<Image>();
    panel->mSprite = frame;
    panel->mType = ImageType::Sliced;
    row->GetGameObject()->AddComponent<Button>();

    auto* label = Rect("label", row, {6, 1}, {300, 16})->GetGameObject()->AddComponent<Text>();
    // Mixes Latin and Japanese labels with a colour tag, so markup is part of the text work. Row 7
    // takes labels[2], "Ranking", followed by a coloured 7.
    label->mText = std::string(labels[i % 5]) + " <color=#ffcc00>" + std::to_string(i) + "</color>";
    label->mFontSize = 12;
    auto* value = Rect("value", row, {320, 1}, {90, 16})->GetGameObject()->AddComponent<Text>();
    value->mText = std::to_string(1000 * i);
    value->mFontSize = 12;
    value->mAlignment = TextAnchor::MiddleRight;
    scene.values.push_back(value);

    auto* gauge = Rect("gauge", row, {420, 4}, {90, 10})->GetGameObject()->AddComponent<Image>();
    gauge->mType = ImageType::Filled;
    // Cycles through 0 to 0.9, so row 13 is filled to 0.3.
    gauge->mFillAmount = static_cast<float>(i % 10) / 10.0f;
  }
  return scene;
}

// Publishes the glyph cache's counters together with the size of the lists passed in. The vertex
// and command totals describe only the last frame built, not the sum over the iterations.
void ReportCache(benchmark::State& state, const std::vector<UiDrawList>& lists) {
  const GlyphCache& cache = GlyphCache::Instance();
  size_t vertices = 0, commands = 0;
  for (const UiDrawList& list : lists) {
    vertices += list.vertices.size();
    commands += list.commands.size();
  }
  state.counters["glyph_hit_rate"] = cache.HitRate();
  state.counters["glyph_misses"] = static_cast<double>(cache.Misses());
  state.counters["glyphs_cached"] = static_cast<double>(cache.GlyphCount());
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["commands"] = static_cast<double>(commands);
}

// The steady state: layout and draw lists of an unchanged screen (text layouts cached).
void BM_BuildDrawLists(benchmark::State& state) {
  UiScene scene = BuildScene();
  if (!Font::Default()) {
    state.SkipWithError("no font installed");
    return;
  }
  std::vector<UiDrawList> lists;
  UiSystem::BuildDrawLists(*scene.world, lists);  // warm: first rasterisation
  // Drops the misses of the warm-up frame, so the hit rate describes the steady state alone.
  GlyphCache::Instance().ResetCounters();
  for (auto _ : state) {
    UiSystem::BuildDrawLists(*scene.world, lists);
    benchmark::DoNotOptimize(lists.data());
  }
  ReportCache(state, lists);
}
BENCHMARK(BM_BuildDrawLists)->Unit(benchmark::kMicrosecond);

// Every number changes each frame (a score screen counting up): text relayout.
void BM_BuildDrawListsChangingText(benchmark::State& state) {
  UiScene scene = BuildScene();
  if (!Font::Default()) {
    state.SkipWithError("no font installed");
    return;
  }
  std::vector<UiDrawList> lists;
  UiSystem::BuildDrawLists(*scene.world, lists);
  GlyphCache::Instance().ResetCounters();
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (size_t i = 0; i < scene.values.size(); ++i) {
      // Each string grows by 7 per frame, so it never equals the previous frame's text: row 2
      // shows 2007, then 2014.
      scene.values[i]->mText = std::to_string(frame * 7 + static_cast<int>(i) * 1000);
    }
    UiSystem::BuildDrawLists(*scene.world, lists);
    benchmark::DoNotOptimize(lists.data());
  }
  ReportCache(state, lists);
}
BENCHMARK(BM_BuildDrawListsChangingText)->Unit(benchmark::kMicrosecond);

// A cold start: the glyph cache is emptied before each frame.
void BM_BuildDrawListsColdCache(benchmark::State& state) {
  UiScene scene = BuildScene();
  if (!Font::Default()) {
    state.SkipWithError("no font installed");
    return;
  }
  std::vector<UiDrawList> lists;
  GlyphCache::Instance().ResetCounters();
  for (auto _ : state) {
    // Emptying the cache is inside the timed region and counts towards the result. No warm-up
    // frame is built, since it would be thrown away here.
    GlyphCache::Instance().Clear();
    UiSystem::BuildDrawLists(*scene.world, lists);
    benchmark::DoNotOptimize(lists.data());
  }
  ReportCache(state, lists);
}
BENCHMARK(BM_BuildDrawListsColdCache)->Unit(benchmark::kMicrosecond);

// One pointer raycast over the whole screen.
void BM_Raycast(benchmark::State& state) {
  UiScene scene = BuildScene();
  float y = 0;
  for (auto _ : state) {
    // Steps down the screen by 37 pixels so that successive rays hit different rows. After 1887
    // comes 1924, which exceeds 1900, and the next ray starts again at 0.
    y = y > 1900 ? 0 : y + 37;
    benchmark::DoNotOptimize(UiSystem::RaycastAll(*scene.world, {500, y}));
  }
}
BENCHMARK(BM_Raycast)->Unit(benchmark::kMicrosecond);

// Draw lists plus drawing them headless on EGL, with a read-back to finish the frame.
void BM_DrawOffscreen(benchmark::State& state) {
  UiScene scene = BuildScene();
  std::string error;
  auto backend = EglOffscreen::Create(GlApi::Desktop33, &error);
  if (!backend || !Font::Default()) {
    state.SkipWithError(("no headless EGL: " + error).c_str());
    return;
  }
  std::vector<UiDrawList> lists;
  Texture pixels;
  UiSystem::BuildDrawLists(*scene.world, lists);
  // Draws one frame off the clock, so first-use work in the backend is not charged to the loop.
  backend->RenderFrame(*scene.world, lists);
  GlyphCache::Instance().ResetCounters();
  for (auto _ : state) {
    UiSystem::BuildDrawLists(*scene.world, lists);
    backend->RenderFrame(*scene.world, lists);
    backend->ReadPixels(pixels);
    benchmark::DoNotOptimize(pixels.pixels.data());
  }
  ReportCache(state, lists);
  // This is the backend's own count, reported beside the "commands" total that ReportCache takes
  // from the lists.
  state.counters["ui_commands"] = backend->Stats().ui_commands;
}
BENCHMARK(BM_DrawOffscreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
