#include "engine/render/egl_offscreen.h"

#include <epoxy/gl.h>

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
  if (mContext && mContext->MakeCurrent()) {
    mGl.reset();
    ReleaseTarget();
  }
}

GlApi EglOffscreen::Api() const {
  return mContext->Api();
}

bool EglOffscreen::EnsureTarget(int width, int height) {
  if (mFramebuffer && width == mWidth && height == mHeight) {
    return true;
  }
  ReleaseTarget();
  glGenFramebuffers(1, &mFramebuffer);
  glGenRenderbuffers(1, &mColor);
  glGenRenderbuffers(1, &mDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, mColor);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, mDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mColor);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mDepth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Log::Error("offscreen: the framebuffer of " + std::to_string(width) + "x" +
               std::to_string(height) + " is incomplete");
    ReleaseTarget();
    return false;
  }
  mWidth = width;
  mHeight = height;
  mGl->SetTarget(mFramebuffer, width, height);
  return true;
}

void EglOffscreen::ReleaseTarget() {
  if (mFramebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &mFramebuffer);
    glDeleteRenderbuffers(1, &mColor);
    glDeleteRenderbuffers(1, &mDepth);
  }
  mFramebuffer = mColor = mDepth = 0;
  mWidth = mHeight = 0;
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
  if (!mFramebuffer || !mContext->MakeCurrent()) {
    return false;
  }
  return mGl->ReadPixels(out);
}

}  // namespace Engine
