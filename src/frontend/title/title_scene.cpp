/*
 * Builds the title screen's widgets in code and runs the screen from its creation to the change
 * into mission select. RegisterTemplates stores a factory under the address that View::Create
 * passes on, and Scene::OnCreate makes the view from it. StartControl then fills the view's
 * onClick and calls View::Setup, so that the tap, the start button and the gamepad's start all
 * meet in OnStart. StopControl undoes these links and has to run before the screen is left;
 * OnStart calls it first. Two tasks run beside this without being waited for: the good-mark check
 * and the analytics event sent once the ranking is idle.
 */
#include "frontend/title/title_scene.h"

#include "ads/ads_manager.h"
#include "core/manager.h"
#include "core/time_scale.h"
#include "engine/core/asset_store.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "frontend/achieve/achieve_scene.h"
#include "frontend/common/front_widgets.h"
#include "frontend/mission_select/mission_select_scene.h"
#include "frontend/title/title_backdrop.h"
#include "input/player_input_receiver.h"
#include "input/setting_button.h"
#include "mission/game_manager.h"
#include "online/analytics.h"
#include "online/ranking.h"
#include "persistence/user.h"
#include "resources/loader.h"
#include "resources/sound.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"
#include "ui/button.h"
#include "ui/image_base.h"
#include "ui/input_link.h"
#include "ui/ops_info.h"
#include "ui/text_widgets.h"
#include "ui/toggle_switch.h"
#include "ui/tutorial_text.h"
#include "ui/ui_style.h"

namespace Scenes::Title {

namespace Style = App::UI::Style;

// ---- view -----------------------------------------------------------------------

void View::Setup() {
  // The lambda looks at onClick when it runs, not when Setup is called, so a tap that arrives
  // after StopControl has emptied the slot does nothing.
  auto click = [this] {
    if (onClick) {
      onClick();
    }
  };
  if (mFullScreenTap) {
    mFullScreenTap->Setup(click);
  }
  if (mStartButton) {
    mStartButton->Setup(click, "#title_start");
    // Gives the cursor a button to start from, since moves are measured from the selected one.
    App::UI::InputLink::SetSelectedButton(mStartButton.Get());
  }
  if (mTutorialToggle) {
    mTutorialToggle->StartControl();
  }
  if (mSettingButton) {
    mSettingButton->StartControl();
  }
  if (mAchieveButton) {
    mAchieveButton->StartControl();
  }
}

// The slot is emptied before the widgets are stopped, which also silences the gamepad's start,
// because that handler goes through the same slot.
void View::StopControl() {
  onClick = {};
  if (mFullScreenTap) {
    mFullScreenTap->StopControl();
  }
  if (mStartButton) {
    mStartButton->StopControl();
  }
  if (mTutorialToggle) {
    mTutorialToggle->StopControl();
  }
  if (mSettingButton) {
    mSettingButton->StopControl();
  }
  if (mAchieveButton) {
    mAchieveButton->StopControl();
  }
}

// ---- scene ----------------------------------------------------------------------

void Scene::OnCreate() {
  // A fresh title ends the mission's world and offers its debug values.
  Game::Manager::Destroy();
  Game::Manager::RegisterCommands();
  mView = View::Create(GetTransform());
  // The operations notice, when the remote configuration has one.
  Engine::GameObject* notice = mView ? App::Loader::Manager::InstantiateNow(
                                           App::UI::OpsInfo::kAddress, mView->GetTransform(), {})
                                     : nullptr;
  if (auto* info = notice ? notice->GetComponent<App::UI::OpsInfo>() : nullptr) {
    // Bound to the notice's own destroy token, not the scene's, because the task works on that
    // object; Forget lets OnCreate go on without waiting.
    info->Show().WithToken(notice->DestroyToken()).Forget();
  }
  // Started here and not in OnResume, so the marks are fetched once for each created title and not
  // on each return from the menus.
  CheckGoodList().WithToken(GetGameObject()->DestroyToken()).Forget();
  if (auto* sound = App::Manager::Instance()->Sound()) {
    sound->Stop();
    if (auto* bgm = sound->Get(App::Sound::Manager::Type::Bgm)) {
      bgm->Play("Bgm/clear");
    }
  }
}

// Only the kind of scene that came back matters, not its result. A null from_scene casts to null
// and so counts as no dialog. StartControl reads the flag, so the result has to arrive before
// control is given back.
void Scene::OnReceiveResult(const std::any& result, App::Scene::Base::Scene* from_scene) {
  (void)result;
  mIsBackFromDialog = dynamic_cast<App::Scene::CommonDialog::SceneBase*>(from_scene) != nullptr;
}

Engine::Routine Scene::OnResume() {
  // Back from the menus: the mission's world of the last sortie ends here.
  Game::Manager::Destroy();
  // Not awaited: resuming finishes at once even while the ranking is still busy, and the start
  // event follows later.
  OnAuth().WithToken(GetGameObject()->DestroyToken()).Forget();
  co_return;
}

void Scene::StartControl() {
  App::UI::InputLink::SetEnableSelect(true);
  // Back from the game every layer is cleared; a dialog's own freeze stays until it is done.
  if (auto* scale = App::Manager::Instance()->TimeScale(); scale && !mIsBackFromDialog) {
    scale->Clear();
  }
  // The flag covers a single return; left set, it would keep the next StartControl from clearing
  // the time scale.
  mIsBackFromDialog = false;
  // The handlers below are stored in other objects, such as the shared input receiver, so they
  // hold a Ref and test it instead of relying on a bare this.
  Engine::Ref<Scene> self(this);
  if (mView) {
    mView->onClick = [self] {
      if (self) {
        self->OnStart();
      }
    };
    mView->Setup();
  }
  if (auto* input = App::Manager::Instance()->PlayerInput()) {
    // Goes through the view's onClick and not straight to OnStart, so the gamepad falls silent
    // together with the tap and the start button.
    input->onStart = [self] {
      if (self && self->mView && self->mView->onClick) {
        self->mView->onClick();
      }
    };
  }
  // Back on the bottom screen asks whether to quit.
  App::UI::InputLink::SetBackAction(this, [self] {
    if (self) {
      App::Manager::Instance()->Scene()->Back(self.Get());
    }
  });
  if (auto* ads = App::Manager::Instance()->Ads()) {
    ads->Show(App::Ads::Manager::Type::Banner, {}, true, false);
  }
}

void Scene::StopControl() {
  if (mView) {
    mView->StopControl();
  }
  App::UI::InputLink::SetEnableSelect(false);
  App::UI::InputLink::ClearBackAction(this);
  // These slots belong to the shared receiver, not to this scene. A handler left in them would
  // still be called while the next screen is up.
  if (auto* input = App::Manager::Instance()->PlayerInput()) {
    input->onStart = {};
    input->onPause = {};
  }
  if (auto* ads = App::Manager::Instance()->Ads()) {
    ads->HideBanner();
  }
}

// Control is stopped first so that a second tap or press cannot start the game again. mIsStarted
// is set before the routine runs, which keeps a good-mark answer that arrives late from opening
// its dialog over the change of scene.
void Scene::OnStart() {
  StopControl();
  auto* user = App::Manager::Instance()->User();
  Analytics::SetEvent("game_title_end", "play_count", user ? user->PlayCount() : 0);
  Common::PlaySe("title_laser");
  mIsStarted = true;
  StartRoutine(StartGame());
}

Engine::Routine Scene::StartGame() {
  // The wait lets the click handler that led here return before the scene it belongs to is
  // changed.
  co_await Engine::NextFrame();
  Game::Manager::Create();
  if (auto* ads = App::Manager::Instance()->Ads()) {
    ads->HideBanner();
    ads->Show(App::Ads::Manager::Type::Reward, {}, true, true);
  }
  App::Manager::Instance()->Scene()->Change<MissionSelect::Scene>(App::Scene::Layer::Scenes);
}

// The event goes out only after the ranking has stopped being busy; without a ranking it is sent
// at once.
Engine::Task<> Scene::OnAuth() {
  if (::Ranking* ranking = App::Manager::Instance()->Ranking()) {
    Engine::Task<> wait = ranking->WaitBusy();
    co_await std::move(wait);
  }
  Analytics::SetEvent("game_title_start");
}

// Each name is followed by a line break, the last one too: "A" and "B" give two finished lines. No
// names give an empty text, and duplicates stay.
std::string Scene::GoodListText(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += name + "\n";
  }
  return text;
}

Engine::Task<> Scene::CheckGoodList() {
  ::Ranking* ranking = App::Manager::Instance()->Ranking();
  if (!ranking) {
    co_return;
  }
  std::vector<std::string> names;
  try {
    Engine::Task<std::vector<std::string>> get = ranking->GetGood();
    names = co_await std::move(get);
  } catch (const Engine::TaskCanceled&) {
    // A cancellation must not be taken for being offline. It is passed on so that the task ends as
    // cancelled, and its handler has to stand before the general one to be chosen first.
    throw;
  } catch (const std::exception&) {
    co_return;  // offline: no dialog
  }
  // Checked after the wait, not before it, because the player may have started the game while the
  // list was on its way.
  if (names.empty() || mIsStarted) {
    co_return;
  }
  App::Scene::CommonDialog::Scene::Open(GoodListText(names), {}, "",
                                        App::Scene::CommonDialog::Scene::ButtonType::OkButton(),
                                        App::Scene::CommonDialog::Scene::kGoodPrefab, true);
}

namespace {

// Create is given RectTransform as the transform's type, which is what makes the static_cast
// valid.
Engine::RectTransform* AddRect(const char* name, Engine::Transform* parent) {
  auto* go = Engine::GameObject::Create<Engine::RectTransform>(name, parent);
  return static_cast<Engine::RectTransform*>(go->GetTransform());
}

void AddLogo(Engine::Transform* root) {
  auto* logo = AddRect("Logo", root);
  // Both anchors lie on one point, so mSizeDelta is the full size. The point is a fraction of the
  // parent, which keeps logo and tagline at the same relative height on any screen.
  logo->mAnchorMin = logo->mAnchorMax = {0.5f, 0.68f};
  logo->mSizeDelta = {520, 90};
  auto* text = logo->GetGameObject()->AddComponent<Engine::Text>();
  text->mText = "WINGTRACE";
  text->mFontSize = 64;
  text->mFontStyle = Engine::FontStyle::Bold;
  text->mAlignment = Engine::TextAnchor::MiddleCenter;
  text->mColor = {0.55f, 0.85f, 1.0f, 1};

  auto* tagline = AddRect("Tagline", root);
  tagline->mAnchorMin = tagline->mAnchorMax = {0.5f, 0.61f};
  tagline->mSizeDelta = {520, 40};
  auto* line = tagline->GetGameObject()->AddComponent<Engine::Text>();
  line->mFontSize = 22;
  line->mAlignment = Engine::TextAnchor::MiddleCenter;
  line->mColor = {0.75f, 0.78f, 0.9f, 0.9f};
  // The tagline's Text gets only its look above; its words come from the key given here, unlike
  // the logo's fixed text.
  tagline->GetGameObject()->AddComponent<App::UI::TextBase>()->Setup("#title_tagline");
}

// The settings (top page) in the top-right corner; the pause action opens it too.
App::Scene::Setting::SettingButton* AddSettingButton(Engine::Transform* root) {
  App::UI::ButtonFull* button = App::UI::Style::AddButtonFull(
      "SettingButton", root, {0, 0}, {190, 60}, App::UI::Style::kButtonSecondary, 24);
  auto* rect = static_cast<Engine::RectTransform*>(button->GetTransform());
  rect->mAnchorMin = rect->mAnchorMax = {1, 1};
  // Counted to the button's middle: 115 less half the width of 190, and 50 less half the height of
  // 60, leave a margin of 20 on both sides.
  rect->mAnchoredPosition = {-115, -50};
  // The action stays empty because the opener added below gets the button and is started by
  // View::Setup.
  button->Setup({}, "#setting_title_top");
  auto* opener = button->GetGameObject()->AddComponent<App::Scene::Setting::SettingButton>();
  opener->mButton = button;
  opener->mType = App::Scene::Setting::Type::Top;
  return opener;
}

// The achievement list below the settings, with a dot while a reward waits to be collected.
App::Scene::Achieve::AchieveButton* AddAchieveButton(Engine::Transform* root) {
  App::UI::ButtonFull* button =
      Style::AddButtonFull("AchieveButton", root, {0, 0}, {190, 60}, Style::kButtonSecondary, 22);
  auto* rect = static_cast<Engine::RectTransform*>(button->GetTransform());
  rect->mAnchorMin = rect->mAnchorMax = {1, 1};
  // 70 below the settings button's middle; with both 60 high, a gap of 10 remains.
  rect->mAnchoredPosition = {-115, -120};
  button->Setup({}, "#achieve_title");
  Common::ShrinkToFit(button->Text(), 14);
  auto* badge = Style::AddRect("Badge", rect, {1, 1}, {1, 1}, {-10, -10}, {22, 22});
  // The corner value is half the side of 22, which makes the badge round. It takes no raycasts, so
  // a press on it still reaches the button.
  Style::AddRounded(badge, Style::kAlert, 11)->mRaycastTarget = false;
  badge->GetGameObject()->SetActive(false);
  auto* opener = button->GetGameObject()->AddComponent<App::Scene::Achieve::AchieveButton>();
  opener->mButton = button;
  opener->mBadgeActive = badge->GetGameObject();
  return opener;
}

// The hints switch in the top-left corner: its caption and a box that fills while hints are on.
App::UI::ToggleSwitch* AddTutorialToggle(Engine::RectTransform* root) {
  App::UI::ButtonFull* button =
      Style::AddButtonFull("TutorialToggle", root, {0, 0}, {170, 60}, Style::kButtonSecondary, 22);
  auto* rect = static_cast<Engine::RectTransform*>(button->GetTransform());
  rect->mAnchorMin = rect->mAnchorMax = {0, 1};
  // 105 less half the width of 170 gives the same margin of 20 as on the right side.
  rect->mAnchoredPosition = {105, -50};
  button->Setup({}, "#title_tutorial");
  if (App::UI::TextBase* caption = button->Text()) {
    auto* caption_rect = static_cast<Engine::RectTransform*>(caption->GetTransform());
    // For a caption stretched over the 170 wide button, this leaves a width of 106 moved 22 to the
    // left: 10 free on the left and 54 on the right, where the icon goes.
    caption_rect->mSizeDelta = {-64, -8};
    caption_rect->mAnchoredPosition = {-22, 0};
  }
  App::UI::ImageBase* icon = Common::AddSwitchIcon(rect, -30, 30);
  auto* toggle = button->GetGameObject()->AddComponent<App::UI::ToggleSwitch>();
  toggle->mButton = button;
  toggle->mIcon = icon;
  toggle->mSaveKey = App::UI::TutorialToggle::kSaveKey;
  toggle->mDefaultValue = true;
  return toggle;
}

// Catches a tap anywhere behind the start button.
App::UI::Mask* AddFullScreenTap(Engine::RectTransform* root) {
  auto* area = Style::AddStretched("FullScreenTap", root);
  auto* image = area->GetGameObject()->AddComponent<Engine::Image>();
  // Fully transparent: the image is there to receive the tap, not to be seen.
  image->mColor = Engine::Color(0, 0, 0, 0);
  auto* button = area->GetGameObject()->AddComponent<Engine::Button>();
  button->mTransition = Engine::SelectionTransition::None;
  auto* base = area->GetGameObject()->AddComponent<App::UI::ButtonBase>();
  base->mButton = button;
  base->mSeName = "";
  auto* mask = area->GetGameObject()->AddComponent<App::UI::Mask>();
  // The parts form a chain, from the mask to the button base to the engine's button, and the view
  // holds just the mask.
  mask->mButton = base;
  return mask;
}

}  // namespace

void RegisterTemplates() {
  App::Scene::Manager::RegisterSceneType<Scene>();
  Engine::AssetStore::Instance().RegisterTemplate(View::kAddress, [](Engine::Transform* parent) {
    auto* go = Engine::GameObject::Create<Engine::RectTransform>("Title", parent);
    go->AddComponent<Engine::Canvas>();
    go->AddComponent<Engine::CanvasScaler>();
    auto* root = static_cast<Engine::RectTransform*>(go->GetTransform());
    root->SetFullStretch();
    go->AddComponent<Backdrop>();
    AddLogo(root);
    auto* view = go->AddComponent<View>();
    view->mFullScreenTap = AddFullScreenTap(root);
    // Has neither caption nor action yet; View::Setup supplies both.
    view->mStartButton =
        Style::AddButtonFull("Start", root, {0, -200}, {320, 84}, Style::kButtonPrimary, 30);
    // Over the full-screen tap, so that it takes its own presses.
    view->mSettingButton = AddSettingButton(root);
    view->mAchieveButton = AddAchieveButton(root);
    view->mTutorialToggle = AddTutorialToggle(root);
    return go;
  });
}

}  // namespace Scenes::Title
