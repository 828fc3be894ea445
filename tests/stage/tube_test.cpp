/*
 * Checks the tunnel that leads to the stage's core, which moves one way through its phases from
 * Closed to Result. A step acts only from the phase before it, except Result, which is also
 * accepted early, so tests use AdvanceTo to walk the steps in order. TubeTest builds a course
 * without a mission and either calls the steps or moves bodies into the trigger volumes that call
 * them. TubeMissionTest starts a real sortie to see what the phases do to the operator's message,
 * the enemies, the buttons and the pad.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/layers.h"
#include "core/manager.h"
#include "enemies/enemy_base.h"
#include "enemies/enemy_manager.h"
#include "engine/core/application.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/render/light.h"
#include "engine/ui/canvas.h"
#include "input/vpad.h"
#include "mission/game_manager.h"
#include "mission/game_scene.h"
#include "mission/game_view.h"
#include "mission/stage_start.h"
#include "mission/subtitle_text.h"
#include "scene/scene_manager.h"
#include "stage/stage.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"
#include "stage_fixture.h"
#include "support/app_fixture.h"
#include "ui/image_base.h"
#include "ui/press_icon.h"
#include "ui/text_widgets.h"
#include "ui/tutorial_text.h"
#include "ui/u3d/mesh_reverse.h"
#include "ui/u3d/spline.h"

namespace {

using Engine::GameObject;
using Engine::Vector3;
using Game::View;
using Game::Stage::Tube;
using Phase = Game::Stage::Tube::Phase;

class TubeTest : public Testing::StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    mStage = BuildCourse("Stage_01_01");
    ASSERT_NE(mStage, nullptr);
    mTube = mStage->Tube();
    ASSERT_NE(mTube, nullptr);
    // Records each change as a pair of old and new phase, so a test can tell a refused call, which
    // adds nothing, from an accepted one.
    mTube->onPhaseChanged = [this](Phase from, Phase to) { mChanges.push_back({from, to}); };
  }

  // Uses the phase's number as the count of steps to run: Opened is 2, so Preopen and Open are
  // called. This works only for a tube that is still Closed, and the final check catches a wrong
  // start or a changed order of phases.
  void AdvanceTo(Phase phase) {
    const std::function<void()> steps[] = {
        [this] { mTube->Preopen(); }, [this] { mTube->Open(); }, [this] { mTube->IntoTube(); },
        [this] { mTube->IntoCore(); }, [this] { mTube->Result(); }};
    for (int i = 0; i < static_cast<int>(phase); ++i) {
      steps[i]();
    }
    ASSERT_EQ(mTube->CurrentPhase(), phase);
  }

  Game::Stage::Stage* mStage = nullptr;
  Tube* mTube = nullptr;
  std::vector<std::pair<Phase, Phase>> mChanges;
};

// The call is kept as text so that it can both select the step to run and name the case in a
// failure.
struct OrderCase {
  Phase from;
  const char* call;
  Phase expected;
};

TEST_F(TubeTest, EachStepActsOnlyFromThePhaseBeforeIt) {
  const OrderCase cases[] = {
      {Phase::Closed, "Open", Phase::Closed},
      {Phase::Closed, "IntoTube", Phase::Closed},
      {Phase::Closed, "IntoCore", Phase::Closed},
      {Phase::Closed, "Preopen", Phase::Prepen},
      {Phase::Prepen, "Preopen", Phase::Prepen},
      {Phase::Prepen, "IntoTube", Phase::Prepen},
      {Phase::Prepen, "IntoCore", Phase::Prepen},
      {Phase::Prepen, "Open", Phase::Opened},
      {Phase::Opened, "Open", Phase::Opened},
      {Phase::Opened, "IntoCore", Phase::Opened},
      {Phase::Opened, "Preopen", Phase::Opened},
      {Phase::Opened, "IntoTube", Phase::IntoTube},
      {Phase::IntoTube, "IntoTube", Phase::IntoTube},
      {Phase::IntoTube, "Open", Phase::IntoTube},
      {Phase::IntoTube, "IntoCore", Phase::IntoCore},
      {Phase::IntoCore, "IntoTube", Phase::IntoCore},
      {Phase::IntoCore, "Result", Phase::Result},
      {Phase::Closed, "Result", Phase::Result},
      {Phase::Result, "Preopen", Phase::Result},
  };
  // Phases do not go back, so each case needs a new tube.
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(std::string("from ") + std::to_string(static_cast<int>(c.from)) + " " + c.call);
    // A bare tube: every step must also be safe without its parts.
    mTube = GameObject::Create("Bare")->AddComponent<Tube>();
    // AdvanceTo acts on mTube, which by now points to the new bare tube and not to the course's
    // own.
    AdvanceTo(c.from);
    const std::string call = c.call;
    if (call == "Preopen")
      mTube->Preopen();
    if (call == "Open")
      mTube->Open();
    if (call == "IntoTube")
      mTube->IntoTube();
    if (call == "IntoCore")
      mTube->IntoCore();
    if (call == "Result")
      mTube->Result();
    EXPECT_EQ(mTube->CurrentPhase(), c.expected);
  }
}

TEST_F(TubeTest, PreopenMakesTheGateLiveAndOpenRemovesCapAndSlidesDoors) {
  GameObject* gate = mTube->mGateColliderActive.Get();
  ASSERT_NE(gate, nullptr);
  ASSERT_EQ(mTube->mDoors.size(), 2u);
  // While the tube is closed the gate's trigger is switched off, so touching it has no effect.
  EXPECT_FALSE(gate->ActiveSelf());
  EXPECT_TRUE(mTube->mCapActive->ActiveSelf());
  ASSERT_NE(mTube->CapRoot(), nullptr);

  mTube->Preopen();
  EXPECT_TRUE(gate->ActiveSelf());
  // The doors' places are read before Open moves them, since the checks below measure the shift
  // and not the final position.
  const Vector3 left_before = mTube->mDoors[0]->Position();
  const Vector3 right_before = mTube->mDoors[1]->Position();
  // The shift is measured along the gate's own right axis, so the check does not depend on which
  // way the tunnel faces.
  const Vector3 gate_right = mTube->CapRoot()->Parent()->Right();
  // The doors move in their parent's space, so a shift of one local unit is as long in the world
  // as the parent's scale.
  const float gate_size = mTube->mDoors[0]->Parent()->LossyScale().x;

  mTube->Open();
  EXPECT_FALSE(gate->ActiveSelf());
  EXPECT_FALSE(mTube->mCapActive->ActiveSelf());
  // Door 0 moves one gate size to the left, door 1 as far to the right.
  EXPECT_NEAR(Vector3::Dot(mTube->mDoors[0]->Position() - left_before, gate_right), -gate_size,
              1e-2f);
  EXPECT_NEAR(Vector3::Dot(mTube->mDoors[1]->Position() - right_before, gate_right), gate_size,
              1e-2f);

  mTube->Open();  // a late call changes nothing
  EXPECT_NEAR(Vector3::Dot(mTube->mDoors[0]->Position() - left_before, gate_right), -gate_size,
              1e-2f);
  // Two changes after three calls: Closed to Prepen and Prepen to Opened. The second Open reported
  // nothing.
  ASSERT_EQ(mChanges.size(), 2u);
  EXPECT_EQ(mChanges[1], std::make_pair(Phase::Prepen, Phase::Opened));
}

// What a ray along `dir` from `from` first meets on the wall layer, within `range`.
Engine::Collider* FirstWallHit(Vector3 from, Vector3 dir, float range, float* distance) {
  Engine::RaycastHit hit;
  // The mask has one bit set, for the wall layer, and trigger volumes are skipped, so what is
  // found is something that really blocks the way.
  if (!Engine::Physics::Raycast(Engine::Ray(from, dir), hit, range, 1u << Game::Layer::kWall,
                                Engine::QueryTriggerInteraction::Ignore)) {
    // The distance stays as it was on a miss, so callers look at it only after checking the
    // returned collider.
    return nullptr;
  }
  *distance = hit.distance;
  return hit.collider;
}

TEST_F(TubeTest, TheClosedGateIsSolidUntilItOpens) {
  const App::U3D::Spline* spline = mTube->Spline();
  ASSERT_NE(spline, nullptr);
  const Vector3 mouth = spline->Evaluate(0);
  // The tangent at 0 points into the tunnel. Rays start 60 units in front of the mouth and are 80
  // long, so they reach 20 past it.
  const Vector3 dir = spline->Tangent(0).Normalized();
  // A frame lets the physics world take in the colliders before rays are cast, here and after each
  // change below.
  Step();
  float distance = 0;
  Engine::Collider* hit = FirstWallHit(mouth - dir * 60.0f, dir, 80.0f, &distance);
  ASSERT_NE(hit, nullptr) << "nothing closes the gate";
  EXPECT_EQ(hit->GetGameObject()->Name(), "GatePlate");
  // The plate's face is expected 5.5 in front of the mouth, at a distance of 54.5 give or take 1.
  EXPECT_NEAR(distance, 60.0f - 4.0f - 1.5f, 1.0f);

  mTube->Preopen();
  Step();
  EXPECT_NE(FirstWallHit(mouth - dir * 60.0f, dir, 80.0f, &distance), nullptr)
      << "the gate is still shut while it waits for the ship";
  mTube->Open();
  Step();
  hit = FirstWallHit(mouth - dir * 60.0f, dir, 80.0f, &distance);
  // Once the gate is open the ray may still meet a wall further in, so the check is just that the
  // plate is gone.
  EXPECT_TRUE(hit == nullptr || hit->GetGameObject()->Name() != "GatePlate");
}

TEST_F(TubeTest, TheTunnelWallIsSolidFromOutsideAndFromInside) {
  const App::U3D::Spline* spline = mTube->Spline();
  ASSERT_NE(spline, nullptr);
  const float r = mTube->mSplineExtrude->mRadius;
  Step();
  for (float t : {0.3f, 0.5f, 0.8f}) {
    SCOPED_TRACE(t);
    const Vector3 centre = spline->Evaluate(t);
    const Vector3 along = spline->Tangent(t).Normalized();
    Vector3 side = Vector3::Cross(along, Vector3::Up()).Normalized();
    // Where the tunnel runs straight up or down the cross product vanishes, and without this
    // fallback the rays would have no direction. A proper side vector has length 1, so 0.5
    // separates the two cases.
    if (side.SqrMagnitude() < 0.5f) {
      side = Vector3::Right();
    }
    // For a level tunnel along z these are left, right and up.
    for (Vector3 n : {side, -side, Vector3::Cross(side, along).Normalized()}) {
      float distance = 0;
      // From inside, out: the wall at the radius.
      Engine::Collider* hit = FirstWallHit(centre, n, 2.0f * r, &distance);
      ASSERT_NE(hit, nullptr) << "a way out through the wall";
      EXPECT_NEAR(distance, r, 0.1f * r);
      // From outside, in: the wall again.
      ASSERT_NE(FirstWallHit(centre + n * (r + 20.0f), -n, 40.0f, &distance), nullptr);
      EXPECT_NEAR(distance, 20.0f, 0.1f * r);
    }
  }
}

TEST_F(TubeTest, InsideSwapsTheVisibilitySetsFlipsTheTunnelAndCarriesTheLight) {
  // Empty lists would let the loops below pass without checking anything.
  ASSERT_FALSE(mTube->mActives.empty());
  ASSERT_FALSE(mTube->mInactives.empty());
  GameObject* carrier = GameObject::Create("Ship");
  carrier->GetTransform()->SetPosition({5, 6, 700});
  // The carrier is turned, so a light that kept its old rotation would fail the comparison.
  carrier->GetTransform()->SetRotation(Engine::Quaternion::Euler(0, 30, 0));
  // Set before the tube is entered, because IntoTube is the step that hangs the light on it.
  mTube->mLightCarrier = carrier->GetTransform();
  for (const auto& go : mTube->mActives)
    EXPECT_FALSE(go->ActiveSelf());
  for (const auto& go : mTube->mInactives)
    EXPECT_TRUE(go->ActiveSelf());

  AdvanceTo(Phase::IntoTube);
  for (const auto& go : mTube->mActives)
    EXPECT_TRUE(go->ActiveSelf()) << go->Name();
  for (const auto& go : mTube->mInactives)
    EXPECT_FALSE(go->ActiveSelf()) << go->Name();
  // The tunnel's mesh is turned inside out exactly once, and it gains a collider of its own.
  EXPECT_EQ(mTube->mMeshReverse->FlipCount(), 1);
  EXPECT_NE(mTube->mMeshReverse->AddedCollider(), nullptr);
  EXPECT_EQ(mTube->mLight->Parent(), carrier->GetTransform());
  EXPECT_LT(
      Engine::Quaternion::Angle(mTube->mLight->Rotation(), carrier->GetTransform()->Rotation()),
      0.01f);

  mTube->IntoCore();
  mTube->Result();
  for (const auto& go : mTube->mActives)
    EXPECT_FALSE(go->ActiveSelf());
  for (const auto& go : mTube->mInactives)
    EXPECT_TRUE(go->ActiveSelf());
  // Result undoes the hand-over: the light returns to the stage and loses the carrier's rotation.
  EXPECT_EQ(mTube->mLight->Parent(), mStage->GetTransform());
  EXPECT_LT(Engine::Quaternion::Angle(mTube->mLight->Rotation(), Engine::Quaternion::Identity()),
            0.01f);
}

TEST_F(TubeTest, ExposesItsCurveCoreAndRadius) {
  ASSERT_NE(mTube->Spline(), nullptr);
  ASSERT_NE(mTube->CoreRoot(), nullptr);
  EXPECT_GT(mTube->CoreRadius(), 0.0f);
  // The core sits beyond the tunnel's end, further than the ship's orbit.
  const Vector3 end = mTube->Spline()->Evaluate(1);
  // If the core were nearer than its orbit radius, a ship circling it would run back into the
  // tunnel's end.
  EXPECT_GT(Vector3::Distance(mTube->CoreRoot()->Position(), end), mTube->CoreRadius());
  EXPECT_EQ(Tube::Current(), nullptr);  // no mission running
}

TEST_F(TubeTest, GateOpensOnlyForThePlayerLayerAndOnlyWhenLive) {
  const Vector3 gate_pos = mTube->mGateColliderActive->GetTransform()->Position();
  // Bodies wait 300 units up, away from the triggers, until a test moves them.
  GameObject* ship = Body("Ship", Game::Layer::kPlayer, {0, 300, -500});
  GameObject* enemy = Body("Enemy", Game::Layer::kEnemy, {0, 300, -600});
  Step(2);

  MoveTo(ship, gate_pos);  // while targets remain the gate is dead
  EXPECT_TRUE(mTube->IsClosed());
  // The ship leaves before the gate goes live. Otherwise it would still be inside when the enemy
  // is tried, and its own contact could not be told from the enemy's.
  MoveTo(ship, {0, 300, -500});

  mTube->Preopen();
  MoveTo(enemy, gate_pos);
  EXPECT_TRUE(mTube->IsPreopen());
  MoveTo(ship, gate_pos);
  EXPECT_TRUE(mTube->IsOpened());
}

TEST_F(TubeTest, TubeTriggersCountOnlyThePlayersSphere) {
  const Vector3 entry = mStage->GetTransform()->Find("Tube/TubeEntry")->Position();
  const Vector3 core = mStage->GetTransform()->Find("Tube/CoreEntry")->Position();
  // Each of the first two bodies fails one condition: this one has the right layer but a box
  // collider, the ally has a sphere but the wrong layer. Only the third has both.
  GameObject* box_ship = Body("BoxShip", Game::Layer::kPlayer, {0, 300, -500}, false);
  GameObject* ally = Body("Ally", Game::Layer::kAlly, {0, 300, -600});
  GameObject* ship = Body("Ship", Game::Layer::kPlayer, {0, 300, -700});
  // The triggers inside count from Opened on, so the gate is passed by direct calls.
  AdvanceTo(Phase::Opened);

  MoveTo(box_ship, entry);
  MoveTo(ally, entry);
  EXPECT_TRUE(mTube->IsOpened());

  MoveTo(ship, entry);
  EXPECT_TRUE(mTube->IsIn());
  MoveTo(ship, core);
  EXPECT_TRUE(mTube->IsCore());
}

TEST_F(TubeTest, SecondContactWithTheFirstTriggerAdvancesToTheCore) {
  const Vector3 entry = mStage->GetTransform()->Find("Tube/TubeEntry")->Position();
  GameObject* ship = Body("Ship", Game::Layer::kPlayer, {0, 300, -700});
  AdvanceTo(Phase::Opened);
  MoveTo(ship, entry);
  ASSERT_TRUE(mTube->IsIn());
  // Leaving the volume makes the next move a fresh contact. The ship never touches the core's own
  // trigger, yet the second entry counts as reaching the core.
  MoveTo(ship, {0, 300, -700});
  MoveTo(ship, entry);
  EXPECT_TRUE(mTube->IsCore());
}

// ---------------------------------------------------------------- in a mission

// The tube of a real sortie: the in-game view, the course's enemy manager
// and the radio widgets are there.
class TubeMissionTest : public Testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Engine::Screen::SetSize(540, 960);
    Game::Manager* manager = Game::Manager::Create();
    ASSERT_NE(manager, nullptr);
    // Stage and level have to be chosen before the scene change, which builds the sortie from
    // them.
    manager->Stats().SetStageId(1);
    manager->Stats().StageLevel = 1;
    App::Manager::Instance()->Scene()->Change<Game::Scene>(App::Scene::Layer::Scenes);
    ASSERT_TRUE(WaitIdle());
    // The view, the current tube and the enemy manager are fetched after this wait, since they
    // belong to the running mission.
    ASSERT_TRUE(StepUntil([] { return Game::Manager::Instance()->IsInGame(); }, 600));
    mView = manager->GameView.Get();
    ASSERT_NE(mView, nullptr);
    mTube = Tube::Current();
    ASSERT_NE(mTube, nullptr);
    mEnemies = Game::EnemyManager::Current();
    ASSERT_NE(mEnemies, nullptr);
    // The course's hint boxes would take the operator balloon when the ship flies through.
    mView->mStage->GetStage()->GetTransform()->Find("Tutorials")->GetGameObject()->SetActive(false);
  }
  void TearDown() override {
    // The mission's manager goes first, while the application it runs in still exists. One test
    // has already destroyed it by now, so this must also work a second time.
    Game::Manager::Destroy();
    AppFixture::TearDown();
  }

  // A bare enemy of `type`, registered with the course's manager on its
  // first frame.
  Engine::Ref<Game::EnemyBase> Enemy(Game::EnemyBase::Type type) {
    GameObject* go = GameObject::Create("Enemy", Game::Manager::Instance()->MapRoot());
    // Kept inactive until its type is set, so that the enemy does not start, and is not
    // registered, with the default type.
    go->SetActive(false);
    go->SetLayer(Game::Layer::kEnemy);
    go->GetTransform()->SetPosition({0, 300, 900});
    auto* enemy = go->AddComponent<Game::EnemyBase>();
    enemy->mType = type;
    go->SetActive(true);
    // A Ref turns false when the enemy is destroyed, which lets a test check for removal; a plain
    // pointer would dangle.
    return Engine::Ref<Game::EnemyBase>(enemy);
  }
  // One channel is enough, as a grey tint has equal parts: 1 is the full colour, 0.5 the greyed
  // one.
  static float Grey(const App::UI::PressIcon* icon) {
    return icon->BgImage()->Image()->TintColor().r;
  }

  Game::View* mView = nullptr;
  Tube* mTube = nullptr;
  Game::EnemyManager* mEnemies = nullptr;
};

TEST_F(TubeMissionTest, LastTargetOpensTheCoreWithTheOperatorsMessage) {
  App::UI::TutorialText* balloon = mView->TutorialText();
  ASSERT_NE(balloon, nullptr);
  // Let the mission title and its own message come and go.
  ASSERT_TRUE(StepUntil([&] { return !mView->GetStageStart()->IsShowing(); }, 1200));
  // Two frames give the message that follows the title time to reach the balloon. Without them the
  // wait below could end before that message has begun.
  Step(2);
  ASSERT_TRUE(StepUntil([&] { return !balloon->IsBusy(); }, 1200));

  mTube->Preopen();
  Step();
  ASSERT_TRUE(balloon->IsBusy());
  EXPECT_EQ(balloon->CurrentArg().text, "#ope_core_open");
  EXPECT_EQ(balloon->CurrentArg().voice_key, "ope_core_open");
  EXPECT_EQ(balloon->CurrentArg().voice_priority,
            static_cast<int>(Game::Manager::Subtitle::OpenCore));
  EXPECT_FALSE(balloon->CurrentArg().is_skipable);
  // Shown for 10 s of real time.
  StepSeconds(9.5);
  EXPECT_TRUE(balloon->IsBusy());
  StepSeconds(1.0);
  EXPECT_FALSE(balloon->IsBusy());
}

TEST_F(TubeMissionTest, EnteringTheTunnelRemovesGeneratedEnemiesAndGreysPitchAndReverse) {
  using Type = Game::EnemyBase::Type;
  const Engine::Ref<Game::EnemyBase> generated[] = {Enemy(Type::Generated), Enemy(Type::Generated),
                                                    Enemy(Type::Generated)};
  const Engine::Ref<Game::EnemyBase> fixed = Enemy(Type::Fixed);
  Step();
  // Four enemies were made but three are counted: the fixed one does not enter this number, which
  // is why it can drop to 0 below while that enemy lives on.
  ASSERT_EQ(mEnemies->EnemyNum(), 3);

  mTube->Preopen();
  mTube->Open();
  Step();
  EXPECT_EQ(mEnemies->EnemyNum(), 3);  // the gate alone removes nothing
  // Both buttons must be usable beforehand, or finding them disabled later would prove nothing
  // about the tunnel.
  for (View::ButtonType type : {View::ButtonType::Pitch, View::ButtonType::Reverse}) {
    EXPECT_TRUE(mView->PressIcon(type)->interactable);
  }

  mTube->IntoTube();
  // A frame lets the removal finish, so that the Refs below read as empty.
  Step();
  EXPECT_EQ(mEnemies->EnemyNum(), 0);
  for (const auto& enemy : generated) {
    EXPECT_FALSE(enemy);
  }
  EXPECT_TRUE(fixed);
  struct Case {
    View::ButtonType type;
    bool usable;
  };
  const Case cases[] = {{View::ButtonType::RollL, true},
                        {View::ButtonType::RollR, true},
                        {View::ButtonType::Pitch, false},
                        {View::ButtonType::Reverse, false}};
  // The roll buttons stay usable with their full colour; a disabled button must also look
  // disabled, at 0.5.
  for (const Case& c : cases) {
    SCOPED_TRACE(View::ButtonTypeName(c.type));
    App::UI::PressIcon* icon = mView->PressIcon(c.type);
    EXPECT_EQ(icon->interactable, c.usable);
    EXPECT_FLOAT_EQ(Grey(icon), c.usable ? 1.0f : 0.5f);
  }
}

TEST_F(TubeMissionTest, ResultHidesThePadAndAMissingViewOrEnemyManagerIsHarmless) {
  ASSERT_TRUE(mView->mVPad->IsVisible());
  // Called straight from Closed, which Result accepts, so the mission need not be played through.
  mTube->Result();
  EXPECT_FALSE(mView->mVPad->IsVisible());

  // A tube of no mission: no view, no enemy manager, no radio.
  Tube* bare = GameObject::Create("Bare")->AddComponent<Tube>();
  // Destroyed before the steps run, so that each of them finds no mission to act on. The phase
  // must still advance to the end.
  Game::Manager::Destroy();
  Step();
  bare->Preopen();
  bare->Open();
  bare->IntoTube();
  bare->Result();
  EXPECT_TRUE(bare->IsResult());
}

}  // namespace
