// Frame animation by trigger and the clean-up components of 2D objects.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/manager.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/particle_system.h"
#include "engine/render/texture.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"
#include "resources/pool.h"
#include "support/app_fixture.h"
#include "ui/u2d/sprite_anim.h"
#include "ui/u2d/sprite_cleanup.h"
#include "ui/u2d/sprite_obj.h"

namespace {

using App::U2D::SpriteAnim;
using Engine::GameObject;

// Each call makes a separate sprite, and the tests compare the shared pointers, so they check
// which sprite is shown and not merely its name.
std::shared_ptr<Engine::Sprite> Named(const std::string& name) {
  auto sprite = std::make_shared<Engine::Sprite>();
  sprite->name = name;
  sprite->rect = {0, 0, 8, 8};
  return sprite;
}

class SpriteAnimTest : public Testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    mA = Named("a");
    mB = Named("b");
    mC = Named("c");
    auto* go = GameObject::Create("Anim");
    go->AddComponent<Engine::Image>();
    mAnim = go->AddComponent<SpriteAnim>();
    mAnim->mSpriteAtlas = {mA, mB};
    // A frame holds its sprite, length in seconds, flip flag and clip state. The second "walk" set
    // is there on purpose: if it were chosen, mC would show up. mC is not in the atlas, so sets do
    // not depend on it.
    mAnim->mAnimSets = {
        {"walk", {{mA, 0.1f, false, ""}, {mB, 0.1f, true, ""}}},
        {"entry", {{mC, 0.1f, false, ""}}},
        {"walk", {{mC, 0.1f, false, ""}}},
    };
  }

  std::shared_ptr<Engine::Sprite> mA, mB, mC;
  SpriteAnim* mAnim = nullptr;
};

TEST_F(SpriteAnimTest, SetPicksFromTheAtlasByName) {
  EXPECT_TRUE(mAnim->Set("b"));
  EXPECT_EQ(mAnim->Sprite(), mB);
  EXPECT_FALSE(mAnim->Set("zzz"));
  EXPECT_EQ(mAnim->Sprite(), mB) << "an unknown name keeps the sprite";
}

TEST_F(SpriteAnimTest, FramesLoopWithFlipUsingTheFirstMatchingSet) {
  // One pass takes 0.2 s. At 0.12 s the second frame shows, mirrored through a negative x scale;
  // at 0.22 s the next pass has begun and the scale must be positive again.
  mAnim->SetTrigger("walk");
  EXPECT_EQ(mAnim->Sprite(), mA) << "the first frame shows at once";
  EXPECT_GT(mAnim->GetTransform()->LocalScale().x, 0.0f);
  StepSeconds(0.12);
  EXPECT_EQ(mAnim->Sprite(), mB);
  EXPECT_LT(mAnim->GetTransform()->LocalScale().x, 0.0f) << "flipped frame";
  StepSeconds(0.1);
  EXPECT_EQ(mAnim->Sprite(), mA) << "loops";
  EXPECT_GT(mAnim->GetTransform()->LocalScale().x, 0.0f);
}

TEST_F(SpriteAnimTest, AnUnknownTriggerKeepsTheRunningSequence) {
  mAnim->SetTrigger("walk");
  mAnim->SetTrigger("nothing");
  EXPECT_EQ(mAnim->Playing(), "walk");
  StepSeconds(0.12);
  EXPECT_EQ(mAnim->Sprite(), mB);
  mAnim->SetTrigger("entry");
  EXPECT_EQ(mAnim->Sprite(), mC);
  // Longer than a whole pass of "walk", so a sequence still running would have replaced mC with mA
  // or mB.
  StepSeconds(0.25);
  EXPECT_EQ(mAnim->Sprite(), mC) << "the old sequence was stopped";
}

TEST_F(SpriteAnimTest, AnInactiveObjectPlaysNothing) {
  mAnim->GetGameObject()->SetActive(false);
  // The trigger is refused outright, not stored: nothing is marked as playing and no first frame
  // is set.
  mAnim->SetTrigger("walk");
  EXPECT_EQ(mAnim->Playing(), "");
  EXPECT_EQ(mAnim->Sprite(), nullptr);
}

TEST_F(SpriteAnimTest, DestroyOnFinishRemovesTheTargetAfterOnePass) {
  // A Ref turns false once its object is destroyed, so it can be tested afterwards where a raw
  // pointer could not.
  Engine::Ref<GameObject> target(GameObject::Create("Target"));
  Engine::Ref<GameObject> self(mAnim->GetGameObject());
  mAnim->mDestroyOnFinish = true;
  mAnim->mDestroyObject = target;
  mAnim->SetTrigger("walk");
  // 0.15 s is inside the second frame of the 0.2 s pass, so the target must still exist; at 0.25 s
  // the pass is over.
  StepSeconds(0.15);
  EXPECT_TRUE(target);
  StepSeconds(0.1);
  EXPECT_FALSE(target);
  EXPECT_TRUE(self) << "only the named object goes";

  // With no target named, finishing destroys the animation's own object, so mAnim must not be used
  // after this.
  mAnim->mDestroyObject = nullptr;
  mAnim->SetTrigger("entry");
  StepSeconds(0.15);
  EXPECT_FALSE(self) << "without a target the animation's own object goes";
}

TEST_F(SpriteAnimTest, ZeroLengthFramesAdvanceOncePerFrame) {
  // Without a wait between frames, a looping set of zero-length frames would never give control
  // back, and Step would not return.
  mAnim->mAnimSets = {{"fast", {{mA, 0.0f, false, ""}, {mB, 0.0f, false, ""}}}};
  mAnim->SetTrigger("fast");
  Step(3);
  EXPECT_EQ(mAnim->Sprite(), mB) << "no hang; the last frame of each pass shows";
}

TEST_F(SpriteAnimTest, AClipSetsTheFrameLength) {
  auto* player = mAnim->GetGameObject()->AddComponent<Engine::Animator>();
  player->AddState("spin", 0.3f);
  mAnim->mAnimation = player;
  // The first frame names the state "spin", whose 0.3 s replaces the frame's 0.05 s. mA is
  // therefore still up at 0.1 s, and mB covers 0.3 s to 0.5 s, which includes the check at 0.35 s.
  mAnim->mAnimSets = {{"clip", {{mA, 0.05f, false, "spin"}, {mB, 0.2f, false, ""}}}};
  mAnim->SetTrigger("clip");
  StepSeconds(0.1);
  EXPECT_EQ(mAnim->Sprite(), mA) << "the clip's 0.3 s, not the frame's 0.05 s";
  StepSeconds(0.25);
  EXPECT_EQ(mAnim->Sprite(), mB) << "0.3 s to 0.5 s";
}

TEST_F(SpriteAnimTest, SetupStartsTheEntryAnimation) {
  auto* obj = mAnim->GetGameObject()->AddComponent<App::U2D::SpriteObj>();
  obj->mSpriteAnim = mAnim;
  // Setup fires the "entry" trigger by itself, so a sprite object needs a set of that name to
  // animate on arrival.
  obj->Setup();
  EXPECT_EQ(mAnim->Playing(), "entry");
  EXPECT_EQ(mAnim->Sprite(), mC);
}

// ---- clean-up components --------------------------------------------------------------------

class SpriteCleanupTest : public Testing::AppFixture {};

TEST_F(SpriteCleanupTest, ParticleEndDestroysAfterItsTime) {
  auto* go = GameObject::Create("Fx");
  Engine::Ref<GameObject> ref(go);
  auto* c = go->AddComponent<App::U2D::DestroyGameObjectOnParticleEnd>();
  c->mTime = 0.5f;
  // The component was added to an active object, before mTime was set. Switching the object off
  // and on starts it again with the 0.5 s in place.
  go->SetActive(false);
  go->SetActive(true);
  StepSeconds(0.4);
  EXPECT_TRUE(ref);
  StepSeconds(0.2);
  EXPECT_FALSE(ref);
}

TEST_F(SpriteCleanupTest, ParticleEndWithLoopOffLetsTheEffectEnd) {
  auto* go = GameObject::Create("Fx");
  Engine::Ref<GameObject> ref(go);
  auto* ps = go->AddComponent<Engine::ParticleSystem>();
  ps->mLooping = true;
  go->SetActive(false);
  auto* c = go->AddComponent<App::U2D::DestroyGameObjectOnParticleEnd>();
  c->mTime = 0.2f;
  // With this flag the end of the time only stops the looping. The object is still there at 0.3 s,
  // past its 0.2 s.
  c->mIsLoopOff = true;
  c->mParticle = ps;
  go->SetActive(true);
  StepSeconds(0.3);
  EXPECT_TRUE(ref);
  EXPECT_FALSE(ps->mLooping);
}

TEST_F(SpriteCleanupTest, ParticleEndFollowsItsTargetAndIgnoresNoTime) {
  Engine::Ref<GameObject> target(GameObject::Create("Target"));
  auto* go = GameObject::Create("Fx");
  Engine::Ref<GameObject> ref(go);
  go->SetActive(false);
  auto* c = go->AddComponent<App::U2D::DestroyGameObjectOnParticleEnd>();
  // mTime is left alone, so the target's life is the only thing that can end this object.
  c->mTarget = target;
  go->SetActive(true);
  StepSeconds(1.0);
  EXPECT_TRUE(ref) << "no time: stays while the target lives";
  Engine::Destroy(target.Get());
  Step(2);
  EXPECT_FALSE(ref);
}

TEST_F(SpriteCleanupTest, DestroyGameObjectOnItsState) {
  auto* go = GameObject::Create("Boom");
  Engine::Ref<GameObject> ref(go);
  auto* animator = go->AddComponent<Engine::Animator>();
  animator->AddState("idle", 1.0f);
  animator->AddState("dead", 0.5f);
  auto* d = go->AddComponent<App::U2D::DestroyGameObject>();
  d->mStates = {"dead"};
  animator->SetTrigger("idle");
  Step(3);
  EXPECT_TRUE(ref);
  // Entering the state is enough: the object is gone after two frames, long before the 0.5 s of
  // "dead" have run. The idle state is not listed and leaves it alone.
  animator->SetTrigger("dead");
  Step(2);
  EXPECT_FALSE(ref);
}

TEST_F(SpriteCleanupTest, ReleaseGameObjectReturnsToThePool) {
  // The pool builds its objects from this template, so the release component and the animator
  // state it watches must both be added here.
  Engine::AssetStore::Instance().RegisterTemplate("spr_release", [](Engine::Transform* parent) {
    auto* go = GameObject::Create("spr_release", parent);
    go->AddComponent<App::U2D::SpriteObj>();
    auto* animator = go->AddComponent<Engine::Animator>();
    animator->AddState("out", 0.2f);
    go->AddComponent<App::U2D::ReleaseGameObject>()->mStates = {"out"};
    return go;
  });
  auto pool = App::Manager::Instance()->PoolGameObject()->Create("spr_release", nullptr, 4);
  Engine::Ref<GameObject> pooled(pool->Get().Get());
  ASSERT_TRUE(pooled);
  // SetupPool tells the object which pool it belongs to. Without that link the same release
  // component destroys its object, as the loose one below shows.
  pooled->GetComponent<App::U2D::SpriteObj>()->SetupPool(pool, nullptr, {1, 0.5f}, true);
  pooled->GetComponent<Engine::Animator>()->SetTrigger("out");
  Step(2);
  EXPECT_TRUE(pooled);
  // Being inactive alone would not prove a return, so the pool's own count is checked as well.
  EXPECT_FALSE(pooled->ActiveSelf());
  EXPECT_EQ(pool->CountInactive(), 1);

  auto* loose = GameObject::Create("Loose");
  Engine::Ref<GameObject> loose_ref(loose);
  loose->AddComponent<App::U2D::SpriteObj>();
  auto* animator = loose->AddComponent<Engine::Animator>();
  animator->AddState("out", 0.2f);
  loose->AddComponent<App::U2D::ReleaseGameObject>()->mStates = {"out"};
  animator->SetTrigger("out");
  Step(2);
  EXPECT_FALSE(loose_ref) << "without a pool it is destroyed";
}

}  // namespace
