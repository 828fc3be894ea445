/*
 * Loads the shipped bindings asset from disk, feeds it injected keys, pad buttons and stick moves,
 * and checks which actions start. The fixture collects Started callbacks in one set, and the press
 * helpers clear that set, press, step, release, step and return it. The default tables compare the
 * whole set, so an unexpected extra action fails a case just as a missing one does. Injected input
 * is always followed by Step() before a result is read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "engine/input/input_actions.h"
#include "input_fixture.h"

namespace {

using namespace Engine;
using Testing::InputFixture;

// With WT_ASSET_DIR unset the path is relative to the working directory. A variable that is set
// but empty still counts as set and gives "/Input/bindings.json".
std::string BindingsPath() {
  const char* dir = std::getenv("WT_ASSET_DIR");
  return std::string(dir != nullptr ? dir : "assets") + "/Input/bindings.json";
}

// The shipped bindings asset, with the actions pressed this frame collected
// as "Map/Action".
class BindingsAssetTest : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    std::string error;
    mAsset = InputActionAsset::FromFile(BindingsPath(), &error);
    ASSERT_NE(mAsset, nullptr) << error;
    // Performed and Canceled are dropped, so a press counts once and its release adds nothing.
    mAsset->onActionTriggered = [this](const InputAction::CallbackContext& c) {
      if (c.phase == InputActionPhase::Started) {
        mStarted.insert(c.action->actionMap()->name() + "/" + c.action->name());
      }
    };
    // PressButton and SteeringValues inject with this same id, 1, so the pad has to exist before
    // the first test event.
    InputEvents::InjectPadAdded(1, "Pad");
    Step();
  }
  void TearDown() override {
    // The asset goes before the base fixture is torn down, the reverse of the order in SetUp.
    mAsset.reset();
    InputFixture::TearDown();
  }

  // The release matters to the next call. Enter and Space both drive Desktop/Select, and if Enter
  // stayed down, Select would already be pressed and Space would start nothing.
  std::set<std::string> PressKey(Key key) {
    mStarted.clear();
    InputEvents::InjectKey(key, true);
    Step();
    InputEvents::InjectKey(key, false);
    Step();
    return mStarted;
  }

  std::set<std::string> PressButton(GamepadButton button) {
    mStarted.clear();
    InputEvents::InjectPadButton(1, button, true);
    Step();
    InputEvents::InjectPadButton(1, button, false);
    Step();
    return mStarted;
  }

  std::unique_ptr<InputActionAsset> mAsset;
  std::set<std::string> mStarted;
};

using Set = std::set<std::string>;

// An address has neither the asset directory nor the extension, and a failed load has to name the
// address in its message.
TEST(BindingsAddress, LoadsThroughTheAssetStore) {
  std::string error;
  EXPECT_NE(InputActionAsset::Load("Input/bindings", &error), nullptr) << error;
  EXPECT_EQ(InputActionAsset::Load("Input/missing", &error), nullptr);
  EXPECT_NE(error.find("Input/missing"), std::string::npos);
}

TEST_F(BindingsAssetTest, HasTheMapsAndActionsTheGameUses) {
  // ASSERT ends the test on a missing map, since the loops below dereference the result of
  // FindMap.
  for (const char* map : {"Desktop", "Gamepad", "Xbox", "PS", "Android", "iOS"}) {
    ASSERT_NE(mAsset->FindMap(map), nullptr) << map;
  }
  for (const char* map : {"Desktop", "Gamepad", "Xbox", "PS", "Android", "iOS"}) {
    for (const char* action : {"Move", "RollL", "RollR", "Pitch", "Reverse", "Back", "Start",
                               "Pause", "Select", "Navigate", "Command"}) {
      EXPECT_NE(mAsset->FindMap(map)->FindAction(action), nullptr) << map << "/" << action;
    }
  }
  for (const char* action : {"Tap", "Drag", "Dragging"}) {
    EXPECT_NE(mAsset->FindMap("Desktop")->FindAction(action), nullptr) << action;
  }
}

TEST_F(BindingsAssetTest, OnlyDesktopAndGenericGamepadStartEnabled) {
  for (const auto& map : mAsset->maps()) {
    const bool expected = map->name() == "Desktop" || map->name() == "Gamepad";
    EXPECT_EQ(map->enabled(), expected) << map->name();
  }
}

TEST_F(BindingsAssetTest, KeyboardDefaults) {
  struct Case {
    Key key;
    Set actions;
  };
  // One key may start two actions, as Enter does. Q is bound to nothing and has to leave the set
  // empty.
  const Case cases[] = {
      {Key::J, {"Desktop/RollL"}},
      {Key::L, {"Desktop/RollR"}},
      {Key::I, {"Desktop/Pitch"}},
      {Key::K, {"Desktop/Reverse"}},
      {Key::Escape, {"Desktop/Back"}},
      {Key::Enter, {"Desktop/Start", "Desktop/Select"}},
      {Key::Space, {"Desktop/Select"}},
      {Key::P, {"Desktop/Pause"}},
      {Key::F1, {"Desktop/Command"}},
      {Key::Backquote, {"Desktop/Command"}},
      {Key::W, {"Desktop/Move"}},
      {Key::UpArrow, {"Desktop/Move", "Desktop/Navigate"}},
      {Key::Q, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PressKey(c.key), c.actions) << KeyName(c.key);
  }
}

TEST_F(BindingsAssetTest, GamepadDefaults) {
  struct Case {
    GamepadButton button;
    Set actions;
  };
  const Case cases[] = {
      {GamepadButton::West, {"Gamepad/RollL"}},
      {GamepadButton::LeftShoulder, {"Gamepad/RollL"}},
      {GamepadButton::East, {"Gamepad/RollR"}},  // not Back: it rolls in flight
      {GamepadButton::RightShoulder, {"Gamepad/RollR"}},
      {GamepadButton::North, {"Gamepad/Pitch"}},
      {GamepadButton::South, {"Gamepad/Reverse", "Gamepad/Select"}},
      {GamepadButton::Back, {"Gamepad/Back"}},
      {GamepadButton::Start, {"Gamepad/Start", "Gamepad/Pause"}},
      {GamepadButton::DPadUp, {"Gamepad/Navigate"}},
      {GamepadButton::RightStick, {"Gamepad/Command"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PressButton(c.button), c.actions) << GamepadButtonName(c.button);
  }
}

TEST_F(BindingsAssetTest, FamilyMapsMirrorTheGenericGamepadMap) {
  // Left enabled, the generic map would answer South as well and add Gamepad/Reverse and
  // Gamepad/Select to the set.
  mAsset->FindMap("Gamepad")->Disable();
  mAsset->FindMap("PS")->Enable();
  EXPECT_EQ(PressButton(GamepadButton::South), (Set{"PS/Reverse", "PS/Select"}));
}

TEST_F(BindingsAssetTest, SteeringValues) {
  InputEvents::InjectKey(Key::A, true);
  Step();
  EXPECT_EQ(mAsset->FindAction("Desktop/Move")->ReadValue<Vector2>(), Vector2(-1, 0));
  // The key is let go in the same step that pushes the stick, so Desktop/Move is at rest while the
  // one stick drives both Gamepad actions.
  InputEvents::InjectKey(Key::A, false);
  InputEvents::InjectStick(1, false, {0, 1});
  Step();
  EXPECT_EQ(mAsset->FindAction("Gamepad/Move")->ReadValue<Vector2>(), Vector2(0, 1));
  EXPECT_EQ(mAsset->FindAction("Gamepad/Navigate")->ReadValue<Vector2>(), Vector2(0, 1));
  EXPECT_FALSE(mAsset->FindAction("Desktop/Move")->IsPressed());
}

}  // namespace
