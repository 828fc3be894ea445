/*
 * Draws whole courses offscreen and judges the pictures by rough pixel statistics, not by stored
 * reference images. A test calls Place to build a course with a parked ship, lets the camera run
 * for some seconds, then calls Shot for one frame and compares it with the course's colours. Place
 * also fills mStage and mShip, which some tests use afterwards to move the ship or find it in the
 * view. Without an EGL display the tests are skipped.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

#include "engine/core/application.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/egl_context.h"
#include "engine/render/egl_offscreen.h"
#include "engine/render/image_io.h"
#include "engine/render/render_backend.h"
#include "engine/render/render_settings.h"
#include "ships/player.h"
#include "ships/ship_templates.h"
#include "stage/stage_camera.h"
#include "stage/tube.h"
#include "stage_fixture.h"
#include "ui/u3d/spline.h"

namespace {

using Engine::Color32;
using Engine::Texture;

// A course drawn offscreen in the game's portrait size from the rig's own
// views. With WT_STAGE_SHOTS set, the frames are also written there as PNG.
class CourseRenderTest : public Testing::StageFixture {
 protected:
  static constexpr int kWidth = 540;
  static constexpr int kHeight = 960;

  void SetUp() override {
    StageFixture::SetUp();
    std::string reason;
    // GTEST_SKIP leaves SetUp at this point with mBackend and mRender still empty; TearDown runs
    // all the same, so it must not rely on them.
    if (!Engine::EglContext::DisplayAvailable(&reason)) {
      GTEST_SKIP() << "no EGL display: " << reason;
    }
    mBackend = Engine::EglOffscreen::Create(Engine::GlApi::Desktop33, &reason);
    ASSERT_TRUE(mBackend) << reason;
    Engine::Application::ResetForTests();
    Engine::Screen::SetSize(kWidth, kHeight);
    Engine::RenderSettings::Current() = Engine::RenderSettings();
    Engine::InstallRenderHooks(*mWorld, *mBackend);
    mRender = std::move(mWorld->Hooks().render);  // drawn only for the shots
  }
  void TearDown() override {
    StageFixture::TearDown();
    Engine::RenderSettings::Current() = Engine::RenderSettings();
    Engine::Application::ResetForTests();
  }

  // The course with ship 0 parked at the start box's centre (or at `pos`
  // facing `dir` when given).
  Game::Stage::Camera* Place(const std::string& course, std::optional<Engine::Vector3> pos = {},
                             Engine::Vector3 dir = Engine::Vector3::Forward()) {
    mStage = BuildCourse(course);
    EXPECT_NE(mStage, nullptr);
    Engine::GameObject* ship = Game::BuildShip(0, false);
    EXPECT_NE(ship, nullptr);
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // above and the caller asserts on the null.
    if (!mStage || !ship) {
      return nullptr;
    }
    ship->GetTransform()->SetPositionAndRotation(mStage->PlayerStart()->Position(),
                                                 mStage->PlayerStart()->Rotation());
    if (pos) {
      ship->GetTransform()->SetPositionAndRotation(*pos, Engine::Quaternion::LookRotation(dir));
    }
    mShip = ship->GetTransform();
    auto* player = ship->GetComponent<Game::Player>();
    if (player) {
      player->SetEnabled(false);  // parked: no flight
    }
    // Disabling Player stops its own updates; a kinematic body also ignores forces, so the ship
    // stays where it was put.
    if (auto* body = ship->GetComponent<Engine::Rigidbody>()) {
      body->SetIsKinematic(true);
    }
    Game::Stage::Camera* camera = mStage->Camera();
    camera->SetupTarget(ship->GetTransform());
    return camera;
  }

  Texture Shot(const std::string& name) {
    mWorld->Hooks().render = mRender;
    // The step that draws also moves the game on by a frame, so the picture shows the state after
    // it.
    Step();
    mWorld->Hooks().render = nullptr;
    Texture frame;
    EXPECT_TRUE(mBackend->ReadPixels(frame));
    if (const char* dir = std::getenv("WT_STAGE_SHOTS")) {
      Engine::WritePng(std::filesystem::path(dir) / (name + ".png"), frame);
    }
    return frame;
  }

  // Sum of the three channel differences, alpha left out: 0 for equal colours, at most 765. A
  // tolerance of 24 thus allows 8 in each channel, or 24 in a single one.
  static int Diff(Color32 a, Color32 b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
  }
  // Share of pixels in rows [y0, y1) that differ from `c` by more than `tol`.
  static float ShareUnlike(const Texture& t, int y0, int y1, Color32 c, int tol) {
    int count = 0;
    int total = 0;
    // Looks at every second row and column, about a quarter of the pixels; row 0 is the bottom of
    // the picture.
    for (int y = y0; y < y1; y += 2) {
      for (int x = 0; x < t.width; x += 2) {
        count += Diff(t.GetPixel(x, y), c) > tol ? 1 : 0;
        ++total;
      }
    }
    return total ? static_cast<float>(count) / total : 0.0f;
  }
  // Visits every pixel, as a thin glowing edge could fall between samples, and returns an absolute
  // count, so limits depend on the frame size.
  static int CountNear(const Texture& t, Color32 c, int tol) {
    int count = 0;
    for (int y = 0; y < t.height; ++y) {
      for (int x = 0; x < t.width; ++x) {
        count += Diff(t.GetPixel(x, y), c) <= tol ? 1 : 0;
      }
    }
    return count;
  }
  static size_t DistinctColours(const Texture& t) {
    std::set<int> seen;
    for (int y = 0; y < t.height; y += 3) {
      for (int x = 0; x < t.width; x += 3) {
        const Color32 p = t.GetPixel(x, y);
        // Drops the low three bits of each channel and packs the rest into 15 bits: 200 and 207
        // both become 25 and count as one shade, 208 becomes 26.
        seen.insert((p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3));
      }
    }
    return seen.size();
  }

  // Declared before mRender and so destroyed after it, since mRender draws through this backend.
  std::unique_ptr<Engine::EglOffscreen> mBackend;
  std::function<void()> mRender;
  Game::Stage::Stage* mStage = nullptr;
  Engine::Transform* mShip = nullptr;
};

TEST_F(CourseRenderTest, ChaseViewShowsTerrainBelowSkyAboveAndTheGlowingMouthAhead) {
  Game::Stage::Camera* camera = Place("Stage_01_01");
  ASSERT_NE(camera, nullptr);
  // By 4.5 s the opening swing is over; at 2.6 s, where the opening test stops, it is still
  // running.
  StepSeconds(4.5);
  ASSERT_TRUE(camera->IsControlable());
  const Texture frame = Shot("stage_01_01_chase");
  ASSERT_TRUE(frame.IsValid());
  ASSERT_EQ(frame.width, kWidth);

  const Color32 sky = Game::Stage::LoadCourseData("Stage_01_01")->theme.sky.ToRGBA8();
  EXPECT_GT(ShareUnlike(frame, 0, kHeight / 3, sky, 24), 0.9f) << "ground fills the lower third";
  EXPECT_LT(ShareUnlike(frame, kHeight * 9 / 10, kHeight, sky, 24), 0.5f) << "sky at the top";
  EXPECT_GT(DistinctColours(frame), 60u) << "not one flat colour";
  const auto theme = Game::Stage::LoadCourseData("Stage_01_01")->theme;
  // The two counts are added, so either colour alone can pass the limit of 30 pixels.
  EXPECT_GT(
      CountNear(frame, theme.cap.ToRGBA8(), 40) + CountNear(frame, theme.tube_glow.ToRGBA8(), 40),
      30)
      << "the gate's cap or frame is in view";
}

TEST_F(CourseRenderTest, OpeningViewLooksBackAtTheShipOverTheTerrain) {
  Game::Stage::Camera* camera = Place("Stage_01_01");
  ASSERT_NE(camera, nullptr);
  // Late in the swing the ship has come into the picture.
  StepSeconds(2.6);
  ASSERT_EQ(camera->ModeValue(), Game::Stage::Camera::kOpening);
  const Texture frame = Shot("stage_01_01_opening");
  ASSERT_TRUE(frame.IsValid());
  EXPECT_GT(DistinctColours(frame), 60u);
  // The ship is in the picture, in front of the camera.
  const Engine::Vector3 vp = camera->Cam()->WorldToViewportPoint(mShip->Position());
  // A point behind the camera can also project into the 0 to 1 range, so the depth has to be
  // checked as well.
  EXPECT_GT(vp.z, 0.0f);
  EXPECT_GT(vp.x, 0.05f);
  EXPECT_LT(vp.x, 0.95f);
  EXPECT_GT(vp.y, 0.2f);
  EXPECT_LT(vp.y, 0.8f);
}

TEST_F(CourseRenderTest, OtherMissionsShowTheirOwnColours) {
  Game::Stage::Camera* camera = Place("Stage_02_01");
  ASSERT_NE(camera, nullptr);
  StepSeconds(4.5);
  const Texture frame = Shot("stage_02_01_chase");
  const Color32 sky = Game::Stage::LoadCourseData("Stage_02_01")->theme.sky.ToRGBA8();
  EXPECT_GT(ShareUnlike(frame, 0, kHeight / 3, sky, 24), 0.9f);
  EXPECT_GT(DistinctColours(frame), 60u);
}

}  // namespace

namespace {

TEST_F(CourseRenderTest, CloseToTheGateTheTunnelAndItsChamberAreInView) {
  auto data = Game::Stage::LoadCourseData("Stage_01_05");
  ASSERT_TRUE(data);
  const Engine::Vector3 mouth = data->tube.points.front();
  // Parks the ship 330 units before the mouth along z and 25 above it; dir keeps its default,
  // Forward.
  Game::Stage::Camera* camera = Place("Stage_01_05", mouth + Engine::Vector3(0, 25, -330));
  ASSERT_NE(camera, nullptr);
  StepSeconds(4.5);
  const Texture frame = Shot("stage_01_05_approach");
  EXPECT_GT(DistinctColours(frame), 60u);
  const auto& th = data->theme;
  EXPECT_GT(CountNear(frame, th.tube_glow.ToRGBA8(), 40), 200) << "frame and bands glow";
  const Engine::Vector3 vp = camera->Cam()->WorldToViewportPoint(mouth);
  EXPECT_GT(vp.z, 0.0f);
  EXPECT_NEAR(vp.x, 0.5f, 0.3f);
}

TEST_F(CourseRenderTest, InsideTheTunnelTheWallsSurroundTheShip) {
  Game::Stage::Camera* camera = Place("Stage_01_03");
  ASSERT_NE(camera, nullptr);
  Game::Stage::Tube* tube = mStage->Tube();
  const float t = 0.45f;
  // Place left the ship at the start box. It now goes to parameter 0.45 of the spline with its
  // nose along the tangent, and the camera gets its target again below because of this jump.
  mShip->SetPositionAndRotation(tube->Spline()->Evaluate(t),
                                Engine::Quaternion::LookRotation(tube->Spline()->Tangent(t)));
  tube->mLightCarrier = mShip;
  // The parked ship never flies in, so the tube is taken through its stages by hand, in this
  // order.
  tube->Preopen();
  tube->Open();
  tube->IntoTube();
  camera->SetupTarget(mShip);
  StepSeconds(4.0);
  const Texture frame = Shot("stage_01_03_inside");
  // The camera's own background colour is what shows wherever nothing is drawn, so a gap in the
  // walls would appear in it.
  const Engine::Color32 sky = mStage->Camera()->Cam()->mBackgroundColor.ToRGBA8();
  EXPECT_GT(ShareUnlike(frame, 0, kHeight, sky, 12), 0.97f) << "walls all round, no sky";
  EXPECT_GT(DistinctColours(frame), 30u);
}

}  // namespace
