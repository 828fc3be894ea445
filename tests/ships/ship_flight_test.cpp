// The three flight models of the ship, its input conventions and its flight recording.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "enemies/enemy_base.h"
#include "mission/game_view.h"
#include "ship_fixture.h"
#include "ships/ship_templates.h"
#include "ships/ship_tuning.h"
#include "stage/stage.h"

namespace {

using Engine::Quaternion;
using Engine::Vector3;
using Game::TraceData;
using Phase = Game::Stage::Tube::Phase;

// Flies ships with a fixed stick for a set number of physics steps and checks their attitude,
// speed, position and recorded samples. At 0.02 s a step, 50 steps make one second. The flight
// model follows the tube's phase: without a course the ship flies freely, IntoTube selects tube
// flight and IntoCore the orbit round the core. Tests of the last two therefore build the course
// and place the tube line or the core before they change the phase and step. Ships compared in one
// test share a world and are spawned apart, so the same steps drive them all.
class FlightTest : public Testing::ShipFixture {
 protected:
  // The heading in degrees, positive to the right of +z.
  static float Heading(const Engine::Transform* t) {
    const Vector3 f = t->Forward();
    // Climb is ignored. +z gives 0 and +x gives 90; the result wraps at 180, so a turn past half a
    // circle changes sign.
    return std::atan2(f.x, f.z) * 180.0f / 3.14159265f;
  }
  // Bank against the level right axis along the heading, degrees; positive = right wing down.
  static float Bank(const Engine::Transform* t) {
    // Dropping the climb leaves the heading, and up crossed with it is the right axis of a level
    // ship: for +z that is +x. The nose must not point straight up or down, where no heading
    // remains.
    Vector3 flat = t->Forward();
    flat.y = 0.0f;
    const Vector3 level_right = Vector3::Cross(Vector3::Up(), flat.Normalized());
    // The signed angle about the nose is negative with the right wing down, hence the flip.
    return Vector3::SignedAngle(level_right, t->Right(), t->Forward()) * -1.0f;
  }
};

class LevelTest : public FlightTest, public ::testing::WithParamInterface<float> {};

TEST_P(LevelTest, CentredStickLevelsTheWingsWithTheCamera) {
  Testing::TestPlayer* ship = MakeShip(Vector3::Zero(), Quaternion::Euler(0.0f, 0.0f, GetParam()));
  // Makes sure the ship really starts banked, so the test cannot pass on a ship that was level all
  // along.
  ASSERT_GT(std::abs(Bank(ship->GetTransform())), std::abs(GetParam()) - 1.0f);
  StepFixed(150);
  EXPECT_LT(std::abs(Bank(ship->GetTransform())), 3.0f);
  // Bank is measured against the ship's own heading and would miss a yaw drift; comparing with the
  // world's right axis catches it.
  EXPECT_LT(Vector3::Angle(ship->GetTransform()->Right(), Vector3::Right()), 5.0f)
      << "the heading drifted while levelling";
}

INSTANTIATE_TEST_SUITE_P(Banks, LevelTest, ::testing::Values(-70.0f, -30.0f, 30.0f, 70.0f),
                         [](const auto& info) {
                           // Test names may not contain a minus sign, so the sign becomes a word:
                           // -70 turns into Left70.
                           return (info.param < 0 ? "Left" : "Right") +
                                  std::to_string(static_cast<int>(std::abs(info.param)));
                         });

TEST_F(FlightTest, LevelsWithTheCameraNotTheWorld) {
  // A camera rolled by 20 degrees: the ship follows its right axis.
  auto* camera = Engine::GameObject::Create("Camera");
  camera->GetTransform()->SetRotation(Quaternion::Euler(0.0f, 0.0f, 20.0f));
  Testing::TestPlayer* ship = MakeShip();
  // A ship that levelled with the world would end 20 degrees away from this camera, well outside
  // the 3 degrees allowed.
  ship->SetReferenceFrame(camera->GetTransform());
  StepFixed(150);
  EXPECT_LT(Vector3::Angle(ship->GetTransform()->Right(), camera->GetTransform()->Right()), 3.0f);
}

struct StickCase {
  const char* name;
  Vector3 stick;
  int pitch_up;    // +1 nose up, -1 nose down, 0 level
  int turn_right;  // +1 right, -1 left, 0 straight
};

class StickTest : public FlightTest, public ::testing::WithParamInterface<StickCase> {};

TEST_P(StickTest, StickUpRaisesTheNoseAndRightTurnsAndBanksRight) {
  Testing::TestPlayer* ship = MakeShip();
  ship->mStick = GetParam().stick;
  // Half a second is enough for a clear response, yet short enough that the heading does not wrap.
  StepFixed(25);
  const Engine::Transform* t = ship->GetTransform();
  // The y part of the nose direction is the sine of the climb angle, so the 0.2 asked for below is
  // about 11.5 degrees.
  const float climb = t->Forward().y;
  const float heading = Heading(t);
  const float bank = Bank(t);
  if (GetParam().pitch_up == 0) {
    EXPECT_NEAR(climb, 0.0f, 0.1f);
  } else {
    // Multiplying by the expected sign lets one check serve both directions: a dive of -0.3 with
    // pitch_up -1 becomes 0.3 and passes.
    EXPECT_GT(climb * GetParam().pitch_up, 0.2f);
  }
  if (GetParam().turn_right == 0) {
    // A pure climb or dive must not leak into heading or bank.
    EXPECT_NEAR(heading, 0.0f, 1.0f);
    EXPECT_NEAR(bank, 0.0f, 2.0f);
  } else {
    EXPECT_GT(heading * GetParam().turn_right, 10.0f);
    EXPECT_GT(bank * GetParam().turn_right, 10.0f) << "banks away from the turn";
  }
}

INSTANTIATE_TEST_SUITE_P(Sticks, StickTest,
                         ::testing::Values(StickCase{"Up", {0, 1, 0}, 1, 0},
                                           StickCase{"Down", {0, -1, 0}, -1, 0},
                                           StickCase{"Right", {1, 0, 0}, 0, 1},
                                           StickCase{"Left", {-1, 0, 0}, 0, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlightTest, ClimbingWeakensTheFurtherTheNoseIsFromLevel) {
  // The same stick from a nose already 60 degrees up turns the nose far less than from level.
  Testing::TestPlayer* level = MakeShip({-50.0f, 0.0f, 0.0f});
  // A negative turn about x raises the nose, so this ship starts 60 degrees up.
  Testing::TestPlayer* steep = MakeShip({50.0f, 0.0f, 0.0f}, Quaternion::Euler(-60.0f, 0.0f, 0.0f));
  level->mStick = steep->mStick = {0.0f, 1.0f, 0.0f};
  const Vector3 level_start = level->GetTransform()->Forward();
  const Vector3 steep_start = steep->GetTransform()->Forward();
  // Only 0.1 s, so that both ships are still close to their starting attitude when the turns are
  // compared.
  StepFixed(5);
  const float level_turn = Vector3::Angle(level_start, level->GetTransform()->Forward());
  const float steep_turn = Vector3::Angle(steep_start, steep->GetTransform()->Forward());
  EXPECT_GT(steep_turn, 0.0f);
  // If the level ship turned 5 degrees, the steep one would have to stay under 3.
  EXPECT_LT(steep_turn, level_turn * 0.6f);
}

TEST_F(FlightTest, ThrustFollowsTheNoseThroughTheSmoothedDirection) {
  Testing::TestPlayer* ship = MakeShip();
  StepFixed(150);
  // Thrust and drag balance at speed over drag: 240 / 3 = 80 units/s. The 150 steps before this
  // last 3 s, long enough for the difference to die away.
  const float top = ship->mSpeed / ship->Rigidbody()->Drag();
  EXPECT_NEAR(ship->Rigidbody()->Velocity().z, top, top * 0.02f);
  // Turned by hand, the thrust swings over within a few steps rather than at once.
  ship->GetTransform()->SetRotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
  StepFixed(1);
  // The nose jumped by 90 degrees, and one step later the thrust direction must still trail it by
  // more than 30. After 40 more steps the gap has to be under 1 degree.
  EXPECT_GT(Vector3::Angle(ship->ForwardDir(), ship->GetTransform()->Forward()), 30.0f);
  StepFixed(40);
  EXPECT_LT(Vector3::Angle(ship->ForwardDir(), ship->GetTransform()->Forward()), 1.0f);
}

TEST_F(FlightTest, NothingMovesWithoutControlOrPad) {
  Testing::TestPlayer* off = MakeShip({-50.0f, 0.0f, 0.0f});
  off->StopControl();
  Testing::TestPlayer* no_pad = MakeShip({50.0f, 0.0f, 0.0f});
  no_pad->mHasPad = false;
  // Taken before stepping, so the check is on growth and does not depend on what the setup may
  // have recorded.
  const size_t recorded = off->Tracer().Datas()->size();
  StepFixed(200);
  for (Testing::TestPlayer* ship : {off, no_pad}) {
    EXPECT_TRUE(ship->Rigidbody()->Velocity() == Vector3::Zero());
  }
  EXPECT_EQ(off->Tracer().Datas()->size(), recorded) << "recorded while not controlled";
}

TEST_F(FlightTest, TubeFlightTurnsTheNoseDownTheTubeOnlyWithTheStickReleased) {
  MakeCourse();
  // The tube runs along +x while the ships start facing +z, so the alignment has a full 90 degrees
  // to turn.
  SetTubeLine({0.0f, 0.0f, 0.0f}, {400.0f, 0.0f, 0.0f});
  ToPhase(Phase::IntoTube);
  ASSERT_EQ(Game::Player::CurrentFlightModel(), Game::Player::FlightModel::Tube);

  Testing::TestPlayer* released = MakeShip();
  Testing::TestPlayer* held = MakeShip({0.0f, 30.0f, 0.0f});
  for (Testing::TestPlayer* ship : {released, held}) {
    ship->mAdjustTorqueTube = 0.012f;
  }
  // Full stick with no steering torque: only the alignment could turn it.
  held->mTorque = Vector3::Zero();
  held->mStick = {0.0f, 1.0f, 0.0f};
  StepFixed(250);
  // After 5 s the released ship looks down the tube, while the held one has not left +z.
  EXPECT_LT(Vector3::Angle(released->GetTransform()->Forward(), Vector3::Right()), 10.0f);
  EXPECT_LT(Vector3::Angle(held->GetTransform()->Forward(), Vector3::Forward()), 1.0f);
  // In the tube the ship may not turn round.
  EXPECT_FALSE(released->CanStartReverse());
}

TEST_F(FlightTest, CoreFlightOrbitsTheCoreFacingItWithoutThrust) {
  MakeCourse();
  SetCore({0.0f, 0.0f, 200.0f}, 100.0f);
  ToPhase(Phase::IntoCore);
  ASSERT_EQ(Game::Player::CurrentFlightModel(), Game::Player::FlightModel::Core);

  // Off to the side and facing away: the nose turns to the core, the spring pulls it in to
  // 0.8 R, 50 closer while it faces the core.
  Testing::TestPlayer* ship = MakeShip({150.0f, 0.0f, 200.0f}, Quaternion::Euler(0, 20, 0));
  // The first two values drive the strafe and the third the spring that holds the distance.
  ship->mCoreSpeed = {200.0f, 200.0f, 1.5f};
  ship->mAdjustTorqueBoss = 6.0f;
  StepFixed(500);
  const Vector3 to_core = Vector3(0.0f, 0.0f, 200.0f) - ship->GetTransform()->Position();
  // 0.8 x 100 - 50 = 30 units from the core, reached from a start 150 away.
  EXPECT_NEAR(to_core.Magnitude(), 0.8f * 100.0f - 50.0f, 6.0f);
  // A dot product of 0.97 allows the nose to be about 14 degrees off the core.
  EXPECT_GT(Vector3::Dot(to_core.Normalized(), ship->GetTransform()->Forward()), 0.97f);

  // Without strafe and spring there is no thrust at all.
  Testing::TestPlayer* idle = MakeShip({-150.0f, 0.0f, 200.0f}, Quaternion::Euler(0, 90, 0));
  idle->mCoreSpeed = Vector3::Zero();
  StepFixed(50);
  EXPECT_LT(idle->Rigidbody()->Velocity().Magnitude(), 1e-4f);
}

TEST_F(FlightTest, CoreFlightSteersAtTheCoreEnemyWhereverItSways) {
  MakeCourse();
  SetCore({0.0f, 0.0f, 200.0f}, 100.0f);
  auto* core = Engine::GameObject::Create("CoreEnemy", mTube->CoreRoot());
  // Stands 60 units beside the core's root, so that steering at the root and steering at the enemy
  // give different results.
  core->GetTransform()->SetPosition({60.0f, 0.0f, 200.0f});
  mTube->mEnemyCore = core->AddComponent<Game::EnemyBase>();
  ToPhase(Phase::IntoCore);

  Testing::TestPlayer* ship = MakeShip({200.0f, 0.0f, 200.0f}, Quaternion::Euler(0, 20, 0));
  ship->mCoreSpeed = {200.0f, 200.0f, 1.5f};
  ship->mAdjustTorqueBoss = 6.0f;
  StepFixed(500);
  const Vector3 to_core = core->GetTransform()->Position() - ship->GetTransform()->Position();
  EXPECT_NEAR(to_core.Magnitude(), 0.8f * 100.0f - 50.0f, 6.0f);
  // Needed as well as the distance: a ship holding 30 units from the root on this side would sit
  // at x = 30, also 30 from the enemy at x = 60, but with its nose pointing away from it.
  EXPECT_GT(Vector3::Dot(to_core.Normalized(), ship->GetTransform()->Forward()), 0.97f);
}

TEST_F(FlightTest, CoreFlightStrafesWithTheStick) {
  MakeCourse();
  SetCore({0.0f, 0.0f, 200.0f}, 100.0f);
  ToPhase(Phase::IntoCore);
  // 80 units from the core, facing it. With the spring value at zero below, nothing should move
  // the ship along z.
  Testing::TestPlayer* ship = MakeShip({0.0f, 0.0f, 120.0f});
  ship->mCoreSpeed = {200.0f, 200.0f, 0.0f};
  ship->mStick = {0.0f, 1.0f, 0.0f};
  StepFixed(20);
  const Vector3 v = ship->Rigidbody()->Velocity();
  EXPECT_GT(v.y, 20.0f) << "stick up strafes up";
  EXPECT_NEAR(v.z, 0.0f, 0.5f);
}

struct FlagCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the case list capture nothing.
  void (*act)(Game::Player&);
  int32_t flag;
};

class TraceFlagTest : public FlightTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(TraceFlagTest, ManoeuvresRecordAFlaggedSample) {
  Testing::TestPlayer* ship = MakeShip({3.0f, 4.0f, 5.0f}, Quaternion::Euler(0.0f, -30.0f, 0.0f));
  // Lets the periodic sample at time 0 be recorded first, so that it is not mistaken for the one
  // the manoeuvre adds.
  StepFixed(2);
  const size_t before = ship->Tracer().Datas()->size();
  GetParam().act(*ship);
  const auto& datas = *ship->Tracer().Datas();
  // No step runs between the call and this check, so the manoeuvre itself must write the sample at
  // once, and write exactly one.
  ASSERT_EQ(datas.size(), before + 1);
  const TraceData& sample = *datas.back();
  EXPECT_EQ(sample.flag, GetParam().flag);
  EXPECT_TRUE(sample.pos == ship->GetTransform()->Position());
  // The recorded heading is in radians: -30 degrees is about -0.524.
  EXPECT_NEAR(sample.ry, -30.0f * 3.14159265f / 180.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, TraceFlagTest,
    ::testing::Values(
        FlagCase{"RollL", [](Game::Player& p) { p.StartRolling(-1); }, TraceData::RollL},
        FlagCase{"RollR", [](Game::Player& p) { p.StartRolling(1); }, TraceData::RollR},
        FlagCase{"Reverse", [](Game::Player& p) { p.StartReverse(); }, TraceData::Reverse},
        FlagCase{"Pitch", [](Game::Player& p) { p.StartPitching(); }, TraceData::Pitch},
        FlagCase{"OpenTube", [](Game::Player& p) { p.OnOpenTube(); }, TraceData::OpenTube},
        FlagCase{"IntoTube", [](Game::Player& p) { p.OnIntoTube(); }, TraceData::IntoTube}),
    [](const auto& info) { return std::string(info.param.name); });

// Flying out of the playfield, whatever the stick says, the ship is turned back into it and let
// go once it is well inside.
class TurnBackTest : public FlightTest, public ::testing::WithParamInterface<Vector3> {};

TEST_P(TurnBackTest, AShipLeavingThePlayfieldIsTurnedBackIntoIt) {
  MakeCourse();
  Game::Stage::Stage* stage = mStageMng->GetStage();
  ASSERT_NE(stage, nullptr);
  const Engine::Bounds field({0.0f, 0.0f, 0.0f}, {800.0f, 800.0f, 800.0f});
  stage->mPlayfield = field;
  // Heading out of the +z face, holding the stick given by the case.
  Testing::TestPlayer* ship = MakeShip({0.0f, 0.0f, 300.0f});
  ship->mStick = GetParam();
  bool turned = false;
  bool let_go = false;  // back inside, with the stick the pilot's again
  float overshoot = 0;
  // Gives the ship up to 30 s and stops as soon as it is let go.
  for (int i = 0; i < 1500 && !let_go; ++i) {
    StepFixed();
    turned = turned || ship->IsTurningBack();
    // Only counts after a turn back has begun; otherwise the first step, before the ship is in any
    // trouble, would already look like a release.
    let_go = turned && !ship->IsTurningBack();
    // The distance to the field is 0 inside it, so this keeps the furthest the ship ever got
    // outside.
    overshoot = std::max(overshoot, std::sqrt(field.SqrDistance(ship->GetTransform()->Position())));
  }
  EXPECT_TRUE(turned);
  ASSERT_TRUE(let_go) << "never brought back";
  EXPECT_LT(overshoot, 300.0f) << "the turn back came too late";
  EXPECT_TRUE(field.Contains(ship->GetTransform()->Position()));
}

// Released, held up and held right: the turn back has to win over the pilot's stick in each case.
INSTANTIATE_TEST_SUITE_P(Sticks, TurnBackTest,
                         ::testing::Values(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0)));

TEST_F(FlightTest, WithoutAPlayfieldNothingTurnsTheShip) {
  MakeCourse();
  // Far out along +z, but the course has no playfield set, so the ship has to keep flying straight
  // on.
  Testing::TestPlayer* ship = MakeShip({0.0f, 0.0f, 5000.0f});
  StepFixed(200);
  EXPECT_FALSE(ship->IsTurningBack());
  EXPECT_LT(std::abs(Heading(ship->GetTransform())), 1.0f);
}

TEST_F(FlightTest, ControlledFlightRecordsEveryThreeSeconds) {
  Testing::TestPlayer* ship = MakeShip();
  StepFixed(500);  // 10 s
  const auto& datas = *ship->Tracer().Datas();
  ASSERT_EQ(datas.size(), 4u);  // at 0, 3, 6 and 9 s
  for (size_t i = 0; i < datas.size(); ++i) {
    EXPECT_EQ(datas[i]->flag, 0);
    // The tolerance of 0.03 s leaves room for a sample that falls one step of 0.02 s late.
    EXPECT_NEAR(datas[i]->time, 3.0f * static_cast<float>(i), 0.03f);
  }
  // At a cruise of 80 units/s, 9 s cover about 700 units, so 500 leaves room for the start from
  // rest.
  EXPECT_GT(datas.back()->pos.z, 500.0f);
}

TEST_F(FlightTest, SetupStartsAFreshRecording) {
  Testing::TestPlayer* ship = MakeShip();
  StepFixed(10);
  ship->StartRolling(1);
  // One periodic sample and one from the roll, so the emptying by Setup below has something to
  // remove.
  ASSERT_GE(ship->Tracer().Datas()->size(), 2u);
  ship->Setup(nullptr, 1, 1, 1);
  // The recording is running again although it holds nothing yet.
  EXPECT_TRUE(ship->Tracer().IsStart());
  EXPECT_TRUE(ship->Tracer().Datas()->empty());
}

// Each ship's tunables make it controllable: cruise 60-100 units/s, a half turn within about
// two seconds, wings level again within two seconds.
class ShipTuningFlightTest : public FlightTest, public ::testing::WithParamInterface<int> {
 protected:
  Testing::TestPlayer* MakeTuned(Vector3 pos, Quaternion rot = Quaternion::Identity()) {
    // MakeShip has already set the ship up and given it control with its own values. These replace
    // them, so they must be in place before the first step.
    const Game::ShipTuning t = Game::ShipTuning::Load(Game::ShipName(GetParam()));
    Testing::TestPlayer* ship = MakeShip(pos, rot);
    Engine::Rigidbody* body = ship->Rigidbody();
    body->SetMass(t.mMass);
    body->SetDrag(t.mDrag);
    body->SetAngularDrag(t.mAngularDrag);
    body->SetMaxAngularVelocity(t.mMaxAngularVelocity);
    ship->mSpeed = t.mSpeed;
    ship->mTorque = t.mTorque;
    ship->mForwardRate = t.mForwardRate;
    return ship;
  }
};

TEST_P(ShipTuningFlightTest, CruisesTurnsAndLevels) {
  Testing::TestPlayer* cruise = MakeTuned({-300.0f, 0.0f, 0.0f});
  Testing::TestPlayer* turn = MakeTuned({0.0f, 0.0f, 0.0f});
  Testing::TestPlayer* bank = MakeTuned({300.0f, 0.0f, 0.0f}, Quaternion::Euler(0, 0, 60));
  turn->mStick = {1.0f, 0.0f, 0.0f};

  // -1 means the half turn has not happened; the first step that gets there is kept.
  int half_turn_steps = -1;
  for (int k = 1; k <= 200; ++k) {
    StepFixed();
    // The heading jumps from 180 to -180, so the absolute value is tested, and 175 leaves a margin
    // for a step that skips past the exact half turn.
    if (half_turn_steps < 0 && std::abs(Heading(turn->GetTransform())) > 175.0f) {
      half_turn_steps = k;
    }
    if (k == 100) {
      EXPECT_LT(std::abs(Bank(bank->GetTransform())), 5.0f) << "wings not level after 2 s";
    }
  }
  const float speed = cruise->Rigidbody()->Velocity().Magnitude();
  EXPECT_GE(speed, 60.0f);
  EXPECT_LE(speed, 100.0f);
  ASSERT_GT(half_turn_steps, 0) << "no half turn within 4 s";
  // 2.6 s is 130 steps and 1 s is 50, so the half turn has to complete between those two.
  EXPECT_LE(static_cast<float>(half_turn_steps) * 0.02f, 2.6f);
  EXPECT_GE(static_cast<float>(half_turn_steps) * 0.02f, 1.0f) << "turns too sharply to aim";
}

// The end of the range is excluded, so the indices run from 0 to one below the ship count, and
// each test carries its ship's name.
INSTANTIATE_TEST_SUITE_P(Ships, ShipTuningFlightTest, ::testing::Range(0, Game::kShipCount),
                         [](const auto& info) { return std::string(Game::ShipName(info.param)); });

}  // namespace

namespace {

class ControlTest : public Testing::ShipFixture {};

TEST_F(ControlTest, TheShipFliesOnlyOnceTheStageCameraChases) {
  MakeCourse(true);
  Game::Stage::Camera* camera = mStageMng->Camera();
  ASSERT_NE(camera, nullptr);
  Testing::TestPlayer* ship = MakeShip();
  // MakeShip has already switched control on, so what holds the ship still from here is the
  // camera's opening.
  camera->Setup(ship);
  ASSERT_FALSE(camera->IsControlable()) << "the opening comes first";
  StepFixed(100);
  EXPECT_TRUE(ship->Rigidbody()->Velocity() == Vector3::Zero()) << "flew during the opening";
  EXPECT_TRUE(ship->Tracer().Datas()->empty()) << "recorded during the opening";

  EXPECT_TRUE(StepUntil([camera] { return camera->IsControlable(); }, 300, kDt));
  // One second after the camera lets go, the trace holds just its first sample; the next would be
  // due at 3 s.
  StepFixed(50);
  EXPECT_GT(ship->Rigidbody()->Velocity().z, 30.0f);
  EXPECT_EQ(ship->Tracer().Datas()->size(), 1u);
}

TEST_F(ControlTest, HudButtonsStartTheManoeuvresTheShipAllows) {
  using Button = Game::View::ButtonType;
  MakeCourse();
  auto* view = Engine::GameObject::Create("View")->AddComponent<Game::View>();
  // The view has to be in place before the ship is made, as the test expects the ship's handlers
  // on the buttons right after that.
  mGame->GameView = view;
  Testing::TestPlayer* ship = MakeShip();
  auto press = [view](Button b) {
    // Inside a lambda a failed ASSERT leaves only the lambda, which still keeps the empty handler
    // from being called.
    ASSERT_TRUE(view->onClick[static_cast<int>(b)]) << "no handler for button " << int(b);
    view->onClick[static_cast<int>(b)]();
  };

  press(Button::RollR);
  EXPECT_EQ(ship->RollSign(), 1);
  StepFixed(40);
  press(Button::RollL);
  EXPECT_EQ(ship->RollSign(), 1) << "a roll pressed during the cool-down started";
  // 40 + 25 steps make 1.3 s since the first roll, by when the next is allowed. The press refused
  // at 0.8 s must not have restarted the cool-down.
  StepFixed(25);
  press(Button::RollL);
  EXPECT_EQ(ship->RollSign(), -1);
  StepFixed(65);

  press(Button::Reverse);
  EXPECT_TRUE(ship->IsReverse());
  StepFixed(30);
  press(Button::Pitch);
  EXPECT_TRUE(ship->IsPitching());
  StepFixed(30);

  // In the tube the same two buttons must do nothing, although both manoeuvres started in free
  // flight just before.
  ToPhase(Phase::IntoTube);
  press(Button::Pitch);
  press(Button::Reverse);
  EXPECT_FALSE(ship->IsPitching());
  EXPECT_FALSE(ship->IsReverse());
  mGame->GameView = nullptr;
}

}  // namespace
