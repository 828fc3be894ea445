/*
 * Runs the settings pages that share one scene class, with the page type in Arg choosing the view
 * template. OnCreate() instantiates the view and its buttons, StartControl() wires captions and
 * clicks, and OnClickButton() carries out a press, such as opening another page, switching the
 * language, ending the mission or starting the data removal. StopControl() stops the widgets
 * again. Because the wiring is renewed at every StartControl(), a page can hand control to a
 * dialog and take it back.
 */
#include "frontend/settings/setting_scene.h"

#include <any>

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "frontend/achieve/achieve_scene.h"
#include "frontend/settings/data_removal.h"
#include "frontend/settings/setting_display.h"
#include "frontend/settings/setting_gamepad.h"
#include "frontend/settings/setting_sound.h"
#include "input/player_input_receiver.h"
#include "mission/game_manager.h"
#include "online/ranking.h"
#include "resources/text_manager.h"
#include "scene/review.h"
#include "scene/scene_manager.h"
#include "ui/button.h"
#include "ui/input_link.h"
#include "ui/ops_info.h"
#include "ui/text_widgets.h"
#include "ui/toggle_switch.h"

namespace App::Scene::Setting {

// The table is indexed by the enum's value, so its order must follow BtnType: exit is 8 and
// kNames[8] is "exit". The name also forms the caption's text key, here "#setting_exit", so
// renaming an entry changes which text is looked up. A value outside the table gives an empty
// name.
const char* BtnTypeName(BtnType type) {
  static constexpr const char* kNames[] = {
      "language", "sound", "webpage", "privacy_policy", "ranking_remove", "review",  "japanese",
      "english",  "exit",  "ranking", "achieve",        "control",        "gamepad", "display",
  };
  const int i = static_cast<int>(type);
  return i >= 0 && i < static_cast<int>(std::size(kNames)) ? kNames[i] : "";
}

// ---- Scene -----------------------------------------------------------------

void Scene::OnCreate() {
  OnCreate(Arg{});
}

void Scene::OnCreate(const Arg& arg) {
  mArg = arg;
  mBackIndex = 0;
  // The type's name completes the template's name, so it has to match one that RegisterTemplates()
  // registers under "Setting/".
  mView = Base::View::Create<View>(std::string("Setting/") + Setting::TypeName(mArg.mType),
                                   GetTransform());
  mViewBase = mView.Get();
  if (mView) {
    // Pages whose template leaves mBtnTypes empty, such as the control page, get no buttons from
    // this call.
    mView->BuildButtons();
    mView->SetupMask();
  }
}

void Scene::StartControl() {
  SceneBase::StartControl();
  SetupBack();
  if (!mView) {
    return;
  }
  // The pause handler outlives this call, so it holds a Ref and tests it before use. Pausing then
  // does the same as a tap on the mask.
  Engine::Ref<View> view = mView;
  if (auto* input = App::Manager::Instance()->PlayerInput()) {
    input->onPause = [view] {
      if (view && view->OnClickMask) {
        view->OnClickMask();
      }
    };
  }
  // The texts are set at every start, so a language chosen on a page above
  // shows here once that page has closed.
  if (mView->mTitleText) {
    std::string page = Setting::TypeName(mArg.mType);
    // Lowers the first letter for the text key, so "Top" gives "#setting_title_top". The
    // arithmetic holds only for an ASCII capital.
    page[0] = static_cast<char>(page[0] - 'A' + 'a');
    mView->mTitleText->Setup("#setting_title_" + page);
  }
  Engine::Ref<Scene> self(this);
  for (size_t i = 0; i < mView->mButtons.size() && i < mView->mBtnTypes.size(); ++i) {
    UI::ButtonFull* button = mView->mButtons[i].Get();
    if (!button) {
      continue;
    }
    const BtnType type = mView->mBtnTypes[i];
    button->Setup(
        [self, type] {
          APP_TRACE(std::string("ButtonFull type:") + BtnTypeName(type));
          if (self) {
            self->OnClickButton(type);
          }
        },
        std::string("#setting_") + BtnTypeName(type));
  }
  // The badge is brought up to date each time the page gains control; pages without an
  // achievements button give null here.
  if (Achieve::AchieveButton* achieve = AchieveOpener()) {
    achieve->UpdateBadge();
  }
  if (!mView->mButtons.empty() && mView->mButtons.front()) {
    UI::InputLink::SetSelectedButton(mView->mButtons.front().Get());
  }
  // The toggles and display choices are filled only by their own pages' templates, so on other
  // pages these loops do nothing.
  for (auto& toggle : mView->mToggles) {
    if (toggle) {
      toggle->StartControl();
    }
  }
  for (auto& choice : mView->mDisplayChoices) {
    if (choice) {
      choice->StartControl();
    }
  }
  UI::InputLink::SetEnableSelect(true);
}

void Scene::StopControl() {
  SceneBase::StopControl();
  if (mView) {
    for (auto& button : mView->mButtons) {
      if (button) {
        button->StopControl();
      }
    }
    for (auto& toggle : mView->mToggles) {
      if (toggle) {
        toggle->StopControl();
      }
    }
    for (auto& choice : mView->mDisplayChoices) {
      if (choice) {
        choice->StopControl();
      }
    }
  }
  // Drops the handler set in StartControl(), so the pause action no longer reaches this page's
  // mask.
  if (auto* input = App::Manager::Instance()->PlayerInput()) {
    input->onPause = {};
  }
}

// Finds the component that View::BuildButtons() adds to the achievements button, or null if the
// page has no such button.
Achieve::AchieveButton* Scene::AchieveOpener() const {
  if (!mView) {
    return nullptr;
  }
  for (size_t i = 0; i < mView->mButtons.size() && i < mView->mBtnTypes.size(); ++i) {
    if (mView->mBtnTypes[i] == BtnType::achieve && mView->mButtons[i]) {
      return mView->mButtons[i]->GetGameObject()->GetComponent<Achieve::AchieveButton>();
    }
  }
  return nullptr;
}

void Scene::Close() {
  OnClick(mBackIndex);
}

void Scene::OnClickButton(BtnType type) {
  auto* hub = App::Manager::Instance();
  switch (type) {
    case BtnType::language:
      // The language, control and display pages are this same class with another Arg, added over
      // the current page.
      hub->Scene()->Add<Scene>(Layer::Scenes, Arg{Type::Language});
      break;
    case BtnType::sound:
      hub->Scene()->Add<Sound::Scene>(Layer::Scenes);
      break;
    case BtnType::webpage:
      Engine::Application::OpenURL(StoreUrl());
      break;
    case BtnType::privacy_policy:
      Engine::Application::OpenURL(PrivacyPolicyUrl());
      break;
    case BtnType::ranking_remove:
      RemoveRankingData();
      break;
    case BtnType::review:
      if (auto* review = hub->Review()) {
        // The question is a dialog over this page: it takes control and
        // gives it back when it closes.
        StopControl();
        review->Show({}, false);
      }
      break;
    case BtnType::japanese:
    case BtnType::english:
      if (auto* text = hub->Text()) {
        text->SetLang(type == BtnType::japanese ? Text::Manager::Lang::Jp
                                                : Text::Manager::Lang::Us);
      }
      Close();
      break;
    case BtnType::exit:
      // The page closes first (the screen below releases the game time),
      // then the mission ends and the title follows.
      hub->Scene()->Back(this, std::any(mBackIndex), [] {
        // The manager is looked up when the callback runs, not at the click, and may be null by
        // then.
        if (::Game::Manager* manager = ::Game::Manager::Instance()) {
          manager->ChangeState(::Game::Manager::State::ToStageSelect);
        }
      });
      break;
    case BtnType::ranking:
      break;
    case BtnType::achieve:
      Achieve::Scene::Open(AchieveOpener());
      break;
    case BtnType::control:
      hub->Scene()->Add<Scene>(Layer::Scenes, Arg{Type::Control});
      break;
    case BtnType::gamepad:
      Gamepad::Scene::Open();
      break;
    case BtnType::display:
      hub->Scene()->Add<Scene>(Layer::Scenes, Arg{Type::Display});
      break;
  }
}

void Scene::RemoveRankingData() {
  CommonDialog::Scene::Open(
      "#ranking_remove_confirm",
      [](int idx) {
        // Any answer other than index 0 ends here with nothing removed.
        if (idx != 0) {
          return;
        }
        // `run` captures nothing, so the coroutine does not depend on this callback's objects,
        // which are gone once the callback returns while the removal is still waiting.
        auto run = []() -> Engine::Task<> {
          co_await RemoveAllData();
          CommonDialog::Scene::Open("#ranking_removed", {});
        };
        ::Ranking* ranking = App::Manager::Instance()->Ranking();
        Engine::Task<> task = run();
        // The removal uses the ranking object across its awaits, so the task is tied to that
        // object's destroy token. Without a ranking object there is nothing to tie it to and only
        // local data to remove.
        if (ranking) {
          std::move(task).WithToken(ranking->GetGameObject()->DestroyToken()).Forget();
        } else {
          std::move(task).Forget();
        }
      },
      "", CommonDialog::Scene::ButtonType::YesNoButton());
}

std::string Scene::StoreUrl() {
  return UI::OpsInfo::StoreUrl();
}

std::string Scene::PrivacyPolicyUrl() {
  auto* text = App::Manager::Instance()->Text();
  const std::string product = Engine::Application::productName();
  // The product name is passed in as the text's argument; with no text manager the address is
  // empty.
  return text ? text->Get("common_privacy_policy_url", {product}) : std::string();
}

}  // namespace App::Scene::Setting
