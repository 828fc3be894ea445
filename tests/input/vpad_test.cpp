/*
 * Drives the on-screen stick with injected finger touches, move-callback input and arrow presses,
 * then checks where the stick ends up. Each step injects at most one touch event, runs one frame
 * of the app and then ticks the pad, so a drag shows in the stick within the same step. Finger
 * drags move the stick directly, while callback and arrow input set a target that the stick
 * approaches over several frames. A table test at the end checks the rotation angle the sensor
 * derives from gravity.
 */
#include "input/vpad.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/manager.h"
#include "debug/command.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/input/input_events.h"
#include "engine/input/input_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "input/player_input_receiver.h"
#include "input/sensor.h"
#include "input/touch.h"
#include "mission/game_view.h"
#include "support/app_fixture.h"

namespace {

using Engine::InputEvents;
using Engine::TouchPhase;
using Engine::Vector2;
using Engine::Vector3;

constexpr float kEps = 1e-4f;

// The in-game pad on a 540x960 overlay canvas (one canvas unit per pixel,
// origin at the centre), fed by injected touches through the hub's input
// receiver. The pad is stepped by hand after each frame, so that it always
// sees the receiver's drag of that frame.
class VPadTest : public Testing::AppFixture {
 protected:
  // Input state is reset before the world is built and again before it is torn down, so a finger
  // left down by one test does not reach the next.
  void SetUp() override {
    Engine::InputSystem::Reset();
    AppFixture::SetUp();
    Engine::Screen::SetSize(540, 960);
    Engine::InputSystem::Install(*mWorld);
    InputEvents::SetTouchScreenPresent(true);
    Game::RegisterViewTemplates();

    auto* canvas_go = Engine::GameObject::Create<Engine::RectTransform>("Canvas");
    auto* canvas = canvas_go->AddComponent<Engine::Canvas>();
    canvas->mRenderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
    auto* scaler = canvas_go->AddComponent<Engine::CanvasScaler>();
    scaler->mReferenceResolution = {540, 960};
    mPad = App::VPad::Create(canvas_go->GetTransform());
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null pad or
    // touch area.
    ASSERT_NE(mPad, nullptr);
    ASSERT_NE(mPad->Touch(), nullptr);
    // With the component disabled, the explicit Tick() in Frame() is what advances the pad; a
    // second update in the same frame would apply a drag or a follow step twice.
    mPad->SetEnabled(false);
    mTouch = mPad->Touch();
    mTouch->mRectMin = {-270, -480};
    mTouch->mRectMax = {0, 0};  // the lower-left quarter: x < 270, y < 480 in pixels
    // 100 pixels of finger travel count as a drag of 1, which both sensitivities multiply: 30
    // pixels give 0.3 * 0.5 * 1.0 = 0.15 on the stick.
    mPad->Sensitivity = 0.5f;
    mPad->mDragSensitivity = 1.0f;
    Frame();
  }

  void TearDown() override {
    Engine::InputSystem::Reset();
    AppFixture::TearDown();
  }

  // One frame of input, then one pad update.
  void Frame() {
    Step();
    mPad->Tick();
  }
  // Positions are absolute pixels, and the last one is kept so that MoveBy() can add to it. Up()
  // ends the touch at that same point, so the release itself adds no drag.
  void Finger(TouchPhase phase, Vector2 pixels) {
    mFingerAt = pixels;
    InputEvents::InjectTouch(1, phase, pixels);
    Frame();
  }
  void Down(Vector2 pixels) { Finger(TouchPhase::Began, pixels); }
  void MoveBy(Vector2 delta) { Finger(TouchPhase::Moved, mFingerAt + delta); }
  void Up() { Finger(TouchPhase::Ended, mFingerAt); }

  App::VPad* mPad = nullptr;
  App::Input::Touch* mTouch = nullptr;
  Vector2 mFingerAt;
};

void ExpectNear(Vector2 actual, Vector2 expected) {
  EXPECT_NEAR(actual.x, expected.x, kEps);
  EXPECT_NEAR(actual.y, expected.y, kEps);
}

TEST_F(VPadTest, FingerDragMovesTheStickBySensitivityTimesGain) {
  struct Case {
    float sensitivity;
    float gain;
    Vector2 pixels;  // one frame's movement
    Vector2 stick;
  };
  // The last row multiplies both settings: 0.8 * 0.5 = 0.4, so -40 and 30 pixels become -0.16 and
  // 0.12.
  const Case cases[] = {
      {0.5f, 1.0f, {30, 0}, {0.15f, 0}},  // 0.3 drag at the default setting
      {1.0f, 2.0f, {0, -20}, {0, -0.4f}},
      {0.5f, 1.0f, {100, 0}, {0.5f, 0}},  // 100 pixels: half the radius
      {0.8f, 0.5f, {-40, 30}, {-0.16f, 0.12f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "S " << c.sensitivity << " gain " << c.gain);
    mPad->Sensitivity = c.sensitivity;
    mPad->mDragSensitivity = c.gain;
    Down({100, 200});
    ASSERT_TRUE(mPad->IsTouching());
    MoveBy(c.pixels);
    ExpectNear(mPad->StickPos(), c.stick);
    // A finger drag has no lag: stick and target agree in the very frame of the movement, unlike
    // the move input and arrows below.
    ExpectNear(mPad->StickPosTarget(), c.stick);
    Up();
    ExpectNear(mPad->StickPos(), {0, 0});
  }
}

TEST_F(VPadTest, StickAccumulatesHoldsWhileRestingAndSnapsBackOnRelease) {
  Down({100, 200});
  MoveBy({20, 0});
  MoveBy({20, 10});
  ExpectNear(mPad->StickPos(), {0.2f, 0.05f});
  // Frames without a touch event must add nothing. If the last delta were applied again, the stick
  // would creep by 0.1 a frame.
  for (int i = 0; i < 5; ++i) {
    Frame();  // the finger rests
  }
  ExpectNear(mPad->StickPos(), {0.2f, 0.05f});
  EXPECT_NEAR(mPad->Vec().x, 0.2f, kEps);
  Up();
  ExpectNear(mPad->StickPos(), {0, 0});
  EXPECT_FALSE(mPad->IsTouching());
}

TEST_F(VPadTest, DragBeyondTheRimStaysOnTheRimInTheDragDirection) {
  mPad->Sensitivity = 1.0f;
  Down({20, 20});
  // The first step already reaches the rim at (0.6, 0.8), and the other two push straight
  // outwards. The finger ends at (200, 260), still inside the rectangle, so the touch is not
  // released.
  const Vector2 steps[] = {{60, 80}, {60, 80}, {60, 80}};  // 0.6, 0.8 per frame
  for (Vector2 s : steps) {
    MoveBy(s);
    EXPECT_LE(mPad->StickPos().Magnitude(), 1.0f + kEps);
  }
  ExpectNear(mPad->StickPos(), {0.6f, 0.8f});
  // The overshoot is not stored: -100 pixels at sensitivity 1 take x from 0.6 to -0.4 at once. An
  // unclamped sum of (1.8, 2.4) would still be at x 0.8.
  MoveBy({-100, 0});  // back inside the disc from the rim
  ExpectNear(mPad->StickPos(), {-0.4f, 0.8f});
}

TEST_F(VPadTest, LeavingTheRectReleasesAndReturningSteersFromTheCentre) {
  Down({200, 300});
  MoveBy({30, 0});
  ExpectNear(mPad->StickPos(), {0.15f, 0});
  MoveBy({60, 0});  // x 290 px: right of the rectangle
  EXPECT_FALSE(mPad->IsTouching());
  ExpectNear(mPad->StickPos(), {0, 0});
  MoveBy({-60, 0});  // back inside
  EXPECT_TRUE(mPad->IsTouching());
  // The re-entry frame's own -60 pixels count, from the centre: -0.6 * 0.5 = -0.3. The 0.15 held
  // before leaving is not added back.
  ExpectNear(mPad->StickPos(), {-0.3f, 0});
}

TEST_F(VPadTest, BorderPointsAreOutside) {
  struct Case {
    Vector2 pos;
    bool inside;
  };
  // Positions here are canvas units, not pixels. A point exactly on an edge (x 0 or -270, y 0 or
  // -480) is outside, while 0.01 in from the corner is inside.
  const Case cases[] = {
      {{-100, -100}, true},  {{0, -100}, false},       {{-100, 0}, false},  {{-270, -100}, false},
      {{-100, -480}, false}, {{-0.01f, -0.01f}, true}, {{10, -100}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mTouch->IsInRange(c.pos), c.inside) << c.pos.x << ", " << c.pos.y;
  }
}

TEST_F(VPadTest, TouchPositionsAreCanvasUnitsFromTheCentre) {
  // Half the canvas size is subtracted: 100 - 270 = -170 and 200 - 480 = -280.
  Down({100, 200});
  ExpectNear(mTouch->WorldPos(), {-170, -280});
}

TEST_F(VPadTest, MoveInputIsFollowedAtTheSquaredSensitivityRate) {
  auto* receiver = App::Manager::Instance()->PlayerInput();
  ASSERT_TRUE(receiver->onMove);
  receiver->onMove(true, {0, 1});
  Frame();
  // The target is set this frame; the stick follows from the next one.
  ExpectNear(mPad->StickPosTarget(), {0, 1});
  float expected = 0;
  for (int i = 0; i < 4; ++i) {
    Frame();
    // Each frame closes a quarter of the remaining gap, 0.5 * 0.5 = 0.25, giving 0.25, 0.4375,
    // 0.578 and 0.684. Letting go skips this easing and returns to zero in one frame.
    expected += (1 - expected) * 0.25f;
    ExpectNear(mPad->StickPos(), {0, expected});
  }
  receiver->onMove(false, {0, 0});
  Frame();
  ExpectNear(mPad->StickPos(), {0, 0});
}

TEST_F(VPadTest, ArrowModeSteersTowardThePressedArrowAndSnapsBackOnRelease) {
  mPad->ShowArrow(true);
  EXPECT_TRUE(mPad->IsControlArrow());
  mPad->OnArrow(App::VPad::Arrow::Right, true);
  // This frame just sets the target. The next two move the stick a quarter of the gap each: 0.25,
  // then 0.25 + 0.75 * 0.25 = 0.4375.
  Frame();
  ExpectNear(mPad->StickPosTarget(), {1, 0});
  Frame();
  ExpectNear(mPad->StickPos(), {0.25f, 0});
  Frame();
  ExpectNear(mPad->StickPos(), {0.4375f, 0});

  mPad->OnArrow(App::VPad::Arrow::Up, true);  // the last arrow pressed wins
  Frame();
  ExpectNear(mPad->StickPosTarget(), {0, 1});
  // Up is still held here, yet the release of Right clears the whole arrow vector.
  mPad->OnArrow(App::VPad::Arrow::Right, false);  // releasing any arrow clears
  Frame();
  ExpectNear(mPad->ArrowVec(), {0, 0});
  ExpectNear(mPad->StickPos(), {0, 0});
}

TEST_F(VPadTest, ArrowModeAddsTheFingerDragAndNormalisesTheTarget) {
  mPad->ShowArrow(true);
  mPad->OnArrow(App::VPad::Arrow::Left, true);
  Down({100, 200});
  MoveBy({0, 100});  // drag (0, 1) plus arrow (-1, 0)
  // The drag joins the sum before Sensitivity is applied. Scaled by 0.5 first, the target would be
  // (-0.894, 0.447) instead of the even diagonal.
  const float h = std::sqrt(0.5f);
  ExpectNear(mPad->StickPosTarget(), {-h, h});
}

TEST_F(VPadTest, VecMapsTheStickIntoTheChosenPlane) {
  Down({100, 200});
  MoveBy({40, 20});
  mPad->mXZ = false;
  const Vector3 xy = mPad->Vec();
  EXPECT_NEAR(xy.x, 0.2f, kEps);
  EXPECT_NEAR(xy.y, 0.1f, kEps);
  EXPECT_EQ(xy.z, 0);
  // The stick's y moves to z in this mode, and the axis left over is exactly zero in both.
  mPad->mXZ = true;
  const Vector3 xz = mPad->Vec();
  EXPECT_NEAR(xz.x, 0.2f, kEps);
  EXPECT_EQ(xz.y, 0);
  EXPECT_NEAR(xz.z, 0.1f, kEps);
}

TEST_F(VPadTest, StickGraphicsFollowModeVisibilityAndTheDebugCommand) {
  ASSERT_TRUE(mPad->mImageRoot);
  EXPECT_TRUE(mPad->mImageRoot->ActiveSelf());  // always shown by default
  mPad->ShowArrow(true);
  // A frame has to pass after a mode or command change before the graphics are compared, since the
  // pad's tick brings them up to date.
  Frame();
  EXPECT_FALSE(mPad->mImageRoot->ActiveSelf());
  EXPECT_TRUE(mPad->mArrowActive->ActiveSelf());
  mPad->ShowArrow(false);
  Frame();
  EXPECT_TRUE(mPad->mImageRoot->ActiveSelf());

  App::VPad::RegisterCommands();
  App::Command::Value on;
  on.mValues[""] = "true";
  ASSERT_TRUE(App::Command::Execute(App::VPad::kHideVPad, on));
  Frame();
  EXPECT_FALSE(mPad->mImageRoot->ActiveSelf());
  App::Command::Value off;
  off.mValues[""] = "false";
  App::Command::Execute(App::VPad::kHideVPad, off);
  Frame();
  EXPECT_TRUE(mPad->mImageRoot->ActiveSelf());

  mPad->SetVisible(false);
  EXPECT_FALSE(mPad->IsVisible());
}

TEST_F(VPadTest, KnobSitsAtTheStickPosition) {
  Down({100, 200});
  MoveBy({60, -20});
  // The knob's local position is the stick value itself, with no pixel scale: 60 pixels give 0.3
  // and -20 give -0.1.
  const Vector3 knob = mPad->mStick->LocalPosition();
  EXPECT_NEAR(knob.x, 0.3f, kEps);
  EXPECT_NEAR(knob.y, -0.1f, kEps);
}

TEST(SensorTest, DeviceRotationFromGravity) {
  struct Case {
    Vector3 gravity;
    float rad;
  };
  const float half_pi = 1.5707964f;
  // Upright gravity along -y is angle zero and a pull towards +x is positive. In the last row y is
  // zero, so the 4 in the expected atan2 comes from z.
  const Case cases[] = {
      {{0, -9.8f, 0}, 0},
      {{9.8f, 0, 0}, half_pi},
      {{-9.8f, 0, 0}, -half_pi},
      {{1, -1, 0}, 0.7853982f},
      {{-3, 0, -4}, std::atan2(-3.0f, 4.0f)},
  };
  for (const Case& c : cases) {
    App::Input::Sensor sensor;
    sensor.SetGravity(c.gravity);
    EXPECT_NEAR(sensor.DeviceRotationRad(), c.rad, 1e-5f);
  }
  // A sensor that was given no gravity reports so, and its angle is exactly zero.
  App::Input::Sensor none;
  EXPECT_FALSE(none.HasGravity());
  EXPECT_EQ(none.DeviceRotationRad(), 0);
}

}  // namespace
