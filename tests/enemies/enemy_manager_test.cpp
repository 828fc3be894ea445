// Enemy framework: target counting, death payout, forced kills, ally credit, creation of
// groups, the core's damage rules and its death inside the tube.

#include <string>
#include <vector>

#include "core/manager.h"
#include "debug/command.h"
#include "enemies/enemy_fixture.h"
#include "engine/core/world.h"
#include "resources/text_manager.h"
#include "ui/text_widgets.h"
#include "ui/tutorial_text.h"
#include "weapons/shooter.h"

namespace {

using Engine::Vector3;
using Game::EnemyBase;
using Phase = Game::Stage::Tube::Phase;

// Builds a mission, creates enemies, steps a frame so that they activate, then hurts or kills them
// and reads the outcome from the manager's counts, the score, the tube's phase and the texts on
// screen. A death runs in two stages: Damage reports it at once, and the object goes away some
// frames later, after which the tests check the payout. The core tests also drive the tube's
// phase, which has to be set before the damage because it decides whether the player's shots
// count.
class EnemyManagerTest : public Testing::EnemyFixture {
 protected:
  // `n` targets on a row ahead of the ship, activated.
  std::vector<EnemyBase*> SpawnTargets(int n) {
    std::vector<EnemyBase*> targets;
    for (int i = 0; i < n; ++i) {
      targets.push_back(Spawn("Enemy/Target", {static_cast<float>(i) * 100.0f, 0.0f, 400.0f}));
    }
    Step();
    return targets;
  }
  // Kills `e` with one shot from `attacker` and lets its death sequence run out.
  void Kill(EnemyBase* e, Game::Base* attacker) {
    // The reference turns empty once the enemy is destroyed, so the wait does not touch a dead
    // pointer. Callers must not use `e` afterwards.
    Engine::Ref<EnemyBase> ref(e);
    // Damage returns true for the hit that kills; a hit that merely hurts returns false, as the
    // core tests show.
    ASSERT_TRUE(e->Damage(100000.0f, attacker, false));
    ASSERT_TRUE(StepUntil([&ref] { return !ref; }, 10));
  }
  int Score() { return mGame->Stats().Score(); }
  int Defeats() { return mGame->Stats().DefeatNum(); }
};

TEST_F(EnemyManagerTest, TargetsCountWhenFirstActiveNotWhenCreated) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  Spawn("Enemy/Target", {0, 0, 300});
  Spawn("Enemy/Target", {50, 0, 300});
  // Counting waits for the first active frame, which leaves time to change the role after
  // creation, as is done with Enemy/A below.
  EXPECT_EQ(mEnemies->TargetNum(), 0);
  Step();
  EXPECT_EQ(mEnemies->TargetNum(), 2);
  EXPECT_EQ(mEnemies->TargetMax(), 2);

  // A role set right after creation counts; a fixed enemy is not listed.
  Spawn("Enemy/A", {0, 50, 300})->mType = EnemyBase::Type::Target;
  Spawn("Enemy/B", {0, 80, 300});
  Step();
  EXPECT_EQ(mEnemies->TargetNum(), 3);
  EXPECT_EQ(mEnemies->TargetMax(), 3);
  // The generator's enemies show up in this number; these were placed directly and do not.
  EXPECT_EQ(mEnemies->EnemyNum(), 0);
}

TEST_F(EnemyManagerTest, LastOfFiveTargetsOutsideTheTubePreopensItSilently) {
  ASSERT_NO_FATAL_FAILURE(MakeMission(true));
  // The expected texts are English, so the language is fixed first.
  App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Us);
  App::UI::TutorialText* balloon = mView->TutorialText();
  ASSERT_NE(balloon, nullptr);
  std::vector<EnemyBase*> targets = SpawnTargets(5);
  ASSERT_NE(mView->TargetCountText(), nullptr);
  EXPECT_EQ(mView->TargetCountText()->Text(), "TARGETS 5/5");

  for (int i = 0; i < 4; ++i) {
    Kill(targets[i], mPlayer);
    // The first kill (i = 0) leaves 4 of 5, the fourth leaves 1.
    const int left = 4 - i;
    EXPECT_EQ(mView->TargetCountText()->Text(), "TARGETS " + std::to_string(left) + "/5");
    ASSERT_TRUE(StepUntil([balloon] { return balloon->IsBusy(); }, 60));
    EXPECT_EQ(balloon->CurrentArg().text, "Target down. " + std::to_string(left) + " to go.");
    EXPECT_EQ(balloon->CurrentArg().voice_key, "ope_destroy_target");
    // Each message must end before the next kill, because one that arrives while the balloon is
    // busy is dropped.
    ASSERT_TRUE(StepUntil([balloon] { return !balloon->IsBusy(); }, 600));
    EXPECT_EQ(mTube->CurrentPhase(), Phase::Closed);
  }

  Kill(targets[4], mPlayer);
  // The fifth kill leaves no target, and the tube has already changed phase when Kill returns.
  EXPECT_EQ(mTube->CurrentPhase(), Phase::Prepen);
  EXPECT_EQ(mView->TargetCountText()->Text(), "TARGETS 0/5");
  EXPECT_EQ(AnalyticsValues("game_ingame_destroy_target"),
            (std::vector<std::string>{"4/5", "3/5", "2/5", "1/5", "0/5"}));
  // The tube's own announcement may follow; no target count does.
  for (int i = 0; i < 600; ++i) {
    Step();
    if (balloon->IsBusy()) {
      EXPECT_NE(balloon->CurrentArg().voice_key, "ope_destroy_target")
          << balloon->CurrentArg().text;
    }
  }
  EXPECT_EQ(mEnemies->TargetNum(), 0);
  EXPECT_EQ(mEnemies->TargetMax(), 5);
}

TEST_F(EnemyManagerTest, OperatorMessageIsDroppedWhileTheBalloonIsBusy) {
  ASSERT_NO_FATAL_FAILURE(MakeMission(true));
  App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Us);
  App::UI::TutorialText* balloon = mView->TutorialText();
  std::vector<EnemyBase*> targets = SpawnTargets(3);
  Kill(targets[0], mPlayer);
  ASSERT_TRUE(StepUntil([balloon] { return balloon->IsBusy(); }, 60));
  // This kill falls while the first message is still up, so its own message is lost and not
  // queued.
  Kill(targets[1], mPlayer);
  ASSERT_TRUE(StepUntil([balloon] { return !balloon->IsBusy(); }, 600));
  // Half a second more would reveal a message that had been held back.
  Step(30);
  EXPECT_FALSE(balloon->IsBusy());
  // The balloon keeps its last argument: still the first kill's "2 to go", not "1 to go".
  EXPECT_EQ(balloon->CurrentArg().text, "Target down. 2 to go.");
}

TEST_F(EnemyManagerTest, DebugActionKillsEveryTargetOpeningTheTubeWithoutPay) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  std::vector<EnemyBase*> targets = SpawnTargets(2);
  EnemyBase* ordinary = Spawn("Enemy/B", {0, 50, 300});
  Step();
  ASSERT_TRUE(App::Command::Execute(Game::EnemyManager::kAllTargetDestroy, {}));
  // The result is not used here; the target count checked below fails if the wait ran out.
  StepUntil([this] { return mEnemies->TargetNum() == 0; }, 10);
  Step(2);

  EXPECT_EQ(mEnemies->TargetNum(), 0);
  EXPECT_EQ(mTube->CurrentPhase(), Phase::Prepen);
  EXPECT_EQ(Score(), 0);
  EXPECT_EQ(Defeats(), 0);
  // The command kills by role, so an enemy that is no target survives it.
  EXPECT_FALSE(ordinary->IsDead());
}

TEST_F(EnemyManagerTest, DebugActionAndTargetsLeftGoWithTheManager) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  SpawnTargets(3);
  ASSERT_TRUE(mGame->onTargetsLeft);
  EXPECT_EQ(mGame->onTargetsLeft(), 3);
  Engine::Destroy(mEnemies);
  // Destruction takes effect during this frame. After it the callback and the command must be
  // gone, or they would call into a destroyed manager.
  Step();
  EXPECT_EQ(Game::EnemyManager::Current(), nullptr);
  EXPECT_FALSE(mGame->onTargetsLeft);
  EXPECT_FALSE(App::Command::Execute(Game::EnemyManager::kAllTargetDestroy, {}));
}

// Who is paid for a kill, by attacker and by the victim's role.
struct PayCase {
  const char* name;
  const char* prefab;
  // Ally is an ally with no entry in the mission's ally list, ListedAlly has one, and None is a
  // forced kill without an attacker.
  enum class By { Player, Ally, ListedAlly, None } by;
  bool pays_score;
  // Kills credited to the player, which count targets and not ordinary enemies, though both pay
  // score.
  int defeats;
  int ally_defeats;  // credited to the listed ally entry "a2"
};

class EnemyPayTest : public EnemyManagerTest, public ::testing::WithParamInterface<PayCase> {};

TEST_P(EnemyPayTest, DeathPaysTheRightSide) {
  const PayCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  // "a1" does not attack in any case, so a credit given to the wrong entry would show there.
  mGame->AllyDatas = {{"a1", 0, "", ""}, {"a2", 0, "", ""}};
  EnemyBase* victim = Spawn(c.prefab, {0, 0, 300});
  Spawn("Enemy/Target", {200, 0, 300});  // keeps the tube closed
  Step();
  // Read now, because the victim is gone when the score is compared.
  const int score = victim->mScore;
  ASSERT_GT(score, 0);

  Game::Base* attacker = nullptr;
  switch (c.by) {
    case PayCase::By::Player:
      attacker = mPlayer;
      break;
    case PayCase::By::Ally:
      attacker = MakeAlly("gone");
      break;
    case PayCase::By::ListedAlly:
      attacker = MakeAlly("a2");
      break;
    case PayCase::By::None:
      break;
  }
  Engine::Ref<EnemyBase> ref(victim);
  // Without an attacker the kill is forced: zero damage with the last argument true kills whatever
  // the hit points.
  ASSERT_TRUE(attacker ? victim->Damage(100000.0f, attacker, false)
                       : victim->Damage(0.0f, nullptr, true));
  ASSERT_TRUE(StepUntil([&ref] { return !ref; }, 10));

  EXPECT_EQ(Score(), c.pays_score ? score : 0);
  EXPECT_EQ(Defeats(), c.defeats);
  EXPECT_EQ(mGame->AllyDatas[0].mDefeatNum, 0);
  EXPECT_EQ(mGame->AllyDatas[1].mDefeatNum, c.ally_defeats);
  EXPECT_EQ(mTube->CurrentPhase(), Phase::Closed);
}

// The player earns score for both kinds but a defeat just for the target. An ally earns no score,
// and its target kill is credited to its own entry if it has one.
INSTANTIATE_TEST_SUITE_P(
    Kills, EnemyPayTest,
    ::testing::Values(
        PayCase{"PlayerShootsTarget", "Enemy/Target", PayCase::By::Player, true, 1, 0},
        PayCase{"PlayerShootsEnemy", "Enemy/A", PayCase::By::Player, true, 0, 0},
        PayCase{"AllyShootsTarget", "Enemy/Target", PayCase::By::ListedAlly, false, 0, 1},
        PayCase{"AllyShootsEnemy", "Enemy/A", PayCase::By::ListedAlly, false, 0, 0},
        PayCase{"UnlistedAllyShootsTarget", "Enemy/Target", PayCase::By::Ally, false, 0, 0},
        PayCase{"ForcedKillOfTarget", "Enemy/Target", PayCase::By::None, false, 0, 0}),
    [](const ::testing::TestParamInfo<PayCase>& info) { return std::string(info.param.name); });

TEST_F(EnemyManagerTest, CreateOfAGroupMovesItsEnemiesToTheRoot) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  Engine::Transform* root = Engine::GameObject::Create("Root")->GetTransform();
  // The root is moved off the origin so that a position wrongly taken as local would be 5 units
  // out.
  root->SetPosition({0, 5, 0});
  const Vector3 pos{10, 20, 500};
  const Engine::Quaternion rot = Engine::Quaternion::Euler(0, 90, 0);
  std::vector<EnemyBase*> made;
  EnemyBase* first = EnemyBase::Create("Enemy/A_Squad", root, pos, rot, &made);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(first, made[0]);
  // The squad's slots: leader at the placement, wingmen behind and beside it.
  EXPECT_LT((made[0]->GetTransform()->Position() - pos).Magnitude(), 1e-3f);
  const Vector3 wing = made[1]->GetTransform()->Position() - pos;
  // A yaw of 90 degrees makes forward +x, so a negative dot product means the wingman is behind
  // the leader.
  EXPECT_LT(Vector3::Dot(wing, rot * Vector3::Forward()), -1.0f);
  for (EnemyBase* e : made) {
    EXPECT_EQ(e->GetTransform()->Parent(), root);
    EXPECT_LT(Engine::Quaternion::Angle(e->GetTransform()->Rotation(), rot), 0.01f);
  }
  Step();
  // The group's own container must not stay behind; the frame before this gives its removal time
  // to happen.
  for (Engine::Transform* child : root->Children()) {
    EXPECT_NE(child->GetGameObject()->GetComponent<EnemyBase>(), nullptr)
        << child->GetGameObject()->Name() << " left under the root";
  }
}

TEST_F(EnemyManagerTest, CreateReturnsTheEnemyOrNothing) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  std::vector<EnemyBase*> made;
  EnemyBase* single = EnemyBase::Create("Enemy/C", mGame->MapRoot(), {1, 2, 3},
                                        Engine::Quaternion::Identity(), &made);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(made, std::vector<EnemyBase*>{single});
  EXPECT_EQ(single->GetGameObject()->Name(), "Enemy/C");
  EXPECT_EQ(single->GetTransform()->Position(), Vector3(1, 2, 3));
  // An unknown prefab name gives null, and the list of made enemies may be left out.
  EXPECT_EQ(EnemyBase::Create("Enemy/Nothing", mGame->MapRoot(), {}, {}), nullptr);
}

TEST_F(EnemyManagerTest, NearestTargetIsFoundBySquaredDistance) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  // With no targets there is no nearest one, and the answer is null.
  EXPECT_EQ(mEnemies->GetNearestTarget({}), nullptr);
  EnemyBase* far = Spawn("Enemy/Target", {0, 0, 300});
  EnemyBase* near = Spawn("Enemy/Target", {0, 0, -100});
  Step();
  EXPECT_EQ(mEnemies->GetNearestTarget({0, 0, 0}), near);
  // From z = 250 the squared distances are 50 * 50 = 2500 and 350 * 350 = 122500, so the answer
  // switches to the other target.
  EXPECT_EQ(mEnemies->GetNearestTarget({0, 0, 250}), far);
}

// ---- The core ---------------------------------------------------------------------------------

class EnemyCoreTest : public EnemyManagerTest {
 protected:
  // The core group in the chamber, active once the tube is entered.
  void MakeCore() {
    std::vector<EnemyBase*> made;
    EnemyBase::Create("Enemy/Core", mGame->MapRoot(), {0, 0, 1000}, {}, &made);
    ASSERT_EQ(made.size(), 5u);
    // The core comes first in the list and its four bits follow; the loop below relies on that
    // order.
    mCore = dynamic_cast<Game::EnemyCore*>(made[0]);
    ASSERT_NE(mCore, nullptr);
    for (size_t i = 1; i < made.size(); ++i) {
      auto* bit = dynamic_cast<Game::EnemyBit*>(made[i]);
      ASSERT_NE(bit, nullptr);
      EXPECT_EQ(bit->mCore.Get(), mCore);
      // Kept as references because the bits are destroyed during some tests, and a test can then
      // ask whether they are gone.
      mBits.emplace_back(bit);
    }
    Step();
  }
  // A plain pointer, not to be used once the core has died and been destroyed.
  Game::EnemyCore* mCore = nullptr;
  std::vector<Engine::Ref<Game::EnemyBit>> mBits;
};

TEST_F(EnemyCoreTest, PlayerShotsCountOnlyInTheCoreRoom) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  ASSERT_NO_FATAL_FAILURE(MakeCore());
  const float hp = mCore->Hp();
  ASSERT_GT(hp, 5.0f);
  // False means no more than "not killed", and the hit that counts below returns it too. The hit
  // points tell the two apart.
  EXPECT_FALSE(mCore->Damage(5.0f, mPlayer, false));
  EXPECT_EQ(mCore->Hp(), hp);

  ToPhase(Phase::IntoCore);
  EXPECT_FALSE(mCore->Damage(5.0f, mPlayer, false));
  EXPECT_EQ(mCore->Hp(), hp - 5.0f);
}

TEST_F(EnemyCoreTest, AllyShotsNeverBringTheCoreBelowOne) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  ASSERT_NO_FATAL_FAILURE(MakeCore());
  ToPhase(Phase::IntoCore);
  Game::PlayerBase* ally = MakeAlly("a1");
  EXPECT_FALSE(mCore->Damage(100000.0f, ally, false));
  // An ally's hit is cut off at 1 hit point however large it is, which leaves the kill to the
  // player.
  EXPECT_EQ(mCore->Hp(), 1.0f);
  StepSeconds(0.5);
  EXPECT_FALSE(mCore->Damage(100000.0f, ally, false));
  EXPECT_EQ(mCore->Hp(), 1.0f);
}

TEST_F(EnemyCoreTest, CoreDeathInsideTheTubeClearsAndItsBitsDieUnpaid) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  // The tube is entered before the core is made, so the core becomes active inside it.
  ToPhase(Phase::IntoTube);
  ASSERT_NO_FATAL_FAILURE(MakeCore());
  // The core alone counts as a target; its four bits do not.
  EXPECT_EQ(mEnemies->TargetNum(), 1);
  EXPECT_EQ(mEnemies->TargetMax(), 1);
  ToPhase(Phase::IntoCore);
  const int core_score = mCore->mScore;

  ASSERT_TRUE(mCore->Damage(100000.0f, mPlayer, false));
  // The bits are not killed within the core's Damage call but in the frame that follows, where
  // they are dead yet still exist.
  for (const auto& bit : mBits) {
    EXPECT_FALSE(bit->IsDead());
  }
  Step();
  for (const auto& bit : mBits) {
    ASSERT_TRUE(bit);
    EXPECT_TRUE(bit->IsDead());
  }
  ASSERT_TRUE(StepUntil([this] { return mGame->IsClear(); }, 10));
  EXPECT_EQ(mEnemies->TargetNum(), 0);
  StepSeconds(3.0);
  // The bits die without an attacker, so the score holds the core's own pay and nothing more.
  EXPECT_EQ(Score(), core_score);
  EXPECT_EQ(Defeats(), 1);
  for (const auto& bit : mBits) {
    EXPECT_FALSE(bit);
  }
}

TEST_F(EnemyCoreTest, BitsOrbitUntilTheCoreRoomThenCycleTheirAttacks) {
  ASSERT_NO_FATAL_FAILURE(MakeMission());
  ASSERT_NO_FATAL_FAILURE(MakeCore());
  Game::EnemyBit* bit = mBits[1].Get();
  EXPECT_EQ(bit->ModeValue(), Game::EnemyBit::kOrbit);
  Step(10);
  // The distance is measured after ten frames of movement, so it shows that the orbit keeps its
  // radius.
  const float distance =
      (bit->GetTransform()->Position() - mCore->GetTransform()->Position()).Magnitude();
  EXPECT_NEAR(distance, bit->mDistanceFromCore, 0.5f);

  ToPhase(Phase::IntoCore);
  Step(2);
  EXPECT_EQ(bit->ModeValue(), Game::EnemyBit::kLaser);
  ASSERT_TRUE(bit->mShooterLaser);
  EXPECT_TRUE(bit->mShooterLaser->GetGameObject()->ActiveSelf());
  EXPECT_FALSE(bit->mShooterVulcan->GetGameObject()->ActiveSelf());
  // The extra 0.1 s puts the check just past the change of attack. The later waits are exactly one
  // attack long, so their checks keep that margin.
  StepSeconds(Game::EnemyBit::kAttackSec + 0.1);
  EXPECT_EQ(bit->ModeValue(), Game::EnemyBit::kVulcan);
  // The change switches the old weapon's object off and the new one's on.
  EXPECT_FALSE(bit->mShooterLaser->GetGameObject()->ActiveSelf());
  EXPECT_TRUE(bit->mShooterVulcan->GetGameObject()->ActiveSelf());
  StepSeconds(Game::EnemyBit::kAttackSec);
  EXPECT_EQ(bit->ModeValue(), Game::EnemyBit::kHoming);
  EXPECT_TRUE(bit->mShooterHoming->GetGameObject()->ActiveSelf());
  StepSeconds(Game::EnemyBit::kAttackSec);
  // After homing the cycle starts again with the laser.
  EXPECT_EQ(bit->ModeValue(), Game::EnemyBit::kLaser);
}

}  // namespace
