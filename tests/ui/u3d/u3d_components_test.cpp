// Damage flash, visibility tracker, pooled effects and the pooled 3D object base.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/manager.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_backend.h"
#include "engine/render/renderer.h"
#include "resources/sound.h"
#include "support/app_fixture.h"
#include "support/world_fixture.h"
#include "ui/u3d/damage_flash.h"
#include "ui/u3d/effect_templates.h"
#include "ui/u3d/on_visible.h"
#include "ui/u3d/pool_object_3d.h"
#include "ui/u3d/release_pool_on_particle_end.h"

namespace {

using Engine::GameObject;
using Engine::Vector3;

// Frame length in seconds, short against the 0.1 s blink phase, so that phase changes are hit
// closely.
constexpr double kFrame = 0.01;

// Each call makes a new material, so every box has its own and a test can tell by pointer whether
// the right one came back.
Engine::MeshRenderer* AddBox(GameObject* go) {
  auto* r = go->AddComponent<Engine::MeshRenderer>();
  r->mMesh = Engine::Mesh::Box();
  r->mMaterial = Engine::Material::Lit(Engine::Color::White());
  return r;
}

// ---- Damage flash -------------------------------------------------------------------------------

class DamageFlashTest : public Testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    MakeModel();
  }
  // Kept apart from SetUp so that a test can build a fresh model in the middle of its run; the
  // members then point to the newest model.
  void MakeModel() {
    auto* go = GameObject::Create("Model");
    mA = AddBox(go);
    // The second box is a child of the first, which checks that renderers are collected from the
    // whole hierarchy.
    mB = AddBox(GameObject::Create("Wing", go->GetTransform()));
    // The own materials are remembered before any flash swaps them, so the tests can compare
    // against them later.
    mOwnA = mA->mMaterial;
    mOwnB = mB->mMaterial;
    mFlash = go->AddComponent<App::U3D::DamageFlash>();
    mFlash->mDamageMaterial = Engine::Material::Unlit(Engine::Color::Red());
    // Has to come after both boxes exist; the flash works on the renderers collected here.
    mFlash->CollectRenderers();
  }
  // Compares the pointers, not the colours: the flash puts the shared damage material itself on
  // the renderer.
  bool Showing(Engine::MeshRenderer* r) const { return r->mMaterial == mFlash->mDamageMaterial; }
  // Seconds until the flash ends, stepping `frame` at a time.
  double RunOut(double limit = 10.0) {
    const double start = Engine::Time::time();
    // The limit is counted in game time and ends the loop when a flash never stops; the large
    // result then fails the caller's upper bound.
    while (mFlash->IsFlashing() && Engine::Time::time() - start < limit) {
      Step(1, kFrame);
    }
    return Engine::Time::time() - start;
  }

  Engine::MeshRenderer* mA = nullptr;
  Engine::MeshRenderer* mB = nullptr;
  std::shared_ptr<Engine::Material> mOwnA;
  std::shared_ptr<Engine::Material> mOwnB;
  App::U3D::DamageFlash* mFlash = nullptr;
};

TEST_F(DamageFlashTest, BlinksEveryTenthOfASecondAndEndsOnTheOwnMaterial) {
  mFlash->Set(0.5f);
  EXPECT_TRUE(mFlash->IsFlashing());
  // One per renderer showing the damage material, so 2 for the body and the wing; it is back to 0
  // when the flash is over.
  EXPECT_EQ(mFlash->DamageCount(), 2);
  EXPECT_TRUE(Showing(mA) && Showing(mB));
  // Steps just past the first change at 0.1 s, so the own material shows; another 0.1 s passes the
  // change at 0.2 s and the damage material is back.
  StepSeconds(0.105, kFrame);
  EXPECT_EQ(mA->mMaterial, mOwnA);
  EXPECT_EQ(mB->mMaterial, mOwnB);
  StepSeconds(0.1, kFrame);
  EXPECT_TRUE(Showing(mA));
  // Adds the 0.205 s already stepped to get the length from Set. The upper bound is looser than
  // 0.5 because the flash may finish its current blink before it ends.
  const double took = RunOut() + 0.205;
  EXPECT_GE(took, 0.5);
  EXPECT_LE(took, 0.75);
  EXPECT_EQ(mA->mMaterial, mOwnA);
  EXPECT_EQ(mB->mMaterial, mOwnB);
}

TEST_F(DamageFlashTest, SettingItAgainDoesNotExtendIt) {
  mFlash->Set(0.4f);
  StepSeconds(0.2, kFrame);
  // A request during a flash is dropped. Had the 5 s been taken, RunOut would return far more than
  // the 0.45 s left under the bound.
  mFlash->Set(5.0f);
  EXPECT_LE(RunOut() + 0.2, 0.65);
  mFlash->Set(0.2f);
  EXPECT_TRUE(mFlash->IsFlashing()) << "a new flash after the end starts";
}

TEST_F(DamageFlashTest, RunsOnScaledTime) {
  // StepSeconds counts real time, so at half speed the 0.4 s flash is still on after 0.6 s (0.3 s
  // of game time) and over after 1.2 s (0.6 s).
  Engine::Time::SetTimeScale(0.5f);
  mFlash->Set(0.4f);
  StepSeconds(0.6, kFrame);
  EXPECT_TRUE(mFlash->IsFlashing()) << "0.6 s real is 0.3 s of game time";
  StepSeconds(0.6, kFrame);
  EXPECT_FALSE(mFlash->IsFlashing());
  // The scale is static engine state, so it is put back for whatever runs next.
  Engine::Time::SetTimeScale(1.0f);
}

TEST_F(DamageFlashTest, ARendererDestroyedMidFlashStillLetsTheModelFlashAgain) {
  for (double destroy_after : {0.05, 0.15}) {  // in the damage phase, in the own phase
    MakeModel();
    mFlash->Set(0.5f);
    StepSeconds(destroy_after, kFrame);
    // Only the wing goes; the flash component sits on the model and has to cope with a collected
    // renderer that no longer exists.
    Engine::Destroy(mB->GetGameObject());
    StepSeconds(1.0, kFrame);
    EXPECT_EQ(mA->mMaterial, mOwnA) << destroy_after;
    EXPECT_EQ(mFlash->DamageCount(), 0) << destroy_after;
    // If the flash were still marked as running, the Set below would be ignored, as for any
    // request during a flash, and the model would never blink again.
    EXPECT_FALSE(mFlash->IsFlashing()) << destroy_after;
    mFlash->Set(0.3f);
    EXPECT_TRUE(Showing(mA)) << "the next hit flashes again, " << destroy_after;
    RunOut();
  }
}

// ---- Visibility tracker
// ---------------------------------------------------------------------------

class OnVisibleTest : public Testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // The tracker depends on the visibility pass of these hooks, which must be in place before
    // frames are stepped; the null backend lets them run without drawing to a screen.
    Engine::InstallRenderHooks(*mWorld, mBackend);
    // The camera stays at the origin looking along +z, so z 10 is in view and z -50 is behind it.
    GameObject::Create("Camera")->AddComponent<Engine::Camera>();
  }

  // The box is needed because visibility is judged on something rendered. A keep time of 0 means
  // no grace, a positive one is the grace in seconds, and a negative one never lets go.
  App::U3D::OnVisible* Tracked(float keep, Vector3 pos = {0.0f, 0.0f, 10.0f}) {
    auto* go = GameObject::Create("Thing");
    go->GetTransform()->SetPosition(pos);
    AddBox(go);
    auto* v = go->AddComponent<App::U3D::OnVisible>();
    v->SetKeepTime(keep);
    // Records each reported change in order, so a test can also prove that a change was not
    // reported.
    v->OnChangeVisible = [this](bool on) { mChanges.push_back(on); };
    return v;
  }
  static void Hide(App::U3D::OnVisible* v) { v->GetTransform()->SetPosition({0.0f, 0.0f, -50.0f}); }

  Engine::NullBackend mBackend;
  std::vector<bool> mChanges;
};

TEST_F(OnVisibleTest, WithoutGraceItTurnsInvisibleTheFrameAfterLeaving) {
  App::U3D::OnVisible* v = Tracked(0.0f);
  // Nothing has been rendered yet, so a new object starts invisible even in front of the camera.
  EXPECT_FALSE(v->IsVisible());
  Step(1, kFrame);
  EXPECT_TRUE(v->IsVisible());
  Hide(v);
  Step(1, kFrame);  // the visibility pass notices at the end of this frame
  EXPECT_TRUE(v->IsVisible());
  Step(1, kFrame);
  EXPECT_FALSE(v->IsVisible());
  // Exactly one change each way; repeated reports of the same state would make the list longer.
  EXPECT_EQ(mChanges, (std::vector<bool>{true, false}));
}

TEST_F(OnVisibleTest, GraceTimeKeepsItVisible) {
  App::U3D::OnVisible* v = Tracked(0.5f);
  Step(1, kFrame);
  Hide(v);
  // 0.45 s is inside the 0.5 s grace; the next 0.1 s brings it to 0.55 s and past it.
  StepSeconds(0.45, kFrame);
  EXPECT_TRUE(v->IsVisible());
  StepSeconds(0.1, kFrame);
  EXPECT_FALSE(v->IsVisible());
}

TEST_F(OnVisibleTest, ComingBackCancelsThePendingEnd) {
  App::U3D::OnVisible* v = Tracked(0.3f);
  Step(1, kFrame);
  Hide(v);
  StepSeconds(0.2, kFrame);
  // Comes back after 0.2 s of the 0.3 s grace. The 0.5 s that follow run well beyond the old
  // deadline, so an end that was not cancelled would show.
  v->GetTransform()->SetPosition({0.0f, 0.0f, 10.0f});
  StepSeconds(0.5, kFrame);
  EXPECT_TRUE(v->IsVisible());
  EXPECT_EQ(mChanges, (std::vector<bool>{true}));
}

TEST_F(OnVisibleTest, NegativeGraceStaysVisibleOnceSeen) {
  // Starts behind the camera and is never seen: a negative grace keeps an object visible but does
  // not make it so.
  App::U3D::OnVisible* never = Tracked(-1.0f, {0.0f, 0.0f, -50.0f});
  App::U3D::OnVisible* seen = Tracked(-1.0f);
  StepSeconds(0.1, kFrame);
  Hide(seen);
  StepSeconds(2.0, kFrame);
  EXPECT_FALSE(never->IsVisible());
  EXPECT_TRUE(seen->IsVisible());
}

// ---- Pooled effects and pooled objects ------------------------------------------------------

class PooledEffectTest : public Testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The tests ask for effects by template name, so the templates must be registered before any
    // pool is made from them.
    App::U3D::RegisterEffectTemplates();
    mRoot = GameObject::Create("Map")->GetTransform();
  }
  Engine::Transform* mRoot = nullptr;
};

TEST_F(PooledEffectTest, AnEffectReturnsToItsPoolWhenItsParticlesEnd) {
  using App::U3D::ReleasePoolOnParticleEnd;
  // Takes an instance from the pool for that name, puts it under the given parent and activates
  // it.
  GameObject* first = ReleasePoolOnParticleEnd::CreatePool("efx_hit_spark", mRoot);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->ActiveSelf());
  EXPECT_EQ(first->GetTransform()->Parent(), mRoot);
  Engine::Ref<GameObject> ref(first);
  // A second one while the first still plays is another object.
  GameObject* second = ReleasePoolOnParticleEnd::CreatePool("efx_hit_spark", mRoot);
  EXPECT_NE(second, first);
  Step(2);
  EXPECT_GT(first->GetComponent<Engine::ParticleSystem>()->ParticleCount(), 0);

  // The effect is switched off by its own particles ending; the frame limit turns an effect that
  // never ends into a failure instead of a hang.
  EXPECT_TRUE(StepUntil([&] { return !first->ActiveSelf(); }, 300));
  ASSERT_TRUE(ref) << "pooled effects are kept, not destroyed";
  // The second effect may have ended by now as well, so either of the two is a correct answer; a
  // third object would mean that nothing was reused.
  GameObject* again = ReleasePoolOnParticleEnd::CreatePool("efx_hit_spark", mRoot);
  EXPECT_TRUE(again == first || again == second) << "the pool did not hand the effect out again";
  EXPECT_TRUE(again->ActiveSelf());
  Step(2);
  // Being active is not enough: a reused particle system that had run out must start emitting
  // again.
  EXPECT_GT(again->GetComponent<Engine::ParticleSystem>()->ParticleCount(), 0) << "not replayed";
}

TEST_F(PooledEffectTest, SpawnPlacesAndScalesTheEffect) {
  GameObject* fx = App::U3D::ReleasePoolOnParticleEnd::Spawn(
      "efx_explosion_dead", mRoot, {1.0f, 2.0f, 3.0f}, Engine::Quaternion::Identity(), 3.0f);
  ASSERT_NE(fx, nullptr);
  EXPECT_TRUE(fx->GetTransform()->Position() == Vector3(1.0f, 2.0f, 3.0f));
  auto* ps = fx->GetComponent<Engine::ParticleSystem>();
  // The start size after the first spawn at scale 3, read before the object is reused.
  const float scaled = ps->mStartSize.max;
  EXPECT_TRUE(StepUntil([&] { return !fx->ActiveSelf(); }, 600));
  GameObject* again = App::U3D::ReleasePoolOnParticleEnd::Spawn(
      "efx_explosion_dead", mRoot, {}, Engine::Quaternion::Identity(), 1.0f);
  // Only one effect was spawned, so the pool has to return the same object; otherwise ps would not
  // belong to the second spawn.
  ASSERT_EQ(again, fx);
  // With a template size s the first spawn gives 3s and the second s, so s * 3 = 3s. If scales
  // piled up on the reused object, the second would still be 3s and the check would compare 9s
  // with 3s.
  EXPECT_FLOAT_EQ(ps->mStartSize.max * 3.0f, scaled) << "sizes follow the scale of each spawn";
}

TEST_F(PooledEffectTest, EveryEffectTemplateEnds) {
  for (const char* name :
       {"efx_explosion_dead", "efx_explosion_damage", "efx_hit_spark", "efx_damage_player"}) {
    SCOPED_TRACE(name);
    GameObject* fx = App::U3D::ReleasePoolOnParticleEnd::CreatePool(name, mRoot);
    ASSERT_NE(fx, nullptr);
    // An effect that loops or keeps emitting would never return to its pool, and each spawn would
    // add one more object.
    EXPECT_TRUE(StepUntil([&] { return !fx->ActiveSelf(); }, 600)) << "never ended";
  }
}

TEST_F(PooledEffectTest, ExplosionsAndHitsSoundOnTheEffectChannelAtEverySpawn) {
  App::Sound::Channel* se = App::Manager::Instance()->Sound()->SE();
  ASSERT_NE(se, nullptr);
  const struct {
    const char* effect;
    const char* clip;
  } cases[] = {{"efx_explosion_dead", "explosion_large"},
               {"efx_explosion_damage", "explosion_small"},
               {"efx_hit_spark", "hit"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effect);
    GameObject* fx = App::U3D::ReleasePoolOnParticleEnd::Spawn(c.effect, mRoot, {},
                                                               Engine::Quaternion::Identity(), 1);
    ASSERT_NE(fx, nullptr);
    Step(2);
    EXPECT_EQ(se->LastCue(), c.clip);
    ASSERT_TRUE(se->Histories().contains(c.clip));
    // The time of the first playback, kept because the history entry of a clip is replaced when it
    // plays again.
    const float first = se->Histories().at(c.clip).time;

    // The effect must be back in the pool first, so that the next spawn reuses it. A sound tied
    // only to building the object would then stay silent.
    ASSERT_TRUE(StepUntil([&] { return !fx->ActiveSelf(); }, 600));
    ASSERT_EQ(App::U3D::ReleasePoolOnParticleEnd::Spawn(c.effect, mRoot, {},
                                                        Engine::Quaternion::Identity(), 1),
              fx)
        << "from the pool";
    Step(2);
    EXPECT_GT(se->Histories().at(c.clip).time, first) << "played again";
  }
}

TEST_F(PooledEffectTest, ATemplateWithoutTheComponentIsRefused) {
  Engine::AssetStore::Instance().RegisterTemplate("efx_plain", [](Engine::Transform* parent) {
    auto* go = GameObject::Create("efx_plain", parent);
    // Has particles but no component that returns it to the pool, so it could never be recycled;
    // the request yields null and logs an error.
    go->AddComponent<Engine::ParticleSystem>();
    return go;
  });
  EXPECT_EQ(App::U3D::ReleasePoolOnParticleEnd::CreatePool("efx_plain", mRoot), nullptr);
  EXPECT_TRUE(LogContains("ReleasePoolOnParticleEndコンポーネントがありません"));
  // A name without a template also yields null.
  EXPECT_EQ(App::U3D::ReleasePoolOnParticleEnd::CreatePool("efx_unknown", mRoot), nullptr);
}

TEST_F(PooledEffectTest, AnEffectFollowsItsTransformUntilThatIsGone) {
  auto* target = GameObject::Create("Target");
  target->GetTransform()->SetPosition({5.0f, 0.0f, 0.0f});
  GameObject* fx = App::U3D::ReleasePoolOnParticleEnd::CreatePool("efx_explosion_dead", mRoot,
                                                                  target->GetTransform());
  ASSERT_NE(fx, nullptr);
  // The position is taken over while frames run, so a step is needed after each move of the target
  // before checking.
  Step(1);
  EXPECT_TRUE(fx->GetTransform()->Position() == Vector3(5.0f, 0.0f, 0.0f));
  target->GetTransform()->SetPosition({7.0f, 1.0f, 0.0f});
  Step(1);
  EXPECT_TRUE(fx->GetTransform()->Position() == Vector3(7.0f, 1.0f, 0.0f));
  Engine::Destroy(target);
  // With the target gone the effect keeps the last position, (7, 1, 0), and plays on instead of
  // jumping or being switched off.
  Step(3);
  EXPECT_TRUE(fx->GetTransform()->Position() == Vector3(7.0f, 1.0f, 0.0f));
  EXPECT_TRUE(fx->ActiveSelf());
}

class PoolObjectTest : public Testing::AppFixture {
 protected:
  Engine::NullBackend mBackend;
};

TEST_F(PoolObjectTest, OutBelowTheFloorOrOnceSeenAndGone) {
  Engine::InstallRenderHooks(*mWorld, mBackend);
  GameObject::Create("Camera")->AddComponent<Engine::Camera>();
  auto* go = GameObject::Create("Bullet");
  go->GetTransform()->SetPosition({0.0f, 0.0f, -50.0f});
  AddBox(go);
  // Added before the pooled object and its Setup, so that the tracker is already there when Setup
  // runs.
  go->AddComponent<App::U3D::OnVisible>();
  auto* obj = go->AddComponent<App::U3D::PoolObject3D>();
  obj->Setup();
  bool last_change = false;
  obj->OnChangeVisible = [&last_change](bool on) { last_change = on; };

  // The object is behind the camera, yet not out: like a 2D sprite, it has to have been seen
  // before leaving the view counts.
  Step(2);
  EXPECT_FALSE(obj->IsOut()) << "never seen yet";
  obj->SetPos({0.0f, 0.0f, 10.0f});
  Step(2);
  EXPECT_FALSE(obj->IsOut());
  EXPECT_TRUE(last_change);
  obj->SetPos({0.0f, 0.0f, -50.0f});
  // Leaving the view is noticed at the end of one frame and reported in a later one, so a single
  // step would be too early.
  Step(3);
  EXPECT_TRUE(obj->IsOut());
  EXPECT_FALSE(last_change);

  // Without a tracker only the height rule is left: at height 0 the object is in, at -1.5 it is
  // out.
  auto* plain = GameObject::Create("Plain")->AddComponent<App::U3D::PoolObject3D>();
  EXPECT_FALSE(plain->IsOut());
  plain->SetPos({0.0f, -1.5f, 0.0f});
  EXPECT_TRUE(plain->IsOut());
}

TEST_F(PoolObjectTest, ReleaseReturnsToThePoolOrDestroys) {
  Engine::AssetStore::Instance().RegisterTemplate("obj_test", [](Engine::Transform* parent) {
    auto* go = GameObject::Create("obj_test", parent);
    go->AddComponent<App::U3D::PoolObject3D>();
    return go;
  });
  auto pool = App::Manager::Instance()->PoolGameObject()->Create("obj_test", nullptr, 4);
  Engine::Ref<GameObject> pooled(pool->Get().Get());
  ASSERT_TRUE(pooled);
  auto* obj = pooled->GetComponent<App::U3D::PoolObject3D>();
  obj->SetupPool(pool, nullptr, {1.0f, 2.0f, 3.0f});
  EXPECT_TRUE(obj->Pos() == Vector3(1.0f, 2.0f, 3.0f));
  obj->ReleasePool();
  EXPECT_FALSE(pooled->ActiveSelf());
  EXPECT_EQ(pool->CountInactive(), 1);
  // Runs a frame so that a wrongly requested destruction would take effect before the reference is
  // checked.
  Step(1);
  EXPECT_TRUE(pooled) << "a pooled object is kept";

  Engine::Ref<GameObject> loose(GameObject::Create("Loose"));
  // Released without SetupPool, so there is no pool and the object is destroyed instead.
  loose->AddComponent<App::U3D::PoolObject3D>()->ReleasePool();
  Step(1);
  EXPECT_FALSE(loose) << "an object without a pool is destroyed";
}

TEST(PoolObjectLayers, HitsMatchLayersByName) {
  // The layer names are static, so they are cleared before the test and again at its end to keep
  // them out of other tests.
  Engine::Layers::Reset();
  Engine::Layers::SetName(9, "Player");
  // IsHit goes by the name given to the object's layer number: 11 is called Enemy here, so the
  // object matches Enemy and not Player.
  Engine::Layers::SetName(11, "Enemy");
  Engine::World world;
  auto* go = GameObject::Create("Other");
  go->SetLayer(11);
  Engine::Collision collision;
  collision.gameObject = go;
  using Layer = App::U3D::PoolObject3D::Layer;
  EXPECT_TRUE(App::U3D::PoolObject3D::IsHit(collision, Layer::Enemy));
  EXPECT_FALSE(App::U3D::PoolObject3D::IsHit(collision, Layer::Player));
  // A collision without an object matches no layer and must not be dereferenced.
  EXPECT_FALSE(App::U3D::PoolObject3D::IsHit(Engine::Collision{}, Layer::Enemy));
  Engine::Layers::Reset();
}

}  // namespace
