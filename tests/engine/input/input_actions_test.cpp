/*
 * Exercises input actions built from a small JSON asset: phases, values, enabling of maps, control
 * schemes, device loss, failing handlers and the messages for malformed assets. Tests inject raw
 * events, call Step() to have them evaluated, and then read the action's state or what a handler
 * recorded. A Recorder logs the callbacks of one action, so a test can check their exact order and
 * number as well as the final state. The asset is rebuilt for each fixture test, so handlers and
 * enabled maps do not carry over. The last tests parse their own JSON and need no events.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/input/input_actions.h"
#include "input_fixture.h"

namespace {

using namespace Engine;
using Testing::InputFixture;
using Phase = InputActionPhase;

// J is bound in both Play and Menu, and Menu starts disabled; the tests about enabling a map
// depend on that overlap. Move and Raw differ in "normalize", which shows the default against the
// explicit false. Changing a path or a name here changes what many tests below press.
constexpr const char* kAsset = R"({
  "maps": [
    {"name": "Play", "actions": [
      {"name": "Fire", "type": "button", "bindings": ["<Keyboard>/j", "<Gamepad>/buttonSouth"]},
      {"name": "Move", "type": "value2d", "bindings": [
        {"composite": "2DVector", "up": "<Keyboard>/w", "down": "<Keyboard>/s",
         "left": "<Keyboard>/a", "right": "<Keyboard>/d"},
        "<Gamepad>/leftStick"]},
      {"name": "Raw", "type": "value2d", "bindings": [
        {"composite": "2DVector", "normalize": false, "up": "<Keyboard>/upArrow",
         "down": "<Keyboard>/downArrow", "left": "<Keyboard>/leftArrow",
         "right": "<Keyboard>/rightArrow"}]},
      {"name": "Tap", "type": "button", "bindings": [
        {"path": "<Pointer>/press", "value": "<Pointer>/position"}]},
      {"name": "Drag", "type": "value2d", "bindings": [
        {"path": "<Mouse>/delta", "modifier": "<Mouse>/leftButton"}]}
    ]},
    {"name": "Menu", "enabled": false, "actions": [
      {"name": "Confirm", "type": "button", "bindings": ["<Keyboard>/j"]}
    ]}
  ]
})";

// Records every callback of one action as its phase.
struct Recorder {
  // Grows together with values, one entry in each per callback, so the same index describes the
  // same callback.
  std::vector<Phase> phases;
  std::vector<Vector2> values;

  // The closure keeps a pointer to this recorder, so the recorder must not be moved or copied
  // after attaching. The value is read as a Vector2 for buttons too, which is how the tap test
  // gets at the pointer position.
  void Attach(InputAction* action) {
    auto record = [this](const InputAction::CallbackContext& c) {
      phases.push_back(c.phase);
      values.push_back(c.ReadValue<Vector2>());
    };
    action->started = record;
    action->performed = record;
    action->canceled = record;
  }
  // Returns the phases since the last call and starts over. The clear() after the move is needed
  // because a moved-from vector has no guaranteed content. The values are discarded with the
  // phases, so a test that wants them reads them before calling this.
  std::vector<Phase> Take() {
    std::vector<Phase> out = std::move(phases);
    phases.clear();
    values.clear();
    return out;
  }
};

class InputActionsTest : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    std::string error;
    mAsset = InputActionAsset::FromJson(kAsset, &error);
    ASSERT_NE(mAsset, nullptr) << error;
  }
  void TearDown() override {
    mAsset.reset();
    InputFixture::TearDown();
  }

  // Takes a full "Map/Action" path or a bare action name; "Play/Fire" and "Fire" reach the same
  // action here.
  InputAction& Action(const char* path) {
    InputAction* action = mAsset->FindAction(path);
    EXPECT_NE(action, nullptr) << path;
    return *action;
  }

  std::unique_ptr<InputActionAsset> mAsset;
};

TEST_F(InputActionsTest, ButtonPhasesFollowPressAndRelease) {
  Recorder fire;
  fire.Attach(&Action("Play/Fire"));
  InputEvents::InjectKey(Key::J, true);
  Step();
  // A single step delivers both phases, and the action then rests in Performed until the release.
  EXPECT_EQ(fire.Take(), (std::vector<Phase>{Phase::Started, Phase::Performed}));
  EXPECT_EQ(Action("Fire").phase(), Phase::Performed);
  EXPECT_TRUE(Action("Fire").WasPressedThisFrame());
  EXPECT_TRUE(Action("Fire").ReadValue<bool>());
  EXPECT_FLOAT_EQ(Action("Fire").ReadValue<float>(), 1.0f);

  // The pressed-this-frame flag covers just the step of the press, while IsPressed() lasts as long
  // as the key is down.
  Step(3);
  EXPECT_TRUE(fire.Take().empty()) << "holding is silent";
  EXPECT_FALSE(Action("Fire").WasPressedThisFrame());
  EXPECT_TRUE(Action("Fire").IsPressed());

  InputEvents::InjectKey(Key::J, false);
  Step();
  EXPECT_EQ(fire.Take(), (std::vector<Phase>{Phase::Canceled}));
  EXPECT_EQ(Action("Fire").phase(), Phase::Waiting);
  EXPECT_TRUE(Action("Fire").WasReleasedThisFrame());
  EXPECT_FALSE(Action("Fire").ReadValue<bool>());
}

TEST_F(InputActionsTest, ActionStaysPressedWhileAnyBindingHolds) {
  Recorder fire;
  fire.Attach(&Action("Fire"));
  InputEvents::InjectPadAdded(1, "Pad");
  InputEvents::InjectKey(Key::J, true);
  Step();
  InputEvents::InjectPadButton(1, GamepadButton::South, true);
  Step();
  // South is still down, so letting go of J is silent. The whole log is therefore three phases and
  // not a second start or an early cancel.
  InputEvents::InjectKey(Key::J, false);
  Step();
  EXPECT_TRUE(Action("Fire").IsPressed());
  InputEvents::InjectPadButton(1, GamepadButton::South, false);
  Step();
  EXPECT_EQ(fire.Take(), (std::vector<Phase>{Phase::Started, Phase::Performed, Phase::Canceled}));
}

TEST_F(InputActionsTest, CompositeReportsDirectionsAndNormalisesDiagonals) {
  Recorder move;
  move.Attach(&Action("Move"));
  InputEvents::InjectKey(Key::W, true);
  Step();
  EXPECT_EQ(move.Take(), (std::vector<Phase>{Phase::Started, Phase::Performed}));
  EXPECT_EQ(Action("Move").ReadValue<Vector2>(), Vector2(0, 1));

  InputEvents::InjectKey(Key::D, true);
  Step();
  EXPECT_EQ(move.phases, (std::vector<Phase>{Phase::Performed})) << "a value change performs";
  // W and D give (1, 1), of length sqrt(2). Scaled to length 1, each part is 1 / sqrt(2) =
  // sqrt(0.5), about 0.707.
  const float d = std::sqrt(0.5f);
  EXPECT_EQ(move.values.back(), Vector2(d, d));
  move.Take();

  // W, D and A are now down: right 1 and left 1 sum to 0, up stays 1, and the result (0, 1) needs
  // no scaling.
  InputEvents::InjectKey(Key::A, true);
  Step();
  EXPECT_EQ(Action("Move").ReadValue<Vector2>(), Vector2(0, 1)) << "left and right cancel out";
  InputEvents::InjectKey(Key::S, true);
  Step();
  // The change from (d, d) to (0, 1) performs. With S down as well the sum is (0, 0), which
  // cancels the action although four keys are held.
  EXPECT_EQ(move.Take(), (std::vector<Phase>{Phase::Performed, Phase::Canceled}));
  EXPECT_EQ(Action("Move").ReadValue<Vector2>(), Vector2(0, 0));
}

TEST_F(InputActionsTest, CompositeCanKeepDiagonalsUnnormalised) {
  InputEvents::InjectKey(Key::UpArrow, true);
  InputEvents::InjectKey(Key::LeftArrow, true);
  Step();
  // Up and left stay at full strength, so the vector has length sqrt(2) instead of 1.
  EXPECT_EQ(Action("Raw").ReadValue<Vector2>(), Vector2(-1, 1));
}

TEST_F(InputActionsTest, StrongestBindingDrivesTheValue) {
  Recorder move;
  move.Attach(&Action("Move"));
  InputEvents::InjectPadAdded(2, "Pad");
  // A raw 0.525 is read back as about 0.5, so stick input is rescaled on its way to the action;
  // the comparison needs a tolerance.
  InputEvents::InjectStick(2, false, {0.525f, 0});
  Step();
  EXPECT_NEAR(Action("Move").ReadValue<Vector2>().x, 0.5f, 1e-5f);
  InputEvents::InjectKey(Key::W, true);
  Step();
  // W has length 1 against the stick's 0.5 and replaces it. The two are not added, which would
  // have left 0.5 in x.
  EXPECT_EQ(Action("Move").ReadValue<Vector2>(), Vector2(0, 1));
  InputEvents::InjectStick(2, false, {0, 0});
  InputEvents::InjectKey(Key::W, false);
  Step();
  // The takeover by W is a value change within one press, so it adds a second Performed and no
  // second Started.
  EXPECT_EQ(move.Take(), (std::vector<Phase>{Phase::Started, Phase::Performed, Phase::Performed,
                                             Phase::Canceled}));
}

TEST_F(InputActionsTest, DisablingAMapCancelsAndSilencesItsActions) {
  Recorder fire;
  fire.Attach(&Action("Fire"));
  InputEvents::InjectKey(Key::J, true);
  Step();
  mAsset->FindMap("Play")->Disable();
  // No Step() comes between Disable() and this check: the cancel is delivered by the call itself,
  // while J is still held.
  EXPECT_EQ(fire.Take(), (std::vector<Phase>{Phase::Started, Phase::Performed, Phase::Canceled}));
  EXPECT_FALSE(Action("Play/Fire").enabled());

  InputEvents::InjectKey(Key::J, false);
  Step();
  InputEvents::InjectKey(Key::J, true);
  Step();
  EXPECT_TRUE(fire.Take().empty());
  EXPECT_FALSE(Action("Play/Fire").IsPressed());
}

TEST_F(InputActionsTest, ButtonHeldWhenEnabledWaitsForANewPress) {
  Recorder confirm;
  confirm.Attach(&Action("Menu/Confirm"));
  InputEvents::InjectKey(Key::J, true);
  Step();
  // J went down a frame earlier, so the newly enabled map must not take it for a press. Confirm
  // stays silent until J has been released and pressed again.
  mAsset->FindMap("Menu")->Enable();
  Step(2);
  EXPECT_TRUE(confirm.Take().empty());
  InputEvents::InjectKey(Key::J, false);
  Step();
  InputEvents::InjectKey(Key::J, true);
  Step();
  EXPECT_EQ(confirm.Take(), (std::vector<Phase>{Phase::Started, Phase::Performed}));
}

TEST_F(InputActionsTest, MapEnabledByAHandlerIgnoresThePressThatEnabledIt) {
  Recorder confirm;
  confirm.Attach(&Action("Menu/Confirm"));
  // This enables Menu in the middle of evaluation, in the very frame J went down. Without the rule
  // tested here, the press that opens a menu would also confirm its first choice. The second step
  // checks that the held key does not count a frame later either.
  Action("Play/Fire").performed = [this](const InputAction::CallbackContext&) {
    mAsset->FindMap("Play")->Disable();
    mAsset->FindMap("Menu")->Enable();
  };
  InputEvents::InjectKey(Key::J, true);
  Step(2);
  EXPECT_TRUE(confirm.Take().empty());
}

TEST_F(InputActionsTest, MapEnabledBeforeEvaluationSeesThisFramesPress) {
  Recorder confirm;
  confirm.Attach(&Action("Menu/Confirm"));
  // The first step reports the starting scheme, and this handler runs before the actions are
  // evaluated. Menu is thus enabled in time to see J go down in the same frame, unlike when an
  // action's handler enables it.
  mAsset->onControlsChanged = [this](const std::string&, const std::vector<InputDevice>&) {
    mAsset->FindMap("Menu")->Enable();
  };
  InputEvents::InjectKey(Key::J, true);
  Step();
  EXPECT_EQ(confirm.Take(), (std::vector<Phase>{Phase::Started, Phase::Performed}));
}

TEST_F(InputActionsTest, TapCarriesThePointerPosition) {
  Recorder tap;
  tap.Attach(&Action("Tap"));
  InputEvents::InjectMouseButton(MouseButton::Left, true, {40, 50});
  Step();
  // The binding's "value" path supplies the position, while "press" decides whether the button is
  // down.
  EXPECT_EQ(tap.values.back(), Vector2(40, 50));
  InputEvents::InjectMouseMove({60, 50});
  // The move ends at (60, 50) and the release carries (60, 55). The canceled callback must report
  // the release's own position.
  InputEvents::InjectMouseButton(MouseButton::Left, false, {60, 55});
  Step();
  EXPECT_EQ(tap.phases.back(), Phase::Canceled);
  EXPECT_EQ(tap.values.back(), Vector2(60, 55)) << "the release keeps where it happened";
}

TEST_F(InputActionsTest, TapFollowsThePrimaryTouchOnATouchScreen) {
  InputEvents::SetTouchScreenPresent(true);
  InputEvents::InjectTouch(11, TouchPhase::Began, {200, 300});
  // Finger 11 landed first and is primary, so the second finger neither moves the value to (10,
  // 10) nor adds a press.
  InputEvents::InjectTouch(12, TouchPhase::Began, {10, 10});
  Step();
  EXPECT_TRUE(Action("Tap").IsPressed());
  EXPECT_EQ(Action("Tap").ReadValue<Vector2>(), Vector2(200, 300));
  InputEvents::InjectTouch(11, TouchPhase::Ended, {200, 300});
  Step();
  EXPECT_TRUE(Action("Tap").WasReleasedThisFrame());
  Step();
  EXPECT_FALSE(Action("Tap").IsPressed()) << "the finger still down does not become primary";
  // Both events fall in one step and their order counts: 12 leaves the screen empty, and so 13
  // becomes primary when it lands.
  InputEvents::InjectTouch(12, TouchPhase::Ended, {10, 10});
  InputEvents::InjectTouch(13, TouchPhase::Began, {70, 80});
  Step();
  EXPECT_TRUE(Action("Tap").IsPressed()) << "a touch on an empty screen is primary";
  EXPECT_EQ(Action("Tap").ReadValue<Vector2>(), Vector2(70, 80));
}

TEST_F(InputActionsTest, ModifierGatesABinding) {
  InputEvents::InjectMouseMove({10, 10});
  Step();
  // This gives a motion of (5, 0) with the button up, so the modifier has to hold it back.
  InputEvents::InjectMouseMove({15, 10});
  Step();
  EXPECT_FALSE(Action("Drag").IsPressed()) << "hovering is no drag";
  InputEvents::InjectMouseButton(MouseButton::Left, true, {15, 10});
  Step();
  InputEvents::InjectMouseMove({25, 12});
  Step();
  // The delta is the distance from (15, 10) to (25, 12). It lasts for one step, so the next step
  // without motion reads as not pressed.
  EXPECT_EQ(Action("Drag").ReadValue<Vector2>(), Vector2(10, 2));
  Step();
  EXPECT_FALSE(Action("Drag").IsPressed()) << "no motion, no drag value";
}

TEST_F(InputActionsTest, ControlSchemeChangesOncePerDeviceSwitch) {
  std::vector<std::string> schemes;
  std::vector<std::vector<InputDevice>> devices;
  mAsset->onControlsChanged = [&](const std::string& scheme, const std::vector<InputDevice>& d) {
    schemes.push_back(scheme);
    devices.push_back(d);
  };
  // No input has arrived yet; the first step alone announces the starting scheme.
  Step();
  ASSERT_EQ(schemes, (std::vector<std::string>{"KeyboardMouse"})) << "the starting scheme";
  ASSERT_EQ(devices[0].size(), 2u);
  EXPECT_EQ(devices[0][0].name, "Keyboard");
  EXPECT_EQ(devices[0][1].name, "Mouse");

  InputEvents::InjectKey(Key::J, true);
  InputEvents::InjectMouseButton(MouseButton::Left, true, {1, 1});
  Step();
  EXPECT_EQ(schemes.size(), 1u) << "keyboard and mouse share a scheme";

  InputEvents::InjectPadAdded(5, "PS4 Controller", GamepadType::PlayStation4);
  Step();
  EXPECT_EQ(schemes.size(), 1u) << "plugging in is not using";
  InputEvents::InjectPadButton(5, GamepadButton::South, true);
  Step();
  // More input from the pad already in use, a release and then a stick push, must not report the
  // scheme again.
  InputEvents::InjectPadButton(5, GamepadButton::South, false);
  InputEvents::InjectStick(5, false, {1, 0});
  Step(2);
  ASSERT_EQ(schemes.size(), 2u);
  EXPECT_EQ(schemes[1], "Gamepad");
  ASSERT_EQ(devices[1].size(), 1u);
  EXPECT_EQ(devices[1][0].name, "DualShock4Gamepad");
  EXPECT_EQ(devices[1][0].displayName, "PS4 Controller");
  EXPECT_EQ(mAsset->currentControlScheme(), "Gamepad");

  // The scheme name stays "Gamepad", but its device changes from pad 5 to pad 6, and that alone is
  // enough for a new report.
  InputEvents::InjectPadAdded(6, "Xbox Controller", GamepadType::Xbox);
  InputEvents::InjectPadButton(6, GamepadButton::Start, true);
  Step();
  ASSERT_EQ(schemes.size(), 3u) << "another gamepad names another device";
  EXPECT_EQ(devices[2][0].name, "XboxGamepad");

  InputEvents::InjectKey(Key::K, true);
  Step();
  ASSERT_EQ(schemes.size(), 4u);
  EXPECT_EQ(schemes[3], "KeyboardMouse");
}

TEST_F(InputActionsTest, StartingSchemePrefersAConnectedGamepad) {
  std::string scheme;
  mAsset->onControlsChanged = [&](const std::string& s, const std::vector<InputDevice>&) {
    scheme = s;
  };
  // The pad is connected before the first step, so the scheme starts as Gamepad without a button
  // being touched.
  InputEvents::InjectPadAdded(3, "DualSense Wireless Controller", GamepadType::PlayStation5);
  Step();
  EXPECT_EQ(scheme, "Gamepad");
  ASSERT_EQ(mAsset->devices().size(), 1u);
  EXPECT_NE(mAsset->devices()[0].name.find("Dual"), std::string::npos);
}

TEST_F(InputActionsTest, GamepadLostAndRegained) {
  std::vector<std::string> log;
  mAsset->onDeviceLost = [&](const InputDevice& d) { log.push_back("lost " + d.displayName); };
  mAsset->onDeviceRegained = [&](const InputDevice& d) {
    log.push_back("regained " + d.displayName);
  };
  int changes = 0;
  mAsset->onControlsChanged = [&](const std::string&, const std::vector<InputDevice>&) {
    ++changes;
  };
  InputEvents::InjectPadAdded(1, "Pad A");
  Step();
  InputEvents::InjectPadButton(1, GamepadButton::West, true);
  Step();
  InputEvents::InjectPadRemoved(1);
  Step();
  InputEvents::InjectPadAdded(8, "Pad A");  // reconnected under a new id
  Step();
  InputEvents::InjectPadButton(8, GamepadButton::West, true);
  Step();
  EXPECT_EQ(log, (std::vector<std::string>{"lost Pad A", "regained Pad A"}));
  // The single change is the starting scheme, already Gamepad because the pad was there at the
  // first step. Losing the pad and getting it back as id 8 goes through the lost and regained
  // callbacks, yet devices() must show the new id.
  EXPECT_EQ(changes, 1) << "the regained pad is still the scheme's device";
  EXPECT_EQ(mAsset->devices()[0].id, 8);
}

TEST_F(InputActionsTest, FailingHandlerIsLoggedAndInputGoesOn) {
  Action("Fire").started = [](const InputAction::CallbackContext&) {
    // The exception must not escape Step(): its text goes to the log and the action still ends up
    // pressed.
    throw std::runtime_error("boom");
  };
  InputEvents::InjectKey(Key::J, true);
  Step();
  EXPECT_TRUE(LogContains("boom"));
  EXPECT_TRUE(Action("Fire").IsPressed());
}

TEST_F(InputActionsTest, CallbackContextNamesTheDevice) {
  std::vector<std::string> names;
  mAsset->onActionTriggered = [&](const InputAction::CallbackContext& c) {
    if (c.phase == Phase::Started) {
      names.push_back(c.action->name() + ":" + c.device.name);
    }
  };
  InputEvents::InjectPadAdded(4, "Pad", GamepadType::Xbox);
  InputEvents::InjectPadButton(4, GamepadButton::South, true);
  InputEvents::InjectKey(Key::W, true);
  Step();
  // Both actions start in one step, and each context carries the device that drove its own action,
  // not one device for the whole frame.
  EXPECT_EQ(names, (std::vector<std::string>{"Fire:XboxGamepad", "Move:Keyboard"}));
}

TEST_F(InputActionsTest, DestroyedAssetIsNoLongerEvaluated) {
  int calls = 0;
  Action("Fire").started = [&](const InputAction::CallbackContext&) { ++calls; };
  // Destroying the asset has to detach it from input processing, or the step below would evaluate
  // a freed object. The later reset in TearDown then finds an empty pointer and does nothing.
  mAsset.reset();
  InputEvents::InjectKey(Key::J, true);
  Step();
  EXPECT_EQ(calls, 0);
}

struct BadAsset {
  std::string json;
  std::string error;  // a part of the message
};

class BadAssetTest : public ::testing::TestWithParam<BadAsset> {};

// A malformed asset yields a null pointer and a message, not an exception. Just a part of the
// message is compared, so its surrounding wording may change.
TEST_P(BadAssetTest, IsRejectedWithAClearMessage) {
  std::string error;
  EXPECT_EQ(InputActionAsset::FromJson(GetParam().json, &error), nullptr);
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

// Messages locate the mistake by name where one is known and by index otherwise, as in "maps[0]"
// for a map without a name. An action without "bindings" is an error, while the case of two maps
// named M shows that a map without "actions" gets as far as the duplicate check.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadAssetTest,
    ::testing::Values(
        BadAsset{"{", "not valid JSON"}, BadAsset{"[]", "must be a JSON object"},
        BadAsset{R"({"maps": 3})", "'maps' must be an array"},
        BadAsset{R"({"maps": [{"actions": []}]})", "maps[0]: 'name'"},
        BadAsset{R"({"maps": [{"name": "M", "actions": [{"name": "A", "type": "axis",
                   "bindings": []}]}]})",
                 "map 'M', action 'A': unknown action type 'axis'"},
        BadAsset{R"({"maps": [{"name": "M", "actions": [{"name": "A", "type": "button"}]}]})",
                 "action 'A': 'bindings' must be an array"},
        BadAsset{R"({"maps": [{"name": "M", "actions": [{"name": "A", "type": "button",
                   "bindings": ["<Keyboard>/woo"]}]}]})",
                 "unknown control '<Keyboard>/woo'"},
        BadAsset{R"({"maps": [{"name": "M", "actions": [{"name": "A", "type": "button",
                   "bindings": ["<Joystick>/trigger"]}]}]})",
                 "unknown control '<Joystick>/trigger'"},
        BadAsset{R"({"maps": [{"name": "M", "actions": [{"name": "A", "type": "value2d",
                   "bindings": [{"composite": "2DVector", "up": "<Keyboard>/w"}]}]}]})",
                 "composite needs 'down'"},
        BadAsset{R"({"maps": [{"name": "M", "actions": [{"name": "A", "type": "value2d",
                   "bindings": [{"composite": "1DAxis"}]}]}]})",
                 "unknown composite '1DAxis'"},
        BadAsset{R"({"maps": [{"name": "M", "extends": "N"}]})", "'extends' must name a map"},
        BadAsset{R"({"maps": [{"name": "M"}, {"name": "M"}]})", "map 'M': defined twice"},
        BadAsset{R"({"controlSchemes": [{"name": "S", "devices": ["Wheel"]}], "maps": []})",
                 "control scheme 'S': unknown device \"Wheel\""}));

TEST(InputActionsExtends, InheritsActionsAndOverridesByName) {
  std::string error;
  auto asset = InputActionAsset::FromJson(R"({"maps": [
    {"name": "Base", "actions": [
      {"name": "A", "type": "button", "bindings": ["<Keyboard>/a"]},
      {"name": "B", "type": "button", "bindings": ["<Keyboard>/b"]}]},
    {"name": "Child", "extends": "Base", "enabled": false, "actions": [
      {"name": "B", "type": "button", "bindings": ["<Keyboard>/c", "<Keyboard>/d"]}]}]})",
                                          &error);
  ASSERT_NE(asset, nullptr) << error;
  InputActionMap* child = asset->FindMap("Child");
  ASSERT_NE(child, nullptr);
  EXPECT_FALSE(child->enabled());
  EXPECT_TRUE(asset->FindMap("Base")->enabled());
  // Overriding B replaces the inherited action, so Child has two actions and not three.
  ASSERT_EQ(child->actions().size(), 2u);
  EXPECT_EQ(child->FindAction("A")->bindingCount(), 1u);
  // The two bindings are Child's own c and d. Base's b is not merged in, and Base keeps its single
  // binding.
  EXPECT_EQ(child->FindAction("B")->bindingCount(), 2u);
  EXPECT_EQ(asset->FindMap("Base")->FindAction("B")->bindingCount(), 1u);
  EXPECT_EQ(asset->FindAction("B"), asset->FindMap("Base")->FindAction("B"))
      << "a bare name looks in enabled maps first";
}

}  // namespace
