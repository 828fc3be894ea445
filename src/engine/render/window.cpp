/*
 * Opens an SDL window with an OpenGL context, keeps Screen and the GL backend in step with the
 * drawable size, and forwards rendering to that backend. Create builds things in dependency order:
 * video, attributes, window, context, backend. Size changes go through RefreshSize, whether they
 * come from events or from a fullscreen switch. RenderFrame and ReadPixels make the context
 * current before they touch the backend.
 */
#include "engine/render/window.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/render/gl_backend.h"

namespace Engine {
namespace {

// SDL applies these when a window and its context are created, so they must be set before both.
void SetContextAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
}

}  // namespace

std::unique_ptr<Window> Window::Create(const WindowOptions& options, std::string* error) {
  // Copies SDL's message before `window` goes out of scope, as the destructor's own SDL calls
  // could replace it.
  auto fail = [&](const std::string& what) -> std::unique_ptr<Window> {
    if (error) {
      *error = what + ": " + SDL_GetError();
    }
    return nullptr;
  };
  // An early return destroys this partly built object; the destructor therefore tests each handle
  // before releasing it.
  std::unique_ptr<Window> window(new Window());
  // Video already started elsewhere is left running; only a start made here is undone by the
  // destructor.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      return fail("SDL video");
    }
    window->mOwnsVideo = true;
  }
  SetContextAttributes();
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= options.resizable ? SDL_WINDOW_RESIZABLE : 0;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  const int width = std::max(options.width, 1);
  const int height = std::max(options.height, 1);
  window->mWindow = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!window->mWindow) {
    return fail("SDL_CreateWindow");
  }
  window->mId = SDL_GetWindowID(window->mWindow);
  window->mContext = SDL_GL_CreateContext(window->mWindow);
  if (!window->mContext) {
    return fail("OpenGL 3.3 core context");
  }
  // The swap interval belongs to the current context, which SDL_GL_CreateContext has just set. A
  // refusal does not stop creation.
  window->SetVsync(options.vsync);
  window->mGl = std::make_unique<GlBackend>(GlApi::Desktop33);
  if (!window->mGl->IsReady()) {
    if (error) {
      *error = "the shaders did not build (see the log)";
    }
    return nullptr;
  }
  if (options.fullscreen) {
    window->SetFullscreen(true);
  }
  window->RefreshSize();
  return window;
}

Window::~Window() {
  // The backend goes first, while its context still exists and is current.
  if (mContext && MakeCurrent()) {
    mGl.reset();
  }
  if (mContext) {
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mContext));
  }
  if (mWindow) {
    SDL_DestroyWindow(mWindow);
  }
  if (mOwnsVideo) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

bool Window::MakeCurrent() {
  return SDL_GL_MakeCurrent(mWindow, static_cast<SDL_GLContext>(mContext)) == 0;
}

void Window::RefreshSize() {
  int w = 0;
  int h = 0;
  // Pixels, not window units: on a display scaled by 2, a 540 by 960 window gives 1080 by 1920.
  // The clamp below keeps both sizes at 1 or more.
  SDL_GL_GetDrawableSize(mWindow, &w, &h);
  mWidth = std::max(w, 1);
  mHeight = std::max(h, 1);
  Screen::SetSize(mWidth, mHeight);
  if (mGl) {
    mGl->SetTarget(0, mWidth, mHeight);
  }
}

bool Window::HandleEvent(const SDL_Event& event) {
  if (event.type == SDL_QUIT) {
    Application::Quit();
    return true;
  }
  if (event.type != SDL_WINDOWEVENT || event.window.windowID != mId) {
    return false;
  }
  switch (event.window.event) {
    // SDL can send both events for one resize; the second refresh just repeats the first.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
      RefreshSize();
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Application::Quit();
      break;
    default:
      break;
  }
  return true;
}

void Window::SwapBuffers() {
  SDL_GL_SwapWindow(mWindow);
}

void Window::SetFullscreen(bool fullscreen) {
  // Desktop fullscreen keeps the display's mode. On failure `mFullscreen` stays as it was, so
  // ToggleFullscreen tries the same switch again.
  if (SDL_SetWindowFullscreen(mWindow, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Log::Warning(std::string("fullscreen switch failed: ") + SDL_GetError());
    return;
  }
  mFullscreen = fullscreen;
  RefreshSize();
}

bool Window::SetVsync(bool vsync) {
  // Adaptive vsync first; plain vsync when the driver lacks it.
  if (vsync && SDL_GL_SetSwapInterval(-1) == 0) {
    return true;
  }
  return SDL_GL_SetSwapInterval(vsync ? 1 : 0) == 0;
}

void Window::SetTitle(const std::string& title) {
  SDL_SetWindowTitle(mWindow, title.c_str());
}

void Window::RenderFrame(World& world, const std::vector<UiDrawList>& ui) {
  if (!MakeCurrent()) {
    Log::Error(std::string("window: cannot make the GL context current: ") + SDL_GetError());
    return;
  }
  mGl->RenderFrame(world, ui);
  mStats = mGl->Stats();
}

bool Window::ReadPixels(Texture& out) {
  return MakeCurrent() && mGl->ReadPixels(out);
}

double Window::RefreshRate() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(mWindow);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) {
    return 0.0;
  }
  return mode.refresh_rate;
}

void Window::SetMultisampling(int samples) {
  mGl->SetMultisampling(samples);
}

int Window::Multisampling() const {
  return mGl->Multisampling();
}

}  // namespace Engine
