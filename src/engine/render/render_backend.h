#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/render/texture.h"

namespace Engine {

class World;

// The GL flavour a GL backend and its shaders target.
enum class GlApi { Desktop33, Gles30 };

// Counts of the last frame.
struct RenderStats {
  int camera_passes = 0;
  int draw_calls = 0;
  int triangles = 0;
  int ui_commands = 0;
};

// Draws a world's cameras and then the UI. Visibility is not decided here:
// VisibilitySystem::Update runs in the frame's visibility hook, before
// RenderFrame in the render hook (see InstallRenderHooks).
class RenderBackend {
 public:
  virtual ~RenderBackend() = default;

  // Every camera pass of `world` (base cameras by depth, each followed by
  // its overlay stack), then the UI lists in order, in screen pixels.
  virtual void RenderFrame(World& world, const std::vector<UiDrawList>& ui) = 0;
  // The last frame as RGBA8, row 0 at the bottom; false when the backend
  // keeps no pixels.
  virtual bool ReadPixels(Texture& out);
  // Writes the last frame as PNG (top row first); false, with the reason
  // logged, when there are no pixels or the file cannot be written.
  virtual bool SaveScreenshot(const std::filesystem::path& png);
  virtual const char* Name() const = 0;
  // Multisampled anti-aliasing: samples per pixel asked for (1 = none) and
  // those the last frame had. Backends without pixels ignore it.
  virtual void SetMultisampling(int /*samples*/) {}
  virtual int Multisampling() const { return 1; }

  const RenderStats& Stats() const { return mStats; }

 protected:
  RenderStats mStats;
};

// No GL at all: frames only count camera passes. Visibility still runs
// through the visibility hook.
class NullBackend final : public RenderBackend {
 public:
  void RenderFrame(World& world, const std::vector<UiDrawList>& ui) override;
  const char* Name() const override { return "null"; }
};

// Points `world`'s visibility hook at VisibilitySystem::Update and its
// render hook at `backend` with the lists `ui` returns (none without it).
// The backend must outlive the world's frames.
void InstallRenderHooks(World& world, RenderBackend& backend,
                        std::function<const std::vector<UiDrawList>&()> ui = {});

}  // namespace Engine
