/*
 * Routes the game's radio messages to one of two widgets of the in-game view: the ally line, which
 * is a SubtitleText, or the operator's balloon. The static talk functions build the text and voice
 * keys from a bare line name, find the widget anew at each call and drop the message if it is
 * missing. Set then labels an ally's line with the speaker's name and icon.
 */
#include "mission/subtitle_text.h"

#include <algorithm>

#include "core/manager.h"
#include "engine/core/transform.h"
#include "mission/game_manager.h"
#include "mission/game_view.h"
#include "resources/sound.h"
#include "ships/player.h"
#include "ships/ship_base.h"
#include "ui/image_base.h"
#include "ui/text_widgets.h"

namespace Game {

SubtitleText::RecordLookup SubtitleText::onFindRecord;

namespace {

PlayerBase* NearestSpeaker() {
  Manager* mng = Manager::Instance();
  if (!mng || !mng->Player()) {
    return nullptr;
  }
  return mng->GetNearestAllys(mng->Player()->GetTransform()->Position(), true);
}

std::string WithoutHash(std::string key) {
  key.erase(std::remove(key.begin(), key.end(), '#'), key.end());
  return key;
}

// In the in-game view's balloon; a hint placed on a screen (the front-end screens, also the
// debriefing over the ended sortie's view) in a balloon of its own there.
App::UI::TutorialText* ShowOperator(App::UI::TutorialText::Arg arg) {
  // An argument with a ui_root skips the view's balloon. Without one, a balloon is still created
  // if no in-game view exists.
  if (App::UI::TutorialText* balloon = arg.ui_root ? nullptr : SubtitleText::OperatorBalloon()) {
    balloon->Setup(std::move(arg)).Forget();
    return balloon;
  }
  return App::UI::TutorialText::Create(std::move(arg));
}

}  // namespace

App::UI::TutorialText* SubtitleText::OperatorBalloon() {
  Manager* mng = Manager::Instance();
  return mng && mng->GameView ? mng->GameView->TutorialText() : nullptr;
}

SubtitleText* SubtitleText::AllyLine() {
  Manager* mng = Manager::Instance();
  return mng && mng->GameView ? mng->GameView->Subtitle() : nullptr;
}

// True does not prove that the line appeared: it is also returned when the base class turns the
// line down, and the old name and icon then stay. Voice-only lines need no speaker and leave the
// label alone too.
bool SubtitleText::Set(const std::string& key, int priority, float delay_time,
                       float delay_limit_time, bool is_voice_only, int variation_num) {
  const PlayerBase* speaker = NearestSpeaker();
  if (!speaker && !is_voice_only) {
    return false;
  }
  if (!App::UI::SubtitleText::Set(key, "", priority, delay_time, delay_limit_time, is_voice_only,
                                  variation_num) ||
      is_voice_only) {
    return true;
  }

  int player_id = -1;
  std::string name;
  // Icon 0 is the operator, so ids move up by one: player id 2 shows icon 3. An ally without a
  // record is labelled as the operator.
  if (speaker && onFindRecord && onFindRecord(speaker->UniqId(), player_id, name)) {
    mIconIndex = player_id + 1;
    mSpeakerName = name;
  } else {
    mIconIndex = 0;
    mSpeakerName = kOperatorName;
  }
  if (mPlayerIcon) {
    mPlayerIcon->Setup(mIconIndex);
  }
  if (mPlayerName) {
    mPlayerName->Setup(mSpeakerName);
  }
  if (App::Manager::Instance() && App::Manager::Instance()->Sound()) {
    if (App::Sound::Channel* se = App::Manager::Instance()->Sound()->SE()) {
      se->Play("subtitle");
    }
  }
  return true;
}

void SubtitleText::TalkOperator(const std::string& key, int priority, float release_time,
                                bool is_skipable, const std::string& voice_key,
                                bool cancel_when_busy) {
  App::UI::TutorialText* balloon = OperatorBalloon();
  if (!balloon || (cancel_when_busy && balloon->IsBusy())) {
    return;
  }
  App::UI::TutorialText::Arg arg;
  arg.text = key;
  arg.voice_channel = App::Sound::Manager::Type::Env;
  arg.voice_key = voice_key.empty() ? WithoutHash(key) : voice_key;
  arg.voice_priority = priority;
  arg.release_time = release_time;
  arg.is_skipable = is_skipable;
  balloon->Setup(std::move(arg)).Forget();
}

App::UI::TutorialText* SubtitleText::TalkOperator(App::UI::TutorialText::Arg arg) {
  // Must come before the next line, which overwrites arg.text. For "hello" the voice is
  // "ope_hello" and the text "#ope_hello"; swapped, the voice would become "ope_#ope_hello".
  arg.voice_key = kVoicePrefix + arg.text;
  arg.text = kOperatorPrefix + arg.text;
  arg.voice_channel = App::Sound::Manager::Type::Env;
  arg.voice_priority = -1;
  return ShowOperator(std::move(arg));
}

bool SubtitleText::TalkAlly(const std::string& key, int priority, int variation_num) {
  SubtitleText* line = AllyLine();
  return line && line->Set(kAllyPrefix + key, priority, 0, kAllyDelayLimit, false, variation_num);
}

void SubtitleText::TalkAllyXorOperator(const std::string& key, int priority, float release_time,
                                       int variation_num) {
  // The choice rests on whether a speaker exists, not on whether the ally's line is accepted, so a
  // refused line does not pass to the operator. release_time matters just to the operator,
  // variation_num just to the ally.
  if (NearestSpeaker()) {
    TalkAlly(key, priority, variation_num);
    return;
  }
  TalkOperator(kOperatorPrefix + key, priority, release_time, false, kVoicePrefix + key);
}

void SubtitleText::TalkAllyAndOperator(const std::string& key, int priority, float delay_time,
                                       float release_time, int variation_num) {
  // The operator speaks at once and the ally after delay_time. With no ally flying, Set returns
  // false and the operator is heard alone.
  TalkOperator(kOperatorPrefix + key, priority, release_time, false, kVoicePrefix + key);
  if (SubtitleText* line = AllyLine()) {
    line->Set(kAllyPrefix + key, priority, delay_time, kAllyDelayLimit, false, variation_num);
  }
}

}  // namespace Game
