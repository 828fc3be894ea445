/*
 * Gives the debug tools timed text lines, panels of toggles and sliders, temporary world-space
 * segments and the paths of timed screenshots, with command values as the shared state. Moving a
 * control runs Command::Execute, while Refresh copies the stored values back without notifying, so
 * the two directions never feed each other. The components register their commands in Start, and
 * the actions that touch a component hold an Engine::Ref and test it before use. Panels and debug
 * text are reached through the hub, and those lookups give null when the hub or its debug UI is
 * absent.
 */
#include "debug/debug_ui.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/paths.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/render/trail_renderer.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

namespace App::DebugUI {

// ---- DebugScreen ------------------------------------------------------------

void DebugScreen::Add(const std::string& text, float sec) {
  if (!mIsEnabled) {
    return;
  }
  // A negative `sec` counts as 0, which makes `until` the present moment; the frame number then
  // keeps the line alive for the rest of this frame.
  const float until = Engine::Time::realtimeSinceStartup() + std::max(sec, 0.0f);
  const int64_t frame = Engine::Time::frameCount();
  for (Entry& entry : mEntries) {
    if (entry.text == text) {
      // The later end wins: a line due to end at 10 s and added again at 8 s for 1 s still ends at
      // 10, not 9. It also keeps its place in the order.
      entry.until = std::max(entry.until, until);
      entry.frame = frame;
      return;
    }
  }
  mEntries.push_back({text, until, frame});
  // A 25th distinct text pushes out the oldest one even if its time is not over, which also bounds
  // the queue while nobody calls Lines.
  while (mEntries.size() > kMaxLines) {
    mEntries.pop_front();
  }
}

void DebugScreen::Expire() {
  const float now = Engine::Time::realtimeSinceStartup();
  const int64_t frame = Engine::Time::frameCount();
  // Real time moves on within a frame, so a zero-second line is already past `until` when it is
  // read. The frame test holds it until the next frame.
  std::erase_if(mEntries, [&](const Entry& e) { return e.until < now && e.frame != frame; });
}

std::vector<std::string> DebugScreen::Lines() {
  Expire();
  std::vector<std::string> lines;
  for (const Entry& entry : mEntries) {
    lines.push_back(entry.text);
  }
  return lines;
}

DebugScreen* Screen() {
  App::Manager* hub = App::Manager::Instance();
  return hub && hub->DebugUI() ? hub->DebugUI()->Screen() : nullptr;
}

// ---- Element ----------------------------------------------------------------

namespace {

std::optional<std::pair<int, int>> CommandRange(const std::string& cmd) {
  auto* hub = App::Manager::Instance();
  if (!hub || !hub->DebugUI()) {
    return std::nullopt;
  }
  const auto& dics = hub->DebugUI()->CommandDics;
  auto it = dics.find(cmd);
  // No range comes back both for an unknown name and for a command that has no limits; Refresh
  // then leaves the slider's own limits alone.
  return it == dics.end() ? std::nullopt : it->second.mRange;
}

}  // namespace

const char* Element::KeyName(Key key) {
  // The order must follow the values of Key, and the bound of 8 below must grow with the table.
  static const char* kNames[] = {"stage_slider", "is_undead",    "is_30fps",
                                 "is_draw_line", "is_hide_vpad", "is_test_difficulty",
                                 "is_analytics", "debug_screen"};
  const int i = static_cast<int>(key);
  return i >= 0 && i < 8 ? kNames[i] : "?";
}

Element::Element(Engine::GameObject* root) : mRoot(root) {
  Show(false);
}

void Element::Show(bool show) {
  mIsShown = show;
  if (Engine::GameObject* root = mRoot.Get()) {
    root->SetActive(show);
  }
  // Commands can change while the panel is hidden, for instance from a typed line, so the controls
  // are read again on showing.
  if (show) {
    Refresh();
  }
}

void Element::BindToggle(Key key, Engine::Toggle* toggle, const std::string& cmd) {
  if (!toggle) {
    return;
  }
  mControls[key] = Control{cmd, Engine::Ref<Engine::Toggle>(toggle), {}, {}};
  // Setting without notice keeps the binding itself from running the command.
  toggle->SetIsOnWithoutNotify(App::Command::GetBool(cmd));
  // Captures only the command name, not `this`: SetElement moves panels into the manager's slots,
  // and a pointer to the moved-from Element would go stale.
  toggle->onValueChanged = [cmd](bool on) {
    App::Command::Value value;
    value.mValues[""] = on ? "True" : "False";
    App::Command::Execute(cmd, value);
  };
}

void Element::BindSlider(Key key, Engine::Slider* slider, Engine::Text* value_label,
                         const std::string& cmd) {
  if (!slider) {
    return;
  }
  mControls[key] =
      Control{cmd, {}, Engine::Ref<Engine::Slider>(slider), Engine::Ref<Engine::Text>(value_label)};
  slider->mWholeNumbers = true;
  Engine::Ref<Engine::Text> label(value_label);
  slider->onValueChanged = [cmd, label](float v) {
    // Rounds to the nearest integer, since a plain cast would turn 2.9999 into 2.
    const int n = static_cast<int>(std::lround(v));
    APP_TRACE("Slider:" + std::to_string(n));
    App::Command::Value value;
    value.mValues[""] = std::to_string(n);
    App::Command::Execute(cmd, value);
    if (label) {
      label->mText = std::to_string(n);
    }
  };
  // Fills in the first limits, value and label, as nothing above sets them.
  Refresh();
}

void Element::Refresh() {
  for (auto& [key, control] : mControls) {
    if (Engine::Toggle* toggle = control.toggle.Get()) {
      toggle->SetIsOnWithoutNotify(App::Command::GetBool(control.cmd));
    }
    if (Engine::Slider* slider = control.slider.Get()) {
      // The limits go in before the value, so the value is set against the command's range and not
      // the slider's earlier one.
      if (const auto range = CommandRange(control.cmd)) {
        slider->mMinValue = static_cast<float>(range->first);
        slider->mMaxValue = static_cast<float>(range->second);
      }
      const int n = App::Command::GetInt(control.cmd);
      slider->SetValueWithoutNotify(static_cast<float>(n));
      if (Engine::Text* label = control.value_label.Get()) {
        label->mText = std::to_string(n);
      }
    }
  }
}

// Null for an unbound key and also for a key that holds a slider.
Engine::Toggle* Element::GetToggle(Key key) const {
  auto it = mControls.find(key);
  return it == mControls.end() ? nullptr : it->second.toggle.Get();
}

Engine::Slider* Element::GetSlider(Key key) const {
  auto it = mControls.find(key);
  return it == mControls.end() ? nullptr : it->second.slider.Get();
}

// ---- Manager ----------------------------------------------------------------

Manager::Manager() : mElements(2) {}

void Manager::Start() {
  Engine::Ref<Manager> self(this);
  App::Command::AddCmd(
      kCmd30Fps,
      [self](const App::Command::Value& v) {
        // Only records the wish; Update changes the frame rate. Registration runs this at once, so
        // the current command value counts from the start.
        if (self) {
          self->mIs30Fps = v.GetBool("");
        }
      },
      false, true, "#debug_help_fps30");
  // These two have no action: their values are read where they matter, as EnemyBase::MissionLevel
  // does with TestDifficulty.
  App::Command::AddCmd(kCmdTestDifficulty, {}, false, false, "#debug_help_testdifficulty");
  App::Command::AddCmd(kCmdShowAnalytics, {}, false, false, "#debug_help_showanalytics");
}

void Manager::Update() {
  // Applied here rather than by the command's action, so that the boot's
  // own frame rate, set after this component woke, is the one restored.
  const int rate = Engine::Application::targetFrameRate();
  // From 60, switching on stores 60 and sets 30; switching off sets 60 and clears the store. The
  // zero test stops a second pass from storing 30 as the rate to restore. If the rate is 30
  // already, nothing is stored and nothing is restored later.
  if (mIs30Fps && mFrameRateBefore30 == 0 && rate != 30) {
    mFrameRateBefore30 = rate;
    Engine::Application::SetTargetFrameRate(30);
  } else if (!mIs30Fps && mFrameRateBefore30 != 0) {
    Engine::Application::SetTargetFrameRate(mFrameRateBefore30);
    mFrameRateBefore30 = 0;
  }
}

Element* Manager::Get(Type type) {
  // A negative Type turns into a huge index here, so the single upper bound rejects it too.
  const auto index = static_cast<size_t>(type);
  return index < mElements.size() ? &mElements[index] : nullptr;
}

Element* GameDebug() {
  App::Manager* hub = App::Manager::Instance();
  return hub && hub->DebugUI() ? hub->DebugUI()->Get(Manager::Type::GameDebug) : nullptr;
}

void Manager::SetElement(Type type, Element element) {
  // Assigns into the existing slot, so pointers handed out by Get stay valid and now see the new
  // panel.
  if (Element* slot = Get(type)) {
    *slot = std::move(element);
  }
}

void Manager::ShowOverlay(bool show) {
  for (Element& element : mElements) {
    element.Show(show);
  }
}

bool Manager::IsOverlayShown() const {
  return std::any_of(mElements.begin(), mElements.end(),
                     [](const Element& e) { return e.IsShown(); });
}

// ---- Line -------------------------------------------------------------------

namespace {

// Ticks a drawn line every frame and ends it when its lifetime is over.
class LineLife : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::LineRenderer> mLine;
  std::function<void(Engine::LineRenderer&)> mTick;
  float mEndTime = -1;  // scaled game seconds; < 0 = never

 protected:
  void Update() override {
    // The end is tested before the tick, so a line whose time is over gets no further tick.
    if (mEndTime >= 0 && Engine::Time::time() >= mEndTime) {
      Engine::Destroy(GetGameObject());
      return;
    }
    if (mTick && mLine) {
      mTick(*mLine);
    }
  }
};

// Holds the Line component that woke last, so the static Draw can find a parent without being
// given one.
Engine::Ref<Line>& LineHost() {
  static Engine::Ref<Line> host;
  return host;
}

}  // namespace

void Line::Awake() {
  LineHost() = Engine::Ref<Line>(this);
}

void Line::Start() {
  App::Command::AddCmd(mCmdDrawLine, {}, false, false, "#debug_help_drawline");
}

Engine::LineRenderer* Line::Draw(const Data& data, bool for_debug) {
  // Checked once per call: switching the command off stops new debug lines but leaves those
  // already drawn.
  if (for_debug && !App::Command::GetBool(mCmdDrawLine)) {
    return nullptr;
  }
  Engine::Transform* parent = data.root;
  // An explicit root wins, then the host's transform; with neither, the line is created with a
  // null parent.
  if (!parent && LineHost()) {
    parent = LineHost()->GetTransform();
  }
  auto* go = Engine::GameObject::Create("DebugLine", parent);
  auto* line = go->AddComponent<Engine::LineRenderer>();
  line->mUseWorldSpace = data.use_world_space;
  line->mPositions = {data.pos0, data.pos1};
  line->mStartColor = data.color;
  line->mEndColor = data.color;
  line->mStartWidth = data.width0;
  line->mEndWidth = data.width1;
  // A line with neither lifetime nor tick needs no per-frame component. With a tick alone,
  // mEndTime stays at -1 and the ticking has no time limit.
  if (data.time > 0 || data.tick) {
    auto* life = go->AddComponent<LineLife>();
    life->mLine = Engine::Ref<Engine::LineRenderer>(line);
    life->mTick = data.tick;
    if (data.time > 0) {
      // Whole milliseconds, as a timed wait would count them.
      const float ms = std::trunc(data.time * 1000.0f);
      // For example, 0.0155 s becomes 15 ms. A lifetime below one millisecond becomes 0, so the
      // line goes at its first Update.
      life->mEndTime = Engine::Time::time() + ms / 1000.0f;
    }
  }
  return line;
}

// ---- Screenshot -------------------------------------------------------------

void Screenshot::Start() {
  Engine::Ref<Screenshot> self(this);
  App::Command::AddCmd(
      kCmd,
      [self](const App::Command::Value& v) {
        if (!self) {
          return;
        }
        self->mIsEnable = v.GetBool("");
        // Without "interval" in the line, the earlier interval stays in force.
        if (auto it = v.mValues.find("interval"); it != v.mValues.end()) {
          const float interval = App::Command::ParseFloat(it->second);
          // Zero or less is ignored, as it would make a capture due on every call.
          if (interval > 0) {
            self->mInterval = interval;
          }
        }
        // Makes the next Take due at once, whatever was left of the previous wait.
        self->mTimer = 0;
      },
      false, true, "#debug_help_screenshot");
}

std::optional<std::filesystem::path> Screenshot::Take(float now) {
  if (!mIsEnable || now < mTimer) {
    return std::nullopt;
  }
  const std::filesystem::path file = Engine::Paths::DataDirectory() / "Recordings" /
                                     ("screenshot" + std::to_string(mIndex) + ".png");
  APP_TRACE(std::to_string(mIndex) + " t:" + std::to_string(now));
  ++mIndex;
  // Counts from the actual capture, not from the time it was due: with an interval of 1, a capture
  // due at 5.0 but taken at 5.3 puts the next at 6.3, so late frames cause no burst.
  mTimer = now + mInterval;
  return file;
}

}  // namespace App::DebugUI
