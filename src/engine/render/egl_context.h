#pragma once

#include <memory>
#include <string>

#include "engine/render/render_backend.h"

namespace Engine {

// A headless EGL rendering context (surfaceless Mesa when available): a
// desktop GL 3.3 core or a GLES 3.0 context with no window and no surface.
// The EGL display is shared by all contexts and kept while any exists.
class EglContext {
 public:
  // Null, with the reason in `error`, when no display or context can be made.
  static std::unique_ptr<EglContext> Create(GlApi api, std::string* error = nullptr);
  // Whether an EGL display can be opened and initialised at all.
  static bool DisplayAvailable(std::string* error = nullptr);

  ~EglContext();
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  bool MakeCurrent();
  bool IsCurrent() const;
  GlApi Api() const { return mApi; }
  // GL_VERSION and GL_RENDERER of the context.
  std::string Description();

 private:
  EglContext() = default;

  GlApi mApi = GlApi::Desktop33;
  void* mContext = nullptr;
  void* mSurface = nullptr;  // a 1x1 pbuffer when surfaceless contexts are not supported
};

}  // namespace Engine
