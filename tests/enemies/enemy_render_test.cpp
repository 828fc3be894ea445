// Every enemy model drawn offscreen: it shows up inside the frame, lit, with glowing accents, and
// the flyers differ in silhouette. Set WT_ENEMY_PNG_DIR to keep the frames as PNG files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/layers.h"
#include "enemies/enemy_base.h"
#include "enemies/enemy_templates.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/math/random.h"
#include "engine/render/image_io.h"
#include "engine/render/render_fixture.h"

namespace {

using Engine::Color;
using Engine::Vector3;

// The camera is made with this colour and the silhouette is measured against it, so both must keep
// using the one constant, or empty background could count as enemy.
const Color kBackground{0.02f, 0.03f, 0.08f};

// One row per model, with a camera placed by hand. The larger the model, the further back the
// camera stands, so that the size and border checks can both hold.
struct Shot {
  const char* prefab;
  Vector3 camera;  // looking at `look`
  Vector3 look;
};

// The order matters: the first four rows are the flyers whose outlines get compared, and the
// failure message finds their names by the same index. They share one camera, so a difference
// comes from the model and not from the view.
constexpr Shot kShots[] = {
    {"Enemy/A", {7, 5, 9}, {0, 0, 0}},           {"Enemy/B", {7, 5, 9}, {0, 0, 0}},
    {"Enemy/C", {7, 5, 9}, {0, 0, 0}},           {"Enemy/D", {7, 5, 9}, {0, 0, 0}},
    {"Enemy/Asteroid", {20, 12, 26}, {0, 0, 0}}, {"Enemy/Canon", {9, 8, 12}, {0, 3, 0}},
    {"Enemy/Laser", {14, 10, 18}, {0, 7, 0}},    {"Enemy/Shutter", {40, 60, 80}, {0, 58, 0}},
    {"Enemy/Target", {45, 32, 60}, {0, 10, 0}},  {"Enemy/Core", {60, 35, 80}, {0, 0, 0}},
};

using Coverage = Testing::Silhouette;

class EnemyRenderTest : public Testing::OffscreenFixture {
 protected:
  void SetUp() override {
    OffscreenFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    Game::RegisterPhysicsLayers();
    Game::RegisterEnemyTemplates();
    Engine::Random::InitState(5);  // the asteroid's shape and size
    mCamera = MakeCamera(kBackground);
    mCamera->mFieldOfView = 50.0f;
    MakeLight(Vector3{0.4f, -1.0f, 0.6f}.Normalized(), {0.28f, 0.28f, 0.32f, 1.0f});
  }

  // Position is set before LookAt, because the direction to the target depends on where the camera
  // stands.
  Coverage Take(const Shot& shot) {
    mCamera->GetTransform()->SetPosition(shot.camera);
    mCamera->GetTransform()->LookAt(shot.look);
    Step(2);  // woken and placed
    Engine::Texture frame = Frame();
    if (const char* dir = std::getenv("WT_ENEMY_PNG_DIR")) {
      // Drops the six characters of "Enemy/", so "Enemy/Asteroid" is written as Asteroid.png. A
      // prefab name shorter than six characters would make substr throw.
      std::string file = std::string(shot.prefab).substr(6) + ".png";
      std::filesystem::create_directories(dir);
      Engine::WritePng(std::filesystem::path(dir) / file, frame);
    }
    return Testing::MeasureSilhouette(frame, kBackground);
  }

  Engine::Camera* mCamera = nullptr;
};

// Each enemy hangs under a root of its own that is destroyed before the next is made, so a frame
// holds one model at a time.
TEST_P(EnemyRenderTest, EveryEnemyDrawsInsideTheFrameWithGlowingAccents) {
  std::vector<Coverage> flyers;
  for (const Shot& shot : kShots) {
    SCOPED_TRACE(shot.prefab);
    auto* root = Engine::GameObject::Create("Root");
    std::vector<Game::EnemyBase*> made;
    Game::EnemyBase::Create(shot.prefab, root->GetTransform(), {}, {}, &made);
    ASSERT_FALSE(made.empty());
    const Coverage c = Take(shot);
    EXPECT_GT(c.pixels, kWidth * kHeight / 30) << "hardly visible";
    EXPECT_EQ(c.border, 0) << "runs out of the frame";
    EXPECT_GT(c.glow, 20) << "no glowing accent";
    if (flyers.size() < 4) {
      flyers.push_back(c);
    }
    // Removed at once rather than at a later step, since the next pass builds and draws its enemy
    // straight away.
    Engine::DestroyImmediate(root);
  }
  // Visits each pair once, so four flyers give six comparisons.
  for (size_t a = 0; a < flyers.size(); ++a) {
    for (size_t b = a + 1; b < flyers.size(); ++b) {
      EXPECT_GT(Testing::SilhouetteDifference(flyers[a], flyers[b]), 0.2f)
          << kShots[a].prefab << " and " << kShots[b].prefab << " look alike";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Gl, EnemyRenderTest, ::testing::Values(Engine::GlApi::Desktop33),
                         Testing::ApiParamName);

}  // namespace
