/*
 * Plays a mission's title as a chain of coroutines: ShowSequence awaits ShowText for the three
 * lines in turn, and ShowText awaits Blank for the cursor before and after typing. The widgets or
 * the component itself can be destroyed during a wait, so Ref handles are tested again before the
 * next step touches them. With the title hidden, the operator gives the control hint that fits the
 * input scheme in use at that moment.
 */
#include "mission/stage_start.h"

#include <cstdio>
#include <string>

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/game_object.h"
#include "engine/input/input_actions.h"
#include "input/player_input_receiver.h"
#include "mission/subtitle_text.h"
#include "online/achieve_data.h"
#include "ui/radio_priority.h"
#include "ui/text_widgets.h"
#include "ui/widget_sound.h"

namespace Game {

namespace {

constexpr const char* kCursorOn = "<color=white>_</color>";
// The blink's dark half is a see-through cursor: it keeps the line's width and leaves no dash on
// the panel once the line is done.
constexpr const char* kCursorOff = "<color=#00000000>_</color>";
constexpr const char* kTypeSe = "lockon";

// Gives an empty string while a link from the hub to the action asset is null; ControlHintKey
// answers that with the touch hint.
std::string CurrentControlScheme() {
  const App::Manager* hub = App::Manager::Instance();
  const App::Input::PlayerInputReceiver* input = hub ? hub->PlayerInput() : nullptr;
  const Engine::InputActionAsset* actions = input ? input->InputActionAsset() : nullptr;
  return actions ? actions->currentControlScheme() : std::string();
}

// Length of the UTF-8 sequence starting with `lead` (1 for stray bytes).
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) {
    return 4;
  }
  if (lead >= 0xE0) {
    return 3;
  }
  if (lead >= 0xC0) {
    return 2;
  }
  return 1;
}

std::string TwoDigits(const char* format, int value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

std::string StageStart::MissionText(int stage_id) {
  return TwoDigits("MISSION %02d", stage_id);
}

std::string StageStart::LevelText(int level) {
  return TwoDigits("LEVEL %02d", level);
}

std::string StageStart::SubtitleKey(int stage_id) {
  return TwoDigits("#mission_subtitle%02d", stage_id);
}

bool StageStart::IsShowing() const {
  return mTitleRoot && mTitleRoot->ActiveSelf();
}

Engine::Task<> StageStart::Show(int stage_id, int level) {
  // Bound to the title's object: its destruction ends the sequence at the
  // next wait, and the checks below keep the steps in between quiet.
  return ShowSequence(stage_id, level).WithToken(GetGameObject()->DestroyToken());
}

Engine::Task<> StageStart::ShowSequence(int stage_id, int level) {
  Engine::Ref<StageStart> self(this);
  App::Scene::Achieve::AchieveData::AddEach({"play1", "play5", "play10", "play50", "play100"}, 1);
  // Emptied before the root is shown, so an earlier title does not flash up. Blank also keeps the
  // text it finds, which would otherwise stand before the first cursor.
  for (auto* text : {mMission.Get(), mLevel.Get(), mSubtitle.Get()}) {
    if (text) {
      text->Setup(std::string());
    }
  }
  SubtitleText::TalkAllyXorOperator("opening", static_cast<int>(App::UI::RadioPriority::Low), 2.0f,
                                    4);
  if (mTitleRoot) {
    mTitleRoot->SetActive(true);
  }

  co_await ShowText(mMission.Get(), MissionText(stage_id));
  if (!self) {
    co_return;
  }
  co_await ShowText(mLevel.Get(), LevelText(level));
  if (!self) {
    co_return;
  }
  co_await ShowText(mSubtitle.Get(), App::UI::TextBase::Resolve(SubtitleKey(stage_id)));
  if (!self) {
    co_return;
  }

  co_await Engine::DelayMs(mTime, Engine::TimeKind::Scaled);
  if (!self) {
    co_return;
  }
  if (mTitleRoot) {
    mTitleRoot->SetActive(false);
  }
  SubtitleText::TalkOperator(ControlHintKey(CurrentControlScheme()),
                             static_cast<int>(App::UI::RadioPriority::Middle), 3.0f, true);
}

std::string StageStart::ControlHintKey(const std::string& scheme) {
  if (scheme == "Gamepad") {
    return "#ope_control_pad";
  }
  if (scheme == "KeyboardMouse") {
    return "#ope_control_keys";
  }
  return "#ope_control";  // touch: drag to steer
}

// A line costs 200 ms of cursor, 25 ms per character and 200 ms again: "MISSION 01" takes 650 ms.
// `text` is a reference held across the waits, so the caller must await the task in the same
// expression that makes the string, as ShowSequence does.
Engine::Task<> StageStart::ShowText(App::UI::TextBase* target, const std::string& text) {
  if (!target) {
    co_return;
  }
  Engine::Ref<App::UI::TextBase> ref(target);
  co_await Blank(target);
  std::string typed;
  for (size_t i = 0; i < text.size();) {
    if (!ref) {
      co_return;
    }
    // Steps by whole UTF-8 sequences so the widget is not handed half a character; the minimum
    // stops a sequence cut off at the end (lead 0xE3 with two bytes left gives 2) from moving i
    // past the end.
    const size_t n = std::min(Utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
    typed.append(text, i, n);
    i += n;
    ref->Setup(typed);
    App::UI::PlaySe(kTypeSe);
    co_await Engine::DelayMs(kCharMs, Engine::TimeKind::Scaled);
  }
  if (ref) {
    co_await Blank(ref.Get());
  }
}

Engine::Task<> StageStart::Blank(App::UI::TextBase* target) {
  if (!target) {
    co_return;
  }
  Engine::Ref<App::UI::TextBase> ref(target);
  // Taken once, so the cursors replace one another instead of piling up behind the text.
  const std::string base = target->Text();
  for (int i = 0; i < 2; ++i) {
    for (const char* cursor : {kCursorOn, kCursorOff}) {
      if (!ref) {
        co_return;
      }
      ref->Setup(base + cursor);
      co_await Engine::DelayMs(kBlinkMs, Engine::TimeKind::Scaled);
    }
  }
}

}  // namespace Game
