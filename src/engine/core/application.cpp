/*
 * Keeps the process-wide facts about the screen and the application in one State object, reached
 * through S(). The platform side pushes in size, safe area, language and pause, and game code
 * reads them back. Most calls just read or set a field; pausing also notifies the current world,
 * and opening an address starts another process or calls the installed handler. The state has no
 * lock.
 */
#include "engine/core/application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/world.h"

extern char** environ;

namespace Engine {
namespace {

struct State {
  int width = 540;
  int height = 960;
  Rect safe_area{0, 0, 540, 960};
  // While false, safeArea ignores the stored rectangle and reports the full screen, so it follows
  // SetSize.
  bool safe_area_set = false;
  int target_fps = 60;
  bool quit = false;
  bool paused = false;
  bool language_set = false;
  SystemLanguage language = SystemLanguage::English;
  std::function<bool(const std::string&)> open_url;
};

State& S() {
  // Built on first use, so it is ready even for callers that run during static initialisation.
  static State state;
  return state;
}

SystemLanguage LanguageFromEnvironment() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    // The first variable that is set and not empty decides alone: LC_ALL=C with LANG=ja_JP.UTF-8
    // gives English, and de_DE in LC_ALL gives Other. An empty one is passed over.
    if (value && *value) {
      if (std::strncmp(value, "ja", 2) == 0) {
        return SystemLanguage::Japanese;
      }
      if (std::strncmp(value, "en", 2) == 0 || std::strcmp(value, "C") == 0 ||
          std::strncmp(value, "C.", 2) == 0 || std::strcmp(value, "POSIX") == 0) {
        return SystemLanguage::English;
      }
      return SystemLanguage::Other;
    }
  }
  return SystemLanguage::English;
}

bool SpawnBrowser(const std::string& url) {
  // xdg-open gets the address as one argument; no shell ever sees it.
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t pid = 0;
  // Success means only that the process started, not that a page was shown.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    return false;
  }
  // The child has to be waited for or it stays behind as a zombie; a detached thread does that
  // without holding up the caller.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace

int Screen::width() {
  return S().width;
}
int Screen::height() {
  return S().height;
}
// An area set through SetSafeArea is returned as it was given, even after a later SetSize.
Rect Screen::safeArea() {
  return S().safe_area_set
             ? S().safe_area
             : Rect{0, 0, static_cast<float>(S().width), static_cast<float>(S().height)};
}
float Screen::dpi() {
  return 96.0f;
}

void Screen::SetSize(int width, int height) {
  // Kept at 1 or more, so a window reported as 0 by 0 does not lead to a division by zero in an
  // aspect ratio.
  S().width = width > 0 ? width : 1;
  S().height = height > 0 ? height : 1;
}

void Screen::SetSafeArea(Rect area) {
  S().safe_area = area;
  S().safe_area_set = true;
}

std::string Application::version() {
  return "1";
}
std::string Application::productName() {
  return "Wingtrace";
}

SystemLanguage Application::systemLanguage() {
  return S().language_set ? S().language : LanguageFromEnvironment();
}

int Application::targetFrameRate() {
  return S().target_fps;
}
void Application::SetTargetFrameRate(int fps) {
  S().target_fps = fps;
}

bool Application::OpenURL(const std::string& url) {
  const bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
  if (!web || url.find_first_of("\r\n") != std::string::npos) {
    Log::Warning("OpenURL refused an address that is not http(s)");
    return false;
  }
  // The handler takes the place of the browser but comes after the check, so it sees only
  // addresses that passed.
  if (S().open_url) {
    return S().open_url(url);
  }
  return SpawnBrowser(url);
}

// Only raises a flag; the loop that runs the game has to poll IsQuitRequested.
void Application::Quit() {
  S().quit = true;
}
bool Application::IsQuitRequested() {
  return S().quit;
}
bool Application::IsPaused() {
  return S().paused;
}

void Application::SetOpenUrlHandler(std::function<bool(const std::string&)> handler) {
  S().open_url = std::move(handler);
}

void Application::SetSystemLanguage(SystemLanguage language) {
  S().language = language;
  S().language_set = true;
}

void Application::SetPaused(bool paused) {
  if (S().paused == paused) {
    return;
  }
  // Stored before the world is told, so code reacting to the message already reads the new value
  // from IsPaused. Without a current world only the flag changes.
  S().paused = paused;
  if (World* world = World::Current()) {
    world->SendApplicationPause(paused);
  }
}

void Application::ResetForTests() {
  // Also drops the URL handler and the language override.
  S() = State{};
}

}  // namespace Engine
