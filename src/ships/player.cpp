/*
 * Flies the user's ship and records the flight. Each controllable physics step reads the pad and a
 * camera frame, picks a flight model, turns the input into accelerations on the rigidbody and adds
 * a plain sample to the trace. Manoeuvres, tube events and death add flagged samples to that same
 * trace, whose flags Ally reads when it replays one. Setup has to run before anything is recorded,
 * since it creates the tracer, and StartControl before FixedUpdate does any work.
 */
#include "ships/player.h"

#include <algorithm>
#include <cmath>

#include "core/manager.h"
#include "core/util.h"
#include "debug/debug_ui.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/random.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "input/player_input_receiver.h"
#include "input/vpad.h"
#include "persistence/save_manager.h"
#include "ships/ship_services.h"
#include "ui/u3d/spline.h"
#include "weapons/weapon_services.h"

namespace Game {

namespace {

constexpr float kTraceLineWidth = 0.5f;  // world units

// Yaw in radians: 0 along +z and a quarter turn, about 1.57, along +x. Ally turns it into degrees
// on replay.
float Heading(Engine::Vector3 forward) {
  return std::atan2(forward.x, forward.z);
}

}  // namespace

void Player::Setup(App::VPad* vpad, int vulcan_lv, int homing_lv, int shield_lv) {
  PlayerBase::Setup(vulcan_lv, homing_lv, shield_lv);
  mVPad = vpad;
  // The thrust direction starts at the nose, so the first steps do not push the ship along an old
  // heading.
  mForward = GetTransform()->Forward();
  Ships::SetupHp(mHpMax.Value());
  Ships::ShowHp(mHp);
  mTracer = std::make_unique<Game::Tracer>();
  mTracer->SetStart(true);
}

void Player::StartControl() {
  mIsControlable = true;
  const App::Manager* hub = App::Manager::Instance();
  const bool reverse = hub && hub->Save() && hub->Save()->GetBool(kControlReverseKey, false);
  mReverseSign = reverse ? -1 : 1;

  // The handler can outlive the ship, so it holds a Ref that it tests on every press instead of a
  // bare this.
  Engine::Ref<Player> self(this);
  Ships::BindButtons([self](Ships::Manoeuvre button) {
    if (!self || !self->IsCameraControlable()) {
      return;
    }
    switch (button) {
      case Ships::Manoeuvre::RollL:
      case Ships::Manoeuvre::RollR:
        // A press during a roll is dropped, so a roll cannot be restarted or turned round midway.
        if (self->RollSign() == 0) {
          self->StartRolling(button == Ships::Manoeuvre::RollL ? -1 : 1);
        }
        return;
      case Ships::Manoeuvre::Pitch:
        if (self->CanStartPitching()) {
          self->StartPitching();
        }
        return;
      case Ships::Manoeuvre::Reverse:
        if (self->CanStartReverse()) {
          self->StartReverse();
        }
        return;
    }
  });
}

void Player::StopControl() {
  mIsControlable = false;
  const App::Manager* hub = App::Manager::Instance();
  if (hub && hub->PlayerInput()) {
    hub->PlayerInput()->onAction = nullptr;
  }
}

// The base class goes first because the recorded side is read back from RollSign, not from the
// argument.
void Player::StartRolling(int sign) {
  PlayerBase::StartRolling(sign);
  mRollCount++;
  Record(RollSign() <= 0 ? TraceData::RollL : TraceData::RollR);
  Weapons::PlaySe("roll_swish");
}

void Player::StartReverse() {
  PlayerBase::StartReverse();
  Record(TraceData::Reverse);
}

void Player::StartPitching() {
  PlayerBase::StartPitching();
  Record(TraceData::Pitch);
}

// An ally replaying this trace stops at this sample until the live tube is open.
void Player::OnOpenTube() {
  Record(TraceData::OpenTube);
}

void Player::OnIntoTube() {
  Record(TraceData::IntoTube);
}

// The tube is tested first, so it wins if both conditions hold.
Player::FlightModel Player::CurrentFlightModel() {
  if (Ships::IsTubeIn()) {
    return FlightModel::Tube;
  }
  if (Weapons::IsTubeCore()) {
    return FlightModel::Core;
  }
  return FlightModel::Open;
}

void Player::Awake() {
  PlayerBase::Awake();
  mForward = GetTransform()->Forward();
}

// A step skipped here applies no force and adds no plain sample to the trace.
void Player::FixedUpdate() {
  if (!HasPad() || !mIsControlable || !IsCameraControlable()) {
    return;
  }
  const Frame c = CameraFrame();
  const Engine::Vector3 v = PadVec();
  switch (CurrentFlightModel()) {
    case FlightModel::Open:
      FlyOpen(c, v);
      break;
    case FlightModel::Tube:
      FlyTube(c, v);
      break;
    case FlightModel::Core:
      FlyCore(c, v);
      break;
  }
  Record(0);
}

Engine::Vector3 Player::PadVec() {
  return mVPad ? mVPad->Vec() : Engine::Vector3::Zero();
}

// One source of turning acts per step, in this order: roll, reverse, pitch, the forced return to
// the playfield, then the pad. TurnBack is reached only when no manoeuvre runs, so it cannot cut
// one short.
void Player::FlyOpen(const Frame& c, Engine::Vector3 v) {
  if (RollSign() != 0) {
    // While mRollRate is positive the sideways push replaces the thrust; the rest of the roll
    // flies forward again.
    if (mRollRate > 0.0f) {
      RollPush(c);
      Rolling();
      return;
    }
    Rolling();
  } else if (mReverseRate > 0.0f) {
    Reversing();
  } else if (mPitchRate > 0.0f) {
    Pitching();
  } else if (!TurnBack(c)) {
    Steer(c, v);
  }
  Thrust();
}

// Returns true when it has taken over the steering for this step. The return begins outside the
// field but ends only inside a smaller box, so a ship skimming the border does not switch back and
// forth on every step.
bool Player::TurnBack(const Frame& c) {
  const std::optional<Engine::Bounds> field = Ships::Playfield();
  const Engine::Vector3 p = GetTransform()->Position();
  if (!field || (!mTurningBack && field->Contains(p))) {
    mTurningBack = false;
    return false;
  }
  Engine::Bounds inner = *field;
  // The factor 2 lets opposite faces each move in by kTurnBackDepth.
  inner.Expand(-2.0f * kTurnBackDepth);
  if (mTurningBack && inner.Contains(p)) {
    mTurningBack = false;
    return false;
  }
  // The radio line is spoken once per return, when it begins, not on each step.
  if (!mTurningBack) {
    mTurningBack = true;
    Ships::TalkOperator(kOutOfAreaText, App::UI::RadioPriority::High, 3.0f);
  }
  // Head for the nearest point well inside, keeping some way along the present heading so that
  // a ship over the ceiling levels out instead of diving straight down.
  const Engine::Vector3 forward = GetTransform()->Forward();
  Engine::Vector3 flat{forward.x, 0.0f, forward.z};
  flat = flat.Normalized();
  Engine::Vector3 to = inner.ClosestPoint(p) - p;
  // Less than one unit to go sideways means the target is almost straight above or below. A way
  // down of (0, -d, 0) gains kTurnBackDepth along the heading; with d equal to that depth, the
  // ship descends at 45 degrees.
  if (to.x * to.x + to.z * to.z < 1.0f) {
    to += flat * kTurnBackDepth;
  }
  to = to.Normalized();
  Engine::Vector3 axis = Engine::Vector3::Cross(forward, to);
  // For unit vectors the cross product's length is the sine of the angle, so this catches targets
  // more than 150 degrees off the nose. The axis is then too short to give a steady direction;
  // only the sign of its y is kept, to choose the side.
  if (Engine::Vector3::Dot(forward, to) < 0.0f && axis.Magnitude() < 0.5f) {
    axis = c.up * (axis.y >= 0.0f ? 1.0f : -1.0f);  // facing away: turn flat
  }
  // Normalizing makes the turn equally strong at every angle, where the bare cross product would
  // fade near the target.
  AddAngularAcceleration(axis.Normalized() * mTorque.y);
  Level(c);
  return true;
}

// Rolls trade thrust for the sideways push as in FlyOpen, but reverse, pitch and the playfield
// border play no part here.
void Player::FlyTube(const Frame& c, Engine::Vector3 v) {
  bool thrust = true;
  if (RollSign() != 0) {
    thrust = mRollRate <= 0.0f;
    if (!thrust) {
      RollPush(c);
    }
    Rolling();
  } else {
    Steer(c, v);
  }
  if (thrust) {
    Thrust();
  }

  // The less the stick is moved, the more the ship is turned along the tube: a deflection of 0.6
  // leaves 0.4 of the pull, and 1 or more leaves none.
  const float rest = 1.0f - v.Magnitude();
  const App::U3D::Spline* spline = Ships::TubeSpline();
  if (rest > 0.0f && spline) {
    Engine::Vector3 point;
    Engine::Vector3 d;
    spline->GetNearestPoint(GetTransform()->Position(), point, d);
    AddAngularAcceleration(Engine::Vector3::Cross(GetTransform()->Forward(), d) *
                           (rest * mAdjustTorqueTube));
  }
}

// The stick moves the ship up and sideways instead of turning it, while the nose is drawn to the
// core. Without a core or its position, p is the ship's own place, so n is zero and the pulls
// towards the core vanish.
void Player::FlyCore(const Frame& c, Engine::Vector3 v) {
  const Engine::Transform* s = GetTransform();
  const std::optional<Ships::CoreRoom> core = Ships::TubeCore();
  const Engine::Vector3 p = core ? core->position.value_or(s->Position()) : s->Position();
  const float radius = core ? core->radius : 0.0f;

  const Engine::Vector3 u = p - s->Position();
  const float dist = u.Magnitude();
  // The threshold avoids dividing by zero when the ship sits on the core.
  const Engine::Vector3 n = dist > 0.00001f ? u / dist : Engine::Vector3::Zero();

  if (RollSign() != 0) {
    if (mRollRate > 0.0f) {
      RollPush(c);
    }
    Rolling();
  } else {
    AddAcceleration(c.up * (v.y * static_cast<float>(mReverseSign) * mCoreSpeed.y));
    AddAcceleration(c.right * (v.x * mCoreSpeed.x));
    // The nose turns to the core only without sideways input; a purely vertical deflection of 0.25
    // leaves 0.75 of that torque.
    if (v.x == 0.0f) {
      Level(c);
      const float rest = 1.0f - v.Magnitude();
      if (rest > 0.0f) {
        AddAngularAcceleration(Engine::Vector3::Cross(s->Forward(), n) *
                               (rest * mAdjustTorqueBoss));
      }
    } else {
      Bank(c, v);
    }
  }

  // Positive k pulls the ship in and negative k pushes it out. If the orbit distance
  // kCoreOrbitRate * radius is 100, a ship at 120 gets 20 and one at 80 gets -20. Facing the core
  // adds up to kCoreFacingPull; max keeps a ship that faces away from being pushed out for it.
  const float k = dist - kCoreOrbitRate * radius +
                  kCoreFacingPull * std::max(0.0f, Engine::Vector3::Dot(n, s->Forward()));
  AddAcceleration(n * (mCoreSpeed.z * k));
}

void Player::Steer(const Frame& c, Engine::Vector3 v) {
  const float forward_y = GetTransform()->Forward().y;
  const float a = -v.y * static_cast<float>(mReverseSign);
  // Pushing the nose further from level gets weaker the steeper it already points.
  const float b = a * forward_y < 0.0f ? 1.0f - std::abs(forward_y) : 1.0f;
  AddAngularAcceleration(c.right * (mTorque.x * a * b));
  AddAngularAcceleration(c.up * (mTorque.y * v.x));
  Bank(c, v);
}

void Player::Bank(const Frame& c, Engine::Vector3 v) {
  if (v.x == 0.0f) {
    Level(c);
    return;
  }
  const Engine::Transform* s = GetTransform();
  const Engine::Vector3 target =
      Engine::Quaternion::AngleAxis(v.x * -kBankDeg, s->Forward()) * c.right;
  // mid halves the angle between the ship's wing and the camera's right, so this torque fades out
  // only when the wing leans about twice as far as target.
  const Engine::Vector3 mid = (s->Right() + c.right) * 0.5f;
  AddAngularAcceleration(Engine::Vector3::Cross(mid, target) * mTorque.z);
}

// The torque follows the sine of the tilt, so it fades as the wings come level with the camera.
void Player::Level(const Frame& c) {
  AddAngularAcceleration(Engine::Vector3::Cross(GetTransform()->Right(), c.right) * mTorque.z);
}

// mForward trails the nose by a share of mForwardRate per step, so the ship slides through a turn
// before its thrust follows.
void Player::Thrust() {
  mForward = Engine::Vector3::Slerp(mForward, GetTransform()->Forward(), mForwardRate);
  AddAcceleration(mForward * mSpeed);
}

// Pushes along the camera's right, because the ship's own right axis spins during the roll. The
// push is twice the size of the normal thrust.
void Player::RollPush(const Frame& c) {
  AddAcceleration(c.right * (static_cast<float>(RollSign()) * mSpeed * 2.0f));
}

// Acceleration mode makes the effect independent of the body's mass; without a rigidbody nothing
// happens.
void Player::AddAcceleration(Engine::Vector3 a) {
  if (Engine::Rigidbody* body = Rigidbody()) {
    body->AddForce(a, Engine::ForceMode::Acceleration);
  }
}

void Player::AddAngularAcceleration(Engine::Vector3 a) {
  if (Engine::Rigidbody* body = Rigidbody()) {
    body->AddTorque(a, Engine::ForceMode::Acceleration);
  }
}

// Flag 0 marks a plain sample. The debug line moves on only when Add returns true.
void Player::Record(int32_t flag) {
  const Engine::Transform* s = GetTransform();
  if (mTracer->Add(s->Position(), Heading(s->Forward()), flag)) {
    DrawTraceStep(s->Position());
  }
}

void Player::DrawTraceStep(Engine::Vector3 pos) {
  // One segment behind the newest sample: the chasing camera sits on the
  // newest one, where a line would fill the screen.
  if (mTracePos[0] && mTracePos[1]) {
    App::DebugUI::Line::Data line;
    line.root = GetTransform()->Parent();  // the lines end with the course
    line.pos0 = *mTracePos[0];
    line.pos1 = *mTracePos[1];
    line.color = {0.35f, 1.0f, 0.75f, 0.9f};
    line.width0 = line.width1 = kTraceLineWidth;
    App::DebugUI::Line::Draw(line, true);
  }
  // Keeps the last two positions. After A and B nothing is drawn yet; C draws the line from A to B
  // and leaves B and C stored.
  mTracePos[0] = mTracePos[1];
  mTracePos[1] = pos;
}

// Takes the camera's axes if there is a view, then those of mReferenceFrame, and otherwise builds
// a frame from the ship's heading.
Player::Frame Player::CameraFrame() const {
  const Engine::Transform* t = nullptr;
  if (const Engine::Transform* view = Ships::CameraView()) {
    t = view;
  } else if (mReferenceFrame) {
    t = mReferenceFrame.Get();
  }
  if (t) {
    return {t->Right(), t->Up()};
  }
  // A level frame along the ship's heading.
  Engine::Vector3 flat = GetTransform()->Forward();
  flat.y = 0.0f;
  flat = flat.Normalized();
  // A ship pointing straight up or down has no heading on the ground plane, so the default Frame
  // is returned.
  if (flat == Engine::Vector3::Zero()) {
    return {};
  }
  return {Engine::Vector3::Cross(Engine::Vector3::Up(), flat), Engine::Vector3::Up()};
}

bool Player::IsCameraControlable() const {
  return Weapons::IsStageControllable();
}

// The base class applies the damage first, so the HP shown and tested below is what remains after
// the hit.
void Player::OnDamage(Base* shot_from, float dam) {
  PlayerBase::OnDamage(shot_from, dam);
  Ships::ShowHp(mHp);
  Weapons::PlaySe("player_damage");
  if (Engine::Rigidbody* body = Rigidbody()) {
    body->AddForce(Engine::Random::Global().InsideUnitSphere() * kDamageImpulse,
                   Engine::ForceMode::Impulse);
  }
  // Each hit that leaves more than 0 and at most 1 HP gives the warning; a hit that leaves none
  // does not.
  if (mHp > 0.0f && mHp <= 1.0f) {
    Ships::TalkOperator(kNoShieldText, App::UI::RadioPriority::NoSHield, 3.0f);
    if (onNoShield) {
      onNoShield();
    }
  }
}

// The order matters: the Dead sample is added once the base class's task is done and before
// OnUserShipDown, so the recorded death is in the trace when the mission hears of the loss. An
// ally replaying it ends at that sample.
Engine::Task<> Player::OnDead(Base* shot_from) {
  co_await PlayerBase::OnDead(shot_from);
  Weapons::PlaySe("destroy_target");
  Record(TraceData::Dead);
  Ships::OnUserShipDown();
}

}  // namespace Game
