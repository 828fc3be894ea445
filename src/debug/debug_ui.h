#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debug/command.h"
#include "engine/core/component.h"

namespace App::DebugUI {

class RemoteConfig;

// The on-screen debug text. Silent in this build: calls have no effect.
class DebugScreen {
 public:
  void Add(const std::string& text, float sec) {
    (void)text;
    (void)sec;
  }
};

// A debug panel; panels start hidden.
class Element {
 public:
  enum class Key : int {
    stage_slider = 0,
    is_undead = 1,
    is_30fps = 2,
    is_draw_line = 3,
    is_hide_vpad = 4,
    is_test_difficulty = 5,
    is_analytics = 6,
    debug_screen = 7,
  };
  bool IsShown() const { return mIsShown; }
  void Show(bool show) { mIsShown = show; }

 private:
  bool mIsShown = false;
};

// Owns the debug panels, the debug text, the remote configuration
// component and the table of debug commands.
class Manager : public Engine::Behaviour {
 public:
  enum class Type : int { GameDebug = 0, DebugScreen = 1 };

  Manager();

  Element* Get(Type type);
  DebugUI::DebugScreen* Screen() { return &mDebugScreen; }
  DebugUI::RemoteConfig* RemoteConfig() const { return mRemoteConfig; }
  void SetRemoteConfig(DebugUI::RemoteConfig* config) { mRemoteConfig = config; }

  std::map<std::string, App::Command::Cmd> CommandDics;

 private:
  DebugUI::DebugScreen mDebugScreen;
  DebugUI::RemoteConfig* mRemoteConfig = nullptr;
  std::vector<Element> mElements;
};

}  // namespace App::DebugUI
