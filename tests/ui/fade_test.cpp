/*
 * Checks time-driven behaviour through component state, without rendering: the screen fade, the
 * return to the title after a long pause, and the decaying shake. The fade and title tests run the
 * full application, while the shake tests need only a bare world with one object. Time moves only
 * when a test steps it, so the order of setting flags, stepping and checking matters.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "core/manager.h"
#include "engine/core/application.h"
#include "engine/core/time.h"
#include "engine/ui/canvas.h"
#include "frontend/title/title_scene.h"
#include "persistence/save_manager.h"
#include "scene/scene_manager.h"
#include "ui/fade.h"

namespace {

class FadeTest : public Testing::AppFixture {
 protected:
  App::UI::Fade* Fade() { return App::Manager::Instance()->Scene()->mFade; }
};

TEST_F(FadeTest, ZeroSecondsJumpsToTheGoalAndStaysEnabledOnlyAfterFadeOut) {
  // No step lies between the call and the checks: with zero seconds Setup must reach its goal
  // before it returns.
  Fade()->Setup(true, 0).Forget();
  EXPECT_EQ(Fade()->mImage->mColor.a, 1.0f);
  EXPECT_TRUE(Fade()->mImage->Enabled());
  Fade()->Setup(false, 0).Forget();
  EXPECT_EQ(Fade()->mImage->mColor.a, 0.0f);
  EXPECT_FALSE(Fade()->mImage->Enabled());
}

TEST_F(FadeTest, AlphaMovesLinearlyOnRealTimeEvenWithTimeStopped) {
  Engine::Time::SetTimeScale(0);
  Fade()->Setup(true, 1.0f).Forget();
  // Ten steps of 0.05 s should give an alpha of 0.5, and the tolerance of 0.06 allows being one
  // step off.
  StepSeconds(0.5, 0.05);
  EXPECT_NEAR(Fade()->mImage->mColor.a, 0.5f, 0.06f);
  EXPECT_TRUE(Fade()->mImage->Enabled());
  StepSeconds(0.6, 0.05);
  EXPECT_GE(Fade()->mImage->mColor.a, 1.0f);
  // The time scale is global, so it is put back for later tests. The checks above are EXPECTs and
  // cannot return before this.
  Engine::Time::SetTimeScale(1);
}

class BackToTitleTest : public Testing::AppFixture {};

TEST_F(BackToTitleTest, ALongPauseReturnsToAFreshTitleOnResume) {
  auto* save = App::Manager::Instance()->Save();
  auto* scenes = App::Manager::Instance()->Scene();
  // The Ref turns false once the scene is destroyed, which is how the replacement is detected
  // below.
  Engine::Ref<App::Scene::Base::Scene> old_title =
      scenes->GetCurrentScene(App::Scene::Layer::Scenes);
  Engine::Application::SetPaused(true);
  const std::string stored = save->GetString("PauseDate", "");
  auto until = App::Scene::BackToTitle::ParseDate(stored);
  ASSERT_TRUE(until.has_value()) << stored;
  // Pausing stores the deadline for returning to the title, one hour ahead. Two seconds cover the
  // clock moving on.
  EXPECT_NEAR(static_cast<double>(*until - std::time(nullptr)), 3600.0, 2.0);

  // Within the time: nothing happens.
  Engine::Application::SetPaused(false);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(scenes->GetCurrentScene(App::Scene::Layer::Scenes), old_title.Get());

  // Past the time: a new title replaces the old one.
  save->Set("PauseDate", App::Scene::BackToTitle::FormatDate(std::time(nullptr) - 10));
  Engine::Application::SetPaused(true);
  // Pausing has just stored a new deadline an hour ahead, so the expired one must be written again
  // before resuming.
  save->Set("PauseDate", App::Scene::BackToTitle::FormatDate(std::time(nullptr) - 10));
  Engine::Application::SetPaused(false);
  ASSERT_TRUE(WaitIdle());
  Step(2);
  EXPECT_FALSE(old_title);
  EXPECT_NE(dynamic_cast<Scenes::Title::Scene*>(scenes->GetCurrentScene(App::Scene::Layer::Scenes)),
            nullptr);
}

class ShakeTest : public Testing::WorldFixture {};

TEST_F(ShakeTest, DecaysToRestAndReturnsTheTargetToItsBase) {
  auto* target = Engine::GameObject::Create("target");
  target->GetTransform()->SetLocalPosition({1, 2, 3});
  auto* shake = target->AddComponent<App::Scene::Shake>();
  Step();
  EXPECT_TRUE(shake->IsShaking());
  bool moved = false;
  // Watches several frames, since a single one could happen to have no offset.
  for (int i = 0; i < 5; ++i) {
    Step();
    moved = moved || !(target->GetTransform()->LocalPosition() == Engine::Vector3{1, 2, 3});
  }
  EXPECT_TRUE(moved);
  ASSERT_TRUE(StepUntil([&] { return !shake->IsShaking(); }, 500));
  EXPECT_EQ(shake->Value(), Engine::Vector3::Zero());
}

TEST_F(ShakeTest, AShakeStartedAtGameTimeZeroRuns) {
  auto* target = Engine::GameObject::Create("target");
  auto* shake = target->AddComponent<App::Scene::Shake>();
  // Cleared before the first step, so that only the explicit StartShake can set it going.
  shake->mShakeOnStart = false;
  // The start time is exactly zero here, a value that must not be mistaken for "not started".
  ASSERT_EQ(Engine::Time::time(), 0.0f);
  shake->StartShake(1);
  EXPECT_TRUE(shake->IsShaking());
  Step();
  EXPECT_TRUE(shake->IsShaking());
  EXPECT_GT(target->GetTransform()->LocalPosition().SqrMagnitude(), 0.0f);
}

TEST_F(ShakeTest, OnlyValueLeavesTheTargetAlone) {
  auto* target = Engine::GameObject::Create("target");
  auto* shake = target->AddComponent<App::Scene::Shake>();
  shake->mOnlyValue = true;
  Step(3);
  EXPECT_GT(shake->Value().SqrMagnitude(), 0.0f);
  EXPECT_EQ(target->GetTransform()->LocalPosition(), Engine::Vector3::Zero());
}

}  // namespace
