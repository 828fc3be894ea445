/*
 * Drives the stage camera rig through its opening flight, its chase and its result flight, and
 * checks where the camera ends up, how fast it eases and when control is given. SetupRig hands the
 * ship's transform to the rig, and ToChase also runs the world until the opening is over. Calling
 * mRig->Step() advances the rig by one easing step on its own, while Step() and StepSeconds() run
 * whole frames in which the rigidbody moves too.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/time.h"
#include "engine/math/rect.h"
#include "engine/render/camera.h"
#include "stage/stage_camera.h"
#include "stage/tube.h"
#include "stage_fixture.h"

namespace {

using Engine::GameObject;
using Engine::Quaternion;
using Engine::Vector3;
using Game::Stage::Camera;

void ExpectNear(Vector3 a, Vector3 b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

class StageCameraTest : public Testing::StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    mShip = GameObject::Create("Ship");
    mShip->GetTransform()->SetPosition(kShipPos);
    GameObject* go = GameObject::Create("StageCamera");
    go->SetTag("MainCamera");
    mCam = go->AddComponent<Engine::Camera>();
    mBody = go->AddComponent<Engine::Rigidbody>();
    mBody->SetDrag(8);
    mBody->SetConstraints(Engine::RigidbodyConstraints::FreezeRotation);
    mRig = go->AddComponent<Camera>();
    mRig->mCamera = mCam;
    mRig->mRigidbody = mBody;
    // In the offsets x is the distance along the ship's z axis and y the height. For the position
    // x counts backwards, so {32, 9} is local (0, 9, -32); for the look point it counts forwards,
    // so {20, 1} is local (0, 1, 20).
    mRig->mPosOffset = {32, 9};
    mRig->mPosOffsetCore = {18, 3};
    mRig->mLookOffset = {20, 1};
    mRig->mFovy = 45;
  }

  void SetupRig() { mRig->SetupTarget(mShip->GetTransform()); }
  void ToChase() {
    SetupRig();
    // A failed ASSERT leaves just this helper, so the calling test still runs on after the failure
    // is recorded.
    ASSERT_TRUE(StepUntil([this] { return mRig->IsControlable(); }, 400));
  }
  // Where the camera really is. mRig->CamPos() is the eased point that the body is drawn to, so
  // the two differ while the body trails.
  Vector3 CamPos() const { return mCam->GetTransform()->Position(); }

  static constexpr Vector3 kShipPos{10, 20, 30};
  GameObject* mShip = nullptr;
  Engine::Camera* mCam = nullptr;
  Engine::Rigidbody* mBody = nullptr;
  Camera* mRig = nullptr;
};

TEST_F(StageCameraTest, OpeningStartsInFrontAndBelowAndEndsBehindAndAboveLookingAtTheShip) {
  SetupRig();
  EXPECT_GT(CamPos().z, kShipPos.z);
  EXPECT_LT(CamPos().y, kShipPos.y);

  ASSERT_TRUE(StepUntil([this] { return mRig->ModeValue() == Camera::kChase; }, 400));
  // With the ship at (10, 20, 30) the opening must end at (10, 29, -2).
  ExpectNear(CamPos(), kShipPos + Vector3(0, 9, -32), 0.05f);
  const Vector3 to_ship = (kShipPos - CamPos()).Normalized();
  // This aims at the ship itself. The chase look point (10, 21, 50) lies about 7 degrees higher,
  // so the check holds at the hand-over and not later in the chase.
  EXPECT_GT(Vector3::Dot(mCam->GetTransform()->Forward(), to_ship), 0.9999f);
  // The chase target for a ship facing +z is the same point.
  ExpectNear(mShip->GetTransform()->TransformPoint({0, 9, -32}), CamPos(), 0.05f);
}

TEST_F(StageCameraTest, ControlIsRefusedForTheFirstThreeSeconds) {
  SetupRig();
  const float start = Engine::Time::time();
  const std::pair<float, bool> checks[] = {
      {0.0f, false}, {1.0f, false}, {2.9f, false}, {3.1f, true}, {6.0f, true}};
  for (const auto& [at, controllable] : checks) {
    // A structured binding cannot be captured by a lambda before C++20, hence the copy.
    const float until = at;
    StepUntil([&] { return Engine::Time::time() - start >= until; }, 1000);
    EXPECT_EQ(mRig->IsControlable(), controllable) << "at " << at << " s";
    EXPECT_FALSE(mRig->IsResult());
  }
}

TEST_F(StageCameraTest, WithoutATargetTheRigStaysIdle) {
  mRig->SetupTarget(nullptr);
  Step(10);
  EXPECT_FALSE(mRig->IsControlable());
  EXPECT_FALSE(mRig->IsResult());
  // Without a target the request for the result flight is refused as well.
  mRig->StartResult();
  EXPECT_FALSE(mRig->IsResult());
}

TEST_F(StageCameraTest, FarClipFollowsTheDistanceToTheOriginButNeverBelow1000) {
  ToChase();
  EXPECT_FLOAT_EQ(mCam->mFarClipPlane, 1000.0f);
  // The settled camera is at (0, 49, 2968), about 2968 from the origin, which is well past the
  // floor of 1000.
  mShip->GetTransform()->SetPosition({0, 40, 3000});
  StepSeconds(4);
  EXPECT_NEAR(mCam->mFarClipPlane, CamPos().Magnitude(), 1.0f);
  EXPECT_GT(mCam->mFarClipPlane, 2900.0f);
}

TEST_F(StageCameraTest, FieldOfViewEasesOnePercentPerStep) {
  ToChase();
  EXPECT_NEAR(mCam->mFieldOfView, 45.0f, 1e-3f);
  mCam->mFieldOfView = 85;
  mRig->Step();
  // One step closes 1% of the gap of 40 degrees: 85 becomes 84.6.
  EXPECT_NEAR(mCam->mFieldOfView, 85.0f + (45.0f - 85.0f) * 0.01f, 1e-4f);
}

TEST_F(StageCameraTest, BankFollowsTheRollWithALagAndStaysWithin45Degrees) {
  ToChase();
  for (float roll : {90.0f, -90.0f, 30.0f}) {
    SCOPED_TRACE(roll);
    mShip->GetTransform()->SetRotation(Quaternion::Euler(0, 0, roll));
    // The height of the ship's right axis is the sine of the roll, so 90 degrees aims at a bank of
    // 45 and 30 degrees at 22.5.
    const float right_y = mShip->GetTransform()->Right().y;
    const float before = mRig->CamAngle();
    mRig->Step();
    // Going from a bank of 45 towards -45, the first step gives 45 - 90 * 0.05 = 40.5.
    EXPECT_NEAR(mRig->CamAngle(), before + (45.0f * right_y - before) * 0.05f, 1e-4f);
    float peak = 0;
    for (int i = 0; i < 600; ++i) {
      mRig->Step();
      peak = std::max(peak, std::abs(mRig->CamAngle()));
    }
    EXPECT_LE(peak, 45.0f + 1e-3f);
    EXPECT_NEAR(mRig->CamAngle(), 45.0f * right_y, 0.01f);
  }
  // The camera turns about its view axis by the bank angle, looking from where it is.
  const Quaternion level = Quaternion::LookRotation(mRig->LookPos() - CamPos());
  // The last roll leaves a bank of about 22.5 degrees, so a camera that ignored the bank would
  // miss by that much.
  EXPECT_NEAR(Quaternion::Angle(mCam->GetTransform()->Rotation(), level),
              std::abs(mRig->CamAngle()), 0.05f);
}

TEST_F(StageCameraTest, TheBodyIsPulledOntoTheChasePoint) {
  ToChase();
  mShip->GetTransform()->SetPosition({-40, 60, 400});
  StepSeconds(6);
  ExpectNear(CamPos(), Vector3(-40, 60 + 9, 400 - 32), 0.5f);
  ExpectNear(mRig->LookPos(), Vector3(-40, 61, 420), 0.05f);
}

TEST_F(StageCameraTest, TheBodyNeverTrailsTheChasePointByMoreThanTheLagLimit) {
  ToChase();
  mRig->mMaxLag = 10.0f;
  // A jump of about 918 units, far beyond the limit of 10, so the limit has to act.
  mShip->GetTransform()->SetPosition({300, 60, 900});
  for (int i = 0; i < 120; ++i) {
    Step();
    ASSERT_LE((CamPos() - mRig->CamPos()).Magnitude(), 10.0f + 1e-3f) << "step " << i;
  }
}

// A sideways dash faster than the pulled body can follow: the camera turns just enough to keep
// the ship's centre inside its frame box, in every frame.
TEST_F(StageCameraTest, AShipDashingSidewaysStaysInsideTheFrameBox) {
  ToChase();
  const Engine::Rect box = mRig->mFrameBox;
  Engine::Transform* ship = mShip->GetTransform();
  bool pressed = false;  // the frame limit had work to do
  for (int i = 0; i < 120; ++i) {
    const float side = i < 60 ? 5.0f : -5.0f;  // 300 units a second right, then left
    ship->SetPosition(ship->Position() + Vector3(side, 0, 1));
    Step();
    const Vector3 v = mCam->WorldToViewportPoint(ship->Position());
    // A point behind the camera can still project into the box, so depth is checked before x and y
    // mean anything.
    ASSERT_GT(v.z, 0.0f) << "frame " << i;
    ASSERT_GE(v.x, box.XMin() - 1e-3f) << "frame " << i;
    ASSERT_LE(v.x, box.XMax() + 1e-3f) << "frame " << i;
    ASSERT_GE(v.y, box.YMin() - 1e-3f) << "frame " << i;
    ASSERT_LE(v.y, box.YMax() + 1e-3f) << "frame " << i;
    // Guards against an empty pass: if the body kept up with the dash, the bounds above would hold
    // without the limit.
    pressed = pressed || v.x > box.XMax() - 1e-3f || v.x < box.XMin() + 1e-3f;
  }
  EXPECT_TRUE(pressed) << "the dash never reached the frame's edge";
}

struct CoreCase {
  bool into_core;
  float rate;
  Engine::Vector2 offset;
};

TEST_F(StageCameraTest, InsideTheCoreTheCameraUsesCoreOffsetsAndFollowsSlower) {
  const CoreCase cases[] = {{false, 0.1f, {32, 9}}, {true, 0.03f, {18, 3}}};
  for (const CoreCase& c : cases) {
    SCOPED_TRACE(c.into_core ? "core" : "tube");
    auto* tube = GameObject::Create("Tube")->AddComponent<Game::Stage::Tube>();
    tube->Preopen();
    tube->Open();
    tube->IntoTube();
    if (c.into_core) {
      tube->IntoCore();
    }
    mRig->mTube = tube;
    ToChase();
    mShip->GetTransform()->SetPosition({0, 100, 900});
    const Vector3 cam_before = mRig->CamPos();
    const Vector3 look_before = mRig->LookPos();
    mRig->Step();
    const Vector3 cam_target = mShip->GetTransform()->TransformPoint({0, c.offset.y, -c.offset.x});
    // The look point has the same offset in both cases; the core changes just its rate.
    const Vector3 look_target = mShip->GetTransform()->TransformPoint({0, 1, 20});
    // In the tube case the target is (0, 109, 868), so from (10, 29, -2) one step at 0.1 leads to
    // about (9, 37, 85).
    ExpectNear(mRig->CamPos(), cam_before + (cam_target - cam_before) * c.rate, 1e-3f);
    ExpectNear(mRig->LookPos(), look_before + (look_target - look_before) * c.rate, 1e-3f);
    mShip->GetTransform()->SetPosition(kShipPos);
  }
}

TEST_F(StageCameraTest, ResultFliesTheShipToTheGoalForThreeSecondsThenStops) {
  mRig->mResultPlayerGoal = {0, 80, 500};
  ToChase();
  mRig->StartResult();
  EXPECT_TRUE(mRig->IsResult());
  EXPECT_FALSE(mRig->IsControlable());
  StepSeconds(1.5);
  const Vector3 mid = mShip->GetTransform()->Position();
  // A zero angle puts the ship on the line from the origin to the goal, not on the line from where
  // the result began.
  EXPECT_NEAR(Vector3::Angle(mid, {0, 80, 500}), 0.0f, 0.1f);
  EXPECT_GT(mid.z, 150.0f);
  EXPECT_LT(mid.z, 350.0f);
  ASSERT_TRUE(StepUntil([this] { return !mRig->IsResult(); }, 200));
  EXPECT_EQ(mRig->ModeValue(), -1);
  EXPECT_FALSE(mRig->IsControlable());
  ExpectNear(mShip->GetTransform()->Position(), {0, 80, 500}, 0.01f);
  const Vector3 stopped = CamPos();
  Step(30);
  ExpectNear(CamPos(), stopped, 1e-4f);
}

TEST_F(StageCameraTest, TheMainUiCameraIsStackedOnTheRigAndReleasedWhenTheRigIsDisabled) {
  // The fixture tags the rig's own camera as main, so that tag must go before the UI camera can be
  // found as main.
  mCam->GetGameObject()->SetTag("Untagged");
  auto* ui_go = GameObject::Create("UiCamera");
  ui_go->SetTag("MainCamera");
  auto* ui = ui_go->AddComponent<Engine::Camera>();
  ASSERT_EQ(Engine::Camera::main(), ui);
  SetupRig();
  EXPECT_EQ(ui->mRenderType, Engine::CameraRenderType::Overlay);
  ASSERT_EQ(mCam->mCameraStack.size(), 1u);
  EXPECT_EQ(mCam->mCameraStack[0].Get(), ui);
  mRig->SetEnabled(false);
  EXPECT_EQ(ui->mRenderType, Engine::CameraRenderType::Base);
}

TEST_F(StageCameraTest, ARigThatIsTheMainCameraDoesNotStackOnItself) {
  ASSERT_EQ(Engine::Camera::main(), mCam);
  SetupRig();
  EXPECT_TRUE(mCam->mCameraStack.empty());
  EXPECT_EQ(mCam->mRenderType, Engine::CameraRenderType::Base);
}

}  // namespace
