#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "resources/sound.h"

namespace Engine {
class Animator;
class GameObject;
}  // namespace Engine

namespace App::UI {

class TextBase;

// One short radio line at a time, ranked by priority: a line is refused
// while one of equal or higher priority is up. Timing is on real time.
class SubtitleText : public Engine::Behaviour {
 public:
  static constexpr float kHoldPerChar = 0.1f;  // seconds per English character
  static constexpr float kHoldMin = 1.0f;      // seconds

  Engine::Ref<Engine::GameObject> mActive;  // shown while a line is up
  Engine::Ref<TextBase> mText;
  Engine::Ref<Engine::Animator> mAnimator;  // "open", "close"; may be absent

  // Hides the widget; voices play on `channel`.
  void Setup(Sound::Manager::Type channel);
  // Starts `key` (text "#" + key, voice `voice` or `key`) unless a line of
  // priority >= `priority` is up. `variation_num` > 0 appends a random
  // digit 0..variation_num-1 to key and voice.
  bool Set(const std::string& key, const std::string& voice, int priority, float delay_time = 0,
           float delay_limit_time = -1, bool is_voice_only = false, int variation_num = 0);

  int Priority() const { return mPriority; }
  const std::string& Key() const { return mKey; }
  bool IsShown() const;
  // Real seconds a line is held: 0.1 s per character of its English text, 1 s at least.
  static float HoldTime(const std::string& key);

 private:
  Engine::Task<> ShowLine(std::string key, std::string voice, int priority, float delay_time,
                          float delay_limit_time, bool is_voice_only, int serial);
  void Hide(bool is_voice_only);

  Sound::Manager::Type mChannel = Sound::Manager::Type::Env;
  int mPriority = -1;
  std::string mKey;
  int mSerial = 0;
};

}  // namespace App::UI
