/*
 * Keeps an offscreen framebuffer matching the last request and copies its colour elsewhere. Ensure
 * compares the request with the stored one, rebuilds on a difference and remembers failures too;
 * ResolveTo then reads what was drawn. The mFramebuffer name doubles as the success flag, 0
 * meaning no buffers.
 */
#include "engine/render/render_target.h"

#include <algorithm>

#include "engine/render/gl_program.h"

namespace Engine {

// The header spells the number out to stay free of GL includes; this stops the build if the two
// ever differ.
static_assert(RenderTarget::kRgba8 == GL_RGBA8);

bool RenderTarget::Ensure(int samples, int width, int height, unsigned color_format) {
  if (samples == mRequested && width == mWidth && height == mHeight && color_format == mFormat) {
    return mFramebuffer != 0;
  }
  DeleteBuffers();
  // The request is stored before any step can fail, so repeating a failed one returns false above
  // without asking the driver again.
  mRequested = samples;
  mFormat = color_format;
  mWidth = width;
  mHeight = height;
  GLint max_samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  // Asking for 8 where the driver offers 4 gives 4; a driver limit of 1 gives 1, which fails
  // below. A request of 0 stays 0 and makes single-sampled storage.
  const int usable = samples > 0 ? std::min(samples, static_cast<int>(max_samples)) : 0;
  if (samples > 0 && usable < 2) {
    return false;
  }
  glGenFramebuffers(1, &mFramebuffer);
  glGenRenderbuffers(1, &mColor);
  glGenRenderbuffers(1, &mDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, mColor);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, usable, color_format, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, mDepth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, usable, GL_DEPTH24_STENCIL8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mColor);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mDepth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    DeleteBuffers();
    return false;
  }
  mSamples = usable;
  return true;
}

void RenderTarget::ResolveTo(unsigned framebuffer) const {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  // Source and destination rectangles are equal because a multisample blit may not scale.
  glBlitFramebuffer(0, 0, mWidth, mHeight, 0, 0, mWidth, mHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

bool RenderTarget::HoldsRgba8(unsigned framebuffer, bool gles) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // The default framebuffer has no colour attachment points, and GL ES and desktop GL name its
  // back buffer differently.
  const GLenum attachment = framebuffer != 0 ? GL_COLOR_ATTACHMENT0 : gles ? GL_BACK : GL_BACK_LEFT;
  auto query = [attachment](GLenum name) {
    // A failed query leaves -1, which matches none of the expected values.
    GLint value = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, name, &value);
    return value;
  };
  const bool rgba8 = query(GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE) == 8 &&
                     query(GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE) == 8 &&
                     query(GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE) == 8 &&
                     query(GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE) == 8 &&
                     query(GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) == GL_UNSIGNED_NORMALIZED &&
                     query(GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING) == GL_LINEAR;
  // A buffer that cannot be asked about counts as another format; the question leaves no error.
  while (glGetError() != GL_NO_ERROR) {
  }
  return rgba8;
}

void RenderTarget::Release() {
  DeleteBuffers();
  // No valid sample count equals -1, so the next Ensure rebuilds even at the old size.
  mRequested = -1;
  mWidth = mHeight = 0;
}

void RenderTarget::DeleteBuffers() {
  // The three names are generated together, so one test covers them all. The stored request is
  // left alone, which lets Ensure remember a failure.
  if (mFramebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &mFramebuffer);
    glDeleteRenderbuffers(1, &mColor);
    glDeleteRenderbuffers(1, &mDepth);
  }
  mFramebuffer = mColor = mDepth = 0;
  mSamples = 0;
}

}  // namespace Engine
