/*
 * Plays the end of a mission and then leaves by itself. The first time the scene gets control it
 * starts one sequence: the game's UI is hidden, the tube shakes, and after a wait the tube and the
 * camera go into their result motion. When the camera reports that it is done, the scene goes
 * back. The banner is built by the template below and runs on its own animator, timed apart from
 * the sequence.
 */
#include "frontend/result/result_scene.h"

#include "core/manager.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "mission/game_manager.h"
#include "mission/game_view.h"
#include "online/analytics.h"
#include "scene/scene_manager.h"
#include "stage/stage.h"
#include "stage/stage_camera.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"
#include "ui/animation_event.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"

namespace Scenes::Result {

namespace {

// Null if any link of the chain is missing; callers have to test for it.
Game::Stage::Camera* StageCamera() {
  Game::Manager* game = Game::Manager::Instance();
  Game::Stage::Manager* stage_manager = game ? game->StageMng.Get() : nullptr;
  Game::Stage::Stage* stage = stage_manager ? stage_manager->GetStage() : nullptr;
  return stage ? stage->Camera() : nullptr;
}

float RemainingTime() {
  Game::Manager* game = Game::Manager::Instance();
  return game ? game->Stats().Time() : 0.0f;
}

}  // namespace

void Scene::OnCreate() {
  mView = App::Scene::Base::View::Create<View>(View::kAddress, GetTransform());
  mViewBase = mView.Get();
}

Engine::Routine Scene::OnResume() {
  Analytics::SetEvent("game_result_start", "time", RemainingTime());
  // Nothing is awaited, but a Routine needs this to be a coroutine.
  co_return;
}

void Scene::StartControl() {
  SceneBase::StartControl();
  // Control can be given more than once. Without this guard a second sequence would run and call
  // Back twice.
  if (mIsStarted) {
    return;
  }
  mIsStarted = true;
  // Nobody awaits the sequence, so it is tied to the object's destruction: it uses this scene
  // after its waits and must not go on without it.
  CloseSequence().WithToken(GetGameObject()->DestroyToken()).Forget();
}

Engine::Task<> Scene::CloseSequence() {
  Game::Manager* game = Game::Manager::Instance();
  if (Game::View* view = game ? game->GameView.Get() : nullptr; view && view->UiRoot()) {
    view->UiRoot()->GetGameObject()->SetActive(false);
  }
  if (Game::Stage::Tube* tube = Game::Stage::Tube::Current()) {
    tube->StartShake();
  }

  // Scaled time, so the wait slows or stops along with the game.
  co_await Engine::DelayMs(kWaitMs, Engine::TimeKind::Scaled);

  // Looked up after the wait, as is the tube, because the stage may have changed or gone in the
  // meantime.
  Game::Stage::Camera* camera = StageCamera();
  if (Game::Stage::Tube* tube = Game::Stage::Tube::Current()) {
    tube->Result();
  }
  if (camera) {
    // Has to precede the wait below, which lasts while IsResult is true. Without a camera that
    // wait ends at once and the scene closes.
    camera->StartResult();
  }
  // Captured by reference: the handle lives in this frame across the wait,
  // and GCC 12 destroys by-value captures of a co_await temporary twice.
  const Engine::Ref<Game::Stage::Camera> watched(camera);
  co_await Engine::WaitWhile([&watched] { return watched && watched->IsResult(); });

  Analytics::SetEvent("game_result_end");
  App::Manager::Instance()->Scene()->Back(this);
}

// ---- template ----------------------------------------------------------------

namespace {

namespace Style = App::UI::Style;

// "MISSION COMPLETE" across the upper screen: a band that opens, the
// caption fading in over it; "out" fades the whole banner.
Engine::GameObject* BuildResultView(Engine::Transform* parent) {
  auto* root = Style::AddStretched("Result", parent);
  Engine::GameObject* go = root->GetGameObject();
  // Kept inactive while it is put together, so that its components don't start before the
  // animator, bridge and view are connected.
  go->SetActive(false);
  go->AddComponent<Engine::Canvas>();
  go->AddComponent<Engine::CanvasScaler>();
  auto* group = go->AddComponent<Engine::CanvasGroup>();
  auto* view = go->AddComponent<View>();

  auto* band = Style::AddCentred("Band", root, {0, 170}, {540, 110});
  band->GetGameObject()->AddComponent<Engine::Image>()->mColor = {0.02f, 0.04f, 0.11f, 0.78f};
  // Half the band's height of 110 up and down, which is its two edges. As children of the band
  // they open with it.
  for (float y : {55.0f, -55.0f}) {
    auto* line = Style::AddCentred("Line", band, {0, y}, {540, 2});
    line->GetGameObject()->AddComponent<Engine::Image>()->mColor = Style::kAccent;
  }
  auto* caption_rect = Style::AddStretched("Caption", band);
  App::UI::TextBase* caption =
      Style::AddText(caption_rect, {44, Style::kGood, Engine::TextAnchor::MiddleCenter, true});
  caption->mKey = "result_mission_complete";
  caption->mText->mHorizontalOverflow = Engine::HorizontalWrapMode::Overflow;

  auto* animator = go->AddComponent<Engine::Animator>();
  // Follows scaled time like the wait in CloseSequence, so banner and sequence slow down together.
  animator->mUseUnscaledTime = false;
  Engine::AnimatorState& entry = animator->AddState("entry", 0.5f);
  // The band opens from 0 to 0.25 s. The caption starts at 0.15 s, while it is still opening, and
  // shrinks for 0.35 s, which ends exactly at the state's 0.5 s.
  entry.tweens.push_back(
      Engine::Tween::LocalScale(band, {1, 0, 1}, {1, 1, 1}, 0, 0.25f, Engine::Ease::OutCubic));
  entry.tweens.push_back(Engine::Tween::LocalScale(caption_rect, {1.4f, 1.4f, 1}, {1, 1, 1}, 0.15f,
                                                   0.35f, Engine::Ease::OutBack));
  entry.tweens.push_back(Engine::Tween::GraphicAlpha(caption->mText.Get(), 0, 1, 0.15f, 0.25f));
  Engine::AnimatorState& out = animator->AddState("out", 0.2f);
  // Starts from the present alpha, so a banner that is already partly faded doesn't jump back to
  // full.
  out.tweens.push_back(Engine::Tween::GroupAlpha(group, 1, 0, 0, 0.2f).FromCurrent());
  animator->mDefaultState = "entry";
  go->AddComponent<App::UI::OnAnimationEnd>()->mStates = {"out"};
  auto* bridge = go->AddComponent<App::UI::AnimationEvent>();
  bridge->mAnimator = animator;
  view->mAnimEvent = bridge;

  go->SetActive(true);
  return go;
}

}  // namespace

void RegisterTemplates() {
  App::Scene::Manager::RegisterSceneType<Scene>();
  Engine::AssetStore::Instance().RegisterTemplate(View::kAddress, BuildResultView);
}

}  // namespace Scenes::Result
