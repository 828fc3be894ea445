/*
 * Tests a hidden SDL window with a GL context: its size, event handling, drawing and fullscreen
 * switch. The window feeds its size into the global Screen and its close events into the global
 * quit flag, so the tests check those as well as the window. Setup skips the test when no window
 * can be created.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/application.h"
#include "engine/render/window.h"
#include "render_fixture.h"

namespace Testing {
namespace {

// Runs on SDL's offscreen video driver when there is no display.
class WindowTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
      // Has to be set before the window is created, since SDL picks its driver when video starts.
      // The final 0 keeps a driver already chosen in the environment.
      setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    Engine::WindowOptions options;
    options.width = 200;
    options.height = 300;
    options.hidden = true;
    options.vsync = false;
    std::string reason;
    mWindow = Engine::Window::Create(options, &reason);
    if (!mWindow) {
      GTEST_SKIP() << "no SDL video for a GL window: " << reason;
    }
  }
  void TearDown() override {
    // The window goes first, while the world and application state it was used with still exist.
    // Resetting is harmless when creation failed.
    mWindow.reset();
    SceneFixture::TearDown();
  }

  // Zero-initialised, so the size fields of the event stay 0 and only the kind and window id carry
  // information.
  SDL_Event WindowEvent(Uint8 kind, Uint32 id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    event.window.windowID = id;
    return event;
  }

  std::unique_ptr<Engine::Window> mWindow;
};

// The base fixture had set the screen to 320x240, so these values must come from the window.
TEST_F(WindowTest, CreationSetsScreenSize) {
  EXPECT_EQ(mWindow->Width(), 200);
  EXPECT_EQ(mWindow->Height(), 300);
  EXPECT_EQ(Engine::Screen::width(), 200);
  EXPECT_EQ(Engine::Screen::height(), 300);
}

TEST_F(WindowTest, ResizeEventUpdatesScreen) {
  SDL_SetWindowSize(mWindow->Handle(), 320, 200);
  // The event carries no size, so the new one has to be read from the window itself.
  EXPECT_TRUE(mWindow->HandleEvent(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, mWindow->Id())));
  EXPECT_EQ(Engine::Screen::width(), 320);
  EXPECT_EQ(Engine::Screen::height(), 200);
}

TEST_F(WindowTest, CloseAndQuitEventsAskTheApplicationToQuit) {
  EXPECT_FALSE(Engine::Application::IsQuitRequested());
  // An event with another window's id is left unhandled and must not request a quit.
  EXPECT_FALSE(mWindow->HandleEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE, mWindow->Id() + 1)));
  EXPECT_FALSE(Engine::Application::IsQuitRequested());
  EXPECT_TRUE(mWindow->HandleEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE, mWindow->Id())));
  EXPECT_TRUE(Engine::Application::IsQuitRequested());

  // Clears the flag so that the quit event alone has to set it again.
  Engine::Application::ResetForTests();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_TRUE(mWindow->HandleEvent(quit));
  EXPECT_TRUE(Engine::Application::IsQuitRequested());
}

TEST_F(WindowTest, DrawsTheSceneIntoTheWindow) {
  MakeCamera(Engine::Color(0, 1, 0));
  MakeBox({0, 0, 5}, Engine::Color::Red());
  Engine::InstallRenderHooks(*mWorld, *mWindow);
  Step();
  Engine::Texture frame;
  ASSERT_TRUE(mWindow->ReadPixels(frame));
  EXPECT_EQ(frame.width, 200);
  // The box is centred in the 200x300 frame, so (100, 150) hits it and the corner shows the
  // background.
  EXPECT_TRUE(PixelNear(frame.GetPixel(100, 150), {255, 0, 0, 255}, 2));
  EXPECT_TRUE(PixelNear(frame.GetPixel(2, 2), {0, 255, 0, 255}, 2));
  // Comes after the read, because the back buffer's contents are undefined once swapped.
  mWindow->SwapBuffers();
}

TEST_F(WindowTest, ToggleFullscreenFlipsStateBothWays) {
  ASSERT_FALSE(mWindow->IsFullscreen());
  mWindow->ToggleFullscreen();
  EXPECT_TRUE(mWindow->IsFullscreen());
  mWindow->ToggleFullscreen();
  EXPECT_FALSE(mWindow->IsFullscreen());
  EXPECT_EQ(Engine::Screen::width(), mWindow->Width());
}

}  // namespace
}  // namespace Testing
