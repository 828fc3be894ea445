// The sixteen ship templates and their tunables.

#include <gtest/gtest.h>

#include <string>

#include "core/param.h"
#include "engine/core/asset_store.h"
#include "engine/core/layers.h"
#include "engine/render/renderer.h"
#include "ship_fixture.h"
#include "ships/ship_templates.h"
#include "ships/ship_tuning.h"
#include "ui/u3d/on_visible.h"
#include "weapons/shooter.h"

namespace {

using Engine::GameObject;
using Engine::Vector3;

struct TemplateCase {
  int index;
  bool is_ally;
};

// Serves both as the key in the asset store and as the name of the test case, so it has to match
// the registered templates and stay alphanumeric. Index 3 as an ally gives "Ally3".
std::string Address(const TemplateCase& c) {
  return (c.is_ally ? "Ally" : "Player") + std::to_string(c.index);
}

class ShipTemplateTest : public Testing::ShipFixture,
                         public ::testing::WithParamInterface<TemplateCase> {
 protected:
  void SetUp() override {
    ShipFixture::SetUp();
    // The templates must be registered before a test asks the store to instantiate one by address.
    Game::RegisterShipTemplates();
  }
};

// Builds one template through the asset store and checks it against the tuning loaded for the same
// ship name. The expected numbers come from the asset, so retuning a ship does not break this
// test, while a builder that forgets to pass a value on does.
TEST_P(ShipTemplateTest, BuildsWithEveryPart) {
  const TemplateCase c = GetParam();
  const Game::ShipTuning t = Game::ShipTuning::Load(Game::ShipName(c.index));
  GameObject* go = Engine::AssetStore::Instance().Instantiate(Address(c), nullptr, {1, 2, 3});
  ASSERT_NE(go, nullptr);
  // The message is evaluated only when the check fails. The log then holds at least one entry, so
  // front() is not called on an empty one.
  EXPECT_EQ(LogCount(Engine::LogLevel::Error), 0) << mLog.front().text;
  EXPECT_EQ(Engine::Layers::LayerToName(go->Layer()), c.is_ally ? "Ally" : "Player");

  // Body and colliders.
  auto* body = go->GetComponent<Engine::Rigidbody>();
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->UseGravity());
  // Allies are kinematic: their bodies are moved by script and not by forces, unlike the player's.
  EXPECT_EQ(body->IsKinematic(), c.is_ally);
  EXPECT_FLOAT_EQ(body->Mass(), t.mMass);
  EXPECT_FLOAT_EQ(body->Drag(), t.mDrag);
  EXPECT_FLOAT_EQ(body->AngularDrag(), t.mAngularDrag);
  EXPECT_GT(body->MaxAngularVelocity(), Engine::Rigidbody::kDefaultMaxAngularVelocity);
  auto* sphere = go->GetComponent<Engine::SphereCollider>();
  ASSERT_NE(sphere, nullptr) << "the tube triggers count the body sphere";
  EXPECT_FALSE(sphere->IsTrigger());
  auto* capsule = go->GetComponent<Engine::CapsuleCollider>();
  ASSERT_NE(capsule, nullptr);
  EXPECT_EQ(capsule->Direction(), 2);

  // The ship component and its parts.
  auto* ship = go->GetComponent<Game::PlayerBase>();
  ASSERT_NE(ship, nullptr);
  // Both kinds carry a PlayerBase, but the derived Player component belongs to the player's own
  // ship. The last block of this test depends on that split.
  EXPECT_EQ(go->GetComponent<Game::Player>() != nullptr, !c.is_ally);
  EXPECT_EQ(ship->AllyTypeValue().IsPlayer(), !c.is_ally);
  EXPECT_EQ(ship->AllyTypeValue().IsAlly(), c.is_ally);
  EXPECT_EQ(ship->Rigidbody(), body);
  ASSERT_TRUE(ship->mRollingRoot);
  // The model hangs on a direct child of the body, so a roll can spin what is seen without turning
  // the colliders.
  EXPECT_EQ(ship->mRollingRoot->Parent(), go->GetTransform());
  EXPECT_GE(
      ship->mRollingRoot->GetGameObject()->GetComponentsInChildren<Engine::MeshRenderer>().size(),
      4u);
  ASSERT_TRUE(ship->mHomingCollider);
  GameObject* lockon = ship->mHomingCollider->GetGameObject();
  EXPECT_FALSE(lockon->ActiveSelf()) << "the lock-on volume waits for a roll";
  EXPECT_EQ(Engine::Layers::LayerToName(lockon->Layer()), "Trigger");
  auto* box = lockon->GetComponent<Engine::BoxCollider>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsTrigger());
  Engine::Transform* guns = go->GetTransform()->Find("Guns");
  ASSERT_NE(guns, nullptr);
  EXPECT_EQ(guns->ChildCount(), static_cast<int>(t.mGuns.size()));
  EXPECT_GE(guns->ChildCount(), 1);
  // This has to be an ASSERT, because the loop below indexes the shooters one by one. Their number
  // follows the gun points in the tuning, so adding a point to the asset adds a shooter.
  ASSERT_EQ(ship->mShooters.size(), t.mGuns.size()) << "one vulcan per muzzle point";
  for (size_t i = 0; i < ship->mShooters.size(); ++i) {
    ASSERT_TRUE(ship->mShooters[i]);
    EXPECT_EQ(ship->mShooters[i]->GetTransform()->Parent(), guns);
    // Each shooter must point back to the ship that carries it, and so must the homing shooter
    // further down.
    EXPECT_EQ(ship->mShooters[i]->mBase.Get(), ship);
    EXPECT_EQ(ship->mShooters[i]->mBulletPrefab, "Bullet/PlayerVulcan");
  }
  ASSERT_TRUE(ship->mHomingShooter);
  EXPECT_EQ(ship->mHomingShooter->mBase.Get(), ship);
  EXPECT_EQ(ship->mHomingShooter->mBulletPrefab, "Bullet/PlayerHoming");

  ASSERT_TRUE(ship->mDamageMaterial);
  EXPECT_GE(ship->mDamageMaterial->mMeshRenderers.size(), 4u);
  EXPECT_TRUE(ship->mDamageMaterial->mDamageMaterial);
  EXPECT_TRUE(ship->mOnVisible);

  // Tunables.
  ship->Setup(1, 1, 10);
  EXPECT_FLOAT_EQ(ship->Hp(), t.mHpMax.mMax);
  EXPECT_FLOAT_EQ(ship->Hp(), ship->mHpMax.Value());
  EXPECT_FLOAT_EQ(ship->mPitchRadius, t.mPitchRadius);
  EXPECT_FLOAT_EQ(ship->mExplosionScale, t.mExplosionScale);
  // Speed, torque and forward rate live on the Player component, so for allies this block is
  // skipped.
  if (auto* player = go->GetComponent<Game::Player>()) {
    EXPECT_FLOAT_EQ(player->mSpeed, t.mSpeed);
    EXPECT_TRUE(player->mTorque == t.mTorque);
    EXPECT_TRUE(player->mCoreSpeed == t.mCoreSpeed);
    EXPECT_FLOAT_EQ(player->mForwardRate, t.mForwardRate);
  }
}

// Measures the hull mesh in its own space. The child paths are part of the contract: renaming
// Roll, Hull, Glass or Glow in the builder breaks the lookups here.
TEST_P(ShipTemplateTest, ModelIsAboutFiveUnitsLongWithTheNoseForward) {
  const TemplateCase c = GetParam();
  GameObject* go = Game::BuildShip(c.index, c.is_ally);
  ASSERT_NE(go, nullptr);
  Engine::Transform* hull = go->GetTransform()->Find("Roll/Hull");
  ASSERT_NE(hull, nullptr);
  const auto& mesh = hull->GetGameObject()->GetComponent<Engine::MeshRenderer>()->mMesh;
  ASSERT_TRUE(mesh && mesh->IsValid());
  const Engine::Bounds b = mesh->bounds;
  EXPECT_GE(b.Size().z, 4.5f);
  EXPECT_LE(b.Size().z, 6.5f);
  EXPECT_LE(b.Size().x, 6.0f);
  // The hull has to be centred on its pivot along z, within 0.6 units, so that the ship turns
  // about its middle and not about one end.
  EXPECT_NEAR(b.center.z, 0.0f, 0.6f);
  // The cockpit sits ahead of the middle, the exhausts behind it.
  const auto& glass =
      go->GetTransform()->Find("Roll/Glass")->GetGameObject()->GetComponent<Engine::MeshRenderer>();
  const auto& glow =
      go->GetTransform()->Find("Roll/Glow")->GetGameObject()->GetComponent<Engine::MeshRenderer>();
  // Front and back are told apart by comparing two parts, as length alone would also accept a
  // model built backwards. Glass at z = 0.5 with glow at -2 passes, because 0.5 exceeds -1.
  EXPECT_GT(glass->mMesh->bounds.center.z, glow->mMesh->bounds.center.z + 1.0f);
  EXPECT_LT(glow->mMesh->bounds.center.z, -1.0f);
  if (c.is_ally) {
    EXPECT_TRUE(
        hull->GetGameObject()->GetComponent<Engine::MeshRenderer>()->mMaterial->IsTransparent());
  }
}

// Lists the player ships first and then the allies, each in index order, which makes two cases per
// ship.
std::vector<TemplateCase> AllTemplates() {
  std::vector<TemplateCase> cases;
  for (bool ally : {false, true}) {
    for (int i = 0; i < Game::kShipCount; ++i) {
      cases.push_back({i, ally});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Templates, ShipTemplateTest, ::testing::ValuesIn(AllTemplates()),
                         [](const auto& info) { return Address(info.param); });

class ShipTemplateRangeTest : public Testing::ShipFixture {};

// Tries the nearest index outside each end of the range. The name of an unknown ship is an empty
// string and not null, so callers can build a path or message from it without a check.
TEST_F(ShipTemplateRangeTest, UnknownShipsBuildNothing) {
  EXPECT_EQ(Game::BuildShip(-1, false), nullptr);
  EXPECT_EQ(Game::BuildShip(Game::kShipCount, true), nullptr);
  EXPECT_STREQ(Game::ShipName(Game::kShipCount), "");
}

// ---- Tunables -----------------------------------------------------------------------------------

TEST(ShipTuning, ParsesMembersAndKeepsDefaultsForTheRest) {
  auto t = Game::ShipTuning::Parse(
      R"({"speed": 300, "torque": [1, 2, 3], "rigidbody": {"mass": 50, "drag": 2},
          "hp_max": {"type": "Linear", "min": 2, "max": 6}, "guns": [[1, 0, 2], [-1, 0, 2], "x"],
          "lockon": {"size": [10, -5, 20]}})");
  ASSERT_TRUE(t);
  EXPECT_FLOAT_EQ(t->mSpeed, 300.0f);
  EXPECT_TRUE(t->mTorque == Vector3(1, 2, 3));
  EXPECT_FLOAT_EQ(t->mMass, 50.0f);
  EXPECT_FLOAT_EQ(t->mDrag, 2.0f);
  EXPECT_FLOAT_EQ(t->mAngularDrag, Game::ShipTuning().mAngularDrag);
  EXPECT_FLOAT_EQ(t->mHpMax.GetValue(10), 6.0f);
  EXPECT_EQ(t->mGuns.size(), 2u) << "a malformed gun point is skipped";
  EXPECT_GT(t->mLockonSize.y, 0.0f) << "a negative size is clamped";
}

TEST(ShipTuning, RefusesMalformedTextAndClampsHitPointsToTheGauge) {
  // The list mixes broken JSON with valid JSON whose top level is not an object, such as an array
  // or a bare number. Both kinds must be refused as a whole.
  for (const char* bad : {"", "{", "[1, 2]", "42", "{\"speed\": }"}) {
    EXPECT_FALSE(Game::ShipTuning::Parse(bad)) << bad;
  }
  // Errors inside a valid object are milder: the maximum of 40 is cut to 10, and the text given
  // for the speed is ignored, yet the parse succeeds.
  auto t = Game::ShipTuning::Parse(R"({"hp_max": {"min": 5, "max": 40}, "speed": "x"})");
  ASSERT_TRUE(t);
  EXPECT_FLOAT_EQ(t->mHpMax.GetValue(10), 10.0f);
  EXPECT_FLOAT_EQ(t->mSpeed, Game::ShipTuning().mSpeed) << "a wrong type keeps the default";
}

// Load does not report a missing asset. It returns the defaults under the requested name, so a
// caller cannot tell from the result alone that the file was absent.
TEST(ShipTuning, AMissingAssetFallsBackToTheDefaults) {
  const Game::ShipTuning t = Game::ShipTuning::Load("NoSuchShip");
  EXPECT_EQ(t.mName, "NoSuchShip");
  EXPECT_FLOAT_EQ(t.mSpeed, Game::ShipTuning().mSpeed);
}

// The ships' numbers fit their roles in the ship table.
class ShipRolesTest : public ::testing::Test {
 protected:
  // Loaded in index order, so mShips[i] is the ship that ShipName(i) names.
  void SetUp() override {
    for (int i = 0; i < Game::kShipCount; ++i) {
      mShips.push_back(Game::ShipTuning::Load(Game::ShipName(i)));
    }
  }
  // Thrust is constant while drag grows with speed, so the two balance at their quotient: a speed
  // value of 300 with a drag of 2 gives 150. Raising the drag therefore slows a ship as surely as
  // lowering its thrust. TurnRate applies the same idea to yaw.
  float TopSpeed(int i) const { return mShips[i].mSpeed / mShips[i].mDrag; }
  float TurnRate(int i) const { return mShips[i].mTorque.y / mShips[i].mAngularDrag; }
  float HpMax(int i) { return mShips[i].mHpMax.GetValue(10); }
  // Returns the index with the largest value. The comparison is strict, so a tie goes to the lower
  // index: values 3, 5, 5 give 1. Callers negate the value to find the smallest.
  template <class F>
  int Best(F value) {
    int best = 0;
    for (int i = 1; i < Game::kShipCount; ++i) {
      if (value(i) > value(best)) {
        best = i;
      }
    }
    return best;
  }

  std::vector<Game::ShipTuning> mShips;
};

// Needed because Load falls back to defaults in silence; without this check a ship with no asset
// would show up merely as one with ordinary numbers.
TEST_F(ShipRolesTest, EveryShipHasItsOwnAsset) {
  const auto& table = Game::PlayerData::PlayerDatas();
  EXPECT_EQ(table.mDatas.size(), static_cast<size_t>(Game::kShipCount));
  for (int i = 0; i < Game::kShipCount; ++i) {
    EXPECT_TRUE(Engine::AssetStore::Instance().HasText(std::string("Ships/") + Game::ShipName(i)))
        << Game::ShipName(i);
  }
}

TEST_F(ShipRolesTest, NumbersFitTheRoles) {
  // These are indices into mShips, so their order has to match the ship table. Inserting a ship in
  // the middle shifts the ones after it, and the role checks would then look at the wrong ships.
  enum { Kestrel, Lancer, Bastion, Hornet, Courier, Wraith, Titan, Paragon };
  EXPECT_EQ(Best([&](int i) { return TopSpeed(i); }), Lancer) << "Lancer is the fast one";
  EXPECT_EQ(Best([&](int i) { return -TopSpeed(i); }), Titan) << "Titan is the slow one";
  EXPECT_EQ(Best([&](int i) { return TurnRate(i); }), Hornet) << "Hornet is the agile one";
  EXPECT_EQ(Best([&](int i) { return -TurnRate(i); }), Titan);
  EXPECT_EQ(Best([&](int i) { return -HpMax(i); }), Wraith) << "Wraith is the glass cannon";
  EXPECT_EQ(Best([&](int i) { return mShips[i].mMass; }), Titan);
  // Ties are accepted between the sturdy ships, since hit points are capped at 10 and several may
  // reach the cap.
  EXPECT_GE(HpMax(Bastion), HpMax(Paragon));
  EXPECT_GE(HpMax(Titan), HpMax(Bastion));
  EXPECT_LT(mShips[Courier].mMass, mShips[Kestrel].mMass) << "Courier is the light one";
  EXPECT_GT(HpMax(Paragon), HpMax(Kestrel)) << "Paragon is the elite one";
  // Whatever its role, a ship has to stay inside the common range, so that being the fastest or
  // slowest does not take it out of play.
  for (int i = 0; i < Game::kShipCount; ++i) {
    EXPECT_GE(TopSpeed(i), 60.0f) << Game::ShipName(i);
    EXPECT_LE(TopSpeed(i), 100.0f) << Game::ShipName(i);
    EXPECT_LE(HpMax(i), 10.0f) << Game::ShipName(i);
  }
}

}  // namespace
