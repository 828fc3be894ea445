/*
 * Helpers for tests that draw a small scene and judge the result. Scene builders add cameras,
 * meshes and lights to the test world, a step runs the installed render hooks, and the resulting
 * frame is read back as a texture whose pixels are compared singly or as a silhouette. Screen
 * size, render settings and application state live outside the fixture, so they are reset on both
 * sides of a test. GL backends sit in a static map that outlasts single tests and is emptied when
 * the suite ends.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/render/egl_context.h"
#include "engine/render/egl_offscreen.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_backend.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "support/world_fixture.h"

namespace Engine {
// Readable parameter values in test output.
inline void PrintTo(GlApi api, std::ostream* out) {
  *out << (api == GlApi::Desktop33 ? "Desktop33" : "Gles30");
}
}  // namespace Engine

namespace Testing {

// What a frame shows against a plain background: the pixels that differ from it (a mask), how
// many touch the frame's border, how many glow (bright and saturated), and their mean luma.
struct Silhouette {
  int pixels = 0;
  int border = 0;
  int glow = 0;
  float mean_luma = 0.0f;
  std::vector<bool> mask;
};

// Scans the frame once and gathers the statistics together. The mask is row-major, so entries of
// two masks correspond only when the frames share a width.
inline Silhouette MeasureSilhouette(const Engine::Texture& frame, Engine::Color background) {
  const Engine::Color32 bg = background.ToRGBA8();
  Silhouette s;
  s.mask.assign(static_cast<size_t>(frame.width * frame.height), false);
  double luma = 0.0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const Engine::Color32 p = frame.GetPixel(x, y);
      // A channel may be off by up to 3 and still count as background, which absorbs rounding:
      // against a background of 0, a 3 is skipped and a 4 is drawn. One channel beyond that is
      // enough.
      if (std::abs(p.r - bg.r) <= 3 && std::abs(p.g - bg.g) <= 3 && std::abs(p.b - bg.b) <= 3) {
        continue;
      }
      s.mask[static_cast<size_t>(y * frame.width + x)] = true;
      ++s.pixels;
      // The condition is a single bool added as 0 or 1, so a corner pixel counts once although it
      // lies on two edges.
      s.border += x == 0 || y == 0 || x == frame.width - 1 || y == frame.height - 1;
      const int hi = std::max({p.r, p.g, p.b});
      const int lo = std::min({p.r, p.g, p.b});
      // Needs both brightness and a wide channel spread: (255, 120, 40) has hi 255 and a spread of
      // 215 and counts, while pure white has a spread of 0 and does not.
      s.glow += hi > 200 && hi - lo > 90;
      // Rec. 709 weights applied to the stored channel values. They add up to 1, so the mean stays
      // within 0 to 255.
      luma += 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b;
    }
  }
  // A frame that is all background reports 0 instead of dividing by zero.
  s.mean_luma = s.pixels ? static_cast<float>(luma / s.pixels) : 0.0f;
  return s;
}

// Share of pixels where exactly one of the two silhouettes is drawn.
inline float SilhouetteDifference(const Silhouette& a, const Silhouette& b) {
  // Two shapes of 100 pixels that overlap in 50 give differ 100 and either 150, so about 0.67.
  // Identical shapes give 0 and disjoint ones give 1.
  int differ = 0;
  int either = 0;
  for (size_t i = 0; i < a.mask.size() && i < b.mask.size(); ++i) {
    differ += a.mask[i] != b.mask[i];
    either += a.mask[i] || b.mask[i];
  }
  // With nothing drawn in either mask the result is 0, the same as for identical shapes, so a
  // caller should also check that something was drawn.
  return either ? static_cast<float>(differ) / static_cast<float>(either) : 0.0f;
}

inline const char* ApiName(Engine::GlApi api) {
  return api == Engine::GlApi::Desktop33 ? "Desktop33" : "Gles30";
}

// Channel-wise comparison of a pixel with an expected colour.
inline ::testing::AssertionResult PixelNear(Engine::Color32 actual, Engine::Color32 expected,
                                            int tolerance) {
  // The comparison is strict, so a difference equal to the tolerance passes. Alpha is not
  // compared.
  auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
  if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b)) {
    return ::testing::AssertionFailure()
           << "pixel (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b)
           << ") differs from (" << int(expected.r) << ", " << int(expected.g) << ", "
           << int(expected.b) << ") by more than " << tolerance;
  }
  return ::testing::AssertionSuccess();
}

// A world with a camera helper and scene builders; the frame hooks are
// pointed at `Backend()` by the subclass.
class SceneFixture : public WorldFixture {
 protected:
  // The 4:3 ratio matters: the frustum cases in the visibility tests are worked out for it.
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  // Clears what an earlier test may have left in the shared state. Subclasses call this before
  // they install hooks or open a window.
  void SetUp() override {
    WorldFixture::SetUp();
    Engine::Application::ResetForTests();
    Engine::Screen::SetSize(kWidth, kHeight);
    Engine::RenderSettings::Current() = Engine::RenderSettings();
  }
  void TearDown() override {
    WorldFixture::TearDown();
    Engine::RenderSettings::Current() = Engine::RenderSettings();
    Engine::Application::ResetForTests();
  }

  // At the origin looking along +z unless placed otherwise.
  Engine::Camera* MakeCamera(Engine::Color background = Engine::Color::Black(),
                             Engine::Vector3 position = Engine::Vector3::Zero()) {
    auto* go = Engine::GameObject::Create("Camera");
    go->GetTransform()->SetPosition(position);
    auto* camera = go->AddComponent<Engine::Camera>();
    camera->mBackgroundColor = background;
    // A solid clear leaves untouched pixels at the given background, which MeasureSilhouette
    // relies on to tell drawn from empty.
    camera->mClearFlags = Engine::CameraClearFlags::SolidColor;
    return camera;
  }

  Engine::MeshRenderer* MakeMesh(std::shared_ptr<Engine::Mesh> mesh, Engine::Vector3 position,
                                 std::shared_ptr<Engine::Material> material,
                                 const std::string& name = "Mesh") {
    auto* go = Engine::GameObject::Create(name);
    go->GetTransform()->SetPosition(position);
    auto* renderer = go->AddComponent<Engine::MeshRenderer>();
    // Null is stored as it is for both mesh and material, which lets tests build a renderer with
    // nothing to draw.
    renderer->mMesh = std::move(mesh);
    renderer->mMaterial = std::move(material);
    return renderer;
  }

  Engine::MeshRenderer* MakeBox(Engine::Vector3 position, Engine::Color color,
                                Engine::Vector3 size = Engine::Vector3::One()) {
    // Unlit, so the expected pixel is the given colour without adding a light.
    return MakeMesh(Engine::Mesh::Box(size), position, Engine::Material::Unlit(color), "Box");
  }

  Engine::Light* MakeLight(Engine::Vector3 direction, Engine::Color ambient) {
    auto* go = Engine::GameObject::Create("Light");
    go->GetTransform()->SetForward(direction);
    auto* light = go->AddComponent<Engine::Light>();
    light->mAmbientColor = ambient;
    return light;
  }
};

// Offscreen EGL rendering for each GL flavour; the backend is shared by a
// test suite (one context per flavour).
class OffscreenFixture : public SceneFixture, public ::testing::WithParamInterface<Engine::GlApi> {
 protected:
  // Static state would otherwise keep the contexts alive until process exit.
  static void TearDownTestSuite() { Backends().clear(); }

  void SetUp() override {
    SceneFixture::SetUp();
    std::string reason;
    // No display is a property of the machine and skips the test. A display that cannot give a
    // context is treated as a failure further down.
    if (!Engine::EglContext::DisplayAvailable(&reason)) {
      GTEST_SKIP() << "no EGL display: " << reason;
    }
    // Indexing inserts a null entry on first use. Later tests of the same flavour find it filled,
    // and a failed creation leaves it null, so the next test tries again.
    auto& slot = Backends()[static_cast<int>(GetParam())];
    if (!slot) {
      slot = Engine::EglOffscreen::Create(GetParam(), &reason);
    }
    ASSERT_TRUE(slot) << "EGL display present but no " << ApiName(GetParam())
                      << " context: " << reason;
    mBackend = slot.get();
    // The explicit reference return makes the hook read the fixture's own mUi, so lists a test
    // stores there before calling Frame() are the ones drawn.
    Engine::InstallRenderHooks(
        *mWorld, *mBackend, [this]() -> const auto& { return mUi; });
  }

  // Steps one frame (visibility and render hooks included) and reads it.
  Engine::Texture Frame() {
    Step();
    Engine::Texture frame;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_TRUE(mBackend->ReadPixels(frame));
    return frame;
  }

  static std::map<int, std::unique_ptr<Engine::EglOffscreen>>& Backends() {
    static std::map<int, std::unique_ptr<Engine::EglOffscreen>> backends;
    return backends;
  }

  // Borrowed from Backends(), which owns it. Stays null when SetUp skips or fails before the
  // assignment.
  Engine::EglOffscreen* mBackend = nullptr;
  std::vector<Engine::UiDrawList> mUi;
};

inline std::string ApiParamName(const ::testing::TestParamInfo<Engine::GlApi>& info) {
  return ApiName(info.param);
}

}  // namespace Testing
