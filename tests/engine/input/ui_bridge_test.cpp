/*
 * Checks that injected mouse, touch, key and text input reaches the UI, and that a focused text
 * field keeps keys from input actions. SetUp builds a canvas with a click target and a text field
 * and makes sure an EventSystem exists. The tests then queue input through InputEvents and call
 * Step() to have it delivered, and read the result from the click counter, the field's text or an
 * action callback.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/input/input_actions.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "input_fixture.h"

namespace {

using namespace Engine;
using Testing::InputFixture;

// Records how many clicks arrived and which pointer made the last one, which lets the tests tell a
// mouse click from a touch.
class ClickCounter : public Behaviour, public IPointerClickHandler {
 public:
  void OnPointerClick(PointerEventData& event) override {
    ++mClicks;
    mLastPointer = event.pointer_id;
  }
  int mClicks = 0;
  int mLastPointer = 0;
};

// An overlay canvas over the whole 540x960 screen with a 200x100 target at
// (100, 100) and a text field, both measured from the bottom-left.
class UiBridgeTest : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    auto* canvas_object = GameObject::Create<RectTransform>("Canvas");
    canvas_object->AddComponent<Canvas>()->mRenderMode = CanvasRenderMode::ScreenSpaceOverlay;
    Transform* root = canvas_object->GetTransform();

    GameObject* target = MakeRect("Target", root, {100, 100}, {200, 100});
    target->AddComponent<Image>();
    mClicks = target->AddComponent<ClickCounter>();

    GameObject* field = MakeRect("Field", root, {100, 600}, {300, 60});
    field->AddComponent<Image>();
    mField = field->AddComponent<InputField>();

    ASSERT_NE(EventSystem::GetOrCreate(), nullptr);
  }

  static GameObject* MakeRect(const std::string& name, Transform* parent, Vector2 position,
                              Vector2 size) {
    auto* go = GameObject::Create<RectTransform>(name, parent);
    auto* rt = dynamic_cast<RectTransform*>(go->GetTransform());
    // With both anchors and the pivot at the bottom-left corner, the position is that of the
    // rect's own corner and the size delta is its full size. The target thus covers x 100 to 300
    // and y 100 to 200.
    rt->mAnchorMin = rt->mAnchorMax = rt->mPivot = {0, 0};
    rt->mAnchoredPosition = position;
    rt->mSizeDelta = size;
    return go;
  }

  // The press and the release go into separate steps, so the UI sees the button held before it is
  // let go. The move comes first so that the pointer is already in place.
  void Click(Vector2 at) {
    InputEvents::InjectMouseMove(at);
    InputEvents::InjectMouseButton(MouseButton::Left, true, at);
    Step();
    InputEvents::InjectMouseButton(MouseButton::Left, false, at);
    Step();
  }

  ClickCounter* mClicks = nullptr;
  InputField* mField = nullptr;
};

TEST_F(UiBridgeTest, MouseClicksReachTheUiAsTheMousePointer) {
  Click({150, 150});
  EXPECT_EQ(mClicks->mClicks, 1);
  EXPECT_EQ(mClicks->mLastPointer, kMousePointerId);
  // x = 350 is 50 past the target's right edge at 300, while y is inside its range, so the count
  // stays at 1.
  Click({350, 150});
  EXPECT_EQ(mClicks->mClicks, 1) << "a click beside the target";
}

TEST_F(UiBridgeTest, TouchesReachTheUiByFingerId) {
  InputEvents::SetTouchScreenPresent(true);
  InputEvents::InjectTouch(900, TouchPhase::Began, {120, 180});
  Step();
  InputEvents::InjectTouch(900, TouchPhase::Ended, {120, 180});
  Step();
  EXPECT_EQ(mClicks->mClicks, 1);
  // The handler sees pointer id 0 for this first touch, not the raw finger id 900.
  EXPECT_EQ(mClicks->mLastPointer, 0);
}

TEST_F(UiBridgeTest, FocusedFieldTakesTextAndKeysAndSilencesKeyBindings) {
  std::string error;
  // Fire is bound to J, the key typed into the field below, so the same press could reach both the
  // field and the action.
  auto asset = InputActionAsset::FromJson(R"({"maps": [{"name": "M", "actions": [
      {"name": "Fire", "type": "button", "bindings": ["<Keyboard>/j"]}]}]})",
                                          &error);
  ASSERT_NE(asset, nullptr) << error;
  int fired = 0;
  asset->FindAction("Fire")->started = [&](const InputAction::CallbackContext&) { ++fired; };

  mField->ActivateInputField();
  // Checked before any Step(), so activation itself must switch text entry on.
  EXPECT_TRUE(Input::isTextInputActive()) << "focus starts platform text entry";
  // Characters come from the text event alone: the J key press adds no second letter. The field
  // holds "jk" until Backspace removes the k and leaves "j".
  InputEvents::InjectText("jk");
  InputEvents::InjectKey(Key::J, true);
  Step();
  InputEvents::InjectKey(Key::Backspace, true);
  Step();
  EXPECT_EQ(mField->GetText(), "j");
  EXPECT_EQ(fired, 0);

  mField->DeactivateInputField();
  EXPECT_FALSE(Input::isTextInputActive());
  // J is still down from the first half, so it is released first; otherwise the next press would
  // not be a fresh one.
  InputEvents::InjectKey(Key::J, false);
  Step();
  InputEvents::InjectKey(Key::J, true);
  Step();
  EXPECT_EQ(fired, 1) << "keys reach the actions again";
}

// The field is never activated here, so neither the character nor the Backspace may change its
// empty text.
TEST_F(UiBridgeTest, TextWithoutFocusIsNotTyped) {
  InputEvents::InjectText("x");
  InputEvents::InjectKey(Key::Backspace, true);
  Step();
  EXPECT_EQ(mField->GetText(), "");
}

}  // namespace
