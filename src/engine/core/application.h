#pragma once

#include <functional>
#include <string>

#include "engine/math/rect.h"

namespace Engine {

enum class SystemLanguage { Japanese, English, Other };

// The screen the game draws to (the window, or the offscreen target).
class Screen {
 public:
  static int width();
  static int height();
  // The area free of notches and rounded corners, in pixels.
  static Rect safeArea();
  static float dpi();

  // Set by the platform layer when the window or target changes size.
  static void SetSize(int width, int height);
  static void SetSafeArea(Rect area);
};

// Queries about and requests to the running application.
class Application {
 public:
  static std::string version();
  static std::string productName();
  static SystemLanguage systemLanguage();
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);

  // Opens an http(s) address in the user's browser, without a shell; other
  // schemes are refused. Returns whether a browser was started.
  static bool OpenURL(const std::string& url);
  static void Quit();
  static bool IsQuitRequested();
  static bool IsPaused();

  // Platform hooks.
  static void SetOpenUrlHandler(std::function<bool(const std::string&)> handler);
  static void SetSystemLanguage(SystemLanguage language);
  static void SetPaused(bool paused);  // sends OnApplicationPause to the world on change
  static void ResetForTests();
};

}  // namespace Engine
