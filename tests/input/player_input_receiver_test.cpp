/*
 * Injects key, mouse, touch and controller events and checks what the application's input receiver
 * makes of them: drag vectors, callbacks, the enabled action maps and the menu cursor. An injected
 * event takes effect when Step runs a frame, so the tests inject, step, and then read the
 * receiver's state or the callbacks they recorded. The base fixture builds the application without
 * a title; one derived fixture adds a touch screen, another an empty screen with buttons for the
 * cursor. The input system and the console's busy flag are shared by the whole process, so they
 * are put back around each test.
 */
#include "input/player_input_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_root.h"
#include "core/manager.h"
#include "debug/command.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/input/input_actions.h"
#include "engine/input/input_events.h"
#include "engine/input/input_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"
#include "scene/scene_base.h"
#include "scene/scene_manager.h"
#include "support/app_fixture.h"
#include "ui/button.h"

namespace {

using App::Input::PlayerInputReceiver;
using Engine::GamepadButton;
using Engine::GamepadType;
using Engine::InputEvents;
using Engine::Key;
using Engine::TouchPhase;
using Engine::Vector2;
using Phase = PlayerInputReceiver::Phase;

// An empty screen to hold the buttons the cursor moves between.
class NavScene : public App::Scene::Base::Scene {
 public:
  static constexpr const char* kTypeName = "Test.Nav";
  const char* TypeName() const override { return kTypeName; }
};

struct ActionEvent {
  std::string action;
  Phase phase;
  // Lets a whole list of events be compared at once, which checks their order and number as well
  // as their content.
  friend bool operator==(const ActionEvent&, const ActionEvent&) = default;
};

// GoogleTest finds this through argument-dependent lookup and uses it in failure messages, so a
// press of RollL prints as "RollL+" and its release as "RollL-".
void PrintTo(const ActionEvent& e, std::ostream* os) {
  *os << e.action << (e.phase == Phase::Pressed ? "+" : e.phase == Phase::Released ? "-" : "?");
}

// The whole application root with the input layer running in the world's
// input phase; events are injected like the platform backend does.
class ReceiverTest : public Testing::AppFixture {
 protected:
  // No title: it takes taps, start and back for itself.
  void Configure(App::AppRootOptions& options) override { options.first_scene.clear(); }
  void SetUp() override {
    // Comes before the root is built, so keys, fingers and pads left by an earlier test are gone
    // when the receiver starts.
    Engine::InputSystem::Reset();
    AppFixture::SetUp();
    // A fixed size gives the pixel positions in the tests the same meaning on each machine; (270,
    // 480), for example, is the centre.
    Engine::Screen::SetSize(540, 960);
    Engine::InputSystem::Install(*mWorld);
    mReceiver = App::Manager::Instance()->PlayerInput();
    ASSERT_NE(mReceiver, nullptr);
    ASSERT_NE(mReceiver->InputActionAsset(), nullptr);
    // A test that sets its own onAction replaces this recorder, and mActions then stays empty.
    mReceiver->onAction = [this](const std::string& action, Phase phase) {
      mActions.push_back({action, phase});
    };
    Step();
  }

  void TearDown() override {
    // The busy flag is static and some tests leave it set. Without this line the next test would
    // find its input muted.
    App::Command::SetBusy(false);
    Engine::InputSystem::Reset();
    AppFixture::TearDown();
  }

  // Runs a frame for each change, so a tap spans two frames and the press is seen before the
  // release. In the fixtures the plain name Key finds this method, which is why parameters are
  // declared as Engine::Key; Key::J still works, because lookup before :: ignores functions.
  void Key(Engine::Key key, bool down) {
    InputEvents::InjectKey(key, down);
    Step();
  }
  void TapKey(Engine::Key key) {
    Key(key, true);
    Key(key, false);
  }
  void Pad(int pad, GamepadButton button, bool down) {
    InputEvents::InjectPadButton(pad, button, down);
    Step();
  }
  void TapPad(int pad, GamepadButton button) {
    Pad(pad, button, true);
    Pad(pad, button, false);
  }

  // A map that is missing from the asset gives false just like a disabled one.
  bool MapEnabled(const char* name) const {
    const Engine::InputActionMap* map = mReceiver->InputActionAsset()->FindMap(name);
    return map != nullptr && map->enabled();
  }
  // Lists the enabled maps in the order of kFamilyMaps. Comparing the result with a single name
  // therefore also proves that the other family maps are off.
  std::vector<std::string> EnabledFamilyMaps() const {
    std::vector<std::string> out;
    for (const char* name : PlayerInputReceiver::kFamilyMaps) {
      if (MapEnabled(name)) {
        out.emplace_back(name);
      }
    }
    return out;
  }

  PlayerInputReceiver* mReceiver = nullptr;
  std::vector<ActionEvent> mActions;
};

// ---------------------------------------------------------------- touch drag

class TouchDragTest : public ReceiverTest {
 protected:
  void SetUp() override {
    ReceiverTest::SetUp();
    InputEvents::SetTouchScreenPresent(true);
    Step();
  }
  // Runs no frame, unlike Key and Pad, so that several fingers can move within one frame. The
  // caller has to Step.
  void Touch(int64_t finger, TouchPhase phase, Vector2 position) {
    InputEvents::InjectTouch(finger, phase, position);
  }
};

TEST_F(TouchDragTest, OnlyTheLeftMostFingerDrags) {
  // The right finger lands first, so it is the primary touch that starts
  // the drag; the left one still drives the drag vector.
  Touch(7, TouchPhase::Began, {400, 500});
  Step();
  Touch(8, TouchPhase::Began, {100, 500});
  Step();
  ASSERT_TRUE(mReceiver->IsTouching());
  // The left-most finger has just changed from x = 400 to x = 100. That jump of 300 pixels must
  // not count as a drag.
  EXPECT_EQ(mReceiver->DragVec(), Vector2(0, 0));

  Touch(7, TouchPhase::Moved, {450, 540});  // the right finger alone
  Step();
  EXPECT_EQ(mReceiver->DragVec(), Vector2(0, 0));
  EXPECT_EQ(mReceiver->TotalDragVec(), Vector2(0, 0));
  EXPECT_EQ(mReceiver->TouchPos(), Vector2(100, 500));

  Touch(8, TouchPhase::Moved, {130, 480});  // the left finger
  Step();
  // Touch drags are scaled by 1/100: the finger went from (100, 500) to (130, 480), which is (30,
  // -20) pixels and gives (0.3, -0.2).
  EXPECT_EQ(mReceiver->DragVec(), Vector2(0.3f, -0.2f));
  EXPECT_EQ(mReceiver->TouchPos(), Vector2(130, 480));

  Touch(7, TouchPhase::Moved, {350, 540});  // both in one frame
  Touch(8, TouchPhase::Moved, {150, 490});
  Step();
  EXPECT_EQ(mReceiver->DragVec(), Vector2(0.2f, 0.1f));
  // The total adds the left finger's two moves, (0.3, -0.2) and (0.2, 0.1). The right finger's
  // moves leave no trace in it.
  EXPECT_EQ(mReceiver->TotalDragVec(), Vector2(0.5f, -0.1f));

  Touch(8, TouchPhase::Moved, {500, 490});  // crosses over: now the other one is left-most
  Step();
  Touch(7, TouchPhase::Moved, {340, 540});
  Touch(8, TouchPhase::Moved, {600, 490});
  Step();
  // Finger 7 went from x = 350 to 340, which gives -0.1. Finger 8 moved 100 pixels in the same
  // frame but no longer counts, as it is now on the right.
  EXPECT_EQ(mReceiver->DragVec(), Vector2(-0.1f, 0));
  EXPECT_EQ(mReceiver->TouchPos(), Vector2(340, 540));
}

TEST_F(TouchDragTest, PerFrameDragIsNeverLongerThanOne) {
  struct Case {
    Vector2 step;      // pixels per frame
    Vector2 expected;  // drag vector per frame
  };
  // The movement is scaled by 1/100 first and then shortened to length 1 with its direction kept.
  // (300, 400) becomes (3, 4) of length 5 and ends as (0.6, 0.8); (-90, 120) becomes (-0.9, 1.2)
  // of length 1.5 and ends as (-0.6, 0.8).
  const Case cases[] = {
      {{50, 0}, {0.5f, 0}},       {{0, -100}, {0, -1}},  // exactly 1 stays
      {{300, 0}, {1, 0}},         {{-3000, 0}, {-1, 0}},
      {{300, 400}, {0.6f, 0.8f}}, {{-90, 120}, {-0.6f, 0.8f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step (" << c.step.x << ", " << c.step.y << ")");
    Vector2 pos{270, 480};
    Touch(1, TouchPhase::Began, pos);
    Step();
    for (int frame = 0; frame < 4; ++frame) {
      pos += c.step;
      Touch(1, TouchPhase::Moved, pos);
      Step();
      const Vector2 d = mReceiver->DragVec();
      EXPECT_LE(d.Magnitude(), 1.0f + 1e-5f);
      EXPECT_EQ(d, c.expected);
    }
    // The total sums the shortened vectors, not the finger's path: four frames of (300, 0) give
    // (4, 0) rather than (12, 0).
    EXPECT_EQ(mReceiver->TotalDragVec(), c.expected * 4.0f);
    // Lifts the finger where it last was, so the end adds no movement of its own and LastDragVec
    // equals the total just checked.
    Touch(1, TouchPhase::Ended, pos);
    Step();
    EXPECT_EQ(mReceiver->LastDragVec, c.expected * 4.0f);
    EXPECT_EQ(mReceiver->DragVec(), Vector2(0, 0));
    // An idle frame keeps this release apart from the next case, which puts down a finger with the
    // same id.
    Step();
  }
}

TEST_F(TouchDragTest, DragEndReportsTheScaledTotalAndDuration) {
  std::vector<std::pair<Vector2, float>> dragged;
  std::vector<bool> taps;
  mReceiver->onDragged = [&](Vector2 total, float sec) { dragged.emplace_back(total, sec); };
  mReceiver->onTap = [&](bool down) { taps.push_back(down); };

  Touch(3, TouchPhase::Began, {200, 200});
  Step();
  // Nine moves of (10, -5) pixels lead to (290, 155), where the finger is lifted. Together they
  // are (90, -45) pixels, or (0.9, -0.45) after scaling.
  for (int i = 1; i <= 9; ++i) {
    Touch(3, TouchPhase::Moved, {200.0f + 10 * i, 200.0f - 5 * i});
    Step();
  }
  // A drag is reported when it ends, not while it goes on.
  EXPECT_TRUE(dragged.empty());
  Touch(3, TouchPhase::Ended, {290, 155});
  Step();

  ASSERT_EQ(dragged.size(), 1u);
  EXPECT_EQ(dragged[0].first, Vector2(0.9f, -0.45f));
  // The frame in which the finger lands starts the clock; nine frames of movement and the frame of
  // the release make ten.
  EXPECT_NEAR(dragged[0].second, 10 * kFrame, 1e-4);
  // onTap tells of the finger going down and coming up, even when it dragged in between.
  EXPECT_EQ(taps, (std::vector<bool>{true, false}));
  EXPECT_EQ(mReceiver->LastDragVec, Vector2(0.9f, -0.45f));
  // The running total is cleared at the end, so afterwards the value is found in LastDragVec or in
  // the handler's argument.
  EXPECT_EQ(mReceiver->TotalDragVec(), Vector2(0, 0));
}

// -------------------------------------------------------------- mouse drag

TEST_F(ReceiverTest, MouseDragAddsEveryFramesPointerDelta) {
  std::vector<std::pair<Vector2, float>> dragged;
  mReceiver->onDragged = [&](Vector2 total, float sec) { dragged.emplace_back(total, sec); };
  InputEvents::InjectMouseMove({100, 100});
  Step();
  InputEvents::InjectMouseButton(Engine::MouseButton::Left, true, {100, 100});
  Step();
  // A steady motion (the same delta each frame), then a faster one.
  const float steps[] = {10, 10, 10, 25, 25};
  float x = 100;
  for (float dx : steps) {
    x += dx;
    InputEvents::InjectMouseMove({x, 100});
    Step();
    // Mouse drags stay in plain pixels: a move of 25 gives 25, with neither the 1/100 scale nor
    // the limit of 1 that touches have.
    EXPECT_EQ(mReceiver->DragVec(), Vector2(dx, 0));
  }
  EXPECT_EQ(mReceiver->TotalDragVec(), Vector2(80, 0));
  EXPECT_EQ(mReceiver->TouchPos(), Vector2(100, 100));  // where the press began
  InputEvents::InjectMouseButton(Engine::MouseButton::Left, false, {x, 100});
  Step();

  ASSERT_EQ(dragged.size(), 1u);
  EXPECT_EQ(dragged[0].first, Vector2(80, 0));
  // Five frames of movement and the frame of the release.
  EXPECT_NEAR(dragged[0].second, 6 * kFrame, 1e-4);
  EXPECT_EQ(mReceiver->LastDragVec, Vector2(80, 0));
  EXPECT_EQ(mReceiver->DragVec(), Vector2(0, 0));
  // With the button up, TouchPos is the pointer's own position again: 100 + 80 = 180.
  EXPECT_EQ(mReceiver->TouchPos(), Vector2(180, 100));
  EXPECT_FALSE(mReceiver->IsTouching());
}

TEST_F(ReceiverTest, MoveClearsTheLastDrag) {
  std::vector<std::pair<bool, Vector2>> moves;
  mReceiver->onMove = [&](bool is_move, Vector2 v) { moves.emplace_back(is_move, v); };
  InputEvents::InjectMouseMove({100, 100});
  Step();
  InputEvents::InjectMouseButton(Engine::MouseButton::Left, true, {100, 100});
  Step();
  InputEvents::InjectMouseMove({130, 100});
  Step();
  InputEvents::InjectMouseButton(Engine::MouseButton::Left, false, {130, 100});
  Step();
  // The last drag outlives the release; the key below is what clears it.
  ASSERT_EQ(mReceiver->LastDragVec, Vector2(30, 0));

  Key(Key::D, true);
  EXPECT_EQ(mReceiver->LastDragVec, Vector2(0, 0));
  ASSERT_FALSE(moves.empty());
  // Looks at the latest call alone, so the test does not depend on how many move calls came before
  // it.
  EXPECT_EQ(moves.back(), std::make_pair(true, Vector2(1, 0)));
  Key(Key::D, false);
  EXPECT_EQ(moves.back(), std::make_pair(false, Vector2(0, 0)));
}

// --------------------------------------------------------- actions, commands

TEST_F(ReceiverTest, ActionsReportOnePressAndOneReleaseAndStayPressedBetween) {
  struct KeyCase {
    Engine::Key key;
    const char* action;
  };
  const KeyCase keys[] = {
      {Key::J, "RollL"}, {Key::L, "RollR"}, {Key::I, "Pitch"}, {Key::K, "Reverse"}};
  for (const KeyCase& c : keys) {
    SCOPED_TRACE(c.action);
    mActions.clear();
    Key(c.key, true);
    // Holds the key for three more frames. The single Pressed entry below shows that holding does
    // not repeat the action.
    Step(3);
    EXPECT_TRUE(mReceiver->IsPress(c.action));
    EXPECT_EQ(mActions, (std::vector<ActionEvent>{{c.action, Phase::Pressed}}));
    Key(c.key, false);
    // One more frame, in which a second release would show up.
    Step();
    EXPECT_FALSE(mReceiver->IsPress(c.action));
    EXPECT_EQ(mActions,
              (std::vector<ActionEvent>{{c.action, Phase::Pressed}, {c.action, Phase::Released}}));
  }

  InputEvents::InjectPadAdded(1, "Pad");
  Step();
  struct PadCase {
    GamepadButton button;
    const char* action;
  };
  // Face buttons and shoulders lead to the same actions, such as West and LeftShoulder to RollL.
  // They are pressed one at a time, so this says nothing about holding both.
  const PadCase pads[] = {
      {GamepadButton::West, "RollL"},         {GamepadButton::East, "RollR"},
      {GamepadButton::North, "Pitch"},        {GamepadButton::South, "Reverse"},
      {GamepadButton::LeftShoulder, "RollL"}, {GamepadButton::RightShoulder, "RollR"}};
  for (const PadCase& c : pads) {
    SCOPED_TRACE(c.action);
    mActions.clear();
    Pad(1, c.button, true);
    Step(2);
    EXPECT_TRUE(mReceiver->IsPress(c.action));
    Pad(1, c.button, false);
    EXPECT_FALSE(mReceiver->IsPress(c.action));
    EXPECT_EQ(mActions,
              (std::vector<ActionEvent>{{c.action, Phase::Pressed}, {c.action, Phase::Released}}));
  }
}

TEST_F(ReceiverTest, TwoActionsHeldTogetherAreBothPressed) {
  Key(Key::J, true);
  Key(Key::I, true);
  EXPECT_TRUE(mReceiver->IsPress("RollL"));
  EXPECT_TRUE(mReceiver->IsPress("Pitch"));
  EXPECT_FALSE(mReceiver->IsPress("RollR"));
  // Letting go of one action must leave the other one pressed.
  Key(Key::J, false);
  EXPECT_FALSE(mReceiver->IsPress("RollL"));
  EXPECT_TRUE(mReceiver->IsPress("Pitch"));
}

TEST_F(ReceiverTest, OneShotCommandsFireOnReleaseOnly) {
  int back = 0, start = 0, pause = 0, command = 0;
  mReceiver->onBack = [&] { ++back; };
  mReceiver->onStart = [&] { ++start; };
  mReceiver->onPause = [&] { ++pause; };
  mReceiver->onCommand = [&] { ++command; };
  struct Case {
    Engine::Key key;
    int* counter;
  };
  // Ties each key to the counter its handler raises, so one loop can check all four commands.
  const Case cases[] = {
      {Key::Escape, &back}, {Key::Enter, &start}, {Key::P, &pause}, {Key::F1, &command}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Engine::KeyName(c.key));
    const int before = *c.counter;
    Key(c.key, true);
    Step(2);
    EXPECT_EQ(*c.counter, before);
    Key(c.key, false);
    EXPECT_EQ(*c.counter, before + 1);
    Step();
    EXPECT_EQ(*c.counter, before + 1);
  }
  // Each counter rose once in its own round. A sum of 4 shows that no key also set off another
  // command.
  EXPECT_EQ(back + start + pause + command, 4);

  InputEvents::InjectPadAdded(1, "Pad");
  Step();
  Pad(1, GamepadButton::Back, true);
  // Still 1 from the Escape key above: the pad's button, too, fires on release.
  EXPECT_EQ(back, 1);
  Pad(1, GamepadButton::Back, false);
  EXPECT_EQ(back, 2);
}

TEST_F(ReceiverTest, AHandlerMayReplaceItselfWhileItRuns) {
  int first = 0, second = 0;
  mReceiver->onBack = [&] {
    ++first;
    // Replaces the handler while its own body is running, so the receiver has to keep the running
    // one alive until it returns. The first tap counts in first, the second in second.
    mReceiver->onBack = [&] { ++second; };
  };
  TapKey(Key::Escape);
  TapKey(Key::Escape);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

// ---------------------------------------------------------------- console

TEST_F(ReceiverTest, WhileTheConsoleIsBusyOnlyTheCommandGetsThrough) {
  std::vector<std::string> calls;
  mReceiver->onBack = [&] { calls.push_back("back"); };
  mReceiver->onStart = [&] { calls.push_back("start"); };
  mReceiver->onPause = [&] { calls.push_back("pause"); };
  mReceiver->onCommand = [&] { calls.push_back("command"); };
  mReceiver->onMove = [&](bool, Vector2) { calls.push_back("move"); };
  mReceiver->onTap = [&](bool) { calls.push_back("tap"); };
  mReceiver->onAction = [&](const std::string& a, Phase) { calls.push_back(a); };
  // Taps six keys and clicks once, then returns a copy of the calls, so a later run that clears
  // the list leaves an earlier result intact.
  auto play = [&] {
    calls.clear();
    for (Engine::Key key : {Key::Escape, Key::Enter, Key::P, Key::F1, Key::J, Key::W}) {
      TapKey(key);
    }
    InputEvents::InjectMouseButton(Engine::MouseButton::Left, true, {10, 10});
    Step();
    InputEvents::InjectMouseButton(Engine::MouseButton::Left, false, {10, 10});
    Step();
    return calls;
  };

  App::Command::SetBusy(true);
  // The exact comparison covers the click as well as the keys: F1 alone is heard, and just once.
  EXPECT_EQ(play(), (std::vector<std::string>{"command"}));
  EXPECT_FALSE(mReceiver->IsPress("RollL"));

  App::Command::SetBusy(false);
  // With the console free some inputs report twice, RollL on press and on release for one, so only
  // the presence of each name is checked.
  const std::vector<std::string> free_calls = play();
  for (const char* expected : {"back", "start", "pause", "command", "RollL", "move", "tap"}) {
    EXPECT_NE(std::find(free_calls.begin(), free_calls.end(), expected), free_calls.end())
        << expected;
  }
}

// ---------------------------------------------------- controller families

TEST_F(ReceiverTest, TheControllerFamilyChoosesTheActionMap) {
  struct Case {
    GamepadType type;
    const char* map;
  };
  const Case cases[] = {
      {GamepadType::PlayStation4, "PS"},   {GamepadType::PlayStation5, "PS"},
      {GamepadType::Xbox, "Xbox"},         {GamepadType::Android, "Android"},
      {GamepadType::IOS, "iOS"},           {GamepadType::Generic, "Gamepad"},
      {GamepadType::SwitchPro, "Gamepad"},
  };
  // With no controller attached, the generic map is the enabled one.
  EXPECT_EQ(EnabledFamilyMaps(), (std::vector<std::string>{"Gamepad"}));
  int pad = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    InputEvents::InjectPadAdded(pad, "Controller", c.type);
    Step();
    // The tap makes this pad the device in use before the maps are read. Whatever it records is
    // dropped by the clear below.
    TapPad(pad, GamepadButton::North);
    EXPECT_EQ(EnabledFamilyMaps(), (std::vector<std::string>{c.map}));
    // The keyboard's map stays on beside the controller's. It is not one of the family maps, so
    // the list above does not show it.
    EXPECT_TRUE(MapEnabled("Desktop"));

    // Exactly one map answers the controller.
    mActions.clear();
    TapPad(pad, GamepadButton::West);
    // If a second map were enabled as well, West could report RollL twice.
    EXPECT_EQ(mActions,
              (std::vector<ActionEvent>{{"RollL", Phase::Pressed}, {"RollL", Phase::Released}}));

    // Back on the keyboard: the generic map again.
    TapKey(Key::Q);
    EXPECT_EQ(EnabledFamilyMaps(), (std::vector<std::string>{"Gamepad"}));
    InputEvents::InjectPadRemoved(pad);
    Step();
    // A new id for each controller keeps it apart from the one just removed.
    ++pad;
  }
}

TEST_F(ReceiverTest, MapChoiceWalksDevicesInOrderAndTheFirstMatchDecides) {
  // Makes a device that exists only as a kind and a name, which is enough to try the map choice by
  // calling OnControlsChanged directly.
  auto device = [](const char* name) {
    Engine::InputDevice d;
    d.kind = Engine::DeviceKind::Gamepad;
    d.name = name;
    return d;
  };
  mReceiver->OnControlsChanged(
      "Gamepad", {device("Gamepad"), device("DualSenseGamepad"), device("XboxGamepad")});
  // The plain "Gamepad" matches no special family, so the walk goes on to the DualSense, which
  // decides for PS before the Xbox pad is reached.
  EXPECT_EQ(EnabledFamilyMaps(), (std::vector<std::string>{"PS"}));
  mReceiver->OnControlsChanged("Gamepad", {device("iOSGameController"), device("XboxGamepad")});
  EXPECT_EQ(EnabledFamilyMaps(), (std::vector<std::string>{"iOS"}));
  mReceiver->OnControlsChanged("Gamepad", {});
  // An empty device list falls back to the generic map.
  EXPECT_EQ(EnabledFamilyMaps(), (std::vector<std::string>{"Gamepad"}));
}

TEST_F(ReceiverTest, MapsMissingFromTheAssetAreSkipped) {
  std::string error;
  auto asset = Engine::InputActionAsset::FromJson(
      R"({"maps": [{"name": "Gamepad", "actions": []}, {"name": "Xbox", "actions": []}]})", &error);
  ASSERT_NE(asset, nullptr) << error;
  // The asset is moved into the component below; this pointer is for looking at its maps
  // afterwards.
  Engine::InputActionAsset* raw = asset.get();
  auto* go = Engine::GameObject::Create("Receiver2");
  auto* receiver = go->AddComponent<PlayerInputReceiver>(std::move(asset));
  Engine::InputDevice pad;
  pad.kind = Engine::DeviceKind::Gamepad;
  pad.name = "DualShock4Gamepad";
  receiver->OnControlsChanged("Gamepad", {pad});
  // The DualShock asks for the PS map, which this asset lacks. The generic map is not enabled in
  // its place, so no family map is on.
  EXPECT_FALSE(raw->FindMap("Gamepad")->enabled());
  EXPECT_FALSE(raw->FindMap("Xbox")->enabled());
  pad.name = "XboxGamepad";
  receiver->OnControlsChanged("Gamepad", {pad});
  EXPECT_TRUE(raw->FindMap("Xbox")->enabled());
  EXPECT_FALSE(raw->FindMap("Gamepad")->enabled());
}

// --------------------------------------------------------- menu cursor

class CursorTest : public ReceiverTest {
 protected:
  void SetUp() override {
    ReceiverTest::SetUp();
    App::Manager::Instance()->Scene()->Change<NavScene>(App::Scene::Layer::Scenes);
    // The change takes several frames, and the buttons need the new scene's transform as their
    // parent.
    ASSERT_TRUE(WaitIdle());
    App::Scene::Base::Scene* scene =
        App::Manager::Instance()->Scene()->GetCurrentScene(App::Scene::Layer::Scenes);
    ASSERT_NE(scene, nullptr);
    ASSERT_STREQ(scene->TypeName(), NavScene::kTypeName);
    mSceneRoot = scene->GetTransform();
    // Without this flag the receiver ignores both the arrows and the confirm key.
    mReceiver->IsEnableSelect = true;
  }

  // A button with a highlight and a handler at a world position.
  App::UI::ButtonBase* MakeButton(const std::string& name, Vector2 pos,
                                  Engine::Transform* parent = nullptr) {
    auto* go = Engine::GameObject::Create(name, parent != nullptr ? parent : mSceneRoot);
    go->GetTransform()->SetPosition({pos.x, pos.y, 0});
    return AddButton(go);
  }
  // Makes `go` a button with a highlight and a handler that records its name.
  App::UI::ButtonBase* AddButton(Engine::GameObject* go) {
    const std::string name = go->Name();
    auto* focus = Engine::GameObject::Create("Focus", go->GetTransform());
    // The highlight starts hidden, so a new button does not look selected.
    focus->SetActive(false);
    auto* ui = go->AddComponent<Engine::Button>();
    auto* button = go->AddComponent<App::UI::ButtonBase>();
    button->mButton = ui;
    button->mFocusActive = focus;
    button->mSeName = "";
    // The handler keeps its own copy of the name. Having a handler also matters to the cursor,
    // which passes over buttons without one.
    button->Setup([this, name] { mClicked.push_back(name); });
    return button;
  }

  // Gives an empty string when nothing is selected, so tests can compare names without a null
  // check.
  std::string Selected() const {
    App::UI::ButtonBase* b = mReceiver->SelectedButton();
    return b != nullptr ? b->GetGameObject()->Name() : "";
  }

  // Presses the keys together and releases them.
  void Navigate(std::initializer_list<Engine::Key> keys) {
    // All keys go down before the frame runs, so two arrows make one diagonal move. With a frame
    // in between, the first arrow would move the cursor alone.
    for (Engine::Key k : keys) {
      InputEvents::InjectKey(k, true);
    }
    Step();
    for (Engine::Key k : keys) {
      InputEvents::InjectKey(k, false);
    }
    // Brings the direction back to neutral, so the next call counts as a new move.
    Step();
  }

  Engine::Transform* mSceneRoot = nullptr;
  std::vector<std::string> mClicked;
};

// Angles run counter-clockwise from the right with y pointing up: 60 degrees at distance 20 is
// about (10, 17.3).
Vector2 AtAngle(float degrees, float distance) {
  const float r = degrees * 3.14159265f / 180.0f;
  return {std::cos(r) * distance, std::sin(r) * distance};
}

TEST_F(CursorTest, ACandidateMustLieWithinTheMinimumCosine) {
  struct Case {
    float degrees;  // off the cursor direction (right)
    float distance;
    bool selected;
  };
  // The limit lies between cos 67 and cos 65 and does not depend on distance: 70 degrees fails at
  // 5 as it does at 150. The selected cases stay at most 150 * sin 60 = 130 beside the ray, so the
  // bar tested further down does not interfere.
  const Case cases[] = {
      {60, 20, true},   {60, 150, true}, {-60, 150, true}, {65, 100, true},  // cos 65 = 0.42
      {67, 100, false},                                                      // cos 67 = 0.39
      {70, 5, false},   {70, 20, false}, {70, 150, false}, {-70, 40, false}, {120, 100, false},
  };
  App::UI::ButtonBase* origin = MakeButton("Origin", {0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees << " deg at " << c.distance);
    // The previous round may have left the cursor on its candidate, so each round starts again
    // from Origin.
    mReceiver->SetSelectedButton(origin);
    App::UI::ButtonBase* candidate = MakeButton("Candidate", AtAngle(c.degrees, c.distance));
    Navigate({Key::RightArrow});
    EXPECT_EQ(Selected(), c.selected ? "Candidate" : "Origin");
    EXPECT_EQ(candidate->IsFocused(), c.selected);
    EXPECT_EQ(origin->IsFocused(), !c.selected);
    // Takes the old candidate out of the running at once, so it cannot compete with the next one.
    candidate->GetGameObject()->SetActive(false);
    Engine::Destroy(candidate->GetGameObject());
    Step();
  }
}

TEST_F(CursorTest, TheNearestButtonOnTheRayWins) {
  MakeButton("A", {400, 0});
  MakeButton("B", {250, 100});
  MakeButton("C", {900, 0});
  MakeButton("Steep", {120, 290});   // nearer, but cos = 0.38
  MakeButton("Beside", {500, 300});  // in the cone, but its bar misses the ray
  MakeButton("Behind", {-100, 0});
  App::UI::ButtonBase* origin = MakeButton("Origin", {0, 0});
  mReceiver->SetSelectedButton(origin);

  std::vector<std::string> path;
  for (int i = 0; i < 4; ++i) {
    Navigate({Key::RightArrow});
    path.push_back(Selected());
  }
  // From Origin, B is 269 away and A 400. From B, A is 180 away and Beside 320. From A, Beside is
  // too steep (cos 0.32), so C follows, and with nothing to its right the cursor stays there.
  EXPECT_EQ(path, (std::vector<std::string>{"B", "A", "C", "C"}));

  // A and Beside are both exactly 500 from C. A wins because Beside's bar, y 44 to 556, misses the
  // ray at y = 0.
  Navigate({Key::LeftArrow});
  EXPECT_EQ(Selected(), "A");
  Navigate({Key::UpArrow});
  EXPECT_EQ(Selected(), "B");  // nearer than Beside; Steep's bar misses x = 400
  // From B at x = 250, Steep's bar of x -136 to 376 does meet the ray, and at 230 it is nearer
  // than Beside at 320.
  Navigate({Key::UpArrow});
  EXPECT_EQ(Selected(), "Steep");
}

TEST_F(CursorTest, ANearerButtonBesideTheRayLosesToAFartherOneOnIt) {
  MakeButton("Beside", {500, 300});  // 583 away, cos 0.86, its bar spans y 44..556
  MakeButton("Far", {800, -250});    // 838 away, its bar spans y -506..6
  mReceiver->SetSelectedButton(MakeButton("Origin", {0, 0}));
  // The ray runs along y = 0, which Far's bar just reaches. Choosing by distance alone would give
  // Beside.
  Navigate({Key::RightArrow});
  EXPECT_EQ(Selected(), "Far");
}

TEST_F(CursorTest, DiagonalMovesSelectInEveryQuadrant) {
  struct Case {
    // The braces in the array below keep each list's keys alive as long as the array itself. A
    // Case copied out of it to outlive it would point at keys that are gone.
    std::initializer_list<Engine::Key> keys;
    const char* expected;
  };
  // Each button lies exactly on one diagonal. Seen along UpRight, the two neighbours have a cosine
  // of 0 and DownLeft has -1, so one button at a time is within the limit.
  MakeButton("UpRight", {200, 200});
  MakeButton("UpLeft", {-200, 200});
  MakeButton("DownRight", {200, -200});
  MakeButton("DownLeft", {-200, -200});
  App::UI::ButtonBase* origin = MakeButton("Origin", {0, 0});
  const Case cases[] = {
      {{Key::UpArrow, Key::RightArrow}, "UpRight"},
      {{Key::UpArrow, Key::LeftArrow}, "UpLeft"},
      {{Key::DownArrow, Key::RightArrow}, "DownRight"},
      {{Key::DownArrow, Key::LeftArrow}, "DownLeft"},
  };
  for (const Case& c : cases) {
    mReceiver->SetSelectedButton(origin);
    Navigate(c.keys);
    EXPECT_EQ(Selected(), c.expected);
  }
}

TEST_F(CursorTest, AStickPushedPartWayStillMovesTheCursor) {
  MakeButton("Right", {300, 20});
  mReceiver->SetSelectedButton(MakeButton("Origin", {0, 0}));
  InputEvents::InjectPadAdded(1, "Pad");
  Step();
  InputEvents::InjectStick(1, false, {0.35f, 0});  // reads 0.28 after the deadzone
  Step();
  // The direction has to be brought to unit length before the cosine is taken: 0.28 times the
  // 0.998 of this button would fall below the limit of about 0.4.
  EXPECT_EQ(Selected(), "Right");
  InputEvents::InjectStick(1, false, {0, 0});
  Step();
}

TEST_F(CursorTest, OnACanvasTheCursorFollowsTheLaidOutButtonsAndScrollsAListToShowThem) {
  // A screen as the menus build it: buttons placed by their anchors, their transforms' own
  // positions left at the origin, and a column of rows in a clipping list.
  auto* canvas = Engine::GameObject::Create<Engine::RectTransform>("Canvas", mSceneRoot);
  canvas->AddComponent<Engine::Canvas>();
  auto* root = static_cast<Engine::RectTransform*>(canvas->GetTransform());
  auto place = [this](const std::string& name, Engine::Transform* parent, Vector2 anchor,
                      Vector2 position) {
    auto* go = Engine::GameObject::Create<Engine::RectTransform>(name, parent);
    auto* rect = static_cast<Engine::RectTransform*>(go->GetTransform());
    // Equal anchors pin the rectangle to one point of its parent, so mSizeDelta is its full size.
    rect->mAnchorMin = rect->mAnchorMax = anchor;
    rect->mAnchoredPosition = position;
    rect->mSizeDelta = {200, 60};
    return AddButton(go);
  };
  auto* viewport = Engine::GameObject::Create<Engine::RectTransform>("Viewport", root);
  auto* view_rect = static_cast<Engine::RectTransform*>(viewport->GetTransform());
  view_rect->mAnchorMin = view_rect->mAnchorMax = {0.5f, 1};
  view_rect->mAnchoredPosition = {0, -200};
  view_rect->mSizeDelta = {400, 200};  // shows rows 0 to 2
  viewport->AddComponent<Engine::RectMask2D>();
  auto* content = Engine::GameObject::Create<Engine::RectTransform>("Contents", view_rect);
  auto* content_rect = static_cast<Engine::RectTransform*>(content->GetTransform());
  // Anchored to both top corners, the content takes the window's width, which is why its own width
  // is 0. Its pivot at the top makes a positive y position mean scrolled down.
  content_rect->mAnchorMin = {0, 1};
  content_rect->mAnchorMax = {1, 1};
  content_rect->mPivot = {0.5f, 1};
  // Six rows of 70 make 420, while the window shows 200, so the list can scroll by 220.
  content_rect->mSizeDelta = {0, 6 * 70};
  auto* scroll = viewport->AddComponent<Engine::ScrollRect>();
  scroll->mContent = content_rect;
  scroll->mViewport = view_rect;
  scroll->mHorizontal = false;
  for (int row = 0; row < 6; ++row) {
    // Rows are 60 high and 70 apart, with their centres from 35 to 385 below the content's top.
    place("Row" + std::to_string(row), content_rect, {0.5f, 1},
          {0, -35 - 70.0f * static_cast<float>(row)});
  }
  App::UI::ButtonBase* top = place("Top", root, {0.5f, 1}, {0, -40});
  place("Right", root, {1, 1}, {-110, -40});
  // The buttons get their places from the layout, so frames have to run before the cursor looks
  // for them.
  Step(2);

  mReceiver->SetSelectedButton(top);
  Navigate({Key::RightArrow});
  EXPECT_EQ(Selected(), "Right");
  Navigate({Key::LeftArrow});
  Navigate({Key::DownArrow});
  EXPECT_EQ(Selected(), "Row0");
  std::vector<std::string> path;
  for (int i = 0; i < 5; ++i) {
    Navigate({Key::DownArrow});
    path.push_back(Selected());
    // The selected row is inside the list's window.
    const Engine::Rect window = Engine::UiSystem::ScreenRect(*view_rect);
    const Engine::Rect row = Engine::UiSystem::ScreenRect(
        *static_cast<Engine::RectTransform*>(mReceiver->SelectedButton()->GetTransform()));
    // Half a unit of tolerance absorbs rounding in the layout and the scrolling.
    EXPECT_GE(row.y, window.y - 0.5f) << Selected();
    EXPECT_LE(row.YMax(), window.YMax() + 0.5f) << Selected();
  }
  EXPECT_EQ(path, (std::vector<std::string>{"Row1", "Row2", "Row3", "Row4", "Row5"}));
  // Row5 ends at 385 + 30 = 415 below the content's top. A window of 200 has to scroll by at least
  // 215 to show it whole.
  EXPECT_GT(content_rect->mAnchoredPosition.y, 200) << "the list scrolled down to the last row";
  for (int i = 0; i < 5; ++i) {
    Navigate({Key::UpArrow});
  }
  EXPECT_EQ(Selected(), "Row0");
  // Back up to the first, whose top sits 5 below the content's.
  EXPECT_NEAR(content_rect->mAnchoredPosition.y, 5, 0.5f);
}

TEST_F(CursorTest, ACursorMoveSkipsButtonsThatCannotBeSelected) {
  // Three nearer buttons stand straight to the right, each ruled out for a different reason:
  // locked, without a handler, and inactive. Taking any of them into account would keep the cursor
  // from reaching Far.
  App::UI::ButtonBase* locked = MakeButton("Locked", {100, 0});
  locked->SetInteractable(false);
  App::UI::ButtonBase* idle = MakeButton("Idle", {150, 0});
  idle->StopControl();  // no handler
  App::UI::ButtonBase* hidden = MakeButton("Hidden", {200, 0});
  hidden->GetGameObject()->SetActive(false);
  MakeButton("Far", {600, 0});
  mReceiver->SetSelectedButton(MakeButton("Origin", {0, 0}));

  Navigate({Key::RightArrow});
  EXPECT_EQ(Selected(), "Far");
}

TEST_F(CursorTest, WithoutASelectionTheCursorStartsAtTheOrigin) {
  MakeButton("Left", {-300, 10});
  MakeButton("Right", {300, -10});
  // With nothing selected the search starts from (0, 0), so Right lies ahead and Left behind.
  Navigate({Key::RightArrow});
  EXPECT_EQ(Selected(), "Right");
}

TEST_F(CursorTest, NavigationAndConfirmNeedSelectEnabled) {
  App::UI::ButtonBase* origin = MakeButton("Origin", {0, 0});
  MakeButton("Right", {300, 0});
  mReceiver->SetSelectedButton(origin);
  mReceiver->IsEnableSelect = false;
  Navigate({Key::RightArrow});
  TapKey(Key::Space);
  // Origin was selected before the flag went off and stays so; the flag stops the keys but does
  // not clear the selection.
  EXPECT_EQ(Selected(), "Origin");
  EXPECT_TRUE(mClicked.empty());

  mReceiver->IsEnableSelect = true;
  Navigate({Key::RightArrow});
  Key(Key::Space, true);
  EXPECT_TRUE(mClicked.empty());  // confirms on release
  Key(Key::Space, false);
  EXPECT_EQ(mClicked, (std::vector<std::string>{"Right"}));
}

TEST_F(CursorTest, ConfirmIgnoresASelectionThatIsNoLongerInteractable) {
  App::UI::ButtonBase* button = MakeButton("Button", {0, 0});
  mReceiver->SetSelectedButton(button);
  button->SetInteractable(false);
  // Locking the button does not drop the selection. That is why the second Space below works
  // without selecting it again.
  TapKey(Key::Space);
  EXPECT_TRUE(mClicked.empty());
  button->SetInteractable(true);
  TapKey(Key::Space);
  EXPECT_EQ(mClicked, (std::vector<std::string>{"Button"}));
}

TEST_F(CursorTest, SelectingMovesTheFocusAndRefusesLockedButtons) {
  App::UI::ButtonBase* a = MakeButton("A", {0, 0});
  App::UI::ButtonBase* b = MakeButton("B", {100, 0});
  mReceiver->SetSelectedButton(a);
  EXPECT_TRUE(a->IsFocused());
  EXPECT_TRUE(mReceiver->IsSelectedButton(a));

  mReceiver->SetSelectedButton(b);
  EXPECT_FALSE(a->IsFocused());
  EXPECT_TRUE(b->IsFocused());

  a->SetInteractable(false);
  mReceiver->SetSelectedButton(a);  // refused: b stays
  EXPECT_TRUE(mReceiver->IsSelectedButton(b));
  EXPECT_FALSE(a->IsFocused());

  b->SetInteractable(false);
  mReceiver->SetSelectedButton(b);  // the current one only loses its focus
  EXPECT_TRUE(mReceiver->IsSelectedButton(b));
  EXPECT_FALSE(b->IsFocused());

  // Null clears the selection, even while the current button is locked.
  mReceiver->SetSelectedButton(nullptr);
  EXPECT_EQ(mReceiver->SelectedButton(), nullptr);

  b->SetInteractable(true);
  // The button can be selected again, so the busy console is the one reason left for the refusal.
  // TearDown frees the console.
  App::Command::SetBusy(true);
  mReceiver->SetSelectedButton(b);
  EXPECT_EQ(mReceiver->SelectedButton(), nullptr);
}

TEST_F(CursorTest, ASelectionInsideTheScrollViewDriftsIntoView) {
  auto* view_go = Engine::GameObject::Create<Engine::RectTransform>("List", mSceneRoot);
  auto* view = static_cast<Engine::RectTransform*>(view_go->GetTransform());
  view->mSizeDelta = {200, 100};
  auto* content_go = Engine::GameObject::Create<Engine::RectTransform>("Content", view);
  auto* content = static_cast<Engine::RectTransform*>(content_go->GetTransform());
  content->mSizeDelta = {2000, 100};
  auto* scroll = view_go->AddComponent<Engine::ScrollRect>();
  scroll->mContent = content;
  scroll->mVertical = false;
  // Without inertia or a pull back to the edges, the list moves only when the receiver moves it,
  // and the small steps below can be measured.
  scroll->mInertia = false;
  scroll->mMovementType = Engine::ScrollMovementType::Unrestricted;
  Step();

  App::UI::ButtonBase* inside = MakeButton("Inside", {0, 0}, content);
  inside->GetTransform()->SetPosition(view->Position() + Engine::Vector3(600, 0, 0));
  // Hangs from the scene's root instead of the content, so the list must stay still while it is
  // selected.
  App::UI::ButtonBase* outside = MakeButton("Outside", {600, 0});
  mReceiver->ScrollRect = scroll;

  mReceiver->SetSelectedButton(outside);
  EXPECT_FALSE(mReceiver->IsInScrollRect());
  const float start = scroll->HorizontalNormalizedPosition();
  Step(10);
  EXPECT_FLOAT_EQ(scroll->HorizontalNormalizedPosition(), start);

  mReceiver->SetSelectedButton(inside);
  EXPECT_TRUE(mReceiver->IsInScrollRect());
  // Measured before the frame runs, because the drift moves the content and the button with it.
  const float dx = inside->Position().x - view->Position().x;
  ASSERT_NEAR(dx, 600, 1e-3);
  Step();
  const float moved = scroll->HorizontalNormalizedPosition();
  // 600 units to the right give 0.0001 * 600 = 0.06 in one frame. The content is 1800 wider than
  // the view, so that is about 108 units.
  EXPECT_NEAR(moved - start, 0.0001f * dx, 1e-5);  // towards the selection's side
  Step(10);
  EXPECT_GT(scroll->HorizontalNormalizedPosition(), moved);

  // A touch or click on the screen hands the list back to the pointer.
  InputEvents::InjectMouseButton(Engine::MouseButton::Left, true, {5, 5});
  Step();
  EXPECT_FALSE(mReceiver->IsInScrollRect());
  // The mouse button stays down during the ten frames that follow, and the list must not drift in
  // them.
  const float after = scroll->HorizontalNormalizedPosition();
  Step(10);
  EXPECT_FLOAT_EQ(scroll->HorizontalNormalizedPosition(), after);
  InputEvents::InjectMouseButton(Engine::MouseButton::Left, false, {5, 5});
  Step();
}

}  // namespace
