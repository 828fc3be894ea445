#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace Engine {
class GameObject;
}

namespace App::UI {
class TextBase;
}

namespace Game {

// The mission title: "MISSION 01", "LEVEL 03" and the mission's subtitle
// typed out one after the other, held for mTime ms, then hidden.
class StageStart : public Engine::Behaviour {
 public:
  Engine::Ref<App::UI::TextBase> mMission;
  Engine::Ref<App::UI::TextBase> mLevel;
  Engine::Ref<App::UI::TextBase> mSubtitle;
  Engine::Ref<Engine::GameObject> mTitleRoot;  // the title object shown and hidden
  int mTime = 1500;                            // ms the title stays after it has been typed

  static constexpr int kCharMs = 25;   // per typed character
  static constexpr int kBlinkMs = 50;  // per cursor blink step

  Engine::Task<> Show(int stage_id, int level);
  // The closing control hint for a control scheme: the pad's, the keys', or drag (touch).
  static std::string ControlHintKey(const std::string& scheme);
  // Types `text` into `target` with a blinking cursor before and after.
  Engine::Task<> ShowText(App::UI::TextBase* target, const std::string& text);
  // Blinks a cursor after the target's text twice (200 ms); the text is left
  // ending in the black underscore.
  Engine::Task<> Blank(App::UI::TextBase* target);
  bool IsShowing() const;

  static std::string MissionText(int stage_id);
  static std::string LevelText(int level);
  static std::string SubtitleKey(int stage_id);

 private:
  Engine::Task<> ShowSequence(int stage_id, int level);
};

}  // namespace Game
