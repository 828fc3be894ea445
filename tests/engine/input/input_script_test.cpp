/*
 * Checks the text form of input scripts and what a parsed script does to the input state when it
 * plays. Two parameterised suites feed texts to InputScript::Parse: one compares the resulting
 * events field by field, the other compares the whole error message. The playback suite hands a
 * parsed script to InputSystem, steps the world and reads Input between steps. There the first
 * Step() of a test is frame 1, so the number at the start of a script line says after how many
 * steps its effect can be read.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/time.h"
#include "engine/input/input_script.h"
#include "input_fixture.h"

namespace {

using namespace Engine;
using Testing::InputFixture;
using Type = ScriptedEvent::Type;

// The text may span several script lines. The expected events stand in playback order, which can
// differ from the order of the lines, and an empty list means a valid script that does nothing.
struct ValidCase {
  std::string line;
  std::vector<ScriptedEvent> expected;  // frame, type and the fields the type uses
};

// Serves the down, move and up events. The position is the one written in the script, as parsing
// leaves the y axis alone; the flip shows only in playback.
ScriptedEvent Pointer(int64_t frame, Type type, float x, float y) {
  ScriptedEvent e;
  e.frame = frame;
  e.type = type;
  e.position = {x, y};
  return e;
}

// Also describes what the back, start and pause shorthands turn into, since those parse to plain
// key events.
ScriptedEvent KeyAt(int64_t frame, Key key, bool down) {
  ScriptedEvent e;
  e.frame = frame;
  e.type = Type::Key;
  e.key = key;
  e.down = down;
  return e;
}

ScriptedEvent PadAt(int64_t frame, GamepadButton button, bool down) {
  ScriptedEvent e;
  e.frame = frame;
  e.type = Type::PadButton;
  e.button = button;
  e.down = down;
  return e;
}

ScriptedEvent TextAt(int64_t frame, std::string text) {
  ScriptedEvent e;
  e.frame = frame;
  e.type = Type::Text;
  e.text = std::move(text);
  return e;
}

ScriptedEvent StickAt(int64_t frame, float x, float y) {
  ScriptedEvent e;
  e.frame = frame;
  e.type = Type::Stick;
  e.stick = {x, y};
  return e;
}

class ScriptValidLineTest : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ScriptValidLineTest, Parses) {
  std::string error;
  std::optional<InputScript> script = InputScript::Parse(GetParam().line, &error);
  // Must stop the test on failure, because the next line dereferences the optional. The parser's
  // message is printed to show why the line was refused.
  ASSERT_TRUE(script.has_value()) << error;
  const std::vector<ScriptedEvent>& events = script->events();
  // The sizes must agree before the loop, which uses one index for both lists.
  ASSERT_EQ(events.size(), GetParam().expected.size());
  for (size_t i = 0; i < events.size(); ++i) {
    const ScriptedEvent& want = GetParam().expected[i];
    EXPECT_EQ(events[i].frame, want.frame) << i;
    // A wrong type ends the test here, since the switch picks the fields to compare by the
    // expected type and the others would mean nothing.
    ASSERT_EQ(events[i].type, want.type) << i;
    switch (want.type) {
      case Type::Key:
        EXPECT_EQ(events[i].key, want.key);
        EXPECT_EQ(events[i].down, want.down);
        break;
      case Type::PadButton:
        EXPECT_EQ(events[i].button, want.button);
        EXPECT_EQ(events[i].down, want.down);
        break;
      case Type::Stick:
        EXPECT_EQ(events[i].stick, want.stick);
        break;
      case Type::Text:
        EXPECT_EQ(events[i].text, want.text);
        break;
      // The three pointer types land here; position is the one field they use besides frame and
      // type.
      default:
        EXPECT_EQ(events[i].position, want.position);
    }
  }
}

// A tap on frame 10 becomes a press on 10 and a release on 11, and the shorthands do the same with
// a key. Events are sorted by frame, but lines of the same frame keep their order: a on 20, b on
// 5, c on 5 gives b, c, a. Text loses one separating space and the line ending and nothing else,
// so two spaces after the word leave one in the result. A # opens a comment at the start of a line
// but is plain content inside text.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptValidLineTest,
    ::testing::Values(
        ValidCase{
            "10 tap 100 200",
            {Pointer(10, Type::PointerDown, 100, 200), Pointer(11, Type::PointerUp, 100, 200)}},
        ValidCase{"3 down 1.5 2", {Pointer(3, Type::PointerDown, 1.5f, 2)}},
        ValidCase{"4 move 10 20", {Pointer(4, Type::PointerMove, 10, 20)}},
        ValidCase{"5\tup   0 0", {Pointer(5, Type::PointerUp, 0, 0)}},
        ValidCase{"1 key w down", {KeyAt(1, Key::W, true)}},
        ValidCase{"2 key Escape up", {KeyAt(2, Key::Escape, false)}},
        ValidCase{"2 key upArrow down", {KeyAt(2, Key::UpArrow, true)}},
        ValidCase{"7 pad south down", {PadAt(7, GamepadButton::South, true)}},
        ValidCase{"7 pad buttonEast up", {PadAt(7, GamepadButton::East, false)}},
        ValidCase{"8 stick -1 0.5", {StickAt(8, -1, 0.5f)}},
        ValidCase{"9 back", {KeyAt(9, Key::Escape, true), KeyAt(10, Key::Escape, false)}},
        ValidCase{"9 start", {KeyAt(9, Key::Enter, true), KeyAt(10, Key::Enter, false)}},
        ValidCase{"9 pause", {KeyAt(9, Key::P, true), KeyAt(10, Key::P, false)}},
        ValidCase{"# a comment\n\n   \n6 key p down\r\n", {KeyAt(6, Key::P, true)}},
        ValidCase{"20 key a down\n5 key b down\n5 key c down",
                  {KeyAt(5, Key::B, true), KeyAt(5, Key::C, true), KeyAt(20, Key::A, true)}},
        ValidCase{"12 text Dead", {TextAt(12, "Dead")}},
        ValidCase{"12 text Stage 5", {TextAt(12, "Stage 5")}},
        ValidCase{"3   text  two  spaces \r\n", {TextAt(3, " two  spaces ")}},
        ValidCase{"4 text # not a comment", {TextAt(4, "# not a comment")}},
        ValidCase{"5 text \u30d1\u30a4\u30ed\u30c3\u30c8 \U0001f680",
                  {TextAt(5, "\u30d1\u30a4\u30ed\u30c3\u30c8 \U0001f680")}},
        ValidCase{"", {}}));

// The error is the full message, so a change of wording in the parser has to be made here as well.
struct BadCase {
  std::string text;
  std::string error;
};

class ScriptBadLineTest : public ::testing::TestWithParam<BadCase> {};

// One bad line rejects the whole script, even when the lines before it are good, as in the case
// whose second line is just 12.
TEST_P(ScriptBadLineTest, IsRejectedWithItsLineNumber) {
  std::string error;
  EXPECT_FALSE(InputScript::Parse(GetParam().text, &error).has_value());
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptBadLineTest,
    ::testing::Values(BadCase{"x tap 1 2", "line 1: bad frame number 'x'"},
                      BadCase{"-3 tap 1 2", "line 1: bad frame number '-3'"},
                      BadCase{"9223372036854775807 tap 1 2",
                              "line 1: frame 9223372036854775807 is after the last frame a "
                              "script may use (1000000000)"},
                      BadCase{"99999999999999999999 key a down",
                              "line 1: bad frame number '99999999999999999999'"},
                      BadCase{"1 tap 1 2\n12", "line 2: missing event after the frame number"},
                      BadCase{"# intro\n\n5 jump", "line 3: unknown event 'jump'"},
                      BadCase{"1 tap 1", "line 1: 'tap' expects X Y"},
                      BadCase{"1 move 1 2 3", "line 1: 'move' expects X Y"},
                      BadCase{"1 down a 2", "line 1: bad coordinate 'a'"},
                      BadCase{"1 up 1 nan", "line 1: bad coordinate 'nan'"},
                      BadCase{"1 key w", "line 1: 'key' expects NAME down|up"},
                      BadCase{"1 key woo down", "line 1: unknown key 'woo'"},
                      BadCase{"1 key w press", "line 1: expected down or up, got 'press'"},
                      BadCase{"1 pad triangle down", "line 1: unknown gamepad button 'triangle'"},
                      BadCase{"1 pad south held", "line 1: expected down or up, got 'held'"},
                      BadCase{"1 stick 0", "line 1: 'stick' expects X Y"},
                      BadCase{"1 stick 0 1.5", "line 1: stick value out of range -1..1"},
                      BadCase{"1 stick up 1", "line 1: bad stick value 'up'"},
                      BadCase{"1 back now", "line 1: 'back' expects no arguments"},
                      BadCase{"1 text", "line 1: 'text' expects the text to type"},
                      BadCase{"1 text ", "line 1: 'text' expects the text to type"},
                      BadCase{"1 key a up\n2 text \xff\xfe", "line 2: the text is not valid UTF-8"},
                      BadCase{"1 text caf\xc3", "line 1: the text is not valid UTF-8"},
                      BadCase{"1 text \xc0\xaf", "line 1: the text is not valid UTF-8"},
                      BadCase{"1 text \xed\xa0\x80", "line 1: the text is not valid UTF-8"}));

TEST(InputScriptFile, MissingFileIsAnError) {
  std::string error;
  EXPECT_FALSE(InputScript::LoadFile("/nonexistent/dir/script.txt", &error).has_value());
  // Only the path is looked for, which leaves the rest of the message free to change.
  EXPECT_NE(error.find("/nonexistent/dir/script.txt"), std::string::npos);
}

class ScriptPlaybackTest : public InputFixture {
 protected:
  // Parses the text and gives the script away to InputSystem. Nothing is pressed until the test
  // calls Step().
  void Play(const std::string& text) {
    std::string error;
    std::optional<InputScript> script = InputScript::Parse(text, &error);
    ASSERT_TRUE(script.has_value()) << error;
    InputSystem::PlayScript(std::move(*script));
  }
};

TEST_F(ScriptPlaybackTest, TapPressesAndReleasesOnConsecutiveFrames) {
  Play("3 tap 100 200");
  Step(2);
  EXPECT_EQ(Input::touchCount(), 0);
  Step();
  ASSERT_EQ(Time::frameCount(), 3);
  EXPECT_TRUE(Input::GetMouseButtonDown(MouseButton::Left));
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  // The screen is 960 high, so y 200 from the top becomes 960 - 200 = 760 from the bottom.
  EXPECT_EQ(Input::GetTouch(0).position, Vector2(100, 760))
      << "top-left script, bottom-left engine";
  Step();
  EXPECT_TRUE(Input::GetMouseButtonUp(MouseButton::Left));
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  // The script counts as finished on the frame that delivers its last event, while the ended touch
  // is still listed.
  EXPECT_FALSE(InputSystem::isScriptPlaying());
}

// Back is down on frame 2 and up on 3. Both shorthands of frame 4 act together and are released
// together on 5.
TEST_F(ScriptPlaybackTest, ShorthandsPressTheirKeyForOneFrame) {
  Play("2 back\n4 pause\n4 start");
  Step(2);
  EXPECT_TRUE(Input::GetKeyDown(Key::Escape));
  Step();
  EXPECT_TRUE(Input::GetKeyUp(Key::Escape));
  Step();
  EXPECT_TRUE(Input::GetKeyDown(Key::P));
  EXPECT_TRUE(Input::GetKeyDown(Key::Enter));
  Step();
  EXPECT_TRUE(Input::GetKeyUp(Key::P));
  EXPECT_TRUE(Input::GetKeyUp(Key::Enter));
}

TEST_F(ScriptPlaybackTest, ScriptedGamepadAppearsOnFirstUse) {
  // The key event on frame 2 must not create a gamepad; the first pad event, on frame 3, creates
  // it and presses its button within that same step.
  Play("2 key a down\n3 pad start down\n4 stick 1 0\n5 pad start up");
  Step(2);
  EXPECT_TRUE(Input::gamepads().empty());
  Step();
  ASSERT_EQ(Input::gamepads().size(), 1u);
  EXPECT_EQ(Input::gamepads()[0].name, "Scripted Gamepad");
  // The id is read from the list, as the script has no say in it.
  const int pad = Input::gamepads()[0].id;
  EXPECT_TRUE(Input::GetButtonDown(pad, GamepadButton::Start));
  Step();
  EXPECT_EQ(Input::GetLeftStick(pad), Vector2(1, 0));
  EXPECT_TRUE(Input::GetButton(pad, GamepadButton::Start));
  Step();
  EXPECT_TRUE(Input::GetButtonUp(pad, GamepadButton::Start));
  EXPECT_EQ(Input::gamepads().size(), 1u);
}

TEST_F(ScriptPlaybackTest, TextArrivesAsOneTextEventOnItsFrame) {
  Play("2 text Stage 5\n3 text \u540d\u524d");
  Step();
  EXPECT_TRUE(Input::textEvents().empty());
  Step();
  // The space inside the text does not split it: one script line gives one entry.
  EXPECT_EQ(Input::textEvents(), (std::vector<std::string>{"Stage 5"}));
  Step();
  EXPECT_EQ(Input::textEvents(), (std::vector<std::string>{"\u540d\u524d"}));
  Step();
  EXPECT_TRUE(Input::textEvents().empty());
}

TEST_F(ScriptPlaybackTest, PointerDragMovesTouchZero) {
  Play("1 down 10 10\n2 move 30 10\n3 up 30 20");
  Step();
  Step();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(20, 0));
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  // The release carries its own position, and the touch takes it: y 20 from the top reads 960 - 20
  // = 940.
  EXPECT_EQ(Input::GetTouch(0).position, Vector2(30, 940));
}

}  // namespace
