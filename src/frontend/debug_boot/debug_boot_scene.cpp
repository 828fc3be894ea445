/*
 * Shows a small menu over a dimmed screen, with up to three actions and a way back. The static
 * callbacks decide which actions exist: OnCreate hides the button of an empty one and fits the
 * panel to the rest. StartControl connects buttons, mask and back key to OnClick, which first
 * stops control and then runs the chosen action. An action that keeps the menu open has to end in
 * StartControl again, or the menu stays dead. The scene is opened by the console command set up in
 * RegisterCommand.
 */
#include "frontend/debug_boot/debug_boot_scene.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "core/manager.h"
#include "core/util.h"
#include "debug/command.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"
#include "ui/button.h"
#include "ui/input_link.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"

namespace App::Scene::DebugBoot {

namespace {

namespace Style = UI::Style;
using Engine::GameObject;
using Engine::RectTransform;

constexpr float kButtonsTop = 96;  // the title's room above the first button
// The 62 high buttons are thus 16 apart.
constexpr float kButtonStep = 78;
constexpr float kBottomMargin = 16;

// Indexed like the view's buttons and cast to ButtonType with the same index, so all three must
// keep one order.
constexpr const char* kTitles[] = {"#debug_boot_game", "#debug_boot_sound", "#debug_boot_ads",
                                   "#debug_boot_back"};

GameObject* BuildView(Engine::Transform* parent) {
  auto* root = Style::AddStretched("DebugBoot", parent);
  GameObject* go = root->GetGameObject();
  // Kept inactive until the mask and the buttons are connected, then switched on as a whole.
  go->SetActive(false);
  go->AddComponent<Engine::Canvas>();
  go->AddComponent<Engine::CanvasScaler>();
  auto* view = go->AddComponent<View>();

  // Added before the panel so that it lies behind the panel and its buttons.
  auto* mask_rect = Style::AddStretched("Mask", root);
  mask_rect->GetGameObject()->AddComponent<Engine::Image>()->mColor = Style::kDim;
  auto* mask_button = mask_rect->GetGameObject()->AddComponent<Engine::Button>();
  // Keeps the dimmed backdrop from changing its look when pointed at or pressed.
  mask_button->mTransition = Engine::SelectionTransition::None;
  auto* mask_base = mask_rect->GetGameObject()->AddComponent<UI::ButtonBase>();
  mask_base->mButton = mask_button;
  auto* mask = mask_rect->GetGameObject()->AddComponent<UI::Mask>();
  mask->mButton = mask_base;
  view->mMask = mask;

  // Height and button places are only a start; OnCreate sets both from the number of shown
  // buttons.
  auto* panel = Style::AddCentred("Panel", root, {0, 0}, {360, 420});
  Style::AddBox(panel, Style::kPanel, Style::kAccent, 18, 2);
  auto* title = Style::AddRect("Title", panel, {0, 1}, {1, 1}, {0, -40}, {-40, 44});
  Style::AddText(title, {28, Style::kAccent, Engine::TextAnchor::MiddleCenter, true})->mKey =
      "debug_boot_title";
  for (int i = 0; i < 4; ++i) {
    const Engine::Color fill = i == 0 ? Style::kButtonPrimary : Style::kButtonSecondary;
    view->mButtons[i] = Style::AddButtonFull("Button" + std::to_string(i), panel,
                                             {0, 100 - i * 78.0f}, {260, 62}, fill, 24);
  }
  go->SetActive(true);
  return go;
}

}  // namespace

// Shared by all instances and read in OnCreate, so they need to be set before the scene opens for
// their buttons to show.
std::function<void()> Scene::OnClickGame;
std::function<void()> Scene::OnClickSound;
// Receives a function that it calls with the outcome when the ad is over; that call gives control
// back to the menu.
std::function<void(std::function<void(bool)>)> Scene::OnClickAds;

void Scene::RegisterTemplates() {
  Manager::RegisterSceneType<Scene>();
  Engine::AssetStore::Instance().RegisterTemplate(kPrefab, BuildView);
}

void Scene::RegisterCommand() {
  App::Command::AddCmd(
      kCommand,
      [](const App::Command::Value&) {
        if (auto* scenes = App::Manager::Instance()->Scene()) {
          scenes->Add<Scene>(Layer::Scenes);
        }
      },
      std::nullopt, false, "#debug_help_debugboot");
}

void Scene::OnCreate() {
  View* view = Base::View::Create<View>(kPrefab, GetTransform());
  if (!view) {
    return;
  }
  // In button order; the last entry, Back, needs no callback and is shown in every case.
  const bool shown[] = {static_cast<bool>(OnClickGame), static_cast<bool>(OnClickSound),
                        static_cast<bool>(OnClickAds), true};
  // The panel fits the shown buttons, stacked below the title.
  const int count = static_cast<int>(std::count(std::begin(shown), std::end(shown), true));
  // All four buttons give 96 + 4 * 78 + 16 = 424, two give 268.
  const float height = kButtonsTop + count * kButtonStep + kBottomMargin;
  // Counted from the panel's middle, upwards positive. For a height of 424 the first button is at
  // 212 - 96 - 39 + 16 = 93 and the next at 15, -63 and -141.
  float y = height * 0.5f - kButtonsTop - kButtonStep * 0.5f + kBottomMargin;
  for (int i = 0; i < 4; ++i) {
    UI::ButtonFull* button = view->mButtons[i].Get();
    if (!button) {
      continue;
    }
    button->GetGameObject()->SetActive(shown[i]);
    if (shown[i]) {
      static_cast<RectTransform*>(button->GetTransform())->mAnchoredPosition = {0, y};
      // Only a shown button uses up a step, so hidden ones leave no gap.
      y -= kButtonStep;
    }
    if (auto* panel = static_cast<RectTransform*>(button->GetTransform()->Parent())) {
      // The panel is reached as the buttons' parent; each pass writes the same height.
      panel->mSizeDelta.y = height;
    }
  }
}

void Scene::OnReceiveResult(const std::any& result, Base::Scene* from_scene) {
  if (from_scene && std::string(from_scene->TypeName()) == CommonDialog::Scene::kTypeName) {
    // The pointer form gives null instead of throwing when the result holds no int; the trace then
    // shows -1.
    const int* idx = std::any_cast<int>(&result);
    APP_TRACE("ReceiveResult from CommonDialog idx:" + std::to_string(idx ? *idx : -1));
  }
}

// Runs again after each action that returns to the menu, so it sets every handler anew.
void Scene::StartControl() {
  View* view = GetGameObject()->GetComponentInChildren<View>();
  if (!view) {
    return;
  }
  // The handlers may be called after the scene is gone, so they hold a reference they can test
  // instead of a bare `this`.
  Engine::Ref<Scene> self(this);
  for (int i = 0; i < 4; ++i) {
    if (UI::ButtonFull* button = view->mButtons[i].Get()) {
      const auto type = static_cast<ButtonType>(i);
      button->Setup(
          [self, type] {
            if (self) {
              self->OnClick(type);
            }
          },
          kTitles[i]);
    }
  }
  if (UI::Mask* mask = view->mMask.Get()) {
    mask->Setup([self] {
      if (self) {
        // A tap beside the panel acts like the Game button; with no Game callback it just gives
        // control back.
        self->OnClick(ButtonType::Game);
      }
    });
  }
  UI::InputLink::SetEnableSelect(true);
  UI::InputLink::SetBackAction(this, [self] {
    if (self) {
      self->OnClick(ButtonType::Back);
    }
  });
}

void Scene::StopControl() {
  if (View* view = GetGameObject()->GetComponentInChildren<View>()) {
    for (const auto& button : view->mButtons) {
      if (button) {
        button->StopControl();
      }
    }
    if (view->mMask) {
      view->mMask->StopControl();
    }
  }
  UI::InputLink::ClearBackAction(this);
}

void Scene::OnClick(ButtonType type) {
  // Comes first so that a second click cannot start another action while this one runs.
  StopControl();
  switch (type) {
    case ButtonType::Game:
      if (OnClickGame) {
        // Control is not restarted here once the callback has run.
        OnClickGame();
      } else {
        StartControl();
      }
      break;
    case ButtonType::Sound:
      // The settings screen gives control back when it closes.
      if (OnClickSound) {
        OnClickSound();
      } else {
        StartControl();
      }
      break;
    case ButtonType::Ads:
      if (OnClickAds) {
        Engine::Ref<Scene> self(this);
        OnClickAds([self](bool finished) {
          APP_TRACE(std::string("AdMovie finished suc:") + (finished ? "True" : "False"));
          // Control returns whether or not the ad was watched to its end, provided the scene still
          // exists.
          if (self) {
            self->StartControl();
          }
        });
      } else {
        StartControl();
      }
      break;
    case ButtonType::Back:
      App::Manager::Instance()->Scene()->Back(this);
      break;
  }
}

}  // namespace App::Scene::DebugBoot
