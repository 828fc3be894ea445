#pragma once

#include <memory>
#include <vector>

#include "engine/render/render_backend.h"

namespace Engine {

// Draws into a framebuffer of the GL context current on this thread (the
// window's or an EGL offscreen one). Needs that context current when it is
// created, used and destroyed. Mesh and texture uploads are cached per
// asset and revision and released once the asset is gone or unused.
class GlBackend final : public RenderBackend {
 public:
  explicit GlBackend(GlApi api);
  ~GlBackend() override;
  GlBackend(const GlBackend&) = delete;
  GlBackend& operator=(const GlBackend&) = delete;

  // The shaders built; otherwise frames only clear.
  bool IsReady() const;
  GlApi Api() const;
  // Framebuffer object (0 = the default one) and its size in pixels.
  void SetTarget(unsigned framebuffer, int width, int height);

  // Samples per pixel of the frames drawn from now on (1 = none); the
  // driver's maximum caps it.
  void SetMultisampling(int samples) override;
  // Samples per pixel of the last frame.
  int Multisampling() const override;

  void RenderFrame(World& world, const std::vector<UiDrawList>& ui) override;
  // Reads the target framebuffer (for a window: before swapping buffers).
  bool ReadPixels(Texture& out) override;
  // Waits until the GPU has finished the submitted work.
  void Finish();
  const char* Name() const override { return "gl"; }

  // GPU objects held by the caches (for tests and diagnostics).
  int CachedMeshCount() const;
  int CachedTextureCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

}  // namespace Engine
