// The damage rule of every combatant, the ship's reaction to hits and its death.

#include <gtest/gtest.h>

#include <string>

#include "engine/math/random.h"
#include "ship_fixture.h"

namespace {

using Engine::Vector3;
using Phase = Game::Stage::Tube::Phase;

// Hits bare combatants and a fully equipped ship through Damage, then reads back hit points, flash
// state, death and the effects left under the map root. Damage answers whether the hit killed, so
// a false result covers both a survived hit and a refused one, and the hit points tell them apart.
// A landed hit starts a flash that shuts out further ordinary hits, so tests step the clock
// between hits meant to count. The user's ship loses no hit points until the remote configuration
// is ready, which is why the tests that expect it to lose some wait for that first.
class DamageTest : public Testing::ShipAppFixture {
 protected:
  // A bare combatant on `layer` with `hp` hit points.
  template <class T = Game::Base>
  T* MakeCombatant(int layer, float hp, Vector3 pos = {0.0f, 0.0f, 500.0f}) {
    auto* go = Engine::GameObject::Create("Combatant" + std::to_string(layer));
    go->SetLayer(layer);
    go->GetTransform()->SetPosition(pos);
    auto* renderer = go->AddComponent<Engine::MeshRenderer>();
    renderer->mMesh = Engine::Mesh::Box();
    auto* flash = go->AddComponent<App::U3D::DamageFlash>();
    flash->mDamageMaterial = Engine::Material::Unlit(Engine::Color::Red());
    flash->CollectRenderers();
    T* base = go->AddComponent<T>();
    // Equal ends make the hit points the same at any shield level. The maximum must be set before
    // Setup, because Setup fills the current hit points from it.
    base->mHpMax = Game::Param::MakeLinear(hp, hp);
    base->Setup(1, 1);
    return base;
  }

  // A ready configuration and a ship with 3 hit points.
  Testing::TestPlayer* ReadyShip() {
    // EXPECT rather than ASSERT because this function returns a value, and ASSERT's bare return
    // would not compile here. On a timeout the test is marked failed but still gets a ship.
    EXPECT_TRUE(WaitConfigReady());
    return MakeShip();
  }
};

TEST_F(DamageTest, SideComesFromThePhysicsLayer) {
  using Type = Game::Base::AllyType::Type;
  // The stage and default layers both map to Etc, so scenery belongs to neither fighting side.
  const std::pair<int, Type> cases[] = {{Game::Layer::kPlayer, Type::Player},
                                        {Game::Layer::kAlly, Type::Ally},
                                        {Game::Layer::kEnemy, Type::Enemy},
                                        {Game::Layer::kStage, Type::Etc},
                                        {Game::Layer::kDefault, Type::Etc}};
  for (const auto& [layer, type] : cases) {
    EXPECT_EQ(MakeCombatant(layer, 1.0f)->AllyTypeValue().mType, type) << "layer " << layer;
  }
}

TEST_F(DamageTest, SetupFillsHitPointsFromTheShieldLevel) {
  Game::Base* base = MakeCombatant(Game::Layer::kEnemy, 1.0f);
  base->mHpMax = Game::Param::MakeLinear(3.0f, 8.0f);
  // Level 1 gives the first end of the range and level 10 the second. Levels outside 1 to 10 are
  // clamped: 0 gives 3 like level 1, and 12 gives 8 like level 10. The same combatant is set up
  // again each time, so Setup must also overwrite earlier hit points.
  const std::pair<int, float> cases[] = {{1, 3.0f}, {10, 8.0f}, {0, 3.0f}, {12, 8.0f}};
  for (const auto& [level, hp] : cases) {
    base->Setup(1, level);
    EXPECT_FLOAT_EQ(base->Hp(), hp) << "shield level " << level;
  }
}

TEST_F(DamageTest, UserShipTakesNoDamageBeforeTheRemoteConfigurationIsReady) {
  // No frame has run since SetUp, so the configuration cannot be ready yet; stepping before this
  // line would spoil the precondition.
  ASSERT_FALSE(App::Manager::Instance()->RemoteConfig()->IsReady());
  Testing::TestPlayer* ship = MakeShip();
  EXPECT_FALSE(ship->Damage(1.0f, nullptr, false));
  EXPECT_FLOAT_EQ(ship->Hp(), 3.0f);
  // The hit still counts as a hit: it flashes and pushes the ship.
  EXPECT_TRUE(ship->mDamageMaterial->IsFlashing());
  Step(1, kDt);
  Step(1, kDt);
  EXPECT_GT(ship->Rigidbody()->Velocity().Magnitude(), 0.0f);

  ASSERT_TRUE(WaitConfigReady());
  // Outlasts the 1 s flash of the first hit, which would otherwise swallow the next one and leave
  // 3 hit points.
  StepSeconds(1.3, kDt);
  EXPECT_FALSE(ship->Damage(1.0f, nullptr, false));
  EXPECT_FLOAT_EQ(ship->Hp(), 2.0f) << "the default damage rate is 1";
}

// Without the shipped configuration file the damage rate is the shipped
// default, not 0: the ship still takes damage.
class DamageWithoutConfigFileTest : public DamageTest {
 protected:
  void SetUp() override {
    // Has to be set before the base SetUp, which copies the address into the options the
    // application root is built from.
    mConfigDefaults = "RemoteConfig/removed_for_this_test";
    DamageTest::SetUp();
  }
};

TEST_F(DamageWithoutConfigFileTest, ShipStillTakesDamage) {
  Testing::TestPlayer* ship = ReadyShip();
  EXPECT_FALSE(ship->Damage(1.0f, nullptr, false));
  // 3 - 1 x 1 = 2 shows a damage rate of 1; a rate of 0 would leave 3.
  EXPECT_FLOAT_EQ(ship->Hp(), 2.0f);
}

TEST_F(DamageTest, HitsDuringTheFlashAreIgnoredButAForcedKillKills) {
  Testing::TestPlayer* ship = ReadyShip();
  ship->Damage(1.0f, nullptr, false);
  ASSERT_FLOAT_EQ(ship->Hp(), 2.0f);
  EXPECT_FALSE(ship->Damage(1.0f, nullptr, false));
  // 0.9 s into the flash the ship is still immune. The ignored hits must not prolong it either, or
  // the hit after the next wait would not count.
  StepSeconds(0.9, kDt);
  EXPECT_FALSE(ship->Damage(1.0f, nullptr, false));
  EXPECT_FLOAT_EQ(ship->Hp(), 2.0f) << "a hit inside the 1 s flash counted";
  StepSeconds(0.4, kDt);  // the flash ends at the first blink after 1 s
  // Takes the ship from 2 to 1 and starts a new flash, which the forced kill below needs to be
  // running.
  ship->Damage(1.0f, nullptr, false);
  EXPECT_FLOAT_EQ(ship->Hp(), 1.0f);

  ASSERT_TRUE(ship->mDamageMaterial->IsFlashing());
  // Zero damage with the force flag set: the kill depends neither on the amount nor on the flash.
  // A second forced kill reports false, so a death is reported once.
  EXPECT_TRUE(ship->Damage(0.0f, nullptr, true));
  EXPECT_TRUE(ship->IsDead());
  EXPECT_FALSE(ship->Damage(0.0f, nullptr, true)) << "killed twice";
}

TEST_F(DamageTest, EnemiesFlashForATenthOfASecond) {
  ASSERT_TRUE(WaitConfigReady());
  Game::Base* enemy = MakeCombatant(Game::Layer::kEnemy, 5.0f);
  enemy->Damage(1.0f, nullptr, false);
  EXPECT_FALSE(enemy->Damage(1.0f, nullptr, false));
  // The hit before this wait falls in the flash and is lost, so the total is 5 - 1 - 1 = 3. With
  // the ship's 1 s flash the third hit would be lost too, leaving 4.
  StepSeconds(0.25, kDt);
  enemy->Damage(1.0f, nullptr, false);
  EXPECT_FLOAT_EQ(enemy->Hp(), 3.0f);
}

TEST_F(DamageTest, NoDeadKeepsTheUsersSideAtOneHitPoint) {
  ASSERT_TRUE(WaitConfigReady());
  // Writes the switch to the save store under the command's key. Turning it off later in the test
  // takes effect on combatants that already exist.
  SetCommand(Game::Manager::kNoDead, true);
  Testing::TestPlayer* ship = MakeShip();
  auto* ally = MakeCombatant<Game::PlayerBase>(Game::Layer::kAlly, 3.0f);
  Game::Base* enemy = MakeCombatant(Game::Layer::kEnemy, 3.0f);
  EXPECT_FALSE(ship->Damage(5.0f, nullptr, false));
  EXPECT_FALSE(ally->Damage(5.0f, nullptr, false));
  EXPECT_TRUE(enemy->Damage(5.0f, nullptr, false));
  // 3 - 5 would be -2; the switch stops the loss at 1 for the ship and the ally, while the enemy
  // dies from the same hit.
  EXPECT_FLOAT_EQ(ship->Hp(), 1.0f);
  EXPECT_FLOAT_EQ(ally->Hp(), 1.0f);
  EXPECT_TRUE(enemy->IsDead());
  EXPECT_TRUE(ship->Damage(0.0f, nullptr, true)) << "a forced kill ignores the switch";

  SetCommand(Game::Manager::kNoDead, false);
  // Lets the ally's flash from the first hit run out, so that its death depends on the switch
  // alone.
  StepSeconds(1.3, kDt);
  EXPECT_TRUE(ally->Damage(5.0f, nullptr, false));
}

TEST_F(DamageTest, TheUserCannotHurtTheCoreBeforeTheCoreRoomAndAlliesNeverFinishIt) {
  ASSERT_TRUE(WaitConfigReady());
  MakeCourse();
  Testing::TestPlayer* ship = MakeShip();
  auto* ally = MakeCombatant<Game::PlayerBase>(Game::Layer::kAlly, 3.0f, {0, 0, -500});
  Game::Base* core = MakeCombatant(Game::Layer::kEnemy, 10.0f);
  // Marks this enemy as the core through its side value; the layer alone would leave it an
  // ordinary enemy.
  core->AllyTypeValue().IsCore = true;

  // The phases must stay in ascending order: ToPhase can only move the tube forward and asserts
  // the phase it reaches.
  for (Phase phase : {Phase::Closed, Phase::Prepen, Phase::Opened, Phase::IntoTube}) {
    ToPhase(phase);
    EXPECT_FALSE(core->Damage(2.0f, ship, false));
    EXPECT_FLOAT_EQ(core->Hp(), 10.0f) << "hurt by the user in phase " << static_cast<int>(phase);
  }
  // Allies hurt it at any time, but leave it at 1.
  core->Damage(4.0f, ally, false);
  EXPECT_FLOAT_EQ(core->Hp(), 6.0f);
  StepSeconds(0.25, kDt);
  // 6 - 50 would be far below zero, but an ally's hit stops at 1 and does not report a kill.
  EXPECT_FALSE(core->Damage(50.0f, ally, false));
  EXPECT_FLOAT_EQ(core->Hp(), 1.0f);

  ToPhase(Phase::IntoCore);
  StepSeconds(0.25, kDt);
  // In the core room the user's hit counts: 2 damage against the 1 hit point left kills the core.
  EXPECT_TRUE(core->Damage(2.0f, ship, false));
  EXPECT_TRUE(core->IsDead());
}

// One hit on a ship with 3 hit points and its expected outcome. A killing hit expects no warning,
// so warned and dead are never both set.
struct ShieldCase {
  float damage;
  bool warned;
  bool dead;
};

class NoShieldTest : public DamageTest, public ::testing::WithParamInterface<ShieldCase> {};

TEST_P(NoShieldTest, WarnsOnceTheShieldIsAtOneOrBelow) {
  Testing::TestPlayer* ship = ReadyShip();
  int warnings = 0;
  // Counts calls instead of setting a flag, so a warning raised twice by one hit fails the test.
  ship->onNoShield = [&warnings] { ++warnings; };
  ship->Damage(GetParam().damage, nullptr, false);
  EXPECT_EQ(warnings, GetParam().warned ? 1 : 0) << "hp " << ship->Hp();
  EXPECT_EQ(ship->IsDead(), GetParam().dead);
}

// The cases straddle the limit of 1: 3 - 1.9 = 1.1 stays silent, 3 - 2 = 1 and 3 - 2.5 = 0.5 warn,
// and 3 - 3 = 0 is a death without a warning.
INSTANTIATE_TEST_SUITE_P(Hits, NoShieldTest,
                         ::testing::Values(ShieldCase{1.0f, false, false},
                                           ShieldCase{1.9f, false, false},
                                           ShieldCase{2.0f, true, false},
                                           ShieldCase{2.5f, true, false},
                                           ShieldCase{3.0f, false, true}));

TEST_F(DamageTest, AHitPushesTheShipByAnImpulseOfUpTo2000) {
  Testing::TestPlayer* ship = ReadyShip();
  // With control off there is no thrust, so the velocity measured below comes from the hit alone.
  ship->StopControl();
  // A fixed seed makes the random push the same on every run.
  Engine::Random::InitState(7);
  ship->Damage(1.0f, nullptr, false);
  StepFixed(1);
  const float dv = ship->Rigidbody()->Velocity().Magnitude();
  EXPECT_GT(dv, 0.5f);
  // An impulse changes velocity by impulse over mass: 2000 / 100 = 20 units/s at most. Drag during
  // the step can only lower it.
  EXPECT_LE(dv, 2000.0f / ship->Rigidbody()->Mass());
}

TEST_F(DamageTest, DeathRecordsExplodesReportsAndDestroysTheShip) {
  ASSERT_TRUE(WaitConfigReady());
  MakeCourse();
  mGame->ChangeState(Game::Manager::State::InGame);
  Testing::TestPlayer* ship = MakeShip({10.0f, 20.0f, 30.0f});
  int32_t last_flag = -1;
  Vector3 last_pos;
  // Runs at the end of the death step while the ship still exists. It copies the values out
  // because the ship is gone by the time they are checked.
  ship->onAfterDead = [&](Testing::TestPlayer& p) {
    last_flag = p.Tracer().Datas()->back()->flag;
    last_pos = p.GetTransform()->Position();
  };
  // Taken before the kill, as this reference turns false once the object is destroyed; the raw
  // ship pointer could not show that.
  Engine::Ref<Engine::GameObject> go(ship->GetGameObject());
  ship->mExplosionScale = 2.0f;
  ASSERT_TRUE(ship->Damage(1.0f, nullptr, true));
  // Death runs as a task over frames, so the ship gets up to five of them to disappear.
  for (int i = 0; i < 5 && go; ++i) {
    Step(1, kDt);
  }
  EXPECT_FALSE(go) << "the ship was not destroyed";
  EXPECT_EQ(last_flag, Game::TraceData::Dead);
  EXPECT_EQ(mGame->CurrentState(), Game::Manager::State::Over);

  Engine::GameObject* explosion = nullptr;
  for (Engine::Transform* child : mGame->MapRoot()->Children()) {
    if (child->GetGameObject()->Name().starts_with("efx_explosion_dead")) {
      explosion = child->GetGameObject();
    }
  }
  ASSERT_NE(explosion, nullptr);
  EXPECT_TRUE(explosion->GetTransform()->Position() == last_pos);
  // The ship may drift a little while dying. The explosion must match its last position exactly,
  // but the starting point only within 5 units.
  EXPECT_LT(Vector3::Distance(last_pos, {10.0f, 20.0f, 30.0f}), 5.0f);
  EXPECT_TRUE(explosion->GetTransform()->LocalScale() == Vector3(2.0f, 2.0f, 2.0f));
}

TEST_F(DamageTest, AMissingExplosionTemplateIsSkipped) {
  ASSERT_TRUE(WaitConfigReady());
  MakeCourse();
  Game::Base* enemy = MakeCombatant(Game::Layer::kEnemy, 1.0f);
  enemy->mExplosion = "efx_no_such_effect";
  Engine::Ref<Game::Base> ref(enemy);
  // The unknown effect name must not interrupt the death: the kill is still reported and the
  // object still goes.
  EXPECT_TRUE(enemy->Damage(1.0f, nullptr, false));
  StepSeconds(0.1, kDt);
  EXPECT_FALSE(ref);
}

class CollisionTest : public DamageTest {
 protected:
  // An enemy ball in the ship's way.
  Game::Base* EnemyAhead(float z) {
    // The radius of 2 and the mass of 100 give the ship a solid obstacle as heavy as itself.
    Game::Base* enemy = MakeCombatant(Game::Layer::kEnemy, 5.0f, {0.0f, 0.0f, z});
    enemy->GetGameObject()->AddComponent<Engine::SphereCollider>()->SetRadius(2.0f);
    auto* body = enemy->GetGameObject()->AddComponent<Engine::Rigidbody>();
    body->SetMass(100.0f);
    return enemy;
  }
  int ActiveEffects(const std::string& name) const {
    int n = 0;
    for (Engine::Transform* child : mGame->MapRoot()->Children()) {
      // Adds 1 for an active child whose name starts with the given text and 0 otherwise, so
      // effects that are switched off do not count.
      n += child->GetGameObject()->ActiveSelf() && child->GetGameObject()->Name().starts_with(name);
    }
    return n;
  }
};

TEST_F(CollisionTest, RammingAnEnemyCostsTheShipOneHitPointAndSparksOnBothSides) {
  ASSERT_TRUE(WaitConfigReady());
  MakeCourse();
  Testing::TestPlayer* ship = MakeShip();
  ship->Rigidbody()->SetVelocity({0.0f, 0.0f, 60.0f});
  Game::Base* enemy = EnemyAhead(12.0f);
  bool hit = false;
  // The surfaces are 12 - 1.4 - 2 = 8.6 units apart. At 60 units/s a step covers 1.2, so contact
  // comes after about 8 of the 30 steps. The loop stops at the first damage, while the effects are
  // still active.
  for (int i = 0; i < 30 && !hit; ++i) {
    StepFixed();
    hit = ship->Hp() < 3.0f;
  }
  ASSERT_TRUE(hit) << "no collision damage";
  EXPECT_FLOAT_EQ(ship->Hp(), 2.0f);
  EXPECT_FLOAT_EQ(enemy->Hp(), 5.0f) << "enemies take no collision damage";
  // One spark for each of the two bodies, but a single damage effect, as only the ship lost hit
  // points.
  EXPECT_EQ(ActiveEffects("efx_hit_spark"), 2);
  EXPECT_EQ(ActiveEffects("efx_damage_player"), 1);
}

TEST_F(CollisionTest, BodiesOfTheSameSideDoNotHurt) {
  ASSERT_TRUE(WaitConfigReady());
  MakeCourse();
  Testing::TestPlayer* ship = MakeShip();
  ship->Rigidbody()->SetVelocity({0.0f, 0.0f, 60.0f});
  // Same place, size, mass and ship speed as in the ramming test. What differs is the default
  // layer, whose side is Etc and not Enemy.
  Game::Base* rock = MakeCombatant(Game::Layer::kDefault, 5.0f, {0.0f, 0.0f, 12.0f});
  rock->GetGameObject()->AddComponent<Engine::SphereCollider>()->SetRadius(2.0f);
  rock->GetGameObject()->AddComponent<Engine::Rigidbody>()->SetMass(100.0f);
  StepFixed(30);
  EXPECT_FLOAT_EQ(ship->Hp(), 3.0f);
  EXPECT_EQ(ActiveEffects("efx_hit_spark"), 0);
}

// A combatant whose wreck stays in the air for a while before it goes.
class SlowWreck : public Game::Base {
 protected:
  // Keeps the dead combatant and its collider in the world for 5 s, far longer than the 0.6 s the
  // ship needs to fly into it.
  Engine::Task<> OnDead(Game::Base*) override { co_await Engine::Delay(5.0f); }
};

TEST_F(CollisionTest, AWreckStillFallingApartRamsNobody) {
  ASSERT_TRUE(WaitConfigReady());
  MakeCourse();
  Testing::TestPlayer* ship = MakeShip();
  ship->Rigidbody()->SetVelocity({0.0f, 0.0f, 60.0f});
  auto* wreck = MakeCombatant<SlowWreck>(Game::Layer::kEnemy, 1.0f, {0.0f, 0.0f, 12.0f});
  wreck->GetGameObject()->AddComponent<Engine::SphereCollider>()->SetRadius(2.0f);
  wreck->GetGameObject()->AddComponent<Engine::Rigidbody>()->SetMass(100.0f);
  // Killed before any step runs, so it is already dead when the ship arrives.
  ASSERT_TRUE(wreck->Damage(5.0f, nullptr, false));
  StepFixed(30);
  // The wreck's far side starts at 12 + 2 = 14, so a ship beyond that must have met it. Without
  // this check, a ship that stopped short would pass as unhurt.
  EXPECT_GT(ship->GetTransform()->Position().z, 14.0f) << "the ship never reached the wreck";
  EXPECT_FLOAT_EQ(ship->Hp(), 3.0f);
}

// Once the mission is cleared nothing takes the user's ship down: the result fly-by needs it.
TEST_F(DamageTest, TheUsersShipTakesNoHitsOnceTheMissionIsCleared) {
  Testing::TestPlayer* ship = ReadyShip();
  MakeCourse();
  // The state is changed through mGame, so it must be the same manager that other code finds
  // through Instance.
  ASSERT_EQ(Game::Manager::Instance(), mGame);
  mGame->ChangeState(Game::Manager::State::Clear);
  EXPECT_FALSE(ship->Damage(2.5f, nullptr, false));
  EXPECT_FLOAT_EQ(ship->Hp(), 3.0f);
  Game::Base* enemy = MakeCombatant(Game::Layer::kEnemy, 2.0f);
  EXPECT_TRUE(enemy->Damage(2.0f, ship, false)) << "enemies still go down";
  // A forced kill (the course's own rules) still applies.
  EXPECT_TRUE(ship->Damage(3.0f, nullptr, true));
}

TEST_F(DamageTest, InvertedClimbSettingFlipsTheStick) {
  App::Manager::Instance()->Save()->Set(std::string(Game::Player::kControlReverseKey), true);
  Testing::TestPlayer* ship = MakeShip();
  EXPECT_EQ(ship->ReverseSign(), -1);
  // With the normal setting a stick held up for 25 steps raises the nose above 0.2; the same input
  // here must push it below -0.2.
  ship->mStick = {0.0f, 1.0f, 0.0f};
  StepFixed(25);
  EXPECT_LT(ship->GetTransform()->Forward().y, -0.2f);
}

}  // namespace
