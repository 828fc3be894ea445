#include <gtest/gtest.h>

#include <functional>

#include "engine/render/light.h"
#include "stage/tube.h"
#include "stage_fixture.h"
#include "ui/u3d/mesh_reverse.h"
#include "ui/u3d/spline.h"

namespace {

using Engine::GameObject;
using Engine::Vector3;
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
    mTube->onPhaseChanged = [this](Phase from, Phase to) { mChanges.push_back({from, to}); };
  }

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
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(std::string("from ") + std::to_string(static_cast<int>(c.from)) + " " + c.call);
    // A bare tube: every step must also be safe without its parts.
    mTube = GameObject::Create("Bare")->AddComponent<Tube>();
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
  EXPECT_FALSE(gate->ActiveSelf());
  EXPECT_TRUE(mTube->mCapActive->ActiveSelf());
  ASSERT_NE(mTube->CapRoot(), nullptr);

  mTube->Preopen();
  EXPECT_TRUE(gate->ActiveSelf());
  const Vector3 left_before = mTube->mDoors[0]->Position();
  const Vector3 right_before = mTube->mDoors[1]->Position();
  const Vector3 gate_right = mTube->CapRoot()->Parent()->Right();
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
  ASSERT_EQ(mChanges.size(), 2u);
  EXPECT_EQ(mChanges[1], std::make_pair(Phase::Prepen, Phase::Opened));
}

TEST_F(TubeTest, InsideSwapsTheVisibilitySetsFlipsTheTunnelAndCarriesTheLight) {
  ASSERT_FALSE(mTube->mActives.empty());
  ASSERT_FALSE(mTube->mInactives.empty());
  GameObject* carrier = GameObject::Create("Ship");
  carrier->GetTransform()->SetPosition({5, 6, 700});
  carrier->GetTransform()->SetRotation(Engine::Quaternion::Euler(0, 30, 0));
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
  EXPECT_GT(Vector3::Distance(mTube->CoreRoot()->Position(), end), mTube->CoreRadius());
  EXPECT_EQ(Tube::Current(), nullptr);  // no mission running
}

TEST_F(TubeTest, GateOpensOnlyForThePlayerLayerAndOnlyWhenLive) {
  const Vector3 gate_pos = mTube->mGateColliderActive->GetTransform()->Position();
  GameObject* ship = Body("Ship", Game::Layer::kPlayer, {0, 300, -500});
  GameObject* enemy = Body("Enemy", Game::Layer::kEnemy, {0, 300, -600});
  Step(2);

  MoveTo(ship, gate_pos);  // while targets remain the gate is dead
  EXPECT_TRUE(mTube->IsClosed());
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
  GameObject* box_ship = Body("BoxShip", Game::Layer::kPlayer, {0, 300, -500}, false);
  GameObject* ally = Body("Ally", Game::Layer::kAlly, {0, 300, -600});
  GameObject* ship = Body("Ship", Game::Layer::kPlayer, {0, 300, -700});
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
  MoveTo(ship, {0, 300, -700});
  MoveTo(ship, entry);
  EXPECT_TRUE(mTube->IsCore());
}

}  // namespace
