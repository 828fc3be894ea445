#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/render_backend.h"

struct SDL_Window;
union SDL_Event;

namespace Engine {

class GlBackend;

struct WindowOptions {
  std::string title = "Wingtrace";
  int width = 540;  // portrait by default
  int height = 960;
  bool resizable = true;
  bool fullscreen = false;
  bool vsync = true;
  bool hidden = false;
};

// The SDL2 window with its OpenGL 3.3 core context, and the backend that
// draws into it. The app's loop polls SDL events and hands them to
// HandleEvent, renders a frame and then calls SwapBuffers (a screenshot is
// read between the two).
class Window final : public RenderBackend {
 public:
  // Null, with the reason in `error`, when SDL video, the window or the GL
  // context cannot be created.
  static std::unique_ptr<Window> Create(const WindowOptions& options = {},
                                        std::string* error = nullptr);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Resizes update Screen's size; a close request asks the application to
  // quit. Returns whether the event concerned this window.
  bool HandleEvent(const SDL_Event& event);
  void SwapBuffers();

  void SetFullscreen(bool fullscreen);
  void ToggleFullscreen() { SetFullscreen(!IsFullscreen()); }
  bool IsFullscreen() const { return mFullscreen; }
  // False when the driver refuses the swap interval.
  bool SetVsync(bool vsync);
  // The refresh rate of the display showing the window, in Hz; 0 when the
  // system does not say.
  double RefreshRate() const;
  void SetTitle(const std::string& title);
  // Drawable size in pixels.
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  SDL_Window* Handle() const { return mWindow; }
  uint32_t Id() const { return mId; }

  void RenderFrame(World& world, const std::vector<UiDrawList>& ui) override;
  bool ReadPixels(Texture& out) override;
  void SetMultisampling(int samples) override;
  int Multisampling() const override;
  const char* Name() const override { return "window"; }

 private:
  Window() = default;
  void RefreshSize();
  bool MakeCurrent();

  SDL_Window* mWindow = nullptr;
  void* mContext = nullptr;
  std::unique_ptr<GlBackend> mGl;
  uint32_t mId = 0;
  int mWidth = 0;
  int mHeight = 0;
  bool mFullscreen = false;
  bool mOwnsVideo = false;
};

}  // namespace Engine
