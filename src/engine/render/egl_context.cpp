/*
 * Opens a process-wide EGL display and makes headless contexts on it. Create acquires the display,
 * picks a config where it can, creates the context and, without surfaceless support, a 1x1 pbuffer
 * to be current on. A successful AcquireDisplay is paired with one ReleaseDisplay: by Create
 * itself when it fails early, and by the destructor once the context exists. The count takes no
 * lock, so contexts must not be created and destroyed on several threads at once.
 */
#include "engine/render/egl_context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>

#include "engine/core/log.h"

namespace Engine {
namespace {

// The process-wide display, initialised on first use and terminated when
// the last context goes (eglTerminate is not reference counted).
struct SharedDisplay {
  EGLDisplay display = EGL_NO_DISPLAY;
  int users = 0;
};

SharedDisplay& Shared() {
  static SharedDisplay shared;
  return shared;
}

bool HasClientExtension(const char* name) {
  // Asking with EGL_NO_DISPLAY yields the client extensions, which are known before a display is
  // open.
  return epoxy_has_egl_extension(EGL_NO_DISPLAY, name);
}

bool TryInitialize(EGLDisplay display) {
  if (display == EGL_NO_DISPLAY) {
    return false;
  }
  EGLint major = 0;
  EGLint minor = 0;
  return eglInitialize(display, &major, &minor) == EGL_TRUE;
}

// Surfaceless Mesa first, then the first EGL device, then the default display.
EGLDisplay OpenDisplay(std::string* error) {
  // eglGetPlatformDisplayEXT comes with the platform base extension, so both platform routes
  // depend on it.
  const bool platforms = HasClientExtension("EGL_EXT_platform_base");
  if (platforms && HasClientExtension("EGL_MESA_platform_surfaceless")) {
    EGLDisplay d =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (TryInitialize(d)) {
      return d;
    }
  }
  if (platforms && HasClientExtension("EGL_EXT_platform_device") &&
      HasClientExtension("EGL_EXT_device_enumeration")) {
    EGLDeviceEXT device = nullptr;
    EGLint count = 0;
    if (eglQueryDevicesEXT(1, &device, &count) && count > 0) {
      EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
      if (TryInitialize(d)) {
        return d;
      }
    }
  }
  EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (TryInitialize(d)) {
    return d;
  }
  if (error) {
    *error = "no EGL display could be initialised";
  }
  return EGL_NO_DISPLAY;
}

EGLDisplay AcquireDisplay(std::string* error) {
  SharedDisplay& shared = Shared();
  // A failed opening leaves users alone, and the next call tries again.
  if (shared.display == EGL_NO_DISPLAY) {
    shared.display = OpenDisplay(error);
    if (shared.display == EGL_NO_DISPLAY) {
      return EGL_NO_DISPLAY;
    }
  }
  shared.users++;
  return shared.display;
}

void ReleaseDisplay() {
  SharedDisplay& shared = Shared();
  // Resetting the handle makes the next AcquireDisplay open and initialise a display anew.
  if (--shared.users == 0) {
    eglTerminate(shared.display);
    shared.display = EGL_NO_DISPLAY;
  }
}

EGLenum ApiEnum(GlApi api) {
  return api == GlApi::Desktop33 ? EGL_OPENGL_API : EGL_OPENGL_ES_API;
}

bool ChooseConfig(EGLDisplay display, GlApi api, EGLConfig& config) {
  const EGLint renderable = api == GlApi::Desktop33 ? EGL_OPENGL_BIT : EGL_OPENGL_ES3_BIT;
  const EGLint attributes[] = {EGL_SURFACE_TYPE,
                               EGL_PBUFFER_BIT,
                               EGL_RENDERABLE_TYPE,
                               renderable,
                               EGL_RED_SIZE,
                               8,
                               EGL_GREEN_SIZE,
                               8,
                               EGL_BLUE_SIZE,
                               8,
                               EGL_NONE};
  EGLint count = 0;
  // eglChooseConfig succeeds even when nothing matches, so the count decides. The colour sizes
  // asked for are minimums.
  return eglChooseConfig(display, attributes, &config, 1, &count) == EGL_TRUE && count > 0;
}

std::string ErrorText(const char* what) {
  char code[16];
  // eglGetError also resets the error, so it has to be read before further EGL calls follow the
  // failed one.
  std::snprintf(code, sizeof(code), "0x%04x", static_cast<unsigned>(eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

}  // namespace

bool EglContext::DisplayAvailable(std::string* error) {
  EGLDisplay display = AcquireDisplay(error);
  if (display == EGL_NO_DISPLAY) {
    return false;
  }
  // If no context exists this terminates the display again; otherwise only the count falls back.
  ReleaseDisplay();
  return true;
}

std::unique_ptr<EglContext> EglContext::Create(GlApi api, std::string* error) {
  EGLDisplay display = AcquireDisplay(error);
  if (display == EGL_NO_DISPLAY) {
    return nullptr;
  }
  // For failures before an EglContext owns the handle: after that its destructor releases the
  // display, and using this too would count down twice. The reason text is built before the call,
  // hence before eglTerminate can change the EGL error.
  auto fail = [&](const std::string& reason) -> std::unique_ptr<EglContext> {
    if (error) {
      *error = reason;
    }
    ReleaseDisplay();
    return nullptr;
  };
  if (eglBindAPI(ApiEnum(api)) != EGL_TRUE) {
    return fail(ErrorText(api == GlApi::Desktop33 ? "eglBindAPI(OpenGL)" : "eglBindAPI(GLES)"));
  }
  const bool no_config = epoxy_has_egl_extension(display, "EGL_KHR_no_config_context") ||
                         epoxy_has_egl_extension(display, "EGL_MESA_configless_context");
  const bool surfaceless = epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context");
  EGLConfig config = nullptr;
  const bool have_config = ChooseConfig(display, api, config);
  // Going without a config takes both extensions: one to create the context, the other because a
  // pbuffer cannot be made without a config.
  if (!have_config && (!no_config || !surfaceless)) {
    return fail("no EGL config for the requested API");
  }

  const EGLint desktop_attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                       3,
                                       EGL_CONTEXT_MINOR_VERSION,
                                       3,
                                       EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                       EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                       EGL_NONE};
  const EGLint es_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                  EGL_NONE};
  const EGLConfig context_config = surfaceless && no_config ? EGL_NO_CONFIG_KHR : config;
  EGLContext context =
      eglCreateContext(display, context_config, EGL_NO_CONTEXT,
                       api == GlApi::Desktop33 ? desktop_attributes : es_attributes);
  if (context == EGL_NO_CONTEXT) {
    return fail(ErrorText("eglCreateContext"));
  }

  std::unique_ptr<EglContext> result(new EglContext());
  result->mApi = api;
  // From here the destructor releases the context and the display count.
  result->mContext = context;
  if (!surfaceless) {
    const EGLint pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, pbuffer);
    if (surface == EGL_NO_SURFACE) {
      if (error) {
        *error = ErrorText("eglCreatePbufferSurface");
      }
      return nullptr;  // the destructor releases the context and the display
    }
    result->mSurface = surface;
  }
  if (!result->MakeCurrent()) {
    if (error) {
      *error = ErrorText("eglMakeCurrent");
    }
    return nullptr;
  }
  return result;
}

EglContext::~EglContext() {
  EGLDisplay display = Shared().display;
  if (display == EGL_NO_DISPLAY) {
    return;
  }
  // EGL delays destroying a context that is still current, so it is let go first.
  if (IsCurrent()) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (mSurface) {
    eglDestroySurface(display, static_cast<EGLSurface>(mSurface));
  }
  // The display count is tied to the context, so an object without one releases nothing. The
  // release comes last because it may terminate the display that the calls above use.
  if (mContext) {
    eglDestroyContext(display, static_cast<EGLContext>(mContext));
    ReleaseDisplay();
  }
}

bool EglContext::MakeCurrent() {
  if (IsCurrent()) {
    return true;
  }
  eglBindAPI(ApiEnum(mApi));
  EGLSurface surface = mSurface ? static_cast<EGLSurface>(mSurface) : EGL_NO_SURFACE;
  return eglMakeCurrent(Shared().display, surface, surface, static_cast<EGLContext>(mContext)) ==
         EGL_TRUE;
}

bool EglContext::IsCurrent() const {
  // eglGetCurrentContext answers for the API bound on the calling thread, so that is set first;
  // the binding stays changed afterwards.
  eglBindAPI(ApiEnum(mApi));
  return eglGetCurrentContext() == static_cast<EGLContext>(mContext);
}

std::string EglContext::Description() {
  if (!MakeCurrent()) {
    return "(not current)";
  }
  // glGetString can return null, which must not reach std::string.
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string(version ? version : "?") + " / " + (renderer ? renderer : "?");
}

}  // namespace Engine
