/*
 * Replays a recorded trace as a flying ship. LoadTrace decodes and checks the text, Setup takes
 * over the tracer and resets the replay state, and each FixedUpdate lets Replay advance the clock
 * mTime and place the ship at the sample for that time. Event flags in the samples start rolls and
 * reverses, hold the clock at the gate or end the flight. OnDead sets mIsDead, which stops Replay,
 * and then runs the falling wreck over several frames.
 */
#include "ships/ally.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/manager.h"
#include "core/util.h"
#include "debug/command.h"
#include "debug/debug_ui.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/math/random.h"
#include "resources/loader.h"
#include "ships/ship_services.h"
#include "ui/u3d/release_pool_on_particle_end.h"
#include "weapons/shooter.h"
#include "weapons/weapon_services.h"

namespace Game {

namespace {

constexpr float kRadToDeg = 57.29578f;
constexpr float kTraceLineWidth = 5.0f;                  // world units
constexpr float kTraceLineSeconds = 10.0f;               // scaled game time
const Engine::Vector3 kWreckDrift{0.0f, -10.0f, 20.0f};  // units per second, ship's own frame

bool IsFinite(const TraceData& s) {
  return std::isfinite(s.pos.x) && std::isfinite(s.pos.y) && std::isfinite(s.pos.z) &&
         std::isfinite(s.time) && std::isfinite(s.ry);
}

// The limit itself is allowed. A NaN coordinate fails too, since its comparison is false.
bool IsInBounds(Engine::Vector3 p) {
  return std::abs(p.x) <= Ally::kMaxCoordinate && std::abs(p.y) <= Ally::kMaxCoordinate &&
         std::abs(p.z) <= Ally::kMaxCoordinate;
}

}  // namespace

const char* AllyEndName(Ally::End end) {
  switch (end) {
    case Ally::End::Flying:
      return "flying";
    case Ally::End::TraceEnd:
      return "trace_end";
    case Ally::End::Dead:
      return "recorded_death";
    case Ally::End::ShotDown:
      return "shot_down";
  }
  return "?";
}

Ally* Ally::Create(int id, Engine::Transform* root, Engine::Vector3 pos) {
  Engine::GameObject* go =
      App::Loader::Manager::Instantiate("Ally" + std::to_string(id), root, pos);
  Ally* ally = go ? go->GetComponent<Ally>() : nullptr;
  // A model without an Ally component is destroyed again, so that no stray object stays under
  // root.
  if (go && !ally) {
    Engine::Destroy(go);
  }
  return ally;
}

std::unique_ptr<Tracer> Ally::LoadTrace(std::string_view text, std::string* error) {
  auto fail = [error](const std::string& reason) -> std::unique_ptr<Tracer> {
    if (error) {
      *error = reason;
    }
    return nullptr;
  };
  auto tracer = std::make_unique<Tracer>();
  try {
    tracer->Deserialize(text);
  } catch (const std::exception& e) {
    return fail(std::string("undecodable trace: ") + e.what());
  }
  if (!tracer->Datas()) {
    return fail("trace without samples");
  }
  int present = 0;
  // Empty samples are skipped without failing the trace, but they do not count towards the two it
  // needs: three entries with one empty still pass.
  for (const Tracer::Sample& s : *tracer->Datas()) {
    if (!s) {
      continue;
    }
    if (!IsFinite(*s)) {
      return fail("trace with a non-finite sample");
    }
    if (!IsInBounds(s->pos)) {
      return fail("trace outside the course bounds");
    }
    ++present;
  }
  if (present < 2) {
    return fail("trace with fewer than two samples");
  }
  return tracer;
}

void Ally::Setup(Arg arg) {
  // The levels must be read before arg is moved on the next line; from there on, mArg holds the
  // data.
  PlayerBase::Setup(arg.mVulcanLevel, arg.mHomingLevel, arg.mShieldLevel);
  mArg = std::move(arg);
  // An empty tracer stands in for a missing one, so the calls through mArg.mTracer below have an
  // object to work on.
  if (!mArg.mTracer) {
    mArg.mTracer = std::make_unique<Tracer>();
  }
  mTime = mArg.mStartTime;
  SetUniqId(mArg.mAllyDataId);
  mAllyDataId = mArg.mAllyDataId;
  mHp = kHp;
  mTimeScale = 1.0f;
  mIsWaitOpenTube = false;
  mIsIntoTube = false;
  mIsDead = false;
  mEnd = End::Flying;
  mFigures = {};
  SetOnShot([this](const FiredShot&) { ++mFigures.shots; });
  mIsExistIntoTube = mArg.mTracer->IsExitIntoTube();
  GetGameObject()->SetName("Ally_" + mArg.mName);

  // A trace that cannot place the ghost ends it at the first step.
  if (const TraceData* s = mArg.mTracer->Get(mTime)) {
    GetTransform()->SetPosition(s->pos);
  }
  // Taken from the transform, not the sample, so the first pitch is measured from where the ship
  // really stands even if no sample placed it.
  mPrevPos = GetTransform()->Position();
  if (App::Command::GetBool(kCmdDrawTrace)) {
    DrawTrace();
  }
}

void Ally::DrawTrace() const {
  // A copy replays the trace, so the ghost's own cursor and its events stay
  // untouched.
  Tracer probe;
  probe.SetDatas(mArg.mTracer->Datas());
  float total = 0;
  try {
    total = probe.TotalTime();
  } catch (const std::out_of_range&) {
    return;
  }
  // Each time is read once, so every event is seen by the segment it starts.
  const TraceData* first = probe.Get(0);
  if (!first) {
    return;
  }
  TraceData a = *first;
  Engine::Color color = Engine::Color::White();
  // With a total of 3.5, k runs from 0 to 3 and the last segment would end at 4 s; if there is no
  // sample for that time, the loop stops early. A colour set by an event stays until another event
  // changes it.
  for (int k = 0; k < total; ++k) {
    if (a.IsFlag(TraceData::OpenTube)) {
      color = {0, 0, 1, 1};
    } else if (a.IsFlag(TraceData::IntoTube)) {
      color = {1, 0, 0, 1};
    }
    const TraceData* b = probe.Get(static_cast<float>(k + 1));
    if (!b) {
      break;
    }
    App::DebugUI::Line::Data line;
    line.root = GetTransform()->Parent();
    line.pos0 = a.pos;
    line.pos1 = b->pos;
    line.color = color;
    line.width0 = line.width1 = kTraceLineWidth;
    line.time = kTraceLineSeconds;
    App::DebugUI::Line::Draw(line, false);
    a = *b;
  }
}

// Does nothing once the ghost is in the tube. For a ghost waiting at the gate the higher scale has
// no effect on its clock, because Replay sets it back to 1 when the wait ends.
void Ally::SpeedUpToGate() {
  if (!mIsIntoTube) {
    mTimeScale = kSpeedUpScale;
    mFigures.hurried = true;
  }
}

void Ally::Destroy() {
  Engine::Destroy(GetGameObject());
}

void Ally::FixedUpdate() {
  Replay(Engine::Time::fixedDeltaTime());
}

void Ally::Replay(float dt) {
  if (mIsDead || !mArg.mTracer || !Shooter::IsStageControllable()) {
    return;
  }
  // The clock stands still while the tube is shut, so the ghost resumes from the same point of its
  // trace once the tube opens.
  if (mIsWaitOpenTube) {
    if (App::DebugUI::DebugScreen* screen = App::DebugUI::Screen()) {
      screen->Add(kWaitOpenTubeText, 0);
    }
    if (Ships::IsTubeShut()) {
      mFigures.waited = true;
      return;
    }
    mIsWaitOpenTube = false;
    mTimeScale = 1.0f;
  }

  // At 4x, a step of 0.02 s moves the replay on by 0.08 s.
  mTime += dt * mTimeScale;
  const TraceData* s = mArg.mTracer->Get(mTime);
  // A missing sample means the trace can no longer place the ship; a sample flagged Dead is the
  // recorded death. Neither moves the ship.
  if (!s || s->IsFlag(TraceData::Dead)) {
    Kill(s ? End::Dead : End::TraceEnd);
    return;
  }

  if (s->IsFlag(TraceData::OpenTube)) {
    // When mIsExistIntoTube is false, passing the gate itself counts as entering the tube, which
    // also keeps SpeedUpToGate from hurrying this ghost afterwards.
    if (!mIsExistIntoTube) {
      mIsIntoTube = true;
    }
    // The wait takes hold on the next step; this one still moves the ship to the gate sample.
    mIsWaitOpenTube = true;
    mTimeScale = 1.0f;
  }
  if (s->IsFlag(TraceData::IntoTube)) {
    mIsIntoTube = true;
    mTimeScale = 1.0f;
  }

  const Engine::Vector3 d = s->pos - mPrevPos;
  // Climb angle of the last movement, cut to whole degrees towards zero. For d = (0, 3, 4) it is
  // 36.87, cut to 36, and mRot.x becomes -36. Without movement atan2(0, 0) gives 0.
  const float pitch = std::trunc(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * kRadToDeg);
  const float yaw = std::trunc(s->ry * kRadToDeg);
  mRot = {-pitch, yaw, 0.0f};

  // If a sample carries both roll flags, the right roll wins.
  if (s->IsFlag(TraceData::RollL) || s->IsFlag(TraceData::RollR)) {
    StartRolling(s->IsFlag(TraceData::RollR) ? 1 : -1);
  }
  if (IsRolling()) {
    Rolling();
  }
  if (s->IsFlag(TraceData::Reverse)) {
    StartReverse();
  }
  // Read after StartReverse, so a reverse begun in this step counts at once, and kept in a local,
  // so the rotation below is skipped even if Reversing ends the manoeuvre now.
  const bool reversing = IsReverse();
  if (reversing) {
    Reversing();
  }

  GetTransform()->SetPosition(s->pos);
  mPrevPos = s->pos;
  if (!reversing) {
    GetTransform()->SetRotation(Engine::Quaternion::Euler(mRot));
  }
}

// The base class decides what is locked on; comparing the list's size before and after shows
// whether this contact added to it.
void Ally::OnTriggerEnter(Engine::Collider* other) {
  const size_t locked = mLockedEnemies.size();
  PlayerBase::OnTriggerEnter(other);
  if (mLockedEnemies.size() > locked) {
    ++mFigures.lockons;
  }
}

void Ally::Kill(End end) {
  // The cause must be set before Damage, because OnDead takes a cause that is still Flying to mean
  // shot down.
  mEnd = end;
  Damage(0.0f, nullptr, true);
}

// mIsDead is set before the first co_await, so no replay step moves the ship while the base
// class's task is pending. onDead is called after that task and before the wreck starts to fall.
Engine::Task<> Ally::OnDead(Base* shot_from) {
  mIsDead = true;
  if (mEnd == End::Flying) {
    mEnd = End::ShotDown;
  }
  APP_TRACE(GetGameObject()->Name() + " ends: " + AllyEndName(mEnd));
  co_await PlayerBase::OnDead(shot_from);
  if (onDead) {
    onDead(*this);
  }

  // The wreck sinks and drifts forward, bursting now and then.
  Engine::Random& random = Engine::Random::Global();
  float elapsed = 0.0f;
  // Counting from 1 puts the bursts on frames 11, 22, 33 and so on, not on the first frame. Over
  // the 5 seconds the drift adds up to about 50 units down and 100 forward in the ship's own
  // frame.
  for (int frame = 1; elapsed < kWreckSec; ++frame) {
    const float dt = Engine::Time::deltaTime();
    Engine::Transform* t = GetTransform();
    t->Translate(kWreckDrift * dt, Engine::Space::Self);
    if (frame % kWreckExplosionEvery == 0) {
      const Engine::Vector3 offset{static_cast<float>(random.Range(-5, 5)),
                                   static_cast<float>(random.Range(-5, 5)),
                                   static_cast<float>(random.Range(-5, 5))};
      App::U3D::ReleasePoolOnParticleEnd::Spawn(kWreckExplosion, Weapons::MapRoot(),
                                                t->Position() + offset, t->Rotation());
    }
    elapsed += dt;
    // Hands control back until the next frame; without it the whole fall would run within a single
    // frame.
    co_await Engine::NextFrame();
  }
}

}  // namespace Game
