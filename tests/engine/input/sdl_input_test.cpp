/*
 * Feeds hand-built SDL events to SdlInput::HandleEvent and checks what the engine's Input and
 * Application report afterwards. Input is queried after a call to the fixture's Step(), which
 * makes the injected events visible, while the pause state is read straight after the event. The
 * controller test goes further: it attaches a virtual joystick to the running SDL subsystem and
 * lets SDL produce the hot-plug, button and axis events itself, so each change there needs a
 * Pump() before the Step().
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/input/sdl_input.h"
#include "input_fixture.h"

namespace {

using namespace Engine;
using Testing::InputFixture;

class SdlInputTest : public InputFixture {
 protected:
  static SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode, bool repeat = false) {
    SDL_Event e;
    // SDL_Event is a union, so the whole of it is cleared before use; fields a test does not set
    // then read as zero rather than stack garbage.
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat ? 1 : 0;
    return e;
  }

  // The default device only has to differ from SDL_MOUSE_TOUCHID, the id SDL gives to touches it
  // makes from the mouse. Coordinates are fractions of the window from 0 to 1, with y growing
  // downwards.
  static SDL_Event FingerEvent(Uint32 type, SDL_FingerID finger, float x, float y,
                               SDL_TouchID device = 77) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  }

  static SDL_Event WindowEvent(Uint8 event) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    return e;
  }
};

TEST_F(SdlInputTest, KeysTravelByScancode) {
  EXPECT_TRUE(SdlInput::HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_W)));
  Step();
  EXPECT_TRUE(Input::GetKeyDown(Key::W));
  // The repeat and the release land in the same step. The repeat must not count as a new press, so
  // GetKeyDown is false while GetKeyUp is true.
  SdlInput::HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_W, true));
  SdlInput::HandleEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_W));
  Step();
  EXPECT_FALSE(Input::GetKeyDown(Key::W));
  EXPECT_TRUE(Input::GetKeyUp(Key::W));
}

TEST_F(SdlInputTest, ScancodeTable) {
  const std::pair<SDL_Scancode, Key> cases[] = {
      {SDL_SCANCODE_A, Key::A},
      {SDL_SCANCODE_Z, Key::Z},
      {SDL_SCANCODE_0, Key::Digit0},
      {SDL_SCANCODE_1, Key::Digit1},
      {SDL_SCANCODE_9, Key::Digit9},
      {SDL_SCANCODE_F1, Key::F1},
      {SDL_SCANCODE_F12, Key::F12},
      {SDL_SCANCODE_ESCAPE, Key::Escape},
      {SDL_SCANCODE_RETURN, Key::Enter},
      {SDL_SCANCODE_UP, Key::UpArrow},
      {SDL_SCANCODE_GRAVE, Key::Backquote},
      {SDL_SCANCODE_LSHIFT, Key::LeftShift},
      {SDL_SCANCODE_AC_BACK, Key::AndroidBack},
      {SDL_SCANCODE_F13, Key::None},
  };
  // F13 stands for scancodes without an engine key, which must map to Key::None.
  for (const auto& [scancode, key] : cases) {
    EXPECT_EQ(SdlInput::KeyFromScancode(scancode), key) << SDL_GetScancodeName(scancode);
  }
}

TEST_F(SdlInputTest, MouseWindowCoordinatesBecomeBottomLeftPixels) {
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 100;
  e.button.y = 200;
  SdlInput::HandleEvent(e);
  Step();
  // SDL counts y from the top and the engine from the bottom, so on the 960 pixel high screen y
  // becomes 960 - 200 = 760.
  EXPECT_EQ(Input::mousePosition(), Vector2(100, 760));
  EXPECT_TRUE(Input::GetMouseButtonDown(MouseButton::Left));

  // The event is reused with its coordinates and button intact. A release that carries the touch
  // mouse id has to be ignored, so the left button pressed above is still held after the step.
  e.button.which = SDL_TOUCH_MOUSEID;  // SDL's copy of a touch
  e.type = SDL_MOUSEBUTTONUP;
  SdlInput::HandleEvent(e);
  Step();
  EXPECT_TRUE(Input::GetMouseButton(MouseButton::Left));
}

TEST_F(SdlInputTest, FingersUseNormalisedCoordinatesAndMarkTheTouchScreen) {
  // Touch support starts out false and turns true once finger events have come in.
  EXPECT_FALSE(Input::touchSupported());
  SdlInput::HandleEvent(FingerEvent(SDL_FINGERDOWN, 3, 0.25f, 0.75f));
  SdlInput::HandleEvent(FingerEvent(SDL_FINGERDOWN, 4, 0.5f, 0.5f, SDL_MOUSE_TOUCHID));
  Step();
  EXPECT_TRUE(Input::touchSupported());
  ASSERT_EQ(Input::touchCount(), 1) << "touches SDL made up from the mouse are dropped";
  // On a 540x960 screen x is 0.25 * 540 = 135 and y is (1 - 0.75) * 960 = 240.
  EXPECT_EQ(Input::GetTouch(0).position, Vector2(135, 240));

  // The finger moves to (270, 480), so the delta from (135, 240) is again (135, 240).
  SdlInput::HandleEvent(FingerEvent(SDL_FINGERMOTION, 3, 0.5f, 0.5f));
  Step();
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(135, 240));
  SdlInput::HandleEvent(FingerEvent(SDL_FINGERUP, 3, 0.5f, 0.5f));
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

TEST_F(SdlInputTest, FocusAndMinimisePauseTheApplication) {
  struct Case {
    Uint8 event;
    bool paused;
  };
  // The order matters, as each case starts from the state the one before it left. Restoring a
  // minimised window that has also lost focus keeps the application paused; only the focus gain
  // that follows resumes it.
  const Case cases[] = {
      {SDL_WINDOWEVENT_FOCUS_LOST, true}, {SDL_WINDOWEVENT_FOCUS_GAINED, false},
      {SDL_WINDOWEVENT_MINIMIZED, true},  {SDL_WINDOWEVENT_FOCUS_LOST, true},
      {SDL_WINDOWEVENT_RESTORED, true},   {SDL_WINDOWEVENT_FOCUS_GAINED, false},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SdlInput::HandleEvent(WindowEvent(c.event)));
    // Uint8 would be printed as a character, so the cast makes the failure message show a number.
    EXPECT_EQ(Application::IsPaused(), c.paused) << static_cast<int>(c.event);
  }
  // The return value tells whether the event was used; a size change is not, so it yields false.
  EXPECT_FALSE(SdlInput::HandleEvent(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED)));
}

TEST_F(SdlInputTest, LosingFocusReleasesHeldKeys) {
  SdlInput::HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_D));
  Step();
  // No SDL_KEYUP is sent for D, so the release seen after the step can come only from the focus
  // loss.
  SdlInput::HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  Step();
  EXPECT_TRUE(Input::GetKeyUp(Key::D));
  // Undoes the pause caused by the focus loss, so the test ends with the application running.
  SdlInput::HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
}

TEST_F(SdlInputTest, TextInputEvent) {
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_TEXTINPUT;
  std::strcpy(e.text.text, "ア");
  SdlInput::HandleEvent(e);
  Step();
  EXPECT_EQ(Input::inputString(), "ア");
}

TEST_F(SdlInputTest, ControllerFamilies) {
  EXPECT_EQ(SdlInput::TypeFromSdl(SDL_CONTROLLER_TYPE_XBOXONE, "x"), GamepadType::Xbox);
  EXPECT_EQ(SdlInput::TypeFromSdl(SDL_CONTROLLER_TYPE_PS4, "x"), GamepadType::PlayStation4);
  EXPECT_EQ(SdlInput::TypeFromSdl(SDL_CONTROLLER_TYPE_PS5, "x"), GamepadType::PlayStation5);
  // With an unknown SDL type the name decides: one containing "DualSense" gives PlayStation5, and
  // one that matches no family gives Generic. Above, the name "x" says nothing and the type alone
  // decides.
  EXPECT_EQ(SdlInput::TypeFromSdl(SDL_CONTROLLER_TYPE_UNKNOWN, "Wireless DualSense"),
            GamepadType::PlayStation5);
  EXPECT_EQ(SdlInput::TypeFromSdl(SDL_CONTROLLER_TYPE_UNKNOWN, "Generic USB Pad"),
            GamepadType::Generic);
}

// A virtual controller goes through SDL's own hot-plug events and mapping.
class SdlControllerTest : public SdlInputTest {
 protected:
  void SetUp() override {
    SdlInputTest::SetUp();
    // SDL chooses its joystick drivers when the subsystem starts, so the hint has to be set before
    // the init call.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      // The skip returns from SetUp and the test body does not run, but TearDown still does;
      // mInitialised stays false so that it shuts down nothing that was not started.
      GTEST_SKIP() << "no SDL game controller subsystem: " << SDL_GetError();
    }
    mInitialised = true;
    SdlInput::Init();
    // Handles the events queued during start-up before the test attaches its own pad.
    Pump();
  }

  void TearDown() override {
    if (mInitialised) {
      // Teardown mirrors SetUp in reverse: SdlInput shuts down while the SDL subsystem it uses is
      // still running.
      SdlInput::Shutdown();
      SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    SdlInputTest::TearDown();
  }

  // The update makes SDL read the device state and queue events for what changed; the loop then
  // hands the whole queue to SdlInput. Without the update, virtual button and axis changes would
  // not become events.
  void Pump() {
    SDL_GameControllerUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      SdlInput::HandleEvent(e);
    }
  }

  bool mInitialised = false;
};

TEST_F(SdlControllerTest, HotPlugButtonsAndRemoval) {
  SDL_VirtualJoystickDesc desc;
  std::memset(&desc, 0, sizeof(desc));
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  // One axis and one button for each controller input lets the SDL_CONTROLLER_* constants below
  // serve directly as joystick indices.
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Wingtrace Test Pad";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  Pump();
  Step();
  ASSERT_EQ(Input::gamepads().size(), 1u);
  EXPECT_EQ(Input::gamepads()[0].name, "Wingtrace Test Pad");
  ASSERT_EQ(Input::deviceChanges().size(), 1u);
  EXPECT_TRUE(Input::deviceChanges()[0].added);
  EXPECT_EQ(SdlInput::openControllerCount(), 1);

  // The engine's gamepad id doubles as SDL's joystick instance id. SDL finds a joystick by that id
  // only while it is open, so the lookup relies on SdlInput having opened the pad.
  const int id = Input::gamepads()[0].id;
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
  ASSERT_NE(joystick, nullptr);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
  Pump();
  Step();
  EXPECT_TRUE(Input::GetButtonDown(id, GamepadButton::South));
  EXPECT_GT(Input::GetLeftStick(id).y, 0.99f) << "SDL's up is negative; the engine's is positive";

  // Detaching takes the device index returned by the attach call, not the instance id.
  SDL_JoystickDetachVirtual(index);
  Pump();
  Step();
  EXPECT_TRUE(Input::gamepads().empty());
  // The list holds the removal alone, so the earlier "added" entry did not survive into this step.
  ASSERT_EQ(Input::deviceChanges().size(), 1u);
  EXPECT_FALSE(Input::deviceChanges()[0].added);
  EXPECT_EQ(SdlInput::openControllerCount(), 0);
}

}  // namespace
