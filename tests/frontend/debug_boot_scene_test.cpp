/*
 * Opens the debug boot menu with its console command and presses its buttons. The handlers behind
 * the buttons are static members of the scene, so the fixture keeps the game handler, puts a
 * counter in its place and restores it afterwards. A handler a test wants to replace is set before
 * Open, so that the menu is built with it.
 */
#include "frontend/debug_boot/debug_boot_scene.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "core/manager.h"
#include "debug/command.h"
#include "engine/core/game_object.h"
#include "scene/scene_manager.h"
#include "ui/button.h"

namespace {

using App::Scene::DebugBoot::Scene;
using App::Scene::DebugBoot::View;
using Type = Scene::ButtonType;

class DebugBootTest : public Testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Kept only after the base SetUp, so that a handler the application installs while starting is
    // the one restored later.
    mGame = Scene::OnClickGame;
    Scene::OnClickGame = [this] { ++mGames; };
    Scene::RegisterCommand();
  }
  void TearDown() override {
    // Static handlers outlive the test, and the ones set here capture the fixture or a test's
    // locals, so none of them may stay behind.
    Scene::OnClickGame = mGame;
    Scene::OnClickSound = {};
    Scene::OnClickAds = {};
    AppFixture::TearDown();
  }

  Scene* Open() {
    // The command has no value, so its reply ends after the equals sign.
    EXPECT_EQ(App::Command::RunLine("DebugBoot"), "[DebugBoot] = ");
    WaitIdle();
    auto* top = App::Manager::Instance()->Scene()->GetCurrentScene(App::Scene::Layer::Scenes);
    return dynamic_cast<Scene*>(top);
  }
  static App::UI::ButtonFull* Button(Scene* scene, Type type) {
    View* view = scene->GetGameObject()->GetComponentInChildren<View>();
    // The button type's number is the index into mButtons. The result is null when the scene has
    // no view.
    return view ? view->mButtons[static_cast<int>(type)].Get() : nullptr;
  }

  std::function<void()> mGame;
  int mGames = 0;
};

TEST_F(DebugBootTest, TheCommandOpensTheMenuWithTheButtonsThatHaveHandlers) {
  Scene* scene = Open();
  ASSERT_NE(scene, nullptr);
  EXPECT_TRUE(Button(scene, Type::Game)->GetGameObject()->ActiveSelf());
  EXPECT_TRUE(Button(scene, Type::Sound)->GetGameObject()->ActiveSelf())
      << "the application opens the sound settings page";
  EXPECT_TRUE(Button(scene, Type::Ads)->GetGameObject()->ActiveSelf())
      << "the application shows rewarded ads through the ad manager";
  EXPECT_TRUE(Button(scene, Type::Back)->GetGameObject()->ActiveSelf());

  Button(scene, Type::Game)->Invoke();
  EXPECT_EQ(mGames, 1);
}

TEST_F(DebugBootTest, SoundOpensTheSoundSettingsPage) {
  Scene* scene = Open();
  ASSERT_NE(scene, nullptr);
  Button(scene, Type::Sound)->Invoke();
  ASSERT_TRUE(WaitIdle());
  auto* top = App::Manager::Instance()->Scene()->GetCurrentScene(App::Scene::Layer::Scenes);
  ASSERT_NE(top, nullptr);
  // Compared by type name, which needs no declaration of the sound page's scene here.
  EXPECT_STREQ(top->TypeName(), "App.Scene.Setting.Sound.Scene");
}

TEST_F(DebugBootTest, AdsTakeInputAgainWhenTheAdFinishes) {
  std::function<void(bool)> finish;
  // Keeps the callback instead of showing an ad, so the test decides when the ad ends.
  Scene::OnClickAds = [&](std::function<void(bool)> on_finished) { finish = on_finished; };
  Scene* scene = Open();
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(Button(scene, Type::Ads)->GetGameObject()->ActiveSelf());
  Button(scene, Type::Ads)->Invoke();
  ASSERT_TRUE(finish);
  EXPECT_FALSE(Button(scene, Type::Game)->HasHandler()) << "input stops while the ad plays";
  finish(true);
  EXPECT_TRUE(Button(scene, Type::Game)->HasHandler());
}

TEST_F(DebugBootTest, BackClosesTheMenu) {
  Scene* scene = Open();
  ASSERT_NE(scene, nullptr);
  // The raw pointer must not be used once the menu has closed; the Ref turns false when the scene
  // is destroyed.
  Engine::Ref<Scene> ref(scene);
  Button(scene, Type::Back)->Invoke();
  WaitIdle();
  EXPECT_FALSE(ref);
  // Closing the menu leaves another scene on the layer, not an empty one.
  EXPECT_NE(App::Manager::Instance()->Scene()->GetCurrentScene(App::Scene::Layer::Scenes), nullptr);
}

}  // namespace
