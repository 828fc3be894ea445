#pragma once

namespace Engine {

// A framebuffer object with a colour and a depth-stencil renderbuffer,
// single- or multisampled. Private to the GL backends: needs the GL context
// current for every call; its owner calls Release before the context goes.
class RenderTarget {
 public:
  // (Re)creates the buffers at `width` x `height` with `samples` per pixel
  // (0 = single-sampled; more is clamped to what the driver offers). False,
  // with no buffers, when multisampling is asked for but fewer than 2 samples
  // are possible, or the framebuffer is incomplete; the answer is kept until
  // the request changes.
  bool Ensure(int samples, int width, int height);
  // Copies the colour onto `framebuffer` (averaging the samples) and binds it.
  void ResolveTo(unsigned framebuffer) const;
  void Release();

  unsigned Framebuffer() const { return mFramebuffer; }
  // Samples per pixel of the buffers (0 single-sampled or none).
  int Samples() const { return mSamples; }

 private:
  void DeleteBuffers();

  unsigned mFramebuffer = 0;
  unsigned mColor = 0;
  unsigned mDepth = 0;
  int mSamples = 0;
  int mRequested = -1;
  int mWidth = 0;
  int mHeight = 0;
};

}  // namespace Engine
