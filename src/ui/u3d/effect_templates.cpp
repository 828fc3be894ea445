/*
 * Builds particle effects in code and registers their builders with the asset store under string
 * keys. A builder describes its particles in a Burst or Stream, a helper copies that into a
 * ParticleSystem, and the root object then gets the components for pooling and, where wanted, pace
 * and sound. The glow and smoke materials are each made once and shared by the systems that use
 * them. AddScrapeSmoke stands apart: it is called directly for one ship and makes a looping trail
 * that EfxSmoke controls, with no return to a pool.
 */
#include "ui/u3d/effect_templates.h"

#include <memory>
#include <string>

#include "core/layers.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/particle_system.h"
#include "resources/sound.h"
#include "ui/u3d/efx.h"
#include "ui/u3d/release_pool_on_particle_end.h"

namespace App::U3D {

namespace {

using Engine::Color;
using Engine::ColorGradient;
using Engine::FloatCurve;
using Engine::ParticleSystem;

// The builders fill this by position, so adding or moving a field means checking each initialiser
// below.
struct Burst {
  int count = 20;
  Engine::ParticleRange lifetime;
  Engine::ParticleRange speed;
  Engine::ParticleRange size;
  Engine::ParticleShape shape = Engine::ParticleShape::Sphere;
  float radius = 0.5f;
  float cone_angle = 25.0f;
  ColorGradient color;
  FloatCurve size_over_life;
};

// Made on the first call and then shared, so changing the returned material changes each effect
// that glows. Additive blending lets overlapping particles add up to a brighter core.
std::shared_ptr<Engine::Material> Glow() {
  static const auto material = [] {
    auto m = Engine::Material::Transparent(Color::White(), Engine::BlendMode::Additive);
    m->mTexture = ParticleSystem::DefaultTexture();
    m->mName = "efx_glow";
    return m;
  }();
  return material;
}

// One non-looping burst on `go`; bursts after the first hang under it as children.
ParticleSystem* AddBurst(Engine::GameObject* go, const Burst& b) {
  auto* ps = go->AddComponent<ParticleSystem>();
  ps->mMaterial = Glow();
  ps->mLooping = false;
  ps->mDuration = 0.1f;
  // With no steady rate, the single burst entry is the only source of particles, and the cap below
  // equals its count so that the whole burst fits.
  ps->mRateOverTime = 0.0f;
  ps->mBursts = {Engine::ParticleBurst{0.0f, b.count, 1, 0.01f}};
  ps->mStartLifetime = b.lifetime;
  ps->mStartSpeed = b.speed;
  ps->mStartSize = b.size;
  ps->mShape = b.shape;
  ps->mRadius = b.radius;
  ps->mConeAngle = b.cone_angle;
  ps->mColorOverLifetime = b.color;
  ps->mSizeOverLifetime = b.size_over_life;
  ps->mSimulationSpace = Engine::ParticleSpace::Local;
  ps->mMaxParticles = b.count;
  return ps;
}

void AddChildBurst(Engine::GameObject* root, const std::string& name, const Burst& b) {
  auto* child = Engine::GameObject::Create(name, root->GetTransform());
  AddBurst(child, b);
}

// The first burst must outlive the others: its end returns the whole effect to the pool.
Engine::GameObject* MakeEffect(const std::string& name, Engine::Transform* parent,
                               const Burst& main, const Burst* extra = nullptr) {
  auto* go = Engine::GameObject::Create(name, parent);
  // The main burst goes on the root, beside the component that releases the effect. Extra sparks
  // on a child do not delay that release, so a longer-lived extra burst would be cut off.
  AddBurst(go, main);
  if (extra) {
    AddChildBurst(go, "Sparks", *extra);
  }
  go->AddComponent<ReleasePoolOnParticleEnd>();
  return go;
}

// The effect's sound, fired on the effect channel whenever the effect is
// spawned (again, from its pool).
void AddSound(Engine::GameObject* go, const char* clip) {
  auto* player = go->AddComponent<Sound::Player>();
  player->mType = Sound::Manager::Type::Se;
  player->mNames = {clip};
}

// Each entry pairs a point in the particle's life, from 0 to 1, with a colour. Alpha reaches 0 at
// the end, so particles fade out instead of vanishing at full strength.
const ColorGradient kFire = {{0.0f, {1.0f, 0.95f, 0.7f, 1.0f}},
                             {0.25f, {1.0f, 0.6f, 0.15f, 0.9f}},
                             {0.7f, {0.6f, 0.15f, 0.05f, 0.5f}},
                             {1.0f, {0.2f, 0.05f, 0.02f, 0.0f}}};
const ColorGradient kSpark = {{0.0f, {1.0f, 1.0f, 0.85f, 1.0f}},
                              {0.6f, {1.0f, 0.7f, 0.2f, 0.8f}},
                              {1.0f, {1.0f, 0.3f, 0.05f, 0.0f}}};
const ColorGradient kDamage = {{0.0f, {1.0f, 0.85f, 0.8f, 1.0f}},
                               {0.4f, {1.0f, 0.25f, 0.15f, 0.8f}},
                               {1.0f, {0.5f, 0.05f, 0.05f, 0.0f}}};
// Most smoke particles a scraping ship shows at once.
constexpr int kScrapeSmokeParticles = 240;

// Simulation speed of a blast at scale 1: its authored pace.
constexpr float kBlastSpeedRate = 1.0f;

// Every burst of the blast slows down as the blast is scaled up, so its parts stay in step.
void PaceByScale(Engine::GameObject* go) {
  // Call this after the bursts exist, because it only finds systems already under the root. The
  // pace components go on the root since each reads the scale of its own object, and it is the
  // root that gets scaled. Each is given its system explicitly; left null, they would all settle
  // on the first one found. At scale 2 both fire and sparks run at half speed.
  for (ParticleSystem* ps : go->GetComponentsInChildren<ParticleSystem>(true)) {
    auto* pace = go->AddComponent<EfxSpeedByScale>();
    pace->mParticle = ps;
    pace->mSpeedRate = kBlastSpeedRate;
  }
}

// Size climbs from 0.6 to 1.0 at 30% of the life and ends at 1.3, which suits spreading fire and
// smoke; kShrink falls steadily to 0.2 for sparks and flames.
const FloatCurve kSwell = {{0.0f, 0.6f}, {0.3f, 1.0f}, {1.0f, 1.3f}};
const FloatCurve kShrink = {{0.0f, 1.0f}, {1.0f, 0.2f}};

Engine::GameObject* ExplosionDead(Engine::Transform* parent) {
  const Burst fire{40,   {0.6f, 1.3f}, {5.0f, 16.0f}, {2.5f, 5.5f}, Engine::ParticleShape::Sphere,
                   0.8f, 25.0f,        kFire,         kSwell};
  const Burst sparks{
      30,   {0.3f, 0.8f}, {20.0f, 45.0f}, {0.4f, 0.9f}, Engine::ParticleShape::Sphere,
      0.3f, 25.0f,        kSpark,         kShrink};
  // Fire can live 1.3 s and sparks only 0.8 s, so fire is the main burst. Slowing both by the same
  // factor keeps that relation at larger scales.
  Engine::GameObject* go = MakeEffect("efx_explosion_dead", parent, fire, &sparks);
  PaceByScale(go);
  AddSound(go, "explosion_large");
  return go;
}

Engine::GameObject* ExplosionDamage(Engine::Transform* parent) {
  const Burst fire{16,   {0.35f, 0.8f}, {3.0f, 9.0f}, {1.2f, 2.8f}, Engine::ParticleShape::Sphere,
                   0.4f, 25.0f,         kFire,        kSwell};
  const Burst sparks{
      12,   {0.2f, 0.5f}, {12.0f, 25.0f}, {0.3f, 0.6f}, Engine::ParticleShape::Sphere,
      0.2f, 25.0f,        kSpark,         kShrink};
  // The same build as the large blast with fewer, smaller and shorter-lived particles; fire again
  // has the longer maximum life, 0.8 s against 0.5 s.
  Engine::GameObject* go = MakeEffect("efx_explosion_damage", parent, fire, &sparks);
  PaceByScale(go);
  AddSound(go, "explosion_small");
  return go;
}

Engine::GameObject* HitSpark(Engine::Transform* parent) {
  const Burst sparks{14,   {0.15f, 0.4f}, {8.0f, 22.0f}, {0.3f, 0.7f}, Engine::ParticleShape::Cone,
                     0.1f, 40.0f,         kSpark,        kShrink};
  // A single burst needs no partner to outlast. Without PaceByScale it plays at the same speed
  // whatever its scale.
  Engine::GameObject* go = MakeEffect("efx_hit_spark", parent, sparks);
  AddSound(go, "hit");
  return go;
}

Engine::GameObject* DamagePlayer(Engine::Transform* parent) {
  const Burst flash{10,    {0.3f, 0.6f}, {0.2f, 0.6f}, {0.12f, 0.3f}, Engine::ParticleShape::Sphere,
                    0.05f, 25.0f,        kDamage,      kSwell};
  const Burst sparks{
      16,    {0.15f, 0.4f}, {0.8f, 2.0f}, {0.03f, 0.06f}, Engine::ParticleShape::Sphere,
      0.02f, 25.0f,         kSpark,       kShrink};
  // Sizes and speeds are small because the effect is meant to be scaled by 16. PaceByScale would
  // be wrong here: it would run at 1/16 speed and stretch a 0.6 s particle to 9.6 s.
  return MakeEffect("efx_damage_player", parent, flash, &sparks);
}

// Alpha blending lets dark smoke cover what is behind it; additive blending could only brighten
// the picture.
std::shared_ptr<Engine::Material> Smoke() {
  static const auto material = [] {
    auto m = Engine::Material::Transparent(Color::White(), Engine::BlendMode::Alpha);
    m->mTexture = ParticleSystem::DefaultTexture();
    m->mName = "efx_smoke";
    return m;
  }();
  return material;
}

// A steady, non-looping emission of `seconds`.
struct Stream {
  // Covers emission only. The last particles may live on for up to lifetime.max after it.
  float seconds = 4.0f;
  float rate = 20.0f;
  Engine::ParticleRange lifetime;
  Engine::ParticleRange speed;
  Engine::ParticleRange size;
  float radius = 0.5f;
  Engine::Vector3 rise;  // upward drift, units/s^2
  ColorGradient color;
  FloatCurve size_over_life;
};

ParticleSystem* AddStream(Engine::GameObject* go, const Stream& s,
                          std::shared_ptr<Engine::Material> material) {
  auto* ps = go->AddComponent<ParticleSystem>();
  ps->mMaterial = std::move(material);
  ps->mLooping = false;
  ps->mDuration = s.seconds;
  ps->mRateOverTime = s.rate;
  ps->mStartLifetime = s.lifetime;
  ps->mStartSpeed = s.speed;
  ps->mStartSize = s.size;
  ps->mShape = Engine::ParticleShape::Sphere;
  ps->mRadius = s.radius;
  // The gravity field carries the upward drift, so a positive y makes particles rise.
  ps->mGravity = s.rise;
  ps->mColorOverLifetime = s.color;
  ps->mSizeOverLifetime = s.size_over_life;
  ps->mSimulationSpace = Engine::ParticleSpace::Local;
  // Room for the most particles alive at a steady rate, plus 8 spare: the flames need 28 * 0.9 =
  // 25.2, cut to 25, giving 33.
  ps->mMaxParticles = static_cast<int>(s.rate * s.lifetime.max) + 8;
  return ps;
}

const ColorGradient kSmoke = {{0.0f, {0.35f, 0.3f, 0.28f, 0.0f}},
                              {0.15f, {0.3f, 0.27f, 0.25f, 0.7f}},
                              {1.0f, {0.15f, 0.15f, 0.16f, 0.0f}}};

// A burning wreck: flames licking up for a few seconds under a rising column of smoke. The
// smoke outlasts the flames, so its end returns the effect to the pool.
Engine::GameObject* TargetFire(Engine::Transform* parent) {
  auto* go = Engine::GameObject::Create("efx_target_fire", parent);
  // Smoke is emitted for 5 s and its particles live at least 1.6 s, while the last flame is gone
  // by about 4.5 + 0.9 = 5.4 s. Keep that margin when changing either stream.
  const Stream smoke{5.0f,         10.0f, {1.6f, 2.6f},       {1.0f, 3.0f},
                     {3.0f, 5.0f}, 1.5f,  {0.0f, 6.0f, 0.0f}, kSmoke,
                     kSwell};
  AddStream(go, smoke, Smoke());
  auto* flames = Engine::GameObject::Create("Flames", go->GetTransform());
  const Stream fire{4.5f,         28.0f, {0.4f, 0.9f},        {1.0f, 3.0f},
                    {1.5f, 3.2f}, 1.2f,  {0.0f, 10.0f, 0.0f}, kFire,
                    kShrink};
  AddStream(flames, fire, Glow());
  go->AddComponent<ReleasePoolOnParticleEnd>();
  return go;
}

}  // namespace

Engine::GameObject* AddScrapeSmoke(Engine::Transform* ship, float radius) {
  auto* go = Engine::GameObject::Create("ScrapeSmoke", ship);
  go->SetLayer(Game::Layer::kScrape);
  auto* sphere = go->AddComponent<Engine::SphereCollider>();
  sphere->SetRadius(radius);
  // As a trigger the sphere reports contacts to EfxSmoke without pushing the ship off the ground.
  sphere->SetIsTrigger(true);

  // Left behind in the world as a trail; EfxSmoke sets the rate while the volume scrapes.
  const ColorGradient dust = {{0.0f, {0.45f, 0.42f, 0.38f, 0.0f}},
                              {0.1f, {0.4f, 0.38f, 0.35f, 0.45f}},
                              {1.0f, {0.2f, 0.2f, 0.2f, 0.0f}}};
  // The rate starts at 0, so nothing is emitted until EfxSmoke reports movement along the ground.
  const Stream smoke{1.0f,         0.0f,          {0.6f, 1.2f},       {0.5f, 2.0f},
                     {1.2f, 2.4f}, 0.6f * radius, {0.0f, 3.0f, 0.0f}, dust,
                     kSwell};
  ParticleSystem* ps = AddStream(go, smoke, Smoke());
  // Without looping, emission would end after the one-second duration and later scrapes would show
  // nothing.
  ps->mLooping = true;
  ps->mSimulationSpace = Engine::ParticleSpace::World;
  // AddStream derived a cap of just 8 from the zero rate. At EfxSmoke's default of 100 per unit, 2
  // units a step gives 200 particles per second, which with lives up to 1.2 s can approach 240.
  ps->mMaxParticles = kScrapeSmokeParticles;
  go->AddComponent<EfxSmoke>()->mParticle = ps;
  return go;
}

void RegisterEffectTemplates() {
  auto& store = Engine::AssetStore::Instance();
  // Builders are passed uncalled, leaving the parent to the store. AddScrapeSmoke does not fit
  // this form because it also needs a radius.
  store.RegisterTemplate("efx_explosion_dead", ExplosionDead);
  store.RegisterTemplate("efx_explosion_damage", ExplosionDamage);
  store.RegisterTemplate("efx_hit_spark", HitSpark);
  store.RegisterTemplate("efx_damage_player", DamagePlayer);
  store.RegisterTemplate("efx_target_fire", TargetFire);
}

}  // namespace App::U3D
