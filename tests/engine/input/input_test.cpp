/*
 * Drives the input layer with injected events and checks what Input reports frame by frame. The
 * Inject calls put events in a queue, and Step() runs the input phase that applies them, so the
 * tests inject, step and then read. Facts that hold for one frame, such as a key going down, a
 * touch beginning, typed text or a device change, must be read before the next Step(). Queue and
 * state are shared by the whole program, which is why the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "input_fixture.h"

namespace {

using namespace Engine;
using Testing::InputFixture;

class InputTest : public InputFixture {};

// Follows one key through its four readings: just pressed, held, just released and idle.
TEST_F(InputTest, KeyDownAndUpHoldForExactlyOneFrame) {
  InputEvents::InjectKey(Key::W, true);
  EXPECT_FALSE(Input::GetKey(Key::W)) << "queued events wait for the input phase";
  Step();
  EXPECT_TRUE(Input::GetKeyDown(Key::W));
  EXPECT_TRUE(Input::GetKey(Key::W));
  Step();
  EXPECT_FALSE(Input::GetKeyDown(Key::W));
  EXPECT_TRUE(Input::GetKey(Key::W));
  InputEvents::InjectKey(Key::W, false);
  Step();
  EXPECT_TRUE(Input::GetKeyUp(Key::W));
  EXPECT_FALSE(Input::GetKey(Key::W));
  Step();
  EXPECT_FALSE(Input::GetKeyUp(Key::W));
  EXPECT_FALSE(Input::anyKey());
}

// A release that arrives in the same frame as its press is held back one frame, otherwise the
// press would never be visible. The events queued after it wait too, so A goes down together with
// the release of Space.
TEST_F(InputTest, PressAndReleaseWithinOneFrameAreSeenOnTwoFrames) {
  InputEvents::InjectKey(Key::Space, true);
  InputEvents::InjectKey(Key::Space, false);
  InputEvents::InjectKey(Key::A, true);
  Step();
  EXPECT_TRUE(Input::GetKeyDown(Key::Space));
  EXPECT_FALSE(Input::GetKeyUp(Key::Space));
  EXPECT_FALSE(Input::GetKey(Key::A)) << "later events keep their order behind the release";
  Step();
  EXPECT_TRUE(Input::GetKeyUp(Key::Space));
  EXPECT_TRUE(Input::GetKeyDown(Key::A));
  EXPECT_EQ(InputEvents::pendingCount(), 0u);
}

TEST_F(InputTest, AutoRepeatIsReportedButDoesNotPressAgain) {
  InputEvents::InjectKey(Key::Backspace, true);
  Step();
  // The last argument marks the event as an auto-repeat. It shows up in keyEvents, but the key is
  // already down and GetKeyDown stays false.
  InputEvents::InjectKey(Key::Backspace, true, true);
  Step();
  EXPECT_FALSE(Input::GetKeyDown(Key::Backspace));
  EXPECT_TRUE(Input::GetKey(Key::Backspace));
  ASSERT_EQ(Input::keyEvents().size(), 1u);
  EXPECT_TRUE(Input::keyEvents()[0].repeat);
}

TEST_F(InputTest, EveryKeyNameReadsBackAsItsKey) {
  // Walks the enum by number up to Count, so a key added without a name that reads back to it
  // fails here.
  for (int i = static_cast<int>(Key::A); i < static_cast<int>(Key::Count); ++i) {
    const Key key = static_cast<Key>(i);
    EXPECT_EQ(KeyFromName(KeyName(key)), key) << KeyName(key);
  }
  // Names are matched without regard to case, and some keys have aliases, such as ESC and return.
  // An unknown or empty name gives no value.
  EXPECT_EQ(KeyFromName("ESC"), Key::Escape);
  EXPECT_EQ(KeyFromName("UpArrow"), Key::UpArrow);
  EXPECT_EQ(KeyFromName("return"), Key::Enter);
  EXPECT_FALSE(KeyFromName("").has_value());
  EXPECT_FALSE(KeyFromName("f13").has_value());
  for (int i = 0; i < static_cast<int>(GamepadButton::Count); ++i) {
    const GamepadButton button = static_cast<GamepadButton>(i);
    EXPECT_EQ(GamepadButtonFromName(GamepadButtonName(button)), button);
  }
  EXPECT_EQ(GamepadButtonFromName("South"), GamepadButton::South);
  EXPECT_FALSE(GamepadButtonFromName("triangle").has_value());
}

TEST_F(InputTest, FingersGetSmallIdsDeltasAndPhases) {
  // The large ids are the platform's. Input hands out small ones in order of arrival, so 9001
  // becomes finger 0 and 42 becomes finger 1.
  InputEvents::InjectTouch(9001, TouchPhase::Began, {300, 200});
  InputEvents::InjectTouch(42, TouchPhase::Began, {100, 200});
  Step();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);

  // Finger 42 goes from (100, 200) through (104, 203) to (110, 205), and its delta is the whole
  // way of the frame, (10, 5). The finger without events turns Stationary with a zero delta.
  InputEvents::InjectTouch(42, TouchPhase::Moved, {104, 203});
  InputEvents::InjectTouch(42, TouchPhase::Moved, {110, 205});
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(0, 0));
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(1).deltaPosition, Vector2(10, 5)) << "moves of a frame add up";
  EXPECT_EQ(Input::GetTouch(1).position, Vector2(110, 205));

  // The position of the end event still counts as movement: y goes from 200 to 190, a delta of
  // -10.
  InputEvents::InjectTouch(9001, TouchPhase::Ended, {300, 190});
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(0, -10));
  EXPECT_EQ(Input::GetTouch(1).deltaPosition, Vector2(0, 0));
  // An ended touch is listed for the frame it ends in and dropped on the next. The other finger
  // then moves up to index 0 but keeps id 1, so a finger must be followed by fingerId and not by
  // index.
  Step();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 1);

  // The new finger gets the freed id 0 yet stands at index 1, behind the older touch.
  InputEvents::InjectTouch(7, TouchPhase::Began, {50, 50});
  Step();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 0) << "the lowest free id is reused";
}

// Touches follow the same rule as keys: an end queued behind its own beginning waits one frame, so
// a tap of any shortness is seen in both phases.
TEST_F(InputTest, QuickTapShowsBeganThenEnded) {
  InputEvents::InjectTouch(5, TouchPhase::Began, {10, 10});
  InputEvents::InjectTouch(5, TouchPhase::Ended, {10, 10});
  Step();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  Step();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  Step();
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0) << "out of range reads a zero touch";
}

TEST_F(InputTest, MouseActsAsTouchZeroWithoutTouchScreen) {
  // Injected mouse positions are already in engine coordinates and come back unchanged, unlike
  // those of a script.
  InputEvents::InjectMouseButton(MouseButton::Left, true, {50, 60});
  Step();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(0).position, Vector2(50, 60));

  // From (50, 60) to (70, 55) is (20, -5), reported both by the touch and by the mouse itself.
  InputEvents::InjectMouseMove({70, 55});
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(20, -5));
  EXPECT_EQ(Input::mouseDelta(), Vector2(20, -5));

  InputEvents::InjectMouseButton(MouseButton::Left, false, {70, 55});
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(Input::GetMouseButtonUp(MouseButton::Left));
  Step();
  EXPECT_EQ(Input::touchCount(), 0);

  InputEvents::InjectMouseMove({80, 80});
  Step();
  EXPECT_EQ(Input::touchCount(), 0) << "hovering is no touch";
}

// The mouse becomes a touch only when there is no touch screen and the switch is on, so each half
// breaks one of the two conditions. Mouse buttons work in either case.
TEST_F(InputTest, MouseIsNoTouchWithTouchScreenOrWhenSwitchedOff) {
  InputEvents::SetTouchScreenPresent(true);
  InputEvents::InjectMouseButton(MouseButton::Left, true, {50, 60});
  Step();
  EXPECT_TRUE(Input::GetMouseButtonDown(MouseButton::Left));
  EXPECT_EQ(Input::touchCount(), 0);
  // Releases the button first, so that the press in the second half is a new one.
  InputEvents::InjectMouseButton(MouseButton::Left, false, {50, 60});
  Step();

  InputEvents::SetTouchScreenPresent(false);
  Input::SetMouseAsTouch(false);
  InputEvents::InjectMouseButton(MouseButton::Left, true, {50, 60});
  Step();
  EXPECT_EQ(Input::touchCount(), 0);
}

// The scrolls of one frame add up, 1 + 2 = 3, and drop to zero on the next frame, while the button
// stays held. The button event also sets the mouse position, with no move event needed.
TEST_F(InputTest, MouseButtonsAndWheel) {
  InputEvents::InjectMouseButton(MouseButton::Right, true, {1, 2});
  InputEvents::InjectScroll({0, 1});
  InputEvents::InjectScroll({0, 2});
  Step();
  EXPECT_TRUE(Input::GetMouseButtonDown(MouseButton::Right));
  EXPECT_FALSE(Input::GetMouseButton(MouseButton::Left));
  EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 3));
  EXPECT_EQ(Input::mousePosition(), Vector2(1, 2));
  Step();
  EXPECT_TRUE(Input::GetMouseButton(MouseButton::Right));
  EXPECT_FALSE(Input::GetMouseButtonDown(MouseButton::Right));
  EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 0));
}

// The same text is offered in two forms: joined in inputString, and piece by piece in textEvents.
TEST_F(InputTest, TextOfTheFrameIsCollectedThenCleared) {
  InputEvents::InjectText("a");
  InputEvents::InjectText("日本");
  Step();
  EXPECT_EQ(Input::inputString(), "a日本");
  EXPECT_EQ(Input::textEvents().size(), 2u);
  Step();
  EXPECT_EQ(Input::inputString(), "");
}

TEST_F(InputTest, GamepadHotPlugReportsNamesAndChanges) {
  InputEvents::InjectPadAdded(7, "Xbox Wireless Controller", GamepadType::Xbox);
  InputEvents::InjectPadAdded(9, "PS4 Controller", GamepadType::PlayStation4);
  Step();
  ASSERT_EQ(Input::gamepads().size(), 2u);
  EXPECT_EQ(Input::gamepads()[0].id, 7);
  EXPECT_EQ(Input::gamepads()[0].name, "Xbox Wireless Controller");
  ASSERT_EQ(Input::deviceChanges().size(), 2u);
  EXPECT_TRUE(Input::deviceChanges()[1].added);
  // In a device change, name is a fixed name that goes with the gamepad type, and displayName is
  // what the device was added as. The entries of gamepads() carry the latter as their name.
  EXPECT_EQ(Input::deviceChanges()[1].device.name, "DualShock4Gamepad");
  EXPECT_EQ(Input::deviceChanges()[1].device.displayName, "PS4 Controller");
  EXPECT_TRUE(Input::isGamepadConnected());
  Step();
  EXPECT_TRUE(Input::deviceChanges().empty());

  // Button state is kept per pad, so pad 9 does not see the press on pad 7.
  InputEvents::InjectPadButton(7, GamepadButton::South, true);
  Step();
  EXPECT_TRUE(Input::GetButtonDown(7, GamepadButton::South));
  EXPECT_FALSE(Input::GetButton(9, GamepadButton::South));

  // Removal takes the pad out of the list and its held button with it, but the change record still
  // describes the device that left.
  InputEvents::InjectPadRemoved(7);
  Step();
  ASSERT_EQ(Input::deviceChanges().size(), 1u);
  EXPECT_FALSE(Input::deviceChanges()[0].added);
  EXPECT_EQ(Input::deviceChanges()[0].device.name, "XboxGamepad");
  ASSERT_EQ(Input::gamepads().size(), 1u);
  EXPECT_EQ(Input::gamepads()[0].id, 9);
  EXPECT_FALSE(Input::GetButton(7, GamepadButton::South));
  EXPECT_EQ(Input::FindGamepad(7), nullptr);
}

// Events for an id that was never added leave no trace: they create no pad, report no change and
// count as no activity.
TEST_F(InputTest, EventsForUnknownPadsAreIgnored) {
  InputEvents::InjectPadButton(3, GamepadButton::Start, true);
  InputEvents::InjectPadAxis(3, GamepadAxis::LeftX, 1);
  InputEvents::InjectPadRemoved(3);
  Step();
  EXPECT_FALSE(Input::GetButton(3, GamepadButton::Start));
  EXPECT_TRUE(Input::deviceChanges().empty());
  EXPECT_TRUE(Input::activeDevices().empty());
}

struct DeadzoneCase {
  Vector2 raw;
  Vector2 expected;
};

class StickDeadzoneTest : public InputFixture,
                          public ::testing::WithParamInterface<DeadzoneCase> {};

// Both sticks get the same raw value and must read the same result. Reading LeftY through GetAxis
// has to agree with the stick vector, so a single axis is also scaled by the length of the whole
// stick. For (0.3, 0.4) the length 0.5 becomes 0.375 / 0.8 = 0.46875, and along the direction
// (0.6, 0.8) that gives (0.28125, 0.375).
TEST_P(StickDeadzoneTest, RemapsMagnitudeKeepingDirection) {
  InputEvents::InjectPadAdded(1, "Pad");
  InputEvents::InjectStick(1, false, GetParam().raw);
  InputEvents::InjectStick(1, true, GetParam().raw);
  Step();
  EXPECT_NEAR(Input::GetLeftStick(1).x, GetParam().expected.x, 1e-5f);
  EXPECT_NEAR(Input::GetLeftStick(1).y, GetParam().expected.y, 1e-5f);
  EXPECT_NEAR(Input::GetRightStick(1).x, GetParam().expected.x, 1e-5f);
  EXPECT_NEAR(Input::GetAxis(1, GamepadAxis::LeftY), GetParam().expected.y, 1e-5f);
}

// Deadzone 0.125..0.925: magnitude m reads (m - 0.125) / 0.8, clamped.
INSTANTIATE_TEST_SUITE_P(Cases, StickDeadzoneTest,
                         ::testing::Values(DeadzoneCase{{0.1f, 0}, {0, 0}},
                                           DeadzoneCase{{0, -0.12f}, {0, 0}},
                                           DeadzoneCase{{0.525f, 0}, {0.5f, 0}},
                                           DeadzoneCase{{0, -1}, {0, -1}},
                                           DeadzoneCase{{0.6f, 0.8f}, {0.6f, 0.8f}},
                                           DeadzoneCase{{0.3f, 0.4f}, {0.28125f, 0.375f}},
                                           DeadzoneCase{{-3, 0}, {-1, 0}}));

// A trigger is remapped as a single value: 0.1 lies below 0.125 and reads 0, and 0.525 reads 0.4 /
// 0.8 = 0.5.
TEST_F(InputTest, TriggersUseTheDeadzoneToo) {
  InputEvents::InjectPadAdded(1, "Pad");
  InputEvents::InjectPadAxis(1, GamepadAxis::LeftTrigger, 0.1f);
  InputEvents::InjectPadAxis(1, GamepadAxis::RightTrigger, 0.525f);
  Step();
  EXPECT_FLOAT_EQ(Input::GetAxis(1, GamepadAxis::LeftTrigger), 0.0f);
  EXPECT_NEAR(Input::GetAxis(1, GamepadAxis::RightTrigger), 0.5f, 1e-5f);
}

TEST_F(InputTest, ActiveDevicesListWhatWasActuated) {
  InputEvents::InjectPadAdded(4, "Pad");
  // After the deadzone 0.3 reads about 0.22, well short of half.
  InputEvents::InjectStick(4, false, {0.3f, 0});
  Step();
  EXPECT_TRUE(Input::activeDevices().empty()) << "a small push is no activity";

  // The mouse move is left out of the result: two devices are expected, the keyboard and the pad,
  // whose stick now passes half way.
  InputEvents::InjectKey(Key::J, true);
  InputEvents::InjectStick(4, false, {0.9f, 0});
  InputEvents::InjectMouseMove({10, 10});
  Step();
  ASSERT_EQ(Input::activeDevices().size(), 2u);
  EXPECT_EQ(Input::activeDevices()[0].kind, DeviceKind::Keyboard);
  EXPECT_EQ(Input::activeDevices()[1].kind, DeviceKind::Gamepad);
  EXPECT_EQ(Input::activeDevices()[1].id, 4);

  // The stick was already past half way and J is merely held, so neither counts as new activity.
  InputEvents::InjectStick(4, false, {1, 0});
  Step();
  EXPECT_TRUE(Input::activeDevices().empty()) << "only crossing half way counts";
}

TEST_F(InputTest, ReleaseAllLetsGoOfEverything) {
  InputEvents::InjectPadAdded(1, "Pad");
  InputEvents::InjectKey(Key::D, true);
  InputEvents::InjectMouseButton(MouseButton::Left, true, {5, 5});
  InputEvents::InjectPadButton(1, GamepadButton::North, true);
  // The presses need their own frame first, so that there is something held to let go of.
  Step();
  InputEvents::InjectReleaseAll();
  Step();
  EXPECT_TRUE(Input::GetKeyUp(Key::D));
  EXPECT_FALSE(Input::GetKey(Key::D));
  EXPECT_TRUE(Input::GetMouseButtonUp(MouseButton::Left));
  EXPECT_TRUE(Input::GetButtonUp(1, GamepadButton::North));
  ASSERT_EQ(Input::touchCount(), 1);
  // The touch made by the mouse ends as Canceled and not as Ended, so a forced release can be told
  // from a finger being lifted.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
}

TEST_F(InputTest, TextInputRequestsReachThePlatformOnce) {
  int starts = 0;
  int stops = 0;
  Rect field;
  // The handler is called straight from the request, which is why this test needs no Step().
  InputEvents::SetTextInputHandler([&](bool active, Rect rect) {
    ++(active ? starts : stops);
    if (active) {
      field = rect;
    }
  });
  Input::StartTextInput(Rect(10, 20, 200, 40));
  // Text input is already active, so this second start does not reach the handler, and the
  // rectangle of the first one stays.
  Input::StartTextInput();
  EXPECT_EQ(field, Rect(10, 20, 200, 40));
  EXPECT_TRUE(Input::isTextInputActive());
  Input::StopTextInput();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 1);
  // The handler holds references to the locals of this test and must be replaced before they go
  // out of scope.
  InputEvents::SetTextInputHandler({});
}

}  // namespace
