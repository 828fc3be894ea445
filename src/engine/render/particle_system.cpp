/*
 * Runs a particle effect on the CPU and turns the live particles into camera-facing quads. Each
 * LateUpdate passes the frame time to Simulate, which ages the existing particles, emits new ones,
 * refreshes sizes and bounds, and finally checks whether the effect has ended. That order matters,
 * because new particles enter with the part of the frame they have already lived through. The
 * particle list is unordered, since removal swaps in the last element. GetWorldBounds and
 * BuildCameraFacing only read what the last refresh left behind.
 */
#include "engine/render/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/math/mathf.h"
#include "engine/math/quaternion.h"

namespace Engine {
namespace {

constexpr int kMaxParticlesLimit = 100000;
// Keeps the cycle length above zero; with a zero duration each step in EmitOverInterval would be
// zero and no time would be used up.
constexpr float kMinDuration = 1e-3f;
// Guards the cycle loop against a huge frame time with a tiny duration.
constexpr int kMaxCyclesPerStep = 1000;

// A range with equal ends returns its value without using up a random number.
float Draw(Random& random, ParticleRange range) {
  return range.min == range.max ? range.min : random.Range(range.min, range.max);
}

}  // namespace

ParticleSystem::ParticleSystem() : mRandom(Random::Cosmetic().NextUint()) {}

std::shared_ptr<Texture> ParticleSystem::DefaultTexture() {
  static const std::shared_ptr<Texture> texture = [] {
    constexpr int kSize = 32;
    auto t = std::make_shared<Texture>();
    t->width = kSize;
    t->height = kSize;
    t->pixels.resize(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // Samples at pixel centres mapped to -1..1, so column 0 gives -0.96875 and column 31 gives
        // 0.96875, which keeps the spot symmetric.
        const float dx = (x + 0.5f) / kSize * 2.0f - 1.0f;
        const float dy = (y + 0.5f) / kSize * 2.0f - 1.0f;
        const float fall = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
        uint8_t* p = &t->pixels[(static_cast<size_t>(y) * kSize + x) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = static_cast<uint8_t>(std::lround(fall * fall * 255.0f));
      }
    }
    return t;
  }();
  return texture;
}

const Material& ParticleSystem::DefaultMaterial() const {
  static const Material material = [] {
    Material m;
    m.mName = "Default-Particle";
    m.mLit = false;
    m.mTransparent = true;
    m.mTexture = DefaultTexture();
    return m;
  }();
  return material;
}

void ParticleSystem::OnEnable() {
  Renderer::OnEnable();
  // Starting is put off until the next LateUpdate, so a Play or Stop call made before then takes
  // precedence over mPlayOnAwake.
  mAutoPlayPending = true;
}

void ParticleSystem::LateUpdate() {
  if (mAutoPlayPending) {
    mAutoPlayPending = false;
    if (mPlayOnAwake) {
      Play();
    }
  }
  Simulate(Time::deltaTime());
}

// Does nothing while already emitting. After a stop it restarts the cycle, the delay and the burst
// counts, but particles still alive are kept.
void ParticleSystem::Play() {
  mAutoPlayPending = false;
  if (mEmitting) {
    return;
  }
  mPlaying = true;
  mEmitting = true;
  mCycleTime = 0.0f;
  mEmitAccumulator = 0.0f;
  mDelayLeft = std::max(mStartDelay, 0.0f);
  mBurstCyclesDone.assign(mBursts.size(), 0);
  mParticles.reserve(static_cast<size_t>(std::clamp(mMaxParticles, 0, kMaxParticlesLimit)));
}

// mPlaying is left set on purpose: CheckStopped needs it to run the stop action once the last
// particle is gone.
void ParticleSystem::Stop(ParticleStopBehavior behavior) {
  mAutoPlayPending = false;
  mEmitting = false;
  if (behavior == ParticleStopBehavior::StopEmittingAndClear) {
    Clear();
  }
}

void ParticleSystem::Clear() {
  mParticles.clear();
  mHasBounds = false;
}

// Works without Play, as Simulate ages particles whether or not the system is playing. A negative
// count emits nothing.
void ParticleSystem::Emit(int count) {
  count = std::min(count, FreeRoom());
  for (int i = 0; i < count; ++i) {
    Spawn(0.0f);
  }
  RefreshSizesAndBounds();
}

bool ParticleSystem::IsAlive() const {
  return mEmitting || !mParticles.empty();
}

void ParticleSystem::Simulate(float delta_time) {
  const float dt = delta_time * mSimulationSpeed;
  // Written as a negated comparison so that NaN is rejected along with zero and negative steps.
  if (!(dt > 0.0f) || !std::isfinite(dt)) {
    return;
  }
  AgeParticles(dt);
  if (mEmitting) {
    EmitOverInterval(dt);
  }
  RefreshSizesAndBounds();
  CheckStopped();
}

void ParticleSystem::AgeParticles(float dt) {
  for (size_t i = 0; i < mParticles.size();) {
    Particle& p = mParticles[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // Overwrites the dead particle with the last one and leaves i unchanged, so the particle
      // moved here is aged in the next pass.
      p = mParticles.back();
      mParticles.pop_back();
      continue;
    }
    p.velocity += mGravity * dt;
    p.position += p.velocity * dt;
    ++i;
  }
}

void ParticleSystem::EmitOverInterval(float dt) {
  float remaining = dt;
  if (mDelayLeft > 0.0f) {
    const float wait = std::min(remaining, mDelayLeft);
    mDelayLeft -= wait;
    remaining -= wait;
  }
  const float duration = std::max(mDuration, kMinDuration);
  // The burst list may change size during play; added entries start with no repeats done.
  if (mBurstCyclesDone.size() != mBursts.size()) {
    mBurstCyclesDone.resize(mBursts.size(), 0);
  }
  // Splits the frame at cycle ends. With duration 1, mCycleTime 0.9 and dt 0.3, the first step
  // covers 0.1, the cycle wraps, and the second covers the other 0.2. Time left when the guard
  // runs out is dropped.
  for (int guard = 0; remaining > 0.0f && mEmitting && guard < kMaxCyclesPerStep; ++guard) {
    const float step = std::min(remaining, duration - mCycleTime);
    const float start = mCycleTime;
    remaining -= step;
    // `remaining` is now the time from the end of this step to the frame's end.
    EmitCycleStep(start, start + step, remaining);
    mCycleTime = start + step;
    if (mCycleTime >= duration - 1e-6f) {
      if (mLooping) {
        mCycleTime = 0.0f;
        std::fill(mBurstCyclesDone.begin(), mBurstCyclesDone.end(), 0);
      } else {
        mCycleTime = duration;
        mEmitting = false;
      }
    }
  }
}

// Emits what falls in [start, end) of the cycle; a particle emitted at cycle
// time s has aged end - s + frame_end_offset by the end of the frame.
void ParticleSystem::EmitCycleStep(float start, float end, float frame_end_offset) {
  if (mRateOverTime > 0.0f && std::isfinite(mRateOverTime)) {
    const float before = mEmitAccumulator;
    // The fraction carries over between steps. At rate 10, a step of 0.25 and 0.3 carried in, the
    // sum is 2.8: two particles appear 0.07 and 0.17 after start, and 0.8 stays for later.
    mEmitAccumulator += mRateOverTime * (end - start);
    const float whole = std::floor(mEmitAccumulator);
    mEmitAccumulator -= whole;
    // Past the free room nothing would be kept, so nothing is drawn for it.
    const int count = static_cast<int>(std::min(whole, static_cast<float>(FreeRoom())));
    for (int j = 1; j <= count; ++j) {
      const float at = std::min(start + (static_cast<float>(j) - before) / mRateOverTime, end);
      Spawn(end - at + frame_end_offset);
    }
  }
  for (size_t b = 0; b < mBursts.size(); ++b) {
    const ParticleBurst& burst = mBursts[b];
    const int cycles = std::max(burst.cycles, 1);
    const float interval = std::max(burst.interval, 0.0f);
    int& done = mBurstCyclesDone[b];
    // Fires each repeat whose time has come. Time 0.2 with interval 0.5 gives 0.2, 0.7, 1.2 and so
    // on; repeats beyond the cycle's end are never reached. A repeat counts as done even if there
    // was no room for its particles.
    while (done < cycles) {
      const float at = burst.time + interval * static_cast<float>(done);
      if (at >= end) {
        break;
      }
      const int count = std::min(burst.count, FreeRoom());
      for (int k = 0; k < count; ++k) {
        // A repeat whose time lies before this step is treated as emitted at the step's start, so
        // its age never exceeds the time being simulated.
        Spawn(end - std::max(at, start) + frame_end_offset);
      }
      ++done;
    }
  }
}

int ParticleSystem::FreeRoom() const {
  const int cap = std::clamp(mMaxParticles, 0, kMaxParticlesLimit);
  return std::max(cap - static_cast<int>(mParticles.size()), 0);
}

// Adds one particle that is already `age` seconds old. Nothing is added if the pool is full or the
// drawn lifetime is not positive or has already passed.
void ParticleSystem::Spawn(float age) {
  if (FreeRoom() == 0) {
    return;
  }
  Particle p;
  p.lifetime = Draw(mRandom, mStartLifetime);
  if (!(p.lifetime > 0.0f) || age >= p.lifetime) {
    return;
  }
  Vector3 position;
  Vector3 direction;
  SampleShape(position, direction);
  const float speed = Draw(mRandom, mStartSpeed);
  // World particles are placed by the transform once, here, and do not follow it afterwards; local
  // ones stay in its space and are converted when drawn.
  if (mSimulationSpace == ParticleSpace::World) {
    position = GetTransform()->TransformPoint(position);
    direction = GetTransform()->TransformDirection(direction);
  }
  p.velocity = direction * speed;
  // Catches up on the missed time in closed form. The position needs the launch velocity, so
  // gravity is added to the velocity only afterwards.
  p.position = position + p.velocity * age + mGravity * (0.5f * age * age);
  p.velocity += mGravity * age;
  p.age = age;
  p.start_size = Draw(mRandom, mStartSize);
  p.size = p.start_size;
  p.start_color = mStartColor;
  mParticles.push_back(p);
}

void ParticleSystem::SampleShape(Vector3& position, Vector3& direction) {
  switch (mShape) {
    case ParticleShape::Sphere: {
      position = mRandom.InsideUnitSphere() * mRadius;
      direction = position.Normalized();
      // A point at the centre, as with a zero radius, gives no direction, so a random one is used.
      if (direction.SqrMagnitude() == 0.0f) {
        direction = mRandom.OnUnitSphere();
      }
      return;
    }
    case ParticleShape::Cone: {
      // A point on the base disc; the farther out, the more the direction
      // tilts away from the axis, reaching mConeAngle at the rim.
      const Vector2 disc = mRandom.InsideUnitCircle();
      position = Vector3(disc.x, disc.y, 0.0f) * mRadius;
      const float reach = disc.Magnitude();
      Vector2 outward = reach > 1e-6f ? disc / reach : mRandom.InsideUnitCircle().Normalized();
      // With mConeAngle 30, a point halfway out tilts by 15 degrees. With no radius every particle
      // starts at the same point, so a random share of the angle spreads them instead.
      const float tilt = std::clamp(mConeAngle, 0.0f, 90.0f) * Mathf::Deg2Rad *
                         (mRadius > 0.0f ? reach : mRandom.Value());
      direction = Vector3(outward.x * std::sin(tilt), outward.y * std::sin(tilt), std::cos(tilt));
      return;
    }
    case ParticleShape::Box: {
      position =
          Vector3(mRandom.Range(-0.5f, 0.5f) * mBoxSize.x, mRandom.Range(-0.5f, 0.5f) * mBoxSize.y,
                  mRandom.Range(-0.5f, 0.5f) * mBoxSize.z);
      direction = Vector3::Forward();
      return;
    }
  }
}

// Must run after any change to the particles, since drawing uses p.size and culling queries use
// mBounds. Bounds are in simulation space, and an empty list leaves mHasBounds false.
void ParticleSystem::RefreshSizesAndBounds() {
  mHasBounds = false;
  Vector3 lo;
  Vector3 hi;
  for (Particle& p : mParticles) {
    const float t = p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f;
    p.size = std::max(p.start_size * mSizeOverLifetime.Evaluate(t), 0.0f);
    const Vector3 half = Vector3::One() * (p.size * 0.5f);
    if (!mHasBounds) {
      lo = p.position - half;
      hi = p.position + half;
      mHasBounds = true;
    } else {
      lo = Vector3::Min(lo, p.position - half);
      hi = Vector3::Max(hi, p.position + half);
    }
  }
  if (mHasBounds) {
    mBounds.SetMinMax(lo, hi);
  }
}

void ParticleSystem::CheckStopped() {
  if (!mPlaying || mEmitting || !mParticles.empty()) {
    return;
  }
  // Cleared before the action so that it runs once per Play, and so that a callback which calls
  // Play again keeps the new run.
  mPlaying = false;
  switch (mStopAction) {
    case ParticleStopAction::None:
      return;
    case ParticleStopAction::Disable:
      GetGameObject()->SetActive(false);
      return;
    case ParticleStopAction::Destroy:
      if (World* world = GetGameObject()->GetWorld()) {
        world->Destroy(GetGameObject());
      }
      return;
    case ParticleStopAction::Callback:
      if (onParticleSystemStopped) {
        onParticleSystemStopped();
      }
      return;
  }
}

// Returns false and leaves `out` untouched when there are no particles. Local bounds are converted
// with the current transform, so they follow a moving object between refreshes.
bool ParticleSystem::GetWorldBounds(Bounds& out) const {
  if (!mHasBounds || mParticles.empty()) {
    return false;
  }
  out = mSimulationSpace == ParticleSpace::World
            ? mBounds
            : TransformBounds(mBounds, GetTransform()->LocalToWorldMatrix());
  return true;
}

void ParticleSystem::BuildCameraFacing(const CameraView& view, DynamicGeometry& out) const {
  if (mParticles.empty()) {
    return;
  }
  const bool local = mSimulationSpace == ParticleSpace::Local;
  const Matrix4x4 to_world = local ? GetTransform()->LocalToWorldMatrix() : Matrix4x4();
  for (const Particle& p : mParticles) {
    const float t = p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f;
    const Color32 color = (p.start_color * mColorOverLifetime.Evaluate(t)).ToRGBA8();
    const Vector3 center = local ? to_world.MultiplyPoint3x4(p.position) : p.position;
    const Vector3 r = view.right * (p.size * 0.5f);
    const Vector3 u = view.up * (p.size * 0.5f);
    // Corners run clockwise as the camera sees them, starting at the lower left.
    out.AddQuad({center - r - u, {0, 0}, color}, {center - r + u, {0, 1}, color},
                {center + r + u, {1, 1}, color}, {center + r - u, {1, 0}, color});
  }
}

}  // namespace Engine
