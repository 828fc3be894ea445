// 2D sprites: size and play-area tests, damage and contacts, the flash, pools.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/manager.h"
#include "core/time_scale.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "resources/pool.h"
#include "scene/scene_manager.h"
#include "support/app_fixture.h"
#include "ui/u2d/sprite_obj.h"

namespace {

using App::U2D::SpriteObj;
using Engine::GameObject;

// Counts deaths and goals instead of destroying itself.
class CountingSprite : public SpriteObj {
 public:
  // Records the call and leaves the object alive, so a test can still read the counters after a
  // lethal hit.
  void Dead(SpriteObj* spr) override {
    ++mDeaths;
    mKiller = spr;
  }
  void Goal() override { ++mGoals; }

  int mDeaths = 0;
  int mGoals = 0;
  // The attacker passed to the latest Dead call; null after a death without an attacker, such as
  // touching the stage.
  SpriteObj* mKiller = nullptr;
};

// The rectangle is in pixels and ppu converts it to units: 40x20 at 10 per unit gives 4x2 units.
std::shared_ptr<Engine::Sprite> MakeSprite(float w, float h, float ppu) {
  auto sprite = std::make_shared<Engine::Sprite>();
  sprite->name = "test";
  sprite->rect = {0, 0, w, h};
  sprite->pixels_per_unit = ppu;
  return sprite;
}

class SpriteObjTest : public Testing::AppFixture {
 protected:
  // The base fixture goes first because the manager is used right after it. ClampScale is set
  // again before each test, so a test may change it freely.
  void SetUp() override {
    AppFixture::SetUp();
    App::Scene::SceneUtil::SetWidth(200);
    App::Scene::SceneUtil::SetHeight(400);
    App::Manager::Instance()->Scene()->ClampScale = 2.0f;
  }

  // A sprite 40x20 px at 10 px per unit: 0.04 x 0.005 normalised with ClampScale 2.
  template <class T = SpriteObj>
  T* MakeObj(const std::string& name = "Sprite") {
    // The image and its sprite are on the object before T is added and Setup runs. With the
    // 200x400 scene the expected sizes work out as 4 * 2 / 200 = 0.04 wide and 2 / 400 = 0.005
    // high.
    auto* go = GameObject::Create(name);
    go->AddComponent<Engine::Image>()->mSprite = MakeSprite(40, 20, 10);
    T* obj = go->AddComponent<T>();
    // Setup also loads the hit points and clears the on-screen latch, which is why tests that
    // change Hp call it a second time.
    obj->Setup();
    return obj;
  }

  // The tag sits on the collider's own object, since OnContact tells goals, stage and plain
  // objects apart by it.
  Engine::Collider* MakeCollider(const std::string& tag) {
    auto* go = GameObject::Create("Other");
    go->SetTag(tag);
    return go->AddComponent<Engine::BoxCollider>();
  }
};

TEST_F(SpriteObjTest, SizeFollowsSpriteScaleAndClampScale) {
  SpriteObj* obj = MakeObj();
  EXPECT_NEAR(obj->NrmWidth(), 0.04f, 1e-6f);
  EXPECT_NEAR(obj->NrmHeight(), 0.005f, 1e-6f);

  // Each axis follows its own scale: 4 * 3 * 2 / 200 = 0.12 and 2 * 2 / 400 = 0.01.
  obj->GetTransform()->SetLocalScale({3.0f, 2.0f, 1.0f});
  EXPECT_NEAR(obj->NrmWidth(), 0.12f, 1e-6f);
  EXPECT_NEAR(obj->NrmHeight(), 0.01f, 1e-6f);

  // Nothing is set up again here, so the size has to be worked out at each call: 4 * 3 * 1 / 200 =
  // 0.06.
  App::Manager::Instance()->Scene()->ClampScale = 1.0f;
  EXPECT_NEAR(obj->NrmWidth(), 0.06f, 1e-6f);

  obj->mSpriteRenderer->mSprite = nullptr;
  EXPECT_EQ(obj->NrmWidth(), 0.0f) << "no sprite, no size";
  EXPECT_EQ(obj->NrmHeight(), 0.0f);
}

TEST_F(SpriteObjTest, PositionRoundTripsThroughTheTransform) {
  SpriteObj* obj = MakeObj();
  obj->SetPos({1.5f, 0.25f});
  // The expected canvas position comes from the same conversion helper, so the test checks that
  // SetPos writes through it, not the conversion itself.
  const Engine::Vector2 canvas = App::Scene::SceneUtil::NrmPosToPos({1.5f, 0.25f});
  EXPECT_NEAR(obj->GetTransform()->LocalPosition().x, canvas.x, 1e-4f);
  EXPECT_NEAR(obj->GetTransform()->LocalPosition().y, canvas.y, 1e-4f);

  // Moving the transform behind the sprite's back separates the cached position from the real one;
  // UpdatePos then converts the transform's position back to normalised units.
  const Engine::Vector2 moved = App::Scene::SceneUtil::NrmPosToPos({0.5f, 0.75f});
  obj->GetTransform()->SetLocalPosition({moved.x, moved.y, 0.0f});
  EXPECT_NEAR(obj->Pos().x, 1.5f, 1e-5f) << "Pos is cached until UpdatePos";
  obj->UpdatePos();
  EXPECT_NEAR(obj->Pos().x, 0.5f, 1e-4f);
  EXPECT_NEAR(obj->Pos().y, 0.75f, 1e-4f);
}

// Half size is (0.02, 0.0025): the rectangle (0, 1, 0, 1) grows to x -0.02..1.02.
TEST_F(SpriteObjTest, OutRawUsesTheRectangleEnlargedByHalfTheSprite) {
  struct Case {
    Engine::Vector2 pos;
    bool out;
  };
  // In y the limits are -0.0025 and 1.0025, so 1.002 is still inside while 1.004 and -0.004 are
  // out. The pairs lie close on either side of the limits to catch a missing or doubled half size.
  const Case cases[] = {
      {{0.5f, 0.5f}, false},  {{-0.01f, 0.5f}, false}, {{-0.03f, 0.5f}, true},
      {{1.01f, 0.5f}, false}, {{1.03f, 0.5f}, true},   {{0.5f, 1.002f}, false},
      {{0.5f, 1.004f}, true}, {{0.5f, -0.004f}, true},
  };
  SpriteObj* obj = MakeObj();
  for (const Case& c : cases) {
    obj->SetPos(c.pos);
    EXPECT_EQ(obj->IsOutRaw(0, 1, 0, 1), c.out) << c.pos.x << "," << c.pos.y;
  }
}

TEST_F(SpriteObjTest, InLatchesAndOutNeedsHavingBeenOnScreen) {
  SpriteObj* obj = MakeObj();
  // x 2.5 lies well right of the 0..2 range; the bounds are passed as left, right, low y, high y.
  obj->SetPos({2.5f, 0.5f});
  EXPECT_FALSE(obj->IsIn(0, 2, 0, 1));
  EXPECT_FALSE(obj->IsOut(0, 2, 0, 1)) << "an object entering from outside is not out yet";

  obj->SetPos({1.0f, 0.5f});
  // This query changes state: the first time the sprite is found inside, it is remembered, and
  // IsOut can answer true from then on.
  EXPECT_TRUE(obj->IsIn(0, 2, 0, 1));
  obj->SetPos({2.5f, 0.5f});
  EXPECT_TRUE(obj->IsIn(0, 2, 0, 1)) << "stays in once it was in";
  EXPECT_TRUE(obj->IsOut(0, 2, 0, 1));

  // The sprite still stands at x 2.5, so only the cleared latch can turn the answer back to false.
  obj->Setup();
  EXPECT_FALSE(obj->IsOut(0, 2, 0, 1)) << "Setup forgets the latch";
}

TEST_F(SpriteObjTest, ClampKeepsTheWholeSpriteInside) {
  SpriteObj* obj = MakeObj();
  obj->SetPos({-1.0f, 5.0f});
  // The centre stops half a sprite inside the edge: 0 + 0.02 in x and 1 - 0.0025 = 0.9975 in y.
  obj->Clamp(0, 2, 0, 1);
  EXPECT_NEAR(obj->Pos().x, 0.02f, 1e-5f);
  EXPECT_NEAR(obj->Pos().y, 0.9975f, 1e-5f);
  EXPECT_FALSE(obj->IsOutRaw(0, 2, 0, 1));

  obj->SetPos({0.3f, 0.4f});
  // The range is 0.01 wide and the sprite 0.04, so both edges cannot be kept; the centre goes to
  // the middle, 0.005. The y axis is handled by itself and stays at 0.4.
  obj->Clamp(0.0f, 0.01f, 0, 1);
  EXPECT_NEAR(obj->Pos().x, 0.005f, 1e-5f) << "a rectangle narrower than the sprite centres it";
  EXPECT_NEAR(obj->Pos().y, 0.4f, 1e-5f);
}

TEST_F(SpriteObjTest, DamageSubtractsAndDiesOnceAtZero) {
  auto* obj = MakeObj<CountingSprite>();
  obj->Hp = 3;
  // Hp is only the starting value. Setup copies it into the current hit points, so without this
  // call the damage would not start from 3.
  obj->Setup();
  obj->Damage(1, nullptr);
  EXPECT_EQ(obj->CurrentHp(), 2);
  EXPECT_EQ(obj->mDeaths, 0);
  // 2 - 5 would be negative; the result stops at 0 and Dead runs once.
  obj->Damage(5, obj);
  EXPECT_EQ(obj->CurrentHp(), 0) << "never below zero";
  EXPECT_EQ(obj->mDeaths, 1);
  obj->Damage(1, nullptr);
  EXPECT_EQ(obj->mDeaths, 1) << "a dead sprite takes no more damage";
  obj->ResetHp();
  EXPECT_EQ(obj->CurrentHp(), 3);
}

TEST_F(SpriteObjTest, DefaultDeathDestroysTheObject) {
  SpriteObj* obj = MakeObj();
  // The reference turns false once the object is destroyed, where a raw pointer would dangle.
  Engine::Ref<GameObject> go(obj->GetGameObject());
  // One point of damage is enough to kill a sprite whose Hp was left at its default.
  obj->Damage(1, nullptr);
  Step(1);
  EXPECT_FALSE(go);
}

TEST_F(SpriteObjTest, ContactsByTagAndByAttacker) {
  auto* obj = MakeObj<CountingSprite>();
  obj->Hp = 10;
  obj->Setup();

  obj->OnContact(MakeCollider("Goal"));
  EXPECT_EQ(obj->mGoals, 1);
  EXPECT_EQ(obj->CurrentHp(), 10) << "the goal deals no damage";

  SpriteObj* enemy = MakeObj("Enemy");
  enemy->Atk = 3;
  // The collider sits on the enemy's own object, so its SpriteObj is found there: 10 - 3 = 7.
  obj->OnContact(enemy->GetGameObject()->AddComponent<Engine::BoxCollider>());
  EXPECT_EQ(obj->CurrentHp(), 7);

  Engine::Collider* hitbox = MakeCollider("Untagged");
  // This object has no SpriteObj of its own, only a link to the enemy, so the attack of 3 has to
  // come through the link: 7 - 3 = 4.
  hitbox->GetGameObject()->AddComponent<App::U2D::SpriteObjSub>()->mSpriteObj = enemy;
  obj->OnContact(hitbox);
  EXPECT_EQ(obj->CurrentHp(), 4) << "a hit box forwards its owner's attack";

  obj->OnContact(MakeCollider("Untagged"));
  obj->OnContact(nullptr);
  EXPECT_EQ(obj->CurrentHp(), 4) << "plain colliders deal nothing";

  // The stage kills outright, whatever is left of the 4 hit points, and names no attacker.
  obj->OnContact(MakeCollider("Stage"));
  EXPECT_EQ(obj->CurrentHp(), 0);
  EXPECT_EQ(obj->mDeaths, 1);
  EXPECT_EQ(obj->mKiller, nullptr);
}

TEST_F(SpriteObjTest, SubForwardsToItsOwnerThroughItsTrigger) {
  auto* obj = MakeObj<CountingSprite>();
  auto* sub_go = GameObject::Create("HitBox", obj->GetTransform());
  auto* sub = sub_go->AddComponent<App::U2D::SpriteObjSub>();
  sub->mSpriteObj = obj;
  // The sub only forwards; with a destroyed owner it does nothing.
  sub->OnTriggerEnter(MakeCollider("Goal"));
  EXPECT_EQ(obj->mGoals, 1);
  // A null owner takes the same path as an owner that is gone; the goal count must stay at 1.
  sub->mSpriteObj = nullptr;
  sub->OnTriggerEnter(MakeCollider("Goal"));
  EXPECT_EQ(obj->mGoals, 1);
}

TEST_F(SpriteObjTest, FlashStopsGameTimeForItsRealTimeLength) {
  SpriteObj* obj = MakeObj();
  const Engine::Color red = Engine::Color::Red();
  // The last argument asks for the hit stop: game time stands still while the colour shows.
  obj->Flash(red, 0.2f, true);
  EXPECT_EQ(Engine::Time::timeScale(), 1.0f) << "starts on the next frame";
  Step(1);
  Step(1);
  EXPECT_EQ(Engine::Time::timeScale(), 0.0f);
  EXPECT_TRUE(obj->mSpriteRenderer->mColor == red);
  // With the time scale at 0, a timer on game time would never end, so the 0.2 s must be counted
  // in real time. The 0.25 s leaves a margin.
  StepSeconds(0.25);
  EXPECT_EQ(Engine::Time::timeScale(), 1.0f) << "real time runs while game time stands";
  EXPECT_TRUE(obj->mSpriteRenderer->mColor == Engine::Color::White());
}

TEST_F(SpriteObjTest, FlashWithoutStopKeepsTimeRunning) {
  SpriteObj* obj = MakeObj();
  // Same colour and length as the stopping flash, but the time scale must not be touched at any
  // point.
  obj->Flash(Engine::Color::Red(), 0.2f, false);
  Step(2);
  EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
  EXPECT_TRUE(obj->mSpriteRenderer->mColor == Engine::Color::Red());
  StepSeconds(0.25);
  EXPECT_TRUE(obj->mSpriteRenderer->mColor == Engine::Color::White());
}

TEST_F(SpriteObjTest, FlashOfADestroyedSpriteNeverLeavesTimeStopped) {
  SpriteObj* gone_first = MakeObj();
  gone_first->Flash(Engine::Color::Red(), 0.2f, true);
  // The flash has been asked for but starts only on the next frame, so the sprite is gone before
  // it can stop time.
  Engine::Destroy(gone_first->GetGameObject());
  Step(3);
  EXPECT_EQ(Engine::Time::timeScale(), 1.0f) << "destroyed before the flash began";

  SpriteObj* gone_during = MakeObj();
  gone_during->Flash(Engine::Color::Red(), 0.2f, true);
  Step(2);
  // Checks that time really stands still now; otherwise the second half would pass without testing
  // the release.
  ASSERT_EQ(Engine::Time::timeScale(), 0.0f);
  // The owner disappears while it holds time at 0. The release must not depend on the sprite still
  // existing, or the game would stay frozen.
  Engine::Destroy(gone_during->GetGameObject());
  StepSeconds(0.3);
  EXPECT_EQ(Engine::Time::timeScale(), 1.0f) << "destroyed during the flash";
}

TEST_F(SpriteObjTest, FlashDoesNotOverrideAHigherTimeLayer) {
  App::TimeScale* ts = App::Manager::Instance()->TimeScale();
  // The scene layer outranks the flash, so 0.5 wins although the flash asks for 0.
  ts->Set(App::TimeScale::Type::Scene, 0.5f);
  SpriteObj* obj = MakeObj();
  obj->Flash(Engine::Color::Red(), 0.1f, true);
  Step(2);
  EXPECT_EQ(Engine::Time::timeScale(), 0.5f);
  StepSeconds(0.2);
  // Once the scene layer is cleared, a hit stop still held would show as 0; reading 1 shows that
  // it ended while it was hidden.
  ts->Reset(App::TimeScale::Type::Scene);
  EXPECT_EQ(Engine::Time::timeScale(), 1.0f) << "the hit stop was released meanwhile";
}

TEST_F(SpriteObjTest, ReleaseReturnsToThePoolOrDestroys) {
  // The pool builds its objects by template name, so the template has to be registered before the
  // pool is created.
  Engine::AssetStore::Instance().RegisterTemplate("spr_test", [](Engine::Transform* parent) {
    auto* go = GameObject::Create("spr_test", parent);
    go->AddComponent<SpriteObj>();
    return go;
  });
  auto pool = App::Manager::Instance()->PoolGameObject()->Create("spr_test", nullptr, 4);
  Engine::Ref<GameObject> pooled(pool->Get().Get());
  ASSERT_TRUE(pooled);
  auto* obj = pooled->GetComponent<SpriteObj>();
  obj->SetupPool(pool, nullptr, {1.5f, 0.5f}, true);
  EXPECT_NEAR(obj->Pos().x, 1.5f, 1e-5f);
  obj->ReleasePool();
  EXPECT_FALSE(pooled->ActiveSelf());
  EXPECT_EQ(pool->CountInactive(), 1);
  // A second release must not put the object in the pool twice, or two later takers would share
  // one sprite.
  obj->ReleasePool();
  EXPECT_EQ(pool->CountInactive(), 1) << "released once";
  Step(1);
  EXPECT_TRUE(pooled) << "a pooled object is kept";

  Engine::Ref<GameObject> loose(GameObject::Create("Loose"));
  // No SetupPool call was made, so the sprite has no pool to go back to.
  loose->AddComponent<SpriteObj>()->ReleasePool();
  Step(1);
  EXPECT_FALSE(loose) << "an object without a pool is destroyed";
}

TEST_F(SpriteObjTest, CreateHandsOverTheComponentOrNull) {
  Engine::AssetStore::Instance().RegisterTemplate("spr_create", [](Engine::Transform* parent) {
    auto* go = GameObject::Create("spr_create", parent);
    go->AddComponent<SpriteObj>();
    return go;
  });
  SpriteObj* made = nullptr;
  bool unknown_called = false;
  // A non-null marker that is never dereferenced: the final null check can pass only if the
  // callback really handed over null.
  SpriteObj* unknown = reinterpret_cast<SpriteObj*>(1);
  SpriteObj::Create("spr_create", nullptr, {0.5f, 0.5f}, [&made](SpriteObj* s) { made = s; });
  SpriteObj::Create("spr_missing", nullptr, {0.5f, 0.5f}, [&](SpriteObj* s) {
    unknown_called = true;
    unknown = s;
  });
  // The callbacks are awaited for up to 10 frames, and both must arrive, including the one for the
  // unknown name.
  StepUntil([&] { return made != nullptr && unknown_called; }, 10);
  ASSERT_NE(made, nullptr);
  EXPECT_NEAR(made->Pos().x, 0.5f, 1e-4f);
  EXPECT_NEAR(made->Pos().y, 0.5f, 1e-4f);
  EXPECT_TRUE(unknown_called);
  EXPECT_EQ(unknown, nullptr);
}

}  // namespace
