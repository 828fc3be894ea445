/*
 * Drives the debug console through injected key, text and pad events, one world step at a time,
 * and checks what it lists, runs and refuses. The fixture registers three commands of different
 * kinds and adds the opener that reacts to the keys. While the console is open Command::IsBusy is
 * true and game input waits; each way of closing it has to give input back. A second fixture
 * builds the application root by itself to check when the debug keys are added.
 */
#include "frontend/command/command_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_root.h"
#include "app_fixture.h"
#include "core/manager.h"
#include "debug/command.h"
#include "debug/debug_ui.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/input_events.h"
#include "engine/input/input_system.h"
#include "engine/input/ui_bridge.h"
#include "engine/prefs/pref_store.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "frontend/command/command_opener.h"
#include "input/player_input_receiver.h"
#include "persistence/save_manager.h"

namespace {

using App::Command;
using App::Scene::Command::Opener;
using App::Scene::Command::Scene;
using App::Scene::Command::View;
using Engine::InputEvents;
using Engine::Key;

// The application root with the input layer and the debug tools' keys, as
// a debug run has them.
class ConsoleTest : public Testing::AppFixture {
 protected:
  // The input system is reset before the application starts and installed once the base fixture
  // has its world. NoDead holds a bool, Stage a whole number and Dead only runs a callback, so the
  // tests cover a command of each kind.
  void SetUp() override {
    Engine::InputSystem::Reset();
    AppFixture::SetUp();
    Engine::Screen::SetSize(540, 960);
    Engine::InputSystem::Install(*mWorld);
    Engine::EventSystem::GetOrCreate();
    mRoot->AddComponent<Opener>();
    Command::AddCmd("NoDead", {}, false, false, "#debug_help_nodead");
    Command::AddCmd("Stage", {}, -1);
    // Stage starts at -1, the lower end of its range, and a refused line is recognised by the
    // value still being -1.
    Command::SetRange("Stage", -1, 4);
    Command::AddCmd("Dead", [this](const Command::Value&) { ++mDeadCalls; });
    Step();
  }

  // The console is closed while the input layer and the application still exist, because a test
  // may end with it open.
  void TearDown() override {
    Scene::Close();
    Engine::InputSystem::Reset();
    AppFixture::TearDown();
  }

  // Press and release get a step each. Injected together, they could fall into one frame, and the
  // next tap of the same key needs to find it up.
  void TapKey(Key key) {
    InputEvents::InjectKey(key, true);
    Step();
    InputEvents::InjectKey(key, false);
    Step();
  }
  void Type(const std::string& text) {
    InputEvents::InjectText(text);
    Step();
  }
  // ASSERT_NE leaves only this helper, not the test that called it, so a test goes on after a
  // failed open.
  void Open() {
    TapKey(Key::F1);
    ASSERT_NE(Scene::Current(), nullptr) << "F1 opens the console";
  }

  int mDeadCalls = 0;
};

TEST_F(ConsoleTest, F1OpensAndClosesAndTheConsoleOwnsInputMeanwhile) {
  EXPECT_FALSE(Command::IsBusy());
  Open();
  EXPECT_TRUE(Command::IsBusy());
  EXPECT_TRUE(Engine::UiBridge::TextFieldHasFocus()) << "the field takes the keyboard";
  // With nothing typed there is no filter, so the list is as long as the command dictionary.
  EXPECT_EQ(Scene::Current()->Listed().size(),
            App::Manager::Instance()->DebugUI()->CommandDics.size());

  TapKey(Key::F1);
  EXPECT_EQ(Scene::Current(), nullptr);
  EXPECT_FALSE(Command::IsBusy()) << "closing gives input back";
  EXPECT_FALSE(Engine::UiBridge::TextFieldHasFocus());
}

TEST_F(ConsoleTest, BackquoteAndEscapeCloseItToo) {
  int backs = 0;
  App::Manager::Instance()->PlayerInput()->onBack = [&] { ++backs; };
  for (Key key : {Key::Backquote, Key::Escape}) {
    // Backquote opens the console in both rounds, which shows that it works as an opening key too;
    // only the closing key varies.
    TapKey(Key::Backquote);
    ASSERT_NE(Scene::Current(), nullptr);
    TapKey(key);
    EXPECT_EQ(Scene::Current(), nullptr) << static_cast<int>(key);
    EXPECT_FALSE(Command::IsBusy());
  }
  // A few more steps, so that a back action arriving late would still be counted.
  Step(3);
  EXPECT_EQ(backs, 0) << "the Escape that closed the console is not also a back";
}

TEST_F(ConsoleTest, GameInputWaitsWhileTheConsoleIsOpen) {
  auto* input = App::Manager::Instance()->PlayerInput();
  int starts = 0;
  input->onStart = [&] { ++starts; };
  constexpr int kPad = 77;
  // The button events below carry the same id, which ties them to this pad.
  InputEvents::InjectPadAdded(kPad, "Test Pad");
  Step();
  auto tap_pad = [&](Engine::GamepadButton button) {
    InputEvents::InjectPadButton(kPad, button, true);
    Step();
    InputEvents::InjectPadButton(kPad, button, false);
    Step();
  };

  tap_pad(Engine::GamepadButton::RightStick);
  ASSERT_NE(Scene::Current(), nullptr) << "the right-stick press opens the console";
  tap_pad(Engine::GamepadButton::Start);
  EXPECT_EQ(starts, 0) << "the start button is ignored while the console is busy";
  tap_pad(Engine::GamepadButton::RightStick);
  EXPECT_EQ(Scene::Current(), nullptr) << "and closes it again";
  tap_pad(Engine::GamepadButton::Start);
  EXPECT_EQ(starts, 1);
}

TEST_F(ConsoleTest, TypingFiltersAndEnterRunsTheLine) {
  Open();
  // The filter matches anywhere in a name, so NoDead is listed as well as Dead.
  Type("Dea");
  EXPECT_EQ(Scene::Current()->Listed(), (std::vector<std::string>{"Dead", "NoDead"}))
      << "the filter ignores case";
  // Completes the line to Dead. Enter then runs exactly that command although NoDead still matches
  // the filter.
  Type("d");
  TapKey(Key::Enter);
  EXPECT_EQ(mDeadCalls, 1);
  // Dead has no value of its own, so nothing follows the equals sign.
  EXPECT_EQ(Scene::Current()->Message(), "[Dead] = ");
  EXPECT_TRUE(Scene::Current()->mInputField->GetText().empty()) << "the field is cleared";
  EXPECT_TRUE(Engine::UiBridge::TextFieldHasFocus()) << "and ready for the next line";

  Type("Stage 3");
  EXPECT_EQ(Scene::Current()->Listed(), (std::vector<std::string>{"Stage"}))
      << "the arguments do not filter";
  TapKey(Key::Enter);
  EXPECT_EQ(Command::GetInt("Stage"), 3);
  EXPECT_EQ(Scene::Current()->Message(), "[Stage] = 3");
}

TEST_F(ConsoleTest, RefusedLinesAreShownInTheConsoleAndChangeNothing) {
  Open();
  // The lines fail for different reasons: an unknown name, text where a number belongs, a number
  // outside -1 to 4, and a malformed argument to a command that exists.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"Nothing 1", "no command 'Nothing'"},
      {"Stage five", "Stage takes a whole number, not 'five'"},
      {"Stage 9", "Stage takes -1 to 4, not 9"},
      {"Dead a==b", "malformed key=value pair 'a==b'"},
  };
  for (const auto& c : cases) {
    // Each line is typed into the same field, so the loop relies on a refused line being cleared
    // as well; otherwise the next message would be about the joined text.
    Type(c.line);
    TapKey(Key::Enter);
    EXPECT_EQ(Scene::Current()->Message(), c.message);
  }
  Type(std::string(5000, 'x'));
  TapKey(Key::Enter);
  // Only the start of the message is compared; rfind with position 0 finds a match at the very
  // beginning or nowhere.
  EXPECT_EQ(Scene::Current()->Message().rfind("line too long", 0), 0u);
  EXPECT_EQ(Command::GetInt("Stage"), -1);
  EXPECT_EQ(mDeadCalls, 0);
  EXPECT_NE(Scene::Current(), nullptr);
}

TEST_F(ConsoleTest, ArrowKeysSelectWrapAndComplete) {
  Open();
  Type("ead");
  ASSERT_EQ(Scene::Current()->Listed(), (std::vector<std::string>{"Dead", "NoDead"}));
  // -1 means that no row is selected yet.
  EXPECT_EQ(Scene::Current()->Selected(), -1);
  TapKey(Key::DownArrow);
  EXPECT_EQ(Scene::Current()->Selected(), 0);
  TapKey(Key::DownArrow);
  // With two rows the selection goes from 0 to 1 and then back to 0.
  TapKey(Key::DownArrow);
  EXPECT_EQ(Scene::Current()->Selected(), 0) << "down wraps to the first";
  TapKey(Key::UpArrow);
  EXPECT_EQ(Scene::Current()->Selected(), 1) << "up wraps to the last";
  // Completing writes NoDead into the field, which filters Dead out. The selected row therefore
  // moves from index 1 to index 0 while staying on the same command.
  TapKey(Key::RightArrow);
  EXPECT_EQ(Scene::Current()->mInputField->GetText(), "NoDead");
  EXPECT_EQ(Scene::Current()->Selected(), 0) << "the completed name stays selected";
  // The leading space separates the argument from the name that completion wrote.
  Type(" true");
  TapKey(Key::Enter);
  EXPECT_TRUE(Command::GetBool("NoDead"));
}

TEST_F(ConsoleTest, TappingARowWritesItsName) {
  Open();
  View* view = Scene::Current();
  ASSERT_FALSE(view->mItems.empty());
  // Copied before the tap, because the text written into the field can change the list.
  const std::string first = view->Listed().front();
  view->mItems[0]->mButton->onClick();
  EXPECT_EQ(view->mInputField->GetText(), first);
}

TEST_F(ConsoleTest, LeavingTheScreenUnderTheConsoleGivesInputBack) {
  Open();
  ASSERT_TRUE(Command::IsBusy());
  // The console's parent is the screen it lies on. Hiding that screen takes the console out of use
  // without Scene::Close being called.
  Engine::GameObject* screen = Scene::Current()->GetTransform()->Parent()->GetGameObject();
  screen->SetActive(false);  // a screen that is changed away from is hidden
  Step();
  EXPECT_FALSE(Command::IsBusy());
}

TEST_F(ConsoleTest, F3ShowsAndHidesTheOverlayButNotWhileTheConsoleIsOpen) {
  auto* debug = App::Manager::Instance()->DebugUI();
  ASSERT_NE(debug->Get(App::DebugUI::Manager::Type::GameDebug)->Root(), nullptr)
      << "a debug run builds the panels";
  EXPECT_FALSE(debug->IsOverlayShown());
  TapKey(Key::F3);
  EXPECT_TRUE(debug->Get(App::DebugUI::Manager::Type::GameDebug)->IsShown());
  EXPECT_TRUE(debug->Get(App::DebugUI::Manager::Type::DebugScreen)->IsShown());
  Open();
  TapKey(Key::F3);
  EXPECT_TRUE(debug->IsOverlayShown()) << "the console owns the keyboard";
  // Escape closes the console, so the next F3 reaches the overlay again and hides it.
  TapKey(Key::Escape);
  TapKey(Key::F3);
  EXPECT_FALSE(debug->IsOverlayShown());
}

TEST_F(ConsoleTest, ALineThatRunsIsShownOnTheDebugText) {
  Open();
  Type("Stage 2");
  TapKey(Key::Enter);
  const auto lines = App::DebugUI::Screen()->Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[Stage] = 2"), lines.end());
}

// Whether a run gets the debug tools' keys at all.
class DebugSwitchTest : public Testing::WorldFixture {};

// Builds a fresh root for each pair of option and stored setting. Either one being true is enough:
// a stored false does not cancel the option, and a missing setting counts as false.
TEST_F(DebugSwitchTest, OnlyTheOptionOrTheSettingAddsTheKeys) {
  struct Case {
    bool option;
    std::optional<bool> setting;
    bool keys;
  };
  const Case cases[] = {
      {false, std::nullopt, false}, {false, false, false}, {true, std::nullopt, true},
      {false, true, true},          {true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.option) + " " + (c.setting ? std::to_string(*c.setting) : "-"));
    auto prefs = Engine::PrefStore::OpenInMemory();
    // Nothing is written for an empty setting, which keeps "never set" apart from a stored 0.
    if (c.setting) {
      prefs->SetInt(App::kDebugSettingKey, *c.setting ? 1 : 0);
    }
    App::AppRootOptions options;
    options.prefs = std::move(prefs);
    options.debug = c.option;
    Engine::GameObject* root = App::BuildAppRoot(std::move(options));
    EXPECT_EQ(root->GetComponent<Opener>() != nullptr, c.keys);
    EXPECT_EQ(root->GetComponent<App::DebugUI::Screenshot>() != nullptr, c.keys);
    // Destroyed at once, because no world step runs between the cases and a deferred removal would
    // leave this root alive beside the next one.
    Engine::DestroyImmediate(root);
  }
}

}  // namespace
