/*
 * Feeds synthetic pointer and key input to the UI event system and checks which widget reacts and
 * how. The tests build rects in canvas units, turn points into pixels with Px, and pass pointer
 * phases straight to ProcessPointer. Results are read from callback counters, widget state or the
 * vertices that Draw returns. Clicks and drags take effect within the call, while fades, inertia
 * and spring-back need Step or StepSeconds to pass time. Counters run on through a test, so later
 * expectations are totals. The slider and scroll fixtures extend the basic one and share its event
 * system.
 */
#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "engine/ui/event_system.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "ui_fixture.h"

namespace {

using Engine::Button;
using Engine::Color;
using Engine::Image;
using Engine::PointerPhase;
using Engine::Vector2;

class EventSystemTest : public Testing::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    mEvents = Engine::EventSystem::GetOrCreate();
  }

  // A button whose Image spans (x, y, w, h) canvas units; counts its clicks.
  Button* MakeButton(const std::string& name, Engine::Transform* parent, Vector2 position,
                     Vector2 size, int* clicks) {
    Image* image = MakeGraphic<Image>(name, parent, position, size);
    auto* button = image->GetGameObject()->AddComponent<Button>();
    // With no fade, a state change shows its full tint at once, so colour tests can read it
    // straight after a pointer call. TintFadesOverItsDuration sets a duration again.
    button->mColors.fade_duration = 0;
    // The callback keeps the raw pointer, so the counter must live as long as the button can still
    // be clicked.
    button->onClick = [clicks] { ++*clicks; };
    return button;
  }

  // Screen pixels of a canvas point (scale 2).
  static Vector2 Px(float x, float y) { return {x * 2, y * 2}; }

  // Both phases use the same pixel with no Move between them, so the press cannot turn into a
  // drag.
  void Click(Vector2 px, int pointer = Engine::kMousePointerId) {
    mEvents->ProcessPointer(pointer, px, PointerPhase::Down);
    mEvents->ProcessPointer(pointer, px, PointerPhase::Up);
  }

  // The colour of the first vertex drawn for `image`'s quad (found by its pixel rect).
  Engine::Color32 DrawnColor(Image* image) {
    // ScreenRect gives the lower-left corner in pixels, and the first vertex at exactly that point
    // decides the colour. A graphic drawn earlier with the same corner would be picked instead, so
    // keep corners distinct in colour tests.
    const Engine::Rect px = Rt(image)->ScreenRect();
    for (const auto& list : Draw()) {
      for (const auto& v : list.vertices) {
        if (v.x == px.x && v.y == px.y) {
          return {v.r, v.g, v.b, v.a};
        }
      }
    }
    // ADD_FAILURE records the failure without leaving the function, so a zero colour is still
    // returned to the caller.
    ADD_FAILURE() << "image not drawn";
    return {};
  }

  Engine::EventSystem* mEvents = nullptr;
};

TEST_F(EventSystemTest, GetOrCreateReturnsTheCurrentSystem) {
  EXPECT_EQ(Engine::EventSystem::current(), mEvents);
  EXPECT_EQ(Engine::EventSystem::GetOrCreate(), mEvents);
}

// The buttons span 0..100 and 50..150 on both axes. The point (75, 75) lies in both, and the later
// sibling takes it; (25, 25) lies in the first one alone.
TEST_F(EventSystemTest, ClickReachesOnlyTheTopMostButton) {
  int below = 0, above = 0;
  MakeButton("below", Root(), {0, 0}, {100, 100}, &below);
  MakeButton("above", Root(), {50, 50}, {100, 100}, &above);

  Click(Px(75, 75));  // where they overlap
  EXPECT_EQ(above, 1);
  EXPECT_EQ(below, 0);

  Click(Px(25, 25));  // only the lower one
  EXPECT_EQ(above, 1);
  EXPECT_EQ(below, 1);

  Click(Px(300, 300));  // nothing there
  EXPECT_EQ(above + below, 2);
}

// The base button is created last and covers the same area, so creation order alone would favour
// it. The popup canvas has to win through its sorting value of 5.
TEST_F(EventSystemTest, HigherSortingCanvasWinsOverHierarchyOrder) {
  Engine::Canvas* popup = MakeCanvas("popup", 5);
  int in_popup = 0, in_base = 0;
  MakeButton("popup_button", popup->GetTransform(), {0, 0}, {100, 100}, &in_popup);
  MakeButton("base_button", Root(), {0, 0}, {100, 100}, &in_base);
  Click(Px(50, 50));
  EXPECT_EQ(in_popup, 1);
  EXPECT_EQ(in_base, 0);
}

// Three switches are tested one at a time: the button's own flag, a CanvasGroup on its object, and
// the component's enabled state. Each is restored before the next is turned off, so a zero count
// can be blamed on a single cause.
TEST_F(EventSystemTest, NonInteractableOrDisabledButtonGetsNoClick) {
  int clicks = 0;
  Button* button = MakeButton("button", Root(), {0, 0}, {100, 100}, &clicks);

  button->mInteractable = false;
  Click(Px(50, 50));
  EXPECT_EQ(clicks, 0);

  button->mInteractable = true;
  auto* group = button->GetGameObject()->AddComponent<Engine::CanvasGroup>();
  group->mInteractable = false;
  Click(Px(50, 50));
  EXPECT_EQ(clicks, 0);

  group->mInteractable = true;
  button->SetEnabled(false);
  Click(Px(50, 50));
  EXPECT_EQ(clicks, 0);

  // With all three switches back on, the same point clicks, which shows that the zeros above did
  // not come from a missed position.
  button->SetEnabled(true);
  Click(Px(50, 50));
  EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, PressOnOneButtonAndReleaseOnAnotherGivesNoClick) {
  int a = 0, b = 0;
  MakeButton("a", Root(), {0, 0}, {100, 100}, &a);
  MakeButton("b", Root(), {200, 0}, {100, 100}, &b);
  mEvents->ProcessPointer(0, Px(50, 50), PointerPhase::Down);
  mEvents->ProcessPointer(0, Px(250, 50), PointerPhase::Move);
  mEvents->ProcessPointer(0, Px(250, 50), PointerPhase::Up);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);

  // Leaving and coming back before the release still clicks.
  mEvents->ProcessPointer(0, Px(50, 50), PointerPhase::Down);
  // The pointer is outside the button at (400, 400) but is back inside at (60, 50) on release.
  // What counts is where the release lands, not the path taken to it.
  mEvents->ProcessPointer(0, Px(400, 400), PointerPhase::Move);
  mEvents->ProcessPointer(0, Px(60, 50), PointerPhase::Up);
  EXPECT_EQ(a, 1);

  // A cancelled press never clicks.
  mEvents->ProcessPointer(0, Px(50, 50), PointerPhase::Down);
  mEvents->ProcessPointer(0, Px(50, 50), PointerPhase::Cancel);
  EXPECT_EQ(a, 1);
}

// The icon covers 10..30 on both axes and has no click handler. The point (15, 15) hits it first,
// so the click must travel up the hierarchy to the button.
TEST_F(EventSystemTest, ChildGraphicPassesTheClickToItsButton) {
  int clicks = 0;
  Button* button = MakeButton("button", Root(), {0, 0}, {100, 100}, &clicks);
  MakeGraphic<Image>("icon", Rt(button), {10, 10}, {20, 20});
  Click(Px(15, 15));
  EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, RaycastTargetsBlockAndNonTargetsPassThrough) {
  int clicks = 0;
  MakeButton("button", Root(), {0, 0}, {100, 100}, &clicks);
  // The cover is a sibling of the button, not its child, so a press it catches has no route up to
  // the button.
  Image* cover = MakeGraphic<Image>("cover", Root(), {0, 0}, {100, 100});

  Click(Px(50, 50));  // the cover catches the press and has no handler
  EXPECT_EQ(clicks, 0);

  cover->mRaycastTarget = false;
  Click(Px(50, 50));
  EXPECT_EQ(clicks, 1);

  // The flag is switched back on so that the CanvasGroup alone must let the second click through,
  // bringing the total to 2.
  cover->mRaycastTarget = true;
  cover->GetGameObject()->AddComponent<Engine::CanvasGroup>()->mBlocksRaycasts = false;
  Click(Px(50, 50));
  EXPECT_EQ(clicks, 2);
}

// The button spans x 50..150 but the mask ends at 100. The point at 120 is inside the button and
// outside the mask, while 80 is inside both.
TEST_F(EventSystemTest, MaskedOutButtonCannotBeHit) {
  auto* viewport = MakeRect("viewport", Root(), {0, 0}, {100, 100});
  viewport->GetGameObject()->AddComponent<Engine::RectMask2D>();
  int clicks = 0;
  MakeButton("button", viewport, {50, 0}, {100, 100}, &clicks);  // half outside
  Click(Px(120, 50));
  EXPECT_EQ(clicks, 0);
  Click(Px(80, 50));
  EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, HoverAndPressTintTheTargetGraphic) {
  int clicks = 0;
  Button* button = MakeButton("button", Root(), {0, 0}, {100, 100}, &clicks);
  button->mColors.highlighted = {1.0f, 0.5f, 0.5f, 1};
  button->mColors.pressed = {0.2f, 0.2f, 0.2f, 1};
  auto* image = button->GetComponent<Image>();
  // A white image leaves the tint unchanged when the two are multiplied, so the drawn colour is
  // the state colour itself: 0.5 becomes 128 and 0.2 becomes 51 in 8 bits.
  image->mColor = {1, 1, 1, 1};
  Step();

  EXPECT_EQ(DrawnColor(image), (Engine::Color32{255, 255, 255, 255}));
  mEvents->ProcessPointer(Engine::kMousePointerId, Px(50, 50), PointerPhase::Move);
  EXPECT_EQ(DrawnColor(image), (Engine::Color32{255, 128, 128, 255}));
  EXPECT_TRUE(mEvents->IsPointerOverUi());

  mEvents->ProcessPointer(Engine::kMousePointerId, Px(50, 50), PointerPhase::Down);
  EXPECT_EQ(DrawnColor(image), (Engine::Color32{51, 51, 51, 255}));

  mEvents->ProcessPointer(Engine::kMousePointerId, Px(50, 50), PointerPhase::Up);
  mEvents->ProcessPointer(Engine::kMousePointerId, Px(300, 300), PointerPhase::Move);
  // Still selected after the click: the selected colour.
  EXPECT_EQ(DrawnColor(image), button->mColors.selected.ToRGBA8());
  EXPECT_FALSE(mEvents->IsPointerOverUi());

  button->mInteractable = false;
  // The flag is written as a plain field, so a frame is stepped to let the button take up its
  // disabled state before the colour is read.
  Step();
  EXPECT_EQ(DrawnColor(image), button->mColors.disabled.ToRGBA8());
}

// Red goes from 255 to 0 in 0.2 s, so about half remains after 0.1 s. The wide bounds of 60 and
// 200 leave room for frame rounding. The next 0.2 s runs past the end, where the value must be
// exactly 0.
TEST_F(EventSystemTest, TintFadesOverItsDuration) {
  int clicks = 0;
  Button* button = MakeButton("button", Root(), {0, 0}, {100, 100}, &clicks);
  button->mColors.highlighted = {0, 0, 0, 1};
  button->mColors.fade_duration = 0.2f;
  auto* image = button->GetComponent<Image>();
  Step();
  mEvents->ProcessPointer(Engine::kMousePointerId, Px(50, 50), PointerPhase::Move);
  StepSeconds(0.1);
  const int mid = DrawnColor(image).r;
  EXPECT_GT(mid, 60);
  EXPECT_LT(mid, 200);
  StepSeconds(0.2);
  EXPECT_EQ(DrawnColor(image).r, 0);
}

// Pointer 3 stands for a finger. Its release happens over the button and still clicks, yet the
// button must stop counting it as inside, since a lifted finger has no position to hover at.
TEST_F(EventSystemTest, TouchHoverEndsWhenTheFingerLifts) {
  int clicks = 0;
  Button* button = MakeButton("button", Root(), {0, 0}, {100, 100}, &clicks);
  mEvents->ProcessPointer(3, Px(50, 50), PointerPhase::Down);
  EXPECT_TRUE(button->IsPointerInside());
  mEvents->ProcessPointer(3, Px(50, 50), PointerPhase::Up);
  EXPECT_FALSE(button->IsPointerInside());
  EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, SubmitClicksTheSelectedButton) {
  int clicks = 0;
  Button* button = MakeButton("button", Root(), {0, 0}, {100, 100}, &clicks);
  // Nothing is selected yet, so there is no target and Submit reports that it did nothing.
  EXPECT_FALSE(mEvents->Submit());
  mEvents->SetSelected(button->GetGameObject());
  EXPECT_EQ(mEvents->CurrentSelected(), button->GetGameObject());
  EXPECT_TRUE(mEvents->Submit());
  EXPECT_TRUE(mEvents->ProcessKey(Engine::UiKey::Enter));
  // One click comes from the direct Submit call and one from the Enter key, which takes the same
  // effect through ProcessKey.
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(mEvents->ProcessKey(Engine::UiKey::Left));

  Click(Px(400, 400));  // pressing empty space deselects
  EXPECT_EQ(mEvents->CurrentSelected(), nullptr);
}

// The exception must not leave ProcessPointer, and its message must reach the log so that a
// failing handler can still be noticed.
TEST_F(EventSystemTest, HandlerExceptionIsLoggedAndContained) {
  int clicks = 0;
  Button* button = MakeButton("button", Root(), {0, 0}, {100, 100}, &clicks);
  button->onClick = [] { throw std::runtime_error("boom"); };
  EXPECT_NO_THROW(Click(Px(50, 50)));
  EXPECT_TRUE(LogContains("boom"));
}

TEST_F(EventSystemTest, ToggleFlipsAndGroupKeepsOneOn) {
  auto* group = MakeRect("group", Root(), {0, 0}, {10, 10})
                    ->GetGameObject()
                    ->AddComponent<Engine::ToggleGroup>();
  std::vector<Engine::Toggle*> toggles;
  // Sized before the loop because the callbacks hold a reference to the vector and index into it.
  // The loop variable is captured by value, so each toggle keeps its own index.
  std::vector<int> changes(3, 0);
  for (int i = 0; i < 3; ++i) {
    Image* bg = MakeGraphic<Image>("toggle", Root(), {i * 100.0f, 0}, {80, 80});
    auto* toggle = bg->GetGameObject()->AddComponent<Engine::Toggle>();
    toggle->mGraphic = MakeGraphic<Image>("check", Rt(bg), {20, 20}, {40, 40});
    toggle->mGroup = group;
    toggle->onValueChanged = [&changes, i](bool) { ++changes[i]; };
    toggles.push_back(toggle);
  }
  // The starting state is set silently, so the change counts below come from clicks alone.
  toggles[0]->SetIsOnWithoutNotify(true);

  Click(Px(140, 40));
  EXPECT_TRUE(toggles[1]->IsOn());
  EXPECT_FALSE(toggles[0]->IsOn());
  // One click causes two notifications: toggle 1 turns on and the group turns toggle 0 off. Toggle
  // 2 was not on and hears nothing.
  EXPECT_EQ(changes, (std::vector<int>{1, 1, 0}));
  EXPECT_TRUE(toggles[1]->mGraphic->Enabled());
  EXPECT_FALSE(toggles[0]->mGraphic->Enabled());

  // The check graphic now covers the clicked point, at 20..60 within the toggle, so the press
  // reaches the toggle through its child.
  Click(Px(140, 40));  // the group does not allow switching the last one off
  EXPECT_TRUE(toggles[1]->IsOn());
  group->mAllowSwitchOff = true;
  Click(Px(140, 40));
  EXPECT_FALSE(toggles[1]->IsOn());
  EXPECT_EQ(group->ActiveToggle(), nullptr);
}

// Adds a slider whose value v puts the handle's centre at x = 200 * v units, and records each
// reported value in order.
class SliderTest : public EventSystemTest {
 protected:
  // A 200x20 slider at (0, 0) with a fill area and a 20-unit handle.
  void SetUp() override {
    EventSystemTest::SetUp();
    Image* background = MakeGraphic<Image>("slider", Root(), {0, 0}, {200, 20});
    mSlider = background->GetGameObject()->AddComponent<Engine::Slider>();
    auto* fill_area = MakeRect("fill_area", Rt(background), {0, 0}, {0, 0});
    fill_area->SetFullStretch();
    auto* fill = MakeRect("fill", fill_area, {0, 0}, {0, 0});
    // With no size of its own, the fill's edges lie exactly on its anchors, so the anchors alone
    // describe the filled part.
    fill->mSizeDelta = {};
    fill->GetGameObject()->AddComponent<Image>()->mRaycastTarget = false;
    auto* handle_area = MakeRect("handle_area", Rt(background), {0, 0}, {0, 0});
    handle_area->SetFullStretch();
    auto* handle = MakeRect("handle", handle_area, {0, 0}, {20, 0});
    // A centred pivot puts the middle of the 20-unit handle on its anchor, so it reaches 10 units
    // to either side.
    handle->mPivot = {0.5f, 0.5f};
    handle->GetGameObject()->AddComponent<Image>();
    mSlider->mFillRect = fill;
    mSlider->mHandleRect = handle;
    mSlider->onValueChanged = [this](float v) { mChanges.push_back(v); };
    Step();
  }

  Engine::Slider* mSlider = nullptr;
  std::vector<float> mChanges;
};

// The value is the pointer's x divided by 200: 50 gives 0.25, 55 gives 0.275 and 150 gives 0.75,
// while 400 is clamped to 1. The handle starts around x = 0, so the press misses it and jumps.
// Those four changes are reported, and the release adds none.
TEST_F(SliderTest, PressAndDragSetTheValue) {
  mEvents->ProcessPointer(0, Px(50, 10), PointerPhase::Down);
  EXPECT_NEAR(mSlider->Value(), 0.25f, 1e-4);
  mEvents->ProcessPointer(0, Px(55, 10), PointerPhase::Move);  // below the drag threshold
  EXPECT_NEAR(mSlider->Value(), 0.275f, 1e-4);
  mEvents->ProcessPointer(0, Px(150, 10), PointerPhase::Move);
  EXPECT_NEAR(mSlider->Value(), 0.75f, 1e-4);
  mEvents->ProcessPointer(0, Px(400, 10), PointerPhase::Move);  // beyond the end
  EXPECT_FLOAT_EQ(mSlider->Value(), 1.0f);
  mEvents->ProcessPointer(0, Px(400, 10), PointerPhase::Up);
  EXPECT_EQ(mChanges.size(), 4u);

  // Fill and handle follow.
  EXPECT_FLOAT_EQ(mSlider->mFillRect->mAnchorMax.x, 1.0f);
  EXPECT_FLOAT_EQ(mSlider->mHandleRect->mAnchorMin.x, 1.0f);
}

// The handle covers 90..110, so a press at 106 grabs it 6 units off centre and that offset is
// kept. Moving to 126 puts the centre at 120, and 120 / 200 = 0.6. No frame is stepped after
// SetValue, so the press must already see the handle's new place; otherwise it would jump to 0.53.
TEST_F(SliderTest, PressOnTheHandleDoesNotJump) {
  mSlider->SetValue(0.5f);  // handle centred at x = 100 units
  mChanges.clear();
  mEvents->ProcessPointer(0, Px(106, 10), PointerPhase::Down);
  EXPECT_FLOAT_EQ(mSlider->Value(), 0.5f);
  mEvents->ProcessPointer(0, Px(126, 10), PointerPhase::Move);
  EXPECT_NEAR(mSlider->Value(), 0.6f, 1e-4);
}

TEST_F(SliderTest, WholeNumbersRangeAndDirection) {
  mSlider->mMinValue = 0;
  mSlider->mMaxValue = 10;
  mSlider->mWholeNumbers = true;
  mSlider->mDirection = Engine::SliderDirection::RightToLeft;
  // On a 0..10 range three quarters is 7.5, which rounds to 8.
  Click(Px(50, 10));  // a quarter from the left is three quarters of the way from the right
  EXPECT_FLOAT_EQ(mSlider->Value(), 8.0f);
  mSlider->SetValue(42);
  EXPECT_FLOAT_EQ(mSlider->Value(), 10.0f);
  // Right to left, the fill grows from the right edge, so at the maximum its left anchor has
  // reached 0.
  EXPECT_FLOAT_EQ(mSlider->mFillRect->mAnchorMin.x, 0.0f);
}

TEST_F(SliderTest, NonInteractableSliderIgnoresDrags) {
  mSlider->mInteractable = false;
  mEvents->ProcessPointer(0, Px(50, 10), PointerPhase::Down);
  mEvents->ProcessPointer(0, Px(150, 10), PointerPhase::Move);
  mEvents->ProcessPointer(0, Px(150, 10), PointerPhase::Up);
  EXPECT_FLOAT_EQ(mSlider->Value(), 0.0f);
  EXPECT_TRUE(mChanges.empty());
}

// Sets up a vertical list with 1000 - 300 = 700 units of travel. A vertical anchored position of 0
// shows the top of the list and 700 shows its end, with larger values moving the content up.
class ScrollRectTest : public EventSystemTest {
 protected:
  // A 100x300 viewport at (100, 100) with a 100x1000 list anchored to its top.
  void SetUp() override {
    EventSystemTest::SetUp();
    Image* view = MakeGraphic<Image>("view", Root(), {100, 100}, {100, 300});
    mScroll = view->GetGameObject()->AddComponent<Engine::ScrollRect>();
    mScroll->mHorizontal = false;
    mContent = MakeRect("content", Rt(view), {0, 0}, {100, 1000});
    mContent->mAnchorMin = {0, 1};
    mContent->mAnchorMax = {1, 1};
    mContent->mPivot = {0.5f, 1};
    mContent->mSizeDelta = {0, 1000};
    mScroll->mContent = mContent;
    // The item fills the top 100 units of the content, which places it at y 300..400 on the canvas
    // when the list is unscrolled.
    mButton = MakeButton("item", mContent, {0, 900}, {100, 100}, &mClicks);
    Rt(mButton)->mAnchorMin = Rt(mButton)->mAnchorMax = {0, 0};
    Step();
  }

  // Moves the pointer in equal parts with a frame after each, so the scroll rect has elapsed time
  // to derive a velocity from. The last move already lands on the end point, so the release adds
  // no distance.
  void Drag(Vector2 from, Vector2 to, int steps) {
    mEvents->ProcessPointer(0, from, PointerPhase::Down);
    for (int i = 1; i <= steps; ++i) {
      mEvents->ProcessPointer(0, from + (to - from) * (static_cast<float>(i) / steps),
                              PointerPhase::Move);
      Step();
    }
    mEvents->ProcessPointer(0, to, PointerPhase::Up);
  }

  Engine::ScrollRect* mScroll = nullptr;
  Engine::RectTransform* mContent = nullptr;
  Button* mButton = nullptr;
  int mClicks = 0;
};

// The press starts on the item, but once the drag scrolls the list the button must lose its click.
// Moving 100 of 700 units takes the normalized position from 1 to about 0.857.
TEST_F(ScrollRectTest, DraggingMovesContentAndCancelsTheClick) {
  EXPECT_NEAR(mScroll->VerticalNormalizedPosition(), 1.0f, 1e-4);
  Drag(Px(150, 350), Px(150, 450), 5);  // drag up 100 units, starting on the item
  EXPECT_EQ(mClicks, 0);
  EXPECT_NEAR(mContent->mAnchoredPosition.y, 100, 1e-3);  // follows the finger exactly
  EXPECT_LT(mScroll->VerticalNormalizedPosition(), 1.0f);
}

TEST_F(ScrollRectTest, InertiaCarriesOnAndStops) {
  Drag(Px(150, 150), Px(150, 300), 3);
  const float released = mContent->mAnchoredPosition.y;
  EXPECT_GT(mScroll->Velocity().y, 0);
  // No pointer is down in these frames, so any further movement comes from the velocity left at
  // release.
  Step(10);
  EXPECT_GT(mContent->mAnchoredPosition.y, released);
  StepSeconds(5);
  EXPECT_FLOAT_EQ(mScroll->Velocity().y, 0);
  EXPECT_LE(mContent->mAnchoredPosition.y, 700.001f);  // never left beyond the end for long
}

// The list is already at its top, so a pull of 200 units goes wholly past the limit. The content
// must follow by less than half of it, then return to within half a unit of 0.
TEST_F(ScrollRectTest, ElasticPullPastTheTopSpringsBack) {
  Drag(Px(150, 300), Px(150, 100), 4);  // pull down: content above its start
  EXPECT_LT(mContent->mAnchoredPosition.y, 0);
  EXPECT_GT(mContent->mAnchoredPosition.y, -100);  // rubber band shows less than the pull
  StepSeconds(2);
  EXPECT_NEAR(mContent->mAnchoredPosition.y, 0, 0.5f);
}

// Normalized positions run from the bottom up: 0 is the full 700 units of scroll, 0.5 is 350, and
// 1 is the top.
TEST_F(ScrollRectTest, NormalizedPositionMovesContent) {
  mScroll->SetVerticalNormalizedPosition(0);
  EXPECT_NEAR(mContent->mAnchoredPosition.y, 700, 1e-3);
  mScroll->SetVerticalNormalizedPosition(0.5f);
  EXPECT_NEAR(mContent->mAnchoredPosition.y, 350, 1e-3);
  EXPECT_NEAR(mScroll->VerticalNormalizedPosition(), 0.5f, 1e-4);
}

// The viewport at (100, 100) sized 100x300 is (200, 200, 200, 600) in pixels. One command in the
// first draw list with exactly that clip is enough.
TEST_F(ScrollRectTest, ViewportClipsTheContent) {
  const auto lists = Draw();
  bool clipped = false;
  for (const auto& cmd : lists[0].commands) {
    clipped = clipped || (cmd.has_clip && cmd.clip == Engine::Rect(200, 200, 200, 600));
  }
  EXPECT_TRUE(clipped);
}

}  // namespace
