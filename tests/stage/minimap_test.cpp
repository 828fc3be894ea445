/*
 * Checks how a minimap places, turns, draws and removes the chips that stand for world objects.
 * The fixture links a manager, a view and a map, after which activating an object that carries a
 * MinimapMark is enough to give it a chip. Chips follow their objects when the world is stepped,
 * so the movement tests change the scene, call Step and read the chip back through
 * Minimap::ChipOf.
 */
#include "stage/minimap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "mission/game_manager.h"
#include "mission/game_view.h"
#include "support/world_fixture.h"
#include "ui/image_base.h"

namespace {

using App::U3D::MinimapMark;
using Engine::GameObject;
using Engine::Vector3;
using Game::Stage::Minimap;
using Game::Stage::MinimapChip;
using Type = Game::Stage::MinimapChip::Type;

// Not 1, so that a scale left out or applied twice shows: 100 units must be drawn as 50, not 100
// or 25.
constexpr float kScale = 0.5f;

// A map on a bare UI layer, reached by minimap marks through a game
// manager and an in-game view that hold nothing else.
class MinimapTest : public Testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    Game::RegisterMarkerTemplates();
    GameObject* map_go = GameObject::Create<Engine::RectTransform>("Map");
    // Away from the origin, so a chip placed without regard to the map's own position would be off
    // by 200 and 300.
    map_go->GetTransform()->SetPosition({200, 300, 0});
    GameObject* chips = GameObject::Create<Engine::RectTransform>("Chips", map_go->GetTransform());
    static_cast<Engine::RectTransform*>(chips->GetTransform())->mSizeDelta = {0, 0};
    mMap = map_go->AddComponent<Minimap>();
    mMap->mChipRoot = chips->GetTransform();
    mMap->mScale = kScale;

    mManager = GameObject::Create("GameManager")->AddComponent<Game::Manager>();
    mView = GameObject::Create("View")->AddComponent<Game::View>();
    mView->mMinimap = mMap;
    mManager->GameView = mView;

    mReference = GameObject::Create("Ship")->GetTransform();
    // Not handed to the map yet: a test that never calls SetReference starts with no reference at
    // all.
    mReference->SetPosition({10, 5, -20});
  }

  // An object carrying a chip generator, activated at `pos` with `yaw`.
  MinimapMark* Object(Vector3 pos, float yaw = 0, Type type = Type::Circle) {
    GameObject* go = GameObject::Create("Object");
    // Kept inactive until pose and type are set, because activation creates the chip and has to
    // find the final values.
    go->SetActive(false);
    go->GetTransform()->SetPosition(pos);
    go->GetTransform()->SetRotation(Engine::Quaternion::Euler(0, yaw, 0));
    auto* gen = go->AddComponent<MinimapMark>();
    gen->mType = type;
    go->SetActive(true);
    return gen;
  }
  // Turns the reference in place and assigns it to the map directly. With no mark involved, the
  // reference gets no chip and adds nothing to the child counts.
  void SetReference(float yaw) {
    mReference->SetRotation(Engine::Quaternion::Euler(0, yaw, 0));
    mMap->RotateStandard = mReference;
  }
  // Where a chip is drawn, from the map's centre, in map units.
  Vector3 Drawn(const MinimapChip* chip) const {
    return chip->GetTransform()->Position() - mMap->GetTransform()->Position();
  }
  // Maps an angle into (-180, 180]. fmod leaves it strictly between -360 and 360 with its sign
  // kept, so one correction is enough: 350 becomes -10 and -270 becomes 90.
  static float Normalised(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d > 180) {
      d -= 360;
    }
    if (d <= -180) {
      d += 360;
    }
    return d;
  }

  Minimap* mMap = nullptr;
  Game::Manager* mManager = nullptr;
  Game::View* mView = nullptr;
  Engine::Transform* mReference = nullptr;
};

TEST_F(MinimapTest, ChipsAreDrawnRelativeToTheReferenceHeadingWithHeightIgnored) {
  struct Case {
    const char* name;
    float forward;  // along the reference's heading
    float right;
    float height;
    Vector3 drawn;  // on the map, before scaling
  };
  const Case cases[] = {
      {"ahead", 100, 0, 0, {0, 100, 0}},       {"ahead, high above", 100, 0, 80, {0, 100, 0}},
      {"behind", -60, 0, 0, {0, -60, 0}},      {"behind, far below", -60, 0, -200, {0, -60, 0}},
      {"right", 0, 40, 0, {40, 0, 0}},         {"left", 0, -40, 10, {-40, 0, 0}},
      {"ahead right", 30, 40, 0, {40, 30, 0}},
  };
  for (float heading : {0.0f, 37.0f, 90.0f, 180.0f, 251.0f, 333.0f}) {
    SetReference(heading);
    const Vector3 forward = mReference->Forward();
    const Vector3 right = mReference->Right();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " heading " + std::to_string(heading));
      // Built from the reference's own axes, so the expected drawing is the same at every heading.
      // At heading 90 forward is +x, which puts "ahead" at (110, 5, -20), to be drawn at (0, 50).
      const Vector3 pos =
          mReference->Position() + forward * c.forward + right * c.right + Vector3(0, c.height, 0);
      MinimapMark* gen = Object(pos);
      ASSERT_NE(Minimap::ChipOf(*gen), nullptr);
      Step();
      const Vector3 drawn = Drawn(Minimap::ChipOf(*gen));
      EXPECT_NEAR(drawn.x, c.drawn.x * kScale, 1e-2f);
      EXPECT_NEAR(drawn.y, c.drawn.y * kScale, 1e-2f);
      // The offset kept before scaling is the plain ground-plane difference.
      const Vector3 offset = Minimap::ChipOf(*gen)->MapOffset();
      // World z becomes map y, and heading plays no part yet: at heading 90 "ahead" gives (100, 0)
      // here.
      EXPECT_NEAR(offset.x, pos.x - mReference->Position().x, 1e-3f);
      EXPECT_NEAR(offset.y, pos.z - mReference->Position().z, 1e-3f);
      EXPECT_EQ(offset.z, 0.0f);
      Engine::DestroyImmediate(gen->GetGameObject());
    }
  }
}

TEST_F(MinimapTest, ChipsTurnWithTheirObjectsHeadingRelativeToTheReference) {
  struct Case {
    float reference;
    float object;
    float roll;  // of the chip, degrees; 0 = pointing up
  };
  // Each roll is the reference's yaw minus the object's, wrapped: 350 - 10 = 340, which is -20.
  const Case cases[] = {{0, 0, 0},   {0, 90, -90},   {90, 90, 0},
                        {90, 0, 90}, {200, 20, 180}, {350, 10, -20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.reference) + " / " + std::to_string(c.object));
    SetReference(c.reference);
    MinimapMark* gen = Object({50, 0, 50}, c.object, Type::Arrow);
    Step();
    const float roll = Minimap::ChipOf(*gen)->GetTransform()->EulerAngles().z;
    // The difference is wrapped because an Euler angle may be read back a full turn away: 270
    // against -90 gives 360, hence 0.
    EXPECT_NEAR(Normalised(roll - c.roll), 0, 0.1f) << roll;
    // The arrow's tip (local up) points along the object's heading as seen on the map.
    const Vector3 up = Minimap::ChipOf(*gen)->GetTransform()->Up();
    // Roll grows counterclockwise but heading clockwise, hence the sign. A roll of -90 gives +90
    // here and an up vector of (1, 0), pointing right.
    const float expected = -c.roll * Engine::Mathf::Deg2Rad;
    EXPECT_NEAR(up.x, std::sin(expected), 1e-3f);
    EXPECT_NEAR(up.y, std::cos(expected), 1e-3f);
    Engine::DestroyImmediate(gen->GetGameObject());
  }
}

TEST_F(MinimapTest, DeactivationRemovesTheChipNextFrameAndReactivationMakesANewOne) {
  SetReference(0);
  MinimapMark* gen = Object({10, 0, 80});  // 100 ahead of the reference
  Step();
  // A Ref tests false once its chip is destroyed, so the check below can ask about a chip that is
  // gone.
  Engine::Ref<MinimapChip> first(Minimap::ChipOf(*gen));
  ASSERT_TRUE(first);
  EXPECT_EQ(mMap->mChipRoot->ChildCount(), 1);

  gen->GetGameObject()->SetActive(false);
  Step(2);
  EXPECT_FALSE(first);
  EXPECT_EQ(mMap->mChipRoot->ChildCount(), 0);

  gen->GetGameObject()->SetActive(true);
  Step();
  ASSERT_NE(Minimap::ChipOf(*gen), nullptr);
  EXPECT_NE(Minimap::ChipOf(*gen), first.Get());
  EXPECT_EQ(mMap->mChipRoot->ChildCount(), 1);
  EXPECT_NEAR(Drawn(Minimap::ChipOf(*gen)).y, 100 * kScale, 1e-2f);

  // Off and on within one frame still leaves a single chip.
  gen->GetGameObject()->SetActive(false);
  gen->GetGameObject()->SetActive(true);
  Step(2);
  EXPECT_EQ(mMap->mChipRoot->ChildCount(), 1);

  Engine::Destroy(gen->GetGameObject());
  Step(2);
  EXPECT_EQ(mMap->mChipRoot->ChildCount(), 0);
}

TEST_F(MinimapTest, NothingMovesUntilAReferenceRegistersAndTheLastOneWins) {
  MinimapMark* gen = Object({0, 0, 100});
  Step(2);
  ASSERT_NE(Minimap::ChipOf(*gen), nullptr);
  // Without a reference the chip exists but keeps a zero offset, although its object is 100 units
  // from the origin.
  EXPECT_EQ(Minimap::ChipOf(*gen)->MapOffset(), Vector3::Zero());

  // A generator marked as the reference registers its object.
  GameObject* ship_a = GameObject::Create("ShipA");
  ship_a->SetActive(false);
  // Set before activation, since that is when the mark registers its transform; the RotateStandard
  // check below runs with no step in between.
  ship_a->AddComponent<MinimapMark>()->mIsRotateStandard = true;
  ship_a->SetActive(true);
  EXPECT_EQ(mMap->RotateStandard.Get(), ship_a->GetTransform());
  Step();
  EXPECT_NEAR(Drawn(Minimap::ChipOf(*gen)).y, 100 * kScale, 1e-2f);

  GameObject* ship_b = GameObject::Create("ShipB");
  ship_b->SetActive(false);
  ship_b->GetTransform()->SetPosition({0, 0, 100});
  ship_b->GetTransform()->SetRotation(Engine::Quaternion::Euler(0, 90, 0));
  ship_b->AddComponent<MinimapMark>()->mIsRotateStandard = true;
  ship_b->SetActive(true);
  EXPECT_EQ(mMap->RotateStandard.Get(), ship_b->GetTransform());
  Step();
  EXPECT_NEAR(Drawn(Minimap::ChipOf(*gen)).Magnitude(), 0, 1e-2f);  // now at the centre
  // Ship B faces +x, so ship A (100 units towards -z) lies off its right wing.
  const MinimapChip* chip_a = Minimap::ChipOf(*ship_a->GetComponent<MinimapMark>());
  // Serving as a reference does not cost ship A its own chip. Ship B's right is -z, so the 100
  // units come out as x = 50.
  EXPECT_NEAR(Drawn(chip_a).x, 100 * kScale, 1e-2f);
  EXPECT_NEAR(Drawn(chip_a).y, 0, 1e-2f);
}

TEST_F(MinimapTest, ChipShowsThePictureOfItsTypeInItsColourAndScale) {
  std::set<const Engine::Sprite*> pictures;
  for (Type type : {Type::Circle, Type::Square, Type::Arrow, Type::Star}) {
    const Engine::Color color{0.2f, 0.4f * static_cast<float>(type), 1, 1};
    MinimapChip* chip = mMap->AddChip(mReference, type, 1.5f, color);
    ASSERT_NE(chip, nullptr);
    ASSERT_NE(chip->mImage, nullptr);
    Engine::Image* image = chip->mImage->Image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->mSprite, chip->mImage->mSprites[static_cast<int>(type)]);
    pictures.insert(image->mSprite.get());
    EXPECT_EQ(image->mColor, color);
    EXPECT_EQ(chip->GetTransform()->LocalScale(), Vector3(1.5f, 1.5f, 1.5f));
    EXPECT_EQ(chip->Target(), mReference);
    EXPECT_EQ(chip->GetTransform()->Parent(), mMap->mChipRoot.Get());
  }
  // Four distinct pointers prove that the types look different; the comparison by index above
  // would also pass if one sprite filled every slot.
  EXPECT_EQ(pictures.size(), 4u);
  // A chip without a target is refused: Create returns null instead of a chip with nothing to
  // follow.
  EXPECT_EQ(MinimapChip::Create(mMap->mChipRoot, nullptr, Type::Circle, 1, {}, mMap), nullptr);
}

}  // namespace
