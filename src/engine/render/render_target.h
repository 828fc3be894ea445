#pragma once

namespace Engine {

// A framebuffer object with a colour and a depth-stencil renderbuffer,
// single- or multisampled. Private to the GL backends: needs the GL context
// current for every call; its owner calls Release before the context goes.
class RenderTarget {
 public:
  // (Re)creates the buffers at `width` x `height` with `samples` per pixel
  // (0 = single-sampled; more is clamped to what the driver offers), the colour
  // in `color_format` (a sized GL format, RGBA8 unless told). False,
  // with no buffers, when multisampling is asked for but fewer than 2 samples
  // are possible, or the framebuffer is incomplete; the answer is kept until
  // the request changes.
  bool Ensure(int samples, int width, int height, unsigned color_format = kRgba8);
  // Copies the colour onto `framebuffer` (averaging the samples) and binds it.
  void ResolveTo(unsigned framebuffer) const;
  // Whether the colour of `framebuffer` (0: the window's back buffer) is linear RGBA 8-8-8-8,
  // the format of these buffers: a multisample resolve must land on the same format (GL ES,
  // and desktop GL before 4.4). Leaves `framebuffer` bound.
  static bool HoldsRgba8(unsigned framebuffer, bool gles);

  static constexpr unsigned kRgba8 = 0x8058;  // GL_RGBA8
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
  unsigned mFormat = kRgba8;
  int mWidth = 0;
  int mHeight = 0;
};

}  // namespace Engine
