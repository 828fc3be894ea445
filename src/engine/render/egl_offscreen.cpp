/*
 * Renders frames without a window: a private EGL context, a framebuffer sized to Screen and a
 * GlBackend drawing into it. Create makes the context first because building the backend needs it
 * current. RenderFrame then sizes the target and hands it to the backend, and ReadPixels returns
 * what was drawn last.
 */
#include "engine/render/egl_offscreen.h"

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/render/egl_context.h"
#include "engine/render/gl_backend.h"

namespace Engine {

std::unique_ptr<EglOffscreen> EglOffscreen::Create(GlApi api, std::string* error) {
  std::unique_ptr<EglContext> context = EglContext::Create(api, error);
  if (!context) {
    return nullptr;
  }
  std::unique_ptr<EglOffscreen> result(new EglOffscreen());
  result->mContext = std::move(context);
  result->mGl = std::make_unique<GlBackend>(api);
  if (!result->mGl->IsReady()) {
    if (error) {
      *error = "the shaders did not build (see the log)";
    }
    return nullptr;
  }
  return result;
}

EglOffscreen::~EglOffscreen() {
  // GL objects can only be deleted with their context current, so backend and framebuffer go
  // before mContext is destroyed.
  if (mContext && mContext->MakeCurrent()) {
    mGl.reset();
    mTarget.Release();
  }
}

GlApi EglOffscreen::Api() const {
  return mContext->Api();
}

bool EglOffscreen::EnsureTarget(int width, int height) {
  if (!mTarget.Ensure(0, width, height)) {
    Log::Error("offscreen: the framebuffer of " + std::to_string(width) + "x" +
               std::to_string(height) + " is incomplete");
    return false;
  }
  // Set again for each frame, since a resize can change the framebuffer or its size.
  mGl->SetTarget(mTarget.Framebuffer(), width, height);
  return true;
}

void EglOffscreen::RenderFrame(World& world, const std::vector<UiDrawList>& ui) {
  if (!mContext->MakeCurrent()) {
    Log::Error("offscreen: cannot make the EGL context current");
    return;
  }
  if (!EnsureTarget(Screen::width(), Screen::height())) {
    return;
  }
  mGl->RenderFrame(world, ui);
  mStats = mGl->Stats();
}

bool EglOffscreen::ReadPixels(Texture& out) {
  // Without a framebuffer no frame has been drawn yet, so there is nothing to read.
  if (!mTarget.Framebuffer() || !mContext->MakeCurrent()) {
    return false;
  }
  return mGl->ReadPixels(out);
}

void EglOffscreen::SetMultisampling(int samples) {
  mGl->SetMultisampling(samples);
}

int EglOffscreen::Multisampling() const {
  return mGl->Multisampling();
}

}  // namespace Engine
