// Every ship model drawn offscreen: it shows up lit, inside the frame, with its own silhouette.
// Set WT_SHIP_PNG_DIR to keep the frames as PNG files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/layers.h"
#include "engine/core/application.h"
#include "engine/core/layers.h"
#include "engine/render/image_io.h"
#include "engine/render/render_fixture.h"
#include "ships/ship_templates.h"

namespace {

using Engine::Color;
using Engine::Vector3;

struct View {
  const char* name;
  Vector3 camera;  // looking at the origin
};

constexpr View kViews[] = {
    {"front", {4.6f, 2.8f, 5.2f}},
    {"top", {0.0f, 8.0f, 0.0f}},
    {"rear", {-4.2f, 2.2f, -5.6f}},
};

// Used both to clear the frame and as the reference colour of the silhouette measurement. The two
// must stay the same, or empty background would count as ship.
const Color kBackground{0.02f, 0.03f, 0.08f};

using Coverage = Testing::Silhouette;

class ShipRenderTest : public Testing::OffscreenFixture {
 protected:
  void SetUp() override {
    OffscreenFixture::SetUp();
    // A skip raised in the base SetUp returns from that function alone, so this one has to stop
    // itself before it touches a renderer that may not be there.
    if (IsSkipped()) {
      return;
    }
    Game::RegisterPhysicsLayers();
    Engine::Screen::SetSize(kWidth, kHeight);
    mCamera = MakeCamera(kBackground);
    mCamera->mFieldOfView = 55.0f;
    MakeLight(Vector3{0.4f, -1.0f, 0.6f}.Normalized(), {0.28f, 0.28f, 0.32f, 1.0f});
  }

  // Points the camera, renders whatever is in the scene and measures what differs from the
  // background. The caller must have just one ship alive. The rendered frame stays in the backend
  // afterwards, which the ghost test relies on when it reads the pixels back.
  Coverage Shoot(Engine::GameObject* ship, const View& view, const std::string& file) {
    mCamera->GetTransform()->SetPosition(view.camera);
    // Seen from straight above, the nose points up the frame.
    const bool from_above = view.camera.x == 0.0f && view.camera.z == 0.0f;
    // Looking straight down, world up is parallel to the line of sight and cannot fix the camera's
    // roll, so forward takes its place.
    mCamera->GetTransform()->LookAt(Vector3::Zero(),
                                    from_above ? Vector3::Forward() : Vector3::Up());
    (void)ship;
    Engine::Texture frame = Frame();
    if (const char* dir = std::getenv("WT_SHIP_PNG_DIR")) {
      std::filesystem::create_directories(dir);
      Engine::WritePng(std::filesystem::path(dir) / file, frame);
    }
    return Testing::MeasureSilhouette(frame, kBackground);
  }

  Engine::Camera* mCamera = nullptr;
};

TEST_P(ShipRenderTest, EveryShipDrawsLitInsideTheFrameWithItsOwnSilhouette) {
  for (const View& view : kViews) {
    std::vector<Coverage> shots;
    for (int i = 0; i < Game::kShipCount; ++i) {
      SCOPED_TRACE(std::string(Game::ShipName(i)) + " " + view.name);
      Engine::GameObject* ship = Game::BuildShip(i, false);
      ASSERT_NE(ship, nullptr);
      const Coverage c =
          Shoot(ship, view, std::string("ship") + std::to_string(i) + "_" + view.name + ".png");
      // One twenty-fifth of the frame, that is 4 percent of its pixels.
      EXPECT_GT(c.pixels, kWidth * kHeight / 25) << "the ship is hardly visible";
      EXPECT_EQ(c.border, 0) << "the ship runs out of the frame";
      EXPECT_GT(c.mean_luma, 60.0f) << "the ship is too dark";
      // Shots are stored in ship order, and a failed EXPECT does not leave the loop, so an index
      // into the list is also the ship's index when names are printed below.
      shots.push_back(c);
      // The ship has to be gone before the next one is built, or the next shot would show two
      // hulls merged into one silhouette.
      Engine::DestroyImmediate(ship);
    }
    for (size_t a = 0; a < shots.size(); ++a) {
      // Starting at a + 1 compares each pair once and no ship with itself; eight ships give 28
      // pairs per view.
      for (size_t b = a + 1; b < shots.size(); ++b) {
        EXPECT_GT(Testing::SilhouetteDifference(shots[a], shots[b]), 0.15f)
            << Game::ShipName(static_cast<int>(a)) << " and " << Game::ShipName(static_cast<int>(b))
            << " look alike from " << view.name;
      }
    }
  }
}

TEST_P(ShipRenderTest, AllyGhostsAreSeeThrough) {
  // A wall behind the ship changes colour: a solid hull keeps its colours, a ghost follows the
  // wall.
  Engine::MeshRenderer* wall = MakeBox({0.0f, 0.0f, -6.0f}, Color::White(), {40.0f, 40.0f, 0.5f});
  // The camera looks from positive z past the ship to the wall at z = -6, so the wall fills the
  // background.
  const View view{"ghost", {0.0f, 1.0f, 8.0f}};
  // Renders the same ship before a yellow and then a blue wall and returns the mean change per
  // ship pixel, summed over the three channels. The wall colour is set at the start of each half,
  // so calls do not depend on what the previous one left behind.
  auto centre_change = [&](Engine::GameObject* ship, const std::string& file) {
    // An unlit material gives the wall one flat colour. The corner pixel can then stand for the
    // whole wall when the mask is made.
    wall->mMaterial = Engine::Material::Unlit({0.95f, 0.9f, 0.1f});
    Shoot(ship, view, file + "_yellow.png");
    Engine::Texture yellow;
    EXPECT_TRUE(mBackend->ReadPixels(yellow));
    wall->mMaterial = Engine::Material::Unlit({0.1f, 0.2f, 0.95f});
    Shoot(ship, view, file + "_blue.png");
    Engine::Texture blue;
    EXPECT_TRUE(mBackend->ReadPixels(blue));
    // Mean colour change over the ship's silhouette (where the yellow frame is not the wall).
    const Engine::Color32 wall_yellow = yellow.GetPixel(0, 0);
    long change = 0;
    int count = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Engine::Color32 a = yellow.GetPixel(x, y);
        const Engine::Color32 b = blue.GetPixel(x, y);
        // Pixels within a summed difference of 6 from the corner count as wall and are left out. A
        // ghost is tinted by the wall but still has to differ by more than that to be counted.
        if (std::abs(a.r - wall_yellow.r) + std::abs(a.g - wall_yellow.g) +
                std::abs(a.b - wall_yellow.b) <=
            6) {
          continue;
        }
        change += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        ++count;
      }
    }
    EXPECT_GT(count, 500) << "the ship is hardly visible";
    // With no ship pixels the mean would divide by zero. The 0 returned instead would pass the
    // solid ship's limit, so the count check above is what reports an invisible ship.
    return count ? static_cast<int>(change / count) : 0;
  };
  for (int i = 0; i < Game::kShipCount; ++i) {
    SCOPED_TRACE(Game::ShipName(i));
    Engine::GameObject* solid = Game::BuildShip(i, false);
    const int solid_change = centre_change(solid, "ship" + std::to_string(i) + "_wall");
    // Destroyed before the ghost is built at the same place; an opaque hull there would hide the
    // wall from the ghost's shots.
    Engine::DestroyImmediate(solid);
    Engine::GameObject* ghost = Game::BuildShip(i, true);
    const int ghost_change = centre_change(ghost, "ally" + std::to_string(i) + "_wall");
    Engine::DestroyImmediate(ghost);

    EXPECT_LT(solid_change, 10) << "the wall shows through the solid ship";
    // The limit is on the sum of three channels, so 150 means an average shift of 50 in each.
    EXPECT_GT(ghost_change, 150) << "the wall does not show through the ghost";
  }
}

INSTANTIATE_TEST_SUITE_P(Gl, ShipRenderTest, ::testing::Values(Engine::GlApi::Desktop33),
                         Testing::ApiParamName);

}  // namespace
