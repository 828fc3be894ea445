#pragma once

#include <functional>
#include <string>

#include "ui/subtitle_text.h"
#include "ui/tutorial_text.h"

namespace App::UI {
class ImageBase;
}

namespace Game {

// The in-game radio line: the ally nearest to the player's ship speaks it,
// shown with that ally's name and ship icon. The static talk functions are
// how game code sends every radio message; with no ally flying, the
// "...XorOperator" lines fall back to the operator balloon.
class SubtitleText : public App::UI::SubtitleText {
 public:
  static constexpr const char* kOperatorName = "OPERATOR";
  static constexpr const char* kOperatorPrefix = "#ope_";
  static constexpr const char* kVoicePrefix = "ope_";
  static constexpr const char* kAllyPrefix = "ally_";
  static constexpr float kAllyDelayLimit = 3.0f;  // seconds

  // A speaker's ranking record: player id and name by record id; false when
  // no record is loaded (the ranking installs it).
  using RecordLookup =
      std::function<bool(const std::string& id, int& player_id, std::string& name)>;
  static RecordLookup onFindRecord;

  Engine::Ref<App::UI::ImageBase> mPlayerIcon;  // 0 = operator, ship id + 1
  Engine::Ref<App::UI::TextBase> mPlayerName;

  // False when no ally can speak a shown line.
  bool Set(const std::string& key, int priority, float delay_time = 0, float delay_limit_time = -1,
           bool is_voice_only = false, int variation_num = 0);
  int IconIndex() const { return mIconIndex; }
  const std::string& SpeakerName() const { return mSpeakerName; }

  // The operator balloon with `key` as it is; voice = key without "#".
  static void TalkOperator(const std::string& key, int priority, float release_time,
                           bool is_skipable, const std::string& voice_key = "",
                           bool cancel_when_busy = false);
  // `arg.text` is a line name: shown as "#ope_" + name with voice "ope_" + name.
  // Returns the balloon that shows (or queues) it, or null.
  static App::UI::TutorialText* TalkOperator(App::UI::TutorialText::Arg arg);
  static bool TalkAlly(const std::string& key, int priority, int variation_num = 0);
  static void TalkAllyXorOperator(const std::string& key, int priority, float release_time,
                                  int variation_num = 0);
  static void TalkAllyAndOperator(const std::string& key, int priority, float delay_time,
                                  float release_time, int variation_num = 0);

  // The in-game view's widgets, or null outside a mission.
  static App::UI::TutorialText* OperatorBalloon();
  static SubtitleText* AllyLine();

 private:
  int mIconIndex = 0;
  std::string mSpeakerName;
};

}  // namespace Game
