/*
 * Exercises the debug tools inside a running app: screen text, lines in the world, screenshots,
 * panel controls and the frame rate switch. Most of them are steered by commands, so a test
 * usually types a line through Command::RunLine and then looks at the object it affects. Effects
 * that depend on time are observed by stepping frames, and the fixture's root and hub connect the
 * parts.
 */
#include "debug/debug_ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/manager.h"
#include "debug/command.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/paths.h"
#include "engine/core/time.h"
#include "engine/render/trail_renderer.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"

namespace {

using App::Command;
using App::DebugUI::DebugScreen;
using App::DebugUI::Element;
using App::DebugUI::Line;
using App::DebugUI::Screenshot;

class DebugUiTest : public Testing::AppFixture {
 protected:
  App::DebugUI::Manager* Debug() { return App::Manager::Instance()->DebugUI(); }
};

TEST_F(DebugUiTest, DebugScreenIsSilentUntilEnabled) {
  DebugScreen screen;
  // Text added while the screen is disabled is dropped, not held back, so enabling it afterwards
  // shows nothing.
  screen.Add("hidden", 10);
  screen.SetEnabled(true);
  EXPECT_TRUE(screen.Lines().empty());
}

TEST_F(DebugUiTest, DebugScreenLinesLastTheirSecondsAndRepeatsDoNotPileUp) {
  DebugScreen screen;
  screen.SetEnabled(true);
  screen.Add("[Stage] = 3", 1);
  screen.Add("GamePad:Pad", 0);
  // The same text added again is merged into the line already shown, which lets code report a
  // state in each frame without filling the screen.
  screen.Add("GamePad:Pad", 0);
  EXPECT_EQ(screen.Lines(), (std::vector<std::string>{"[Stage] = 3", "GamePad:Pad"}));

  Step();
  EXPECT_EQ(screen.Lines(), (std::vector<std::string>{"[Stage] = 3"}))
      << "a line for 0 s lasts the frame it was added in";
  screen.Add("GamePad:Pad", 0);  // reported again every frame
  EXPECT_EQ(screen.Lines().size(), 2u);

  // Goes past the one second given to "[Stage] = 3"; the zero-second line has run out as well.
  StepSeconds(1.1);
  EXPECT_TRUE(screen.Lines().empty());

  // Adds five lines more than fit. Their 5 seconds cannot run out here because no frame is
  // stepped, so the limit alone shortens the list.
  for (size_t i = 0; i < DebugScreen::kMaxLines + 5; ++i) {
    screen.Add("line " + std::to_string(i), 5);
  }
  const auto lines = screen.Lines();
  ASSERT_EQ(lines.size(), DebugScreen::kMaxLines);
  EXPECT_EQ(lines.back(), "line " + std::to_string(DebugScreen::kMaxLines + 4)) << "newest kept";
}

// With the second argument true, the line depends on the DrawLine command and Draw returns null
// while that is off, so callers must check the result. With false it is drawn regardless.
TEST_F(DebugUiTest, DebugLinesFollowTheDrawLineCommandWhenForDebug) {
  Line::Data data;
  data.pos0 = {1, 2, 3};
  data.pos1 = {4, 5, 6};
  data.color = {1, 0, 0, 0.5f};
  data.width0 = 0.5f;
  data.width1 = 2;
  EXPECT_EQ(Line::Draw(data, true), nullptr) << "DrawLine is off";

  Engine::LineRenderer* always = Line::Draw(data, false);
  ASSERT_NE(always, nullptr);
  EXPECT_EQ(always->mPositions, (std::vector<Engine::Vector3>{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(always->mStartColor, data.color);
  EXPECT_EQ(always->mEndColor, data.color);
  EXPECT_FLOAT_EQ(always->mStartWidth, 0.5f);
  EXPECT_FLOAT_EQ(always->mEndWidth, 2.0f);
  EXPECT_TRUE(always->mUseWorldSpace);

  ASSERT_EQ(Command::RunLine("DrawLine true"), "[DrawLine] = true");
  auto* parent = Engine::GameObject::Create("Course");
  // Setting a root makes the new line a child of that transform.
  data.root = parent->GetTransform();
  Engine::LineRenderer* debug = Line::Draw(data, true);
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(debug->GetTransform()->Parent(), parent->GetTransform());
}

TEST_F(DebugUiTest, TimedLinesEndAfterTheirScaledLifetimeAndTickUntilThen) {
  Line::Data timed;
  timed.time = 0.5f;
  int ticks = 0;
  timed.tick = [&](Engine::LineRenderer&) { ++ticks; };
  // A Ref tests false once its object is destroyed, so the line can be checked after its end, when
  // a raw pointer would dangle.
  Engine::Ref<Engine::LineRenderer> line(Line::Draw(timed, false));
  Engine::Ref<Engine::LineRenderer> forever(Line::Draw(Line::Data{}, false));

  // At time scale 0 the 120 frames use up none of the 0.5 s lifetime, yet the tick callback keeps
  // running per frame.
  Engine::Time::SetTimeScale(0);
  Step(120);
  EXPECT_TRUE(line) << "the lifetime runs on game time";
  EXPECT_GT(ticks, 100);

  Engine::Time::SetTimeScale(1);
  // Checks on both sides of the lifetime: the line is alive after 0.45 s of game time and gone
  // after about 0.55 s.
  StepSeconds(0.45);
  EXPECT_TRUE(line);
  StepSeconds(0.1);
  EXPECT_FALSE(line);
  const int ticks_at_end = ticks;
  Step(10);
  EXPECT_EQ(ticks, ticks_at_end) << "no tick after the line ended";
  EXPECT_TRUE(forever) << "a line without a lifetime stays";
}

TEST_F(DebugUiTest, ScreenshotsAreTakenAtTheIntervalIntoRecordings) {
  EXPECT_EQ(mRoot->GetComponent<Screenshot>(), nullptr) << "only debug runs take screenshots";
  auto* shots = mRoot->AddComponent<Screenshot>();
  Step();
  EXPECT_FALSE(shots->Take(0).has_value()) << "off by default";

  // The interval travels as a key=value pair beside the plain value that switches screenshots on.
  ASSERT_EQ(Command::RunLine("Screenshot true interval=0.5"), "[Screenshot] = true");
  const auto first = shots->Take(10.0f);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, Engine::Paths::DataDirectory() / "Recordings" / "screenshot0.png");
  // Take is given the current time in seconds. At 10.4 just 0.4 s have passed, so nothing is
  // taken; at 10.5 the interval is exactly reached and that is enough. The refused call uses up no
  // number, so the next file is screenshot1.
  EXPECT_FALSE(shots->Take(10.4f).has_value());
  EXPECT_EQ(shots->Take(10.5f)->filename(), "screenshot1.png");

  ASSERT_EQ(Command::RunLine("Screenshot false"), "[Screenshot] = false");
  EXPECT_FALSE(shots->Take(20.0f).has_value());
}

TEST_F(DebugUiTest, PanelControlsShowAndRunTheirCommands) {
  Command::AddCmd("NoDead", {}, false);
  Command::AddCmd("Stage", {}, -1);
  Command::SetRange("Stage", -1, 4);
  auto* go = Engine::GameObject::Create("Panel");
  auto* toggle = go->AddComponent<Engine::Toggle>();
  auto* slider =
      Engine::GameObject::Create("Slider", go->GetTransform())->AddComponent<Engine::Slider>();
  Element element(go);
  element.BindToggle(Element::Key::is_undead, toggle, "NoDead");
  element.BindSlider(Element::Key::stage_slider, slider, nullptr, "Stage");
  EXPECT_FALSE(element.IsShown());
  EXPECT_FALSE(go->ActiveSelf()) << "panels start hidden";

  // The values are typed while the panel is hidden, so it is Show that must load them into the
  // controls. The slider takes its limits from SetRange.
  ASSERT_EQ(Command::RunLine("NoDead true"), "[NoDead] = true");
  ASSERT_EQ(Command::RunLine("Stage 2"), "[Stage] = 2");
  element.Show(true);
  EXPECT_TRUE(go->ActiveSelf());
  EXPECT_TRUE(toggle->IsOn()) << "a shown panel reads the typed values";
  EXPECT_FLOAT_EQ(slider->Value(), 2);
  EXPECT_FLOAT_EQ(slider->mMinValue, -1);
  EXPECT_FLOAT_EQ(slider->mMaxValue, 4);

  // The other direction: moving a control updates the command at once, without a step. The
  // slider's 4 must be stored as text that parses as a whole number, or GetInt would give 0.
  toggle->SetIsOn(false);
  EXPECT_FALSE(Command::GetBool("NoDead"));
  slider->SetValue(4);
  EXPECT_EQ(Command::GetInt("Stage"), 4);
}

TEST_F(DebugUiTest, ThirtyFpsLowersTheFrameRateAndRestoresTheBootsRate) {
  // Pins the starting rate, so the final check shows a return to that rate. A frame is stepped
  // after each typed line before the rate is read.
  ASSERT_EQ(Engine::Application::targetFrameRate(), 60);
  ASSERT_EQ(Command::RunLine("Fps30 true"), "[Fps30] = true");
  Step();
  EXPECT_EQ(Engine::Application::targetFrameRate(), 30);
  ASSERT_EQ(Command::RunLine("Fps30 false"), "[Fps30] = false");
  Step();
  EXPECT_EQ(Engine::Application::targetFrameRate(), 60);
}

TEST_F(DebugUiTest, TheHubHoldsTheDebugMembers) {
  App::Manager* hub = App::Manager::Instance();
  ASSERT_NE(hub->DebugUI(), nullptr);
  // The free functions must return the same objects as the hub, so that code using either route
  // shares one state.
  EXPECT_EQ(App::DebugUI::GameDebug(), hub->DebugUI()->Get(App::DebugUI::Manager::Type::GameDebug));
  EXPECT_EQ(App::DebugUI::Screen(), hub->DebugUI()->Screen());
  EXPECT_EQ(hub->Line(), mRoot->GetComponent<Line>());
  // A type value with no member behind it gives null.
  EXPECT_EQ(hub->DebugUI()->Get(static_cast<App::DebugUI::Manager::Type>(2)), nullptr);
}

}  // namespace
