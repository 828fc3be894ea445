/*
 * Runs the title screen inside the whole application and checks who owns the main camera. While
 * the title shows, the main camera is an overlay stacked on the backdrop's scene camera; once the
 * title is left or destroyed, it is a base camera again. Each test starts from the backdrop found
 * in the world and reaches the 3D scene through its camera's parent. Scene changes take time, so
 * the camera state is read after WaitIdle.
 */
#include "frontend/title/title_backdrop.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app_fixture.h"
#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "scene/scene_manager.h"

namespace {

using App::Scene::Layer;
using Scenes::Title::Backdrop;

// A plain screen to change to from the title.
class Elsewhere : public App::Scene::Base::Scene {
 public:
  static constexpr const char* kTypeName = "Test.Elsewhere";
  const char* TypeName() const override { return kTypeName; }
};

class TitleBackdropTest : public Testing::AppFixture {
 protected:
  Backdrop* FindBackdrop() const { return mWorld->FindObjectOfType<Backdrop>(); }
  // Counts entries instead of asking whether one exists, so a main camera pushed twice on the
  // return to the title shows up as 2.
  static int StackedMains(const Engine::Camera* base) {
    return static_cast<int>(std::count_if(
        base->mCameraStack.begin(), base->mCameraStack.end(),
        [](const Engine::Ref<Engine::Camera>& c) { return c.Get() == Engine::Camera::main(); }));
  }
};

// The title's canvas draws over its 3D scene while the title shows; the next screen gets the
// main camera back as a base camera, and returning to the title stacks it once again.
TEST_F(TitleBackdropTest, TheTitleDrawsOverItsSceneAndHandsTheCameraBackWhenLeft) {
  Backdrop* backdrop = FindBackdrop();
  ASSERT_NE(backdrop, nullptr);
  Engine::Camera* scene_camera = backdrop->Camera();
  ASSERT_NE(scene_camera, nullptr);
  Engine::Camera* main = Engine::Camera::main();
  ASSERT_NE(main, nullptr);
  EXPECT_NE(main, scene_camera);
  EXPECT_EQ(main->mRenderType, Engine::CameraRenderType::Overlay);
  EXPECT_EQ(StackedMains(scene_camera), 1);
  EXPECT_TRUE(scene_camera->IsActiveAndEnabled());

  App::Scene::Manager::RegisterSceneType<Elsewhere>();
  App::Manager::Instance()->Scene()->Change<Elsewhere>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(main->mRenderType, Engine::CameraRenderType::Base);
  EXPECT_EQ(StackedMains(scene_camera), 0);
  EXPECT_FALSE(scene_camera->IsActiveAndEnabled()) << "the title's scene is not drawn elsewhere";

  // Goes back from Elsewhere, the current scene in the layer. The checks below reuse scene_camera,
  // so the backdrop has to survive while another screen covers it.
  App::Manager::Instance()->Scene()->Back(
      App::Manager::Instance()->Scene()->GetCurrentScene(Layer::Scenes));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(main->mRenderType, Engine::CameraRenderType::Overlay);
  EXPECT_EQ(StackedMains(scene_camera), 1);
  EXPECT_TRUE(scene_camera->IsActiveAndEnabled());
}

TEST_F(TitleBackdropTest, TheSceneMovesWhileTheTitleWaits) {
  Backdrop* backdrop = FindBackdrop();
  ASSERT_NE(backdrop, nullptr);
  Engine::Transform* eye = backdrop->Camera()->GetTransform();
  Engine::Transform* scene = eye->Parent();
  ASSERT_NE(scene, nullptr);
  const Engine::Transform* ship = scene->Find("Ship");
  ASSERT_NE(ship, nullptr);
  const Engine::Quaternion look = eye->Rotation();
  const Engine::Vector3 at = ship->Position();
  StepSeconds(2.0);
  // The dot of two unit quaternions is the cosine of half the angle between them, so 0.99999 asks
  // for a turn of about half a degree.
  EXPECT_LT(Engine::Quaternion::Dot(look, eye->Rotation()), 0.99999f);
  EXPECT_GT(Engine::Vector3::Distance(at, ship->Position()), 5.0f);
}

TEST_F(TitleBackdropTest, TheSceneGoesWithTheTitle) {
  Backdrop* backdrop = FindBackdrop();
  ASSERT_NE(backdrop, nullptr);
  // The Ref tests false once its transform is destroyed, which a raw pointer could not show.
  const Engine::Ref<Engine::Transform> scene(backdrop->Camera()->GetTransform()->Parent());
  ASSERT_TRUE(scene);
  Engine::Destroy(backdrop->GetGameObject());
  Step(2);
  EXPECT_FALSE(scene);
  EXPECT_EQ(Engine::Camera::main()->mRenderType, Engine::CameraRenderType::Base);
}

}  // namespace
