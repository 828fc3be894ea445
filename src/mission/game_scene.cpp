/*
 * Turns the mission's state changes into screen changes and feeds the outcome of other screens
 * back. OnCreate sets up the view before the manager's Setup, because the view registers the stage
 * and the pad there. A closing screen arrives in OnReceiveResult, which may note a follow-up in
 * mNext; the next StartControl opens that follow-up instead of giving control to the view.
 */
#include "mission/game_scene.h"

#include <string_view>

#include "ads/ads_manager.h"
#include "ads/consent.h"
#include "ads/reward_dialog.h"
#include "core/manager.h"
#include "core/time_scale.h"
#include "debug/command.h"
#include "engine/core/asset_store.h"
#include "engine/core/log.h"
#include "input/player_input_receiver.h"
#include "mission/game_view.h"
#include "scene/scene_manager.h"

namespace Game {
namespace {

// The settings screens' type names begin so (pages, sound, gamepad mapping).
constexpr std::string_view kSettingFamily = "App.Scene.Setting.";

}  // namespace

void Scene::OnCreate() {
  mView = View::Create(GetTransform());
  if (mView) {
    mView->Setup();
  }
  if (Manager* manager = Manager::Instance()) {
    // Captures nothing, so the callable does not depend on this screen staying alive. With no ad
    // manager there is no offer.
    manager->onCanOfferContinue = [] {
      // The ad manager answers at once when it cannot show an ad: without
      // consent only a free continue (ads switched off) is offered.
      const auto* ads = App::Manager::Instance()->Ads();
      return ads && (!ads->IsEnable() || App::Command::GetBool(App::Ads::Manager::kCmdNoAds) ||
                     App::Ads::ConsentManager::IsOk());
    };
    // Setup is started without being awaited, so OnCreate can return before it finishes; the token
    // ties the task to this screen's object.
    manager
        ->Setup([this](Manager::State old_state, Manager::State new_state) {
          OnChangeState(old_state, new_state);
        })
        .WithToken(GetGameObject()->DestroyToken())
        .Forget();
  } else {
    Engine::Log::Error("the in-game screen opened without a game manager");
  }
}

void Scene::OnReceiveResult(const std::any& result, App::Scene::Base::Scene* from_scene) {
  (void)result;
  if (!from_scene) {
    return;
  }
  const std::string_view from = from_scene->TypeName();
  // Matching the prefix covers every settings page, so a new one needs no entry here if its type
  // name keeps the prefix.
  if (from.starts_with(kSettingFamily)) {
    if (auto* scale = App::Manager::Instance()->TimeScale()) {
      scale->Reset(App::TimeScale::Type::Scene);
    }
  } else if (from == App::Scene::ScreenName::kRanking) {
    // After a game over the player select follows.
    mNext = Next::PlayerSelect;
  } else if (from == App::Scene::ScreenName::kResult) {
    // Opened once this screen is back in control, so the add does not
    // overlap the result screen's own closing.
    mNext = Next::Debriefing;
  }
}

void Scene::StartControl() {
  // Cleared before opening, so a follow-up runs once. After the result screen, this call adds the
  // debriefing and returns; a later call finds None and hands control to the view.
  const Next next = mNext;
  mNext = Next::None;
  auto* scenes = App::Manager::Instance()->Scene();
  if (next == Next::Debriefing) {
    Open(scenes->AddByName(App::Scene::ScreenName::kDebriefing),
         App::Scene::ScreenName::kDebriefing);
    return;
  }
  if (next == Next::PlayerSelect) {
    Open(scenes->ChangeByName(App::Scene::ScreenName::kPlayerSelect),
         App::Scene::ScreenName::kPlayerSelect);
    return;
  }
  if (mView) {
    mView->StartControl();
  }
}

void Scene::StopControl() {
  if (mView) {
    mView->StopControl();
  }
  if (auto* input = App::Manager::Instance()->PlayerInput()) {
    input->onPause = {};
  }
}

// States without a branch, such as InGame or Clear, change no screen.
void Scene::OnChangeState(Manager::State old_state, Manager::State new_state) {
  (void)old_state;
  if (new_state == Manager::State::ToStageSelect) {
    ToTitle();
  } else if (new_state == Manager::State::Reward) {
    OfferContinue();
  } else if (new_state == Manager::State::ToRanking) {
    App::Manager::Instance()->Scene()->AddByName(App::Scene::ScreenName::kRanking);
  }
}

void Scene::OfferContinue() {
  App::Scene::RewardDialog::Scene::Arg arg;
  arg.mIsShowResultDialog = false;
  arg.mTitleKeyOverwrite = "#reward_continue_title";
  arg.mDescKeyOverwrite = "#reward_continue_desc";
  // Looks the manager up again on closing, since it may be gone by then. Declining goes through
  // ChangeState, which leads back to OnChangeState and opens the ranking.
  arg.mOnClosed = [](bool watched) {
    Manager* manager = Manager::Instance();
    if (!manager) {
      return;
    }
    if (!watched) {
      manager->ChangeState(Manager::State::ToRanking);
      return;
    }
    // The saved score is put back before OnReady starts the mission again.
    manager->Stats().Set(manager->Stats().SavedScore(), -1, -1, -1, -1, -1, -1, -1);
    manager->OnReady().WithToken(manager->GetGameObject()->DestroyToken()).Forget();
  };
  App::Scene::RewardDialog::Scene::Open(std::move(arg));
}

void Scene::ToTitle() {
  if (auto* scenes = App::Manager::Instance()->Scene()) {
    Open(scenes->ChangeByName(App::Scene::ScreenName::kTitle), App::Scene::ScreenName::kTitle);
  }
}

// The screen change has already been requested when this runs; a false result is logged and
// nothing is retried.
void Scene::Open(bool opened, const char* name) {
  if (!opened) {
    Engine::Log::Error(std::string("no scene type named ") + name);
  }
}

void RegisterMissionTemplates() {
  App::Scene::Manager::RegisterSceneType<Scene>();
  // Stores a factory under the address; a GameManager object is made when the template is
  // instantiated.
  Engine::AssetStore::Instance().RegisterTemplate(Manager::kAddress, [](Engine::Transform* parent) {
    auto* go = Engine::GameObject::Create("GameManager", parent);
    go->AddComponent<Manager>();
    return go;
  });
  RegisterViewTemplates();
}

}  // namespace Game
