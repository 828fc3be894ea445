#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/random.h"
#include "engine/math/vector3.h"
#include "engine/render/gradient.h"
#include "engine/render/renderer.h"

namespace Engine {

enum class ParticleShape { Sphere, Cone, Box };
enum class ParticleSpace { Local, World };
enum class ParticleStopAction { None, Disable, Destroy, Callback };
enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };

// `count` particles at `time` seconds into each cycle, repeated `cycles`
// times `interval` seconds apart.
struct ParticleBurst {
  float time = 0.0f;
  int count = 10;
  int cycles = 1;
  float interval = 0.01f;
};

// A value drawn uniformly between two constants for each particle.
struct ParticleRange {
  float min = 1.0f;
  float max = 1.0f;
};

struct Particle {
  Vector3 position;  // in the simulation space
  Vector3 velocity;  // units per second, simulation space
  float age = 0.0f;
  float lifetime = 1.0f;
  float start_size = 1.0f;
  Color start_color;
  float size = 1.0f;  // current, after size over lifetime
};

// Emits, moves and draws camera-facing particles. Simulated in LateUpdate
// by Time::deltaTime() times `mSimulationSpeed`. Shapes emit along local
// +z (cone, box) or outwards (sphere). In local space the particles move
// with the object; in world space they stay where they were emitted.
// Without a material they draw as alpha-blended soft white dots tinted by
// their colour; an additive material makes them glow.
class ParticleSystem : public Renderer {
 public:
  ParticleSystem();

  // Main module.
  float mDuration = 5.0f;  // seconds of one emission cycle
  bool mLooping = true;
  bool mPlayOnAwake = true;  // plays when enabled, unless Play/Stop was called first
  float mStartDelay = 0.0f;
  ParticleRange mStartLifetime{5.0f, 5.0f};
  ParticleRange mStartSpeed{5.0f, 5.0f};
  ParticleRange mStartSize{1.0f, 1.0f};
  Color mStartColor = Color::White();
  Vector3 mGravity;  // acceleration in the simulation space
  float mSimulationSpeed = 1.0f;
  ParticleSpace mSimulationSpace = ParticleSpace::Local;
  int mMaxParticles = 1000;
  ParticleStopAction mStopAction = ParticleStopAction::None;
  // Called when a system with ParticleStopAction::Callback has stopped and
  // its last particle died.
  std::function<void()> onParticleSystemStopped;

  // Emission.
  float mRateOverTime = 10.0f;  // particles per second
  std::vector<ParticleBurst> mBursts;

  // Shape.
  ParticleShape mShape = ParticleShape::Cone;
  float mRadius = 1.0f;      // sphere radius, cone base radius
  float mConeAngle = 25.0f;  // degrees from the axis at the base's rim
  Vector3 mBoxSize = Vector3::One();

  // Over lifetime (multipliers of the start values).
  FloatCurve mSizeOverLifetime;
  ColorGradient mColorOverLifetime;

  // Starts emitting from the beginning of the cycle; no effect while
  // already emitting.
  void Play();
  void Stop(ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
  void Clear();
  // Emits `count` particles now, playing or not.
  void Emit(int count);
  // Emitting, or particles still alive.
  bool IsAlive() const;
  bool IsPlaying() const { return mPlaying; }
  bool IsEmitting() const { return mEmitting; }
  int ParticleCount() const { return static_cast<int>(mParticles.size()); }
  std::span<const Particle> Particles() const { return mParticles; }
  // Seconds into the current cycle.
  float CycleTime() const { return mCycleTime; }
  // Advances by `delta_time` seconds (times the simulation speed).
  void Simulate(float delta_time);
  void SetRandomSeed(uint32_t seed) { mRandom.Seed(seed); }

  bool GetWorldBounds(Bounds& out) const override;
  void BuildCameraFacing(const CameraView& view, DynamicGeometry& out) const override;

  // A soft white dot, the texture of the default particle material.
  static std::shared_ptr<Texture> DefaultTexture();

 protected:
  void OnEnable() override;
  void LateUpdate() override;
  const Material& DefaultMaterial() const override;

 private:
  void AgeParticles(float dt);
  void EmitOverInterval(float dt);
  void EmitCycleStep(float start, float end, float frame_end_offset);
  int FreeRoom() const;
  void Spawn(float age);
  void SampleShape(Vector3& position, Vector3& direction);
  void RefreshSizesAndBounds();
  void CheckStopped();

  Random mRandom;
  std::vector<Particle> mParticles;
  std::vector<int> mBurstCyclesDone;
  float mCycleTime = 0.0f;
  float mDelayLeft = 0.0f;
  float mEmitAccumulator = 0.0f;
  bool mPlaying = false;
  bool mEmitting = false;
  bool mAutoPlayPending = false;
  bool mHasBounds = false;
  Bounds mBounds;  // simulation space
};

}  // namespace Engine
