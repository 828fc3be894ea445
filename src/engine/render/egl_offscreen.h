#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/render/render_backend.h"
#include "engine/render/render_target.h"

namespace Engine {

class EglContext;
class GlBackend;

// Renders headless into a framebuffer object of Screen::width() x
// Screen::height() (resized to follow it) on its own EGL context, and reads
// the pixels back for tests and screenshots.
class EglOffscreen final : public RenderBackend {
 public:
  // Null, with the reason in `error`, when no EGL context of `api` can be
  // made or the shaders do not build.
  static std::unique_ptr<EglOffscreen> Create(GlApi api = GlApi::Desktop33,
                                              std::string* error = nullptr);
  ~EglOffscreen() override;

  void RenderFrame(World& world, const std::vector<UiDrawList>& ui) override;
  bool ReadPixels(Texture& out) override;
  void SetMultisampling(int samples) override;
  int Multisampling() const override;
  const char* Name() const override { return "egl-offscreen"; }

  GlApi Api() const;
  GlBackend& Gl() { return *mGl; }
  EglContext& Context() { return *mContext; }

 private:
  EglOffscreen() = default;
  bool EnsureTarget(int width, int height);

  std::unique_ptr<EglContext> mContext;
  std::unique_ptr<GlBackend> mGl;
  RenderTarget mTarget;
};

}  // namespace Engine
