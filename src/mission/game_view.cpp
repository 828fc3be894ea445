/*
 * Ties the in-game HUD to the stage, the ship and the input. Setup registers the view, stage and
 * pad with the manager and OnDestroy withdraws them. StartControl wires the press icons, whose
 * presses pass through OnPress to the handlers in onClick, and StopControl stops the icons, the
 * settings button and the ship. LateUpdate shifts the HUD by the course's shakes from positions
 * remembered in Setup, so Setup must come first. Widgets and the stage may be absent, and the
 * methods check for that before using them.
 */
#include "mission/game_view.h"

#include <algorithm>
#include <string>

#include "core/manager.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "input/player_input_receiver.h"
#include "input/setting_button.h"
#include "input/vpad.h"
#include "mission/game_manager.h"
#include "mission/subtitle_text.h"
#include "mission/top_score.h"
#include "persistence/save_manager.h"
#include "scene/scene_manager.h"
#include "scene/setting.h"
#include "ships/player.h"
#include "stage/stage.h"
#include "stage/stage_camera.h"
#include "stage/stage_manager.h"
#include "ui/button.h"
#include "ui/image_base.h"
#include "ui/press_icon.h"
#include "ui/text_widgets.h"
#include "ui/tutorial_text.h"

namespace Game {

namespace {

constexpr const char* kArrowKey = "setting_control_arrow";
constexpr const char* kSensitivityKey = "setting_control_sensitivity";
constexpr float kDefaultSensitivity = 0.5f;
constexpr float kDisabledGrey = 0.5f;
// Canvas units per unit of the course's shake offsets.
constexpr float kHudShakeScale = 10.0f;
// The lock-on hint: enemies within this range and cone of the ship.
constexpr float kLockonHintRange = 300.0f;
constexpr float kLockonHintCone = 0.7f;  // cosine of the half angle
constexpr float kLockonHintSec = 2.0f;
constexpr float kLockonHintInterval = 10.0f;  // game seconds
constexpr int kLockonHintCount = 10;
// The ship's safe frame keeps this share of the screen width clear on each side.
constexpr float kSafeSideMargin = 0.05f;

// Writes base plus offset instead of adding to the current position, so shakes cannot accumulate
// and a zero offset or a null shake puts the rect back on its base. A shake offset of 0.5 in x
// moves the rect 5 canvas units; z is dropped.
void ApplyShake(App::Scene::Shake* shake, Engine::RectTransform* rect, Engine::Vector2 base) {
  if (!rect) {
    return;
  }
  const Engine::Vector3 v = (shake ? shake->Value() : Engine::Vector3::Zero()) * kHudShakeScale;
  rect->mAnchoredPosition = {base.x + v.x, base.y + v.y};
}

}  // namespace

const char* View::ButtonTypeName(ButtonType type) {
  switch (type) {
    case ButtonType::RollL:
      return "RollL";
    case ButtonType::RollR:
      return "RollR";
    case ButtonType::Pitch:
      return "Pitch";
    case ButtonType::Reverse:
      return "Reverse";
    // Max has no name and falls out to the empty string. Without a default label, compilers that
    // warn about unhandled enum values can point out a button added without a name.
    case ButtonType::Max:
      break;
  }
  return "";
}

View* View::Create(Engine::Transform* root) {
  return App::Scene::Base::View::Create<View>(kAddress, root);
}

void View::Setup() {
  if (Manager* manager = Manager::Instance()) {
    manager->GameView = this;
    manager->StageMng = mStage;
    manager->VPad = mVPad;
  }
  // Empties every handler slot, so handlers have to be installed after Setup.
  onClick = {};
  if (mSubtitleText) {
    mSubtitleText->Setup(App::Sound::Manager::Type::Env);
  }
  RememberShakeBases();
}

void View::StartControl() {
  mIsControl = true;
  if (auto* opener = SettingOpener()) {
    opener->StartControl();
  }
  for (int i = 0; i < kButtonCount; ++i) {
    App::UI::PressIcon* icon = mPressIcons[i].Get();
    if (!icon) {
      continue;
    }
    // The gamepad mapping affects just the name given to the icon; the handler stays with the
    // slot. If slot 0 converts to 2, the icon gets the name of button 2, but pressing it still
    // runs onClick[0].
    const auto action =
        static_cast<ButtonType>(App::Scene::Setting::Gamepad::GetConvertedButtonIndex(i));
    // The icon keeps the callback, so it holds a Ref that is tested before use instead of a bare
    // this.
    Engine::Ref<View> self(this);
    const auto type = static_cast<ButtonType>(i);
    icon->Setup(
        [self, type](bool pressed) {
          if (self) {
            self->OnPress(type, pressed);
          }
        },
        ButtonTypeName(action));
  }
  // Runs each time control returns, so the arrow and sensitivity settings are read again after a
  // settings screen may have changed them.
  ShowControlUI(!App::Input::PlayerInputReceiver::IsConnectedGamepad());
  if (Game::Player* player = mStage ? mStage->Player() : nullptr) {
    player->StartControl();
  }
}

void View::StopControl() {
  mIsControl = false;
  if (auto* opener = SettingOpener()) {
    // SettingOpener is also null when the button exists without a SettingButton component; the
    // plain button is then stopped directly.
    opener->StopControl();
  } else if (App::UI::ButtonIcon* setting = mSettingButton.Get()) {
    setting->StopControl();
  }
  for (auto& icon : mPressIcons) {
    if (icon) {
      icon->StopControl();
    }
  }
  if (Game::Player* player = mStage ? mStage->Player() : nullptr) {
    player->StopControl();
  }
}

// Acts on the press and ignores the release. The range check comes first because the index is used
// on both mPressIcons and onClick. A slot without an icon is not blocked, so its handler can still
// run.
void View::OnPress(ButtonType type, bool pressed) {
  const int i = static_cast<int>(type);
  if (!pressed || i < 0 || i >= kButtonCount) {
    return;
  }
  if (App::UI::PressIcon* icon = mPressIcons[i].Get(); icon && !icon->interactable) {
    return;
  }
  if (onClick[i]) {
    onClick[i]();
  }
}

App::Scene::Setting::SettingButton* View::SettingOpener() const {
  App::UI::ButtonIcon* button = mSettingButton.Get();
  return button ? button->GetGameObject()->GetComponent<App::Scene::Setting::SettingButton>()
                : nullptr;
}

App::UI::PressIcon* View::PressIcon(ButtonType type) const {
  const int i = static_cast<int>(type);
  return i >= 0 && i < kButtonCount ? mPressIcons[i].Get() : nullptr;
}

// The flag decides visibility alone: arrow and sensitivity are applied to a hidden pad too.
// Without a save manager the arrow is off and the sensitivity is 0.5.
void View::ShowControlUI(bool on) {
  App::VPad* pad = mVPad;
  if (!pad) {
    return;
  }
  pad->SetVisible(on);
  App::Save::Manager* save = App::Manager::Instance() ? App::Manager::Instance()->Save() : nullptr;
  pad->ShowArrow(save ? save->GetBool(kArrowKey, false) : false);
  pad->Sensitivity =
      save ? save->GetFloat(kSensitivityKey, kDefaultSensitivity) : kDefaultSensitivity;
}

void View::SetEnableButtonInTube(bool on) {
  for (ButtonType type : {ButtonType::Pitch, ButtonType::Reverse}) {
    App::UI::PressIcon* icon = PressIcon(type);
    if (!icon) {
      continue;
    }
    // OnPress tests this flag, while the tint below merely shows it, so the two must change
    // together. The roll buttons are not in the list and stay usable in the tube.
    icon->interactable = on;
    const float grey = on ? 1.0f : kDisabledGrey;
    if (App::UI::ImageBase* bg = icon->BgImage(); bg && bg->Image()) {
      bg->Image()->SetTintColor({grey, grey, grey, 1});
    }
    if (App::UI::ImageBase* image = icon->IconImage(); image && image->Image()) {
      image->Image()->SetTintColor({grey, grey, grey, 1});
    }
  }
}

void View::UpdateTargetCount(int num, int max) {
  // Hidden until the course's targets are first counted.
  if (Engine::Transform* root = mTargetCountRoot.Get();
      root && !root->GetGameObject()->ActiveSelf()) {
    root->GetGameObject()->SetActive(true);
  }
  if (App::UI::TextBase* text = mTargetCountText.Get()) {
    text->Setup("#target_count", {std::to_string(num), std::to_string(max)});
  }
  // Replays the entry animation on each call, even if the numbers are unchanged.
  if (Engine::Animator* anim = mTargetCountAnim.Get()) {
    anim->Play("entry");
  }
}

void View::SetupHp(float full_scale) {
  if (App::UI::HpGauge* gauge = mHpGauge.Get()) {
    gauge->Setup(full_scale, full_scale);
  }
}

void View::ShowHp(float hp) {
  if (App::UI::HpGauge* gauge = mHpGauge.Get()) {
    gauge->SetValue(hp);
  }
}

// Null while the stage manager has no stage. Callers accept that: a shake request is dropped, and
// ApplyShake treats it as no offset.
App::Scene::Shake* View::CourseShake(bool is_target) const {
  Stage::Stage* stage = mStage ? mStage->GetStage() : nullptr;
  if (!stage) {
    return nullptr;
  }
  return is_target ? stage->ShakeTarget() : stage->ShakeUI();
}

void View::ShakeUI(float power) {
  if (App::Scene::Shake* shake = CourseShake(false)) {
    shake->StartShake(power);
  }
}

void View::ShakeTarget(float power) {
  if (App::Scene::Shake* shake = CourseShake(true)) {
    shake->StartShake(power);
  }
}

// Returns true once the hint has been passed to the operator; each false return comes before
// anything is changed or shown.
bool View::ShowLockonTutorial(Engine::Vector3 pos) {
  Stage::Stage* stage = mStage ? mStage->GetStage() : nullptr;
  Stage::Camera* camera = stage ? stage->Camera() : nullptr;
  App::UI::TutorialText* balloon = mTutorialText.Get();
  Game::Player* player = mStage ? mStage->Player() : nullptr;
  if (!camera || !camera->IsControlable() || !balloon || balloon->IsBusy() || !player ||
      player->RollCount() > 0) {
    return false;  // a pilot who has rolled knows how to lock on
  }

  const Engine::Transform* ship = player->GetTransform();
  const Engine::Vector3 to_enemy = pos - ship->Position();
  if (to_enemy.Magnitude() > kLockonHintRange) {
    return false;
  }
  const Engine::Vector3 dir = to_enemy.Normalized();
  const Engine::Vector3 forward = ship->Forward();
  // With unit vectors the dot product is the cosine of the angle off the nose: an enemy 40 degrees
  // off gives about 0.77 and passes, one at 50 degrees gives about 0.64 and is refused.
  if (Engine::Vector3::Dot(forward, dir) < kLockonHintCone) {
    return false;
  }

  // Left of the ship when the ground-plane cross product is positive.
  const bool is_left = dir.z * forward.x - dir.x * forward.z > 0;
  // With forward (0, 0, 1) and dir (-0.6, 0, 0.8) the expression is 0 + 0.6, so the hint points at
  // RollL. An enemy dead ahead gives 0 and takes RollR.
  App::UI::PressIcon* roll = PressIcon(is_left ? ButtonType::RollL : ButtonType::RollR);
  App::UI::TutorialText::Arg arg;
  arg.text = "lockon";
  arg.release_type = App::UI::TutorialText::ReleaseType::Time;
  arg.release_time = kLockonHintSec;
  arg.is_skipable = true;
  arg.repeat_interval = kLockonHintInterval;
  arg.repeat_count = kLockonHintCount;
  arg.arrow_t = roll ? roll->GetTransform() : nullptr;
  SubtitleText::TalkOperator(std::move(arg));
  return true;
}

// Must read the positions before LateUpdate first shifts them; taken during a shake, a displaced
// position would become the resting place. A root that is not a RectTransform is skipped here and
// in ApplyShake.
void View::RememberShakeBases() {
  if (auto* hud = dynamic_cast<Engine::RectTransform*>(mUiRoot.Get())) {
    mUiRootBase = hud->mAnchoredPosition;
  }
  if (auto* target = dynamic_cast<Engine::RectTransform*>(mTargetCountRoot.Get())) {
    mTargetCountBase = target->mAnchoredPosition;
  }
}

void View::LateUpdate() {
  // The course's shakes only compute their offsets; the HUD applies them
  // through its layout.
  ApplyShake(CourseShake(false), dynamic_cast<Engine::RectTransform*>(mUiRoot.Get()), mUiRootBase);
  // Both anchored positions are overwritten at every LateUpdate, so code that wants to move these
  // roots for good has to change the remembered base.
  ApplyShake(CourseShake(true), dynamic_cast<Engine::RectTransform*>(mTargetCountRoot.Get()),
             mTargetCountBase);
}

Engine::Camera* View::Camera() const {
  Stage::Stage* stage = mStage ? mStage->GetStage() : nullptr;
  Stage::Camera* camera = stage ? stage->Camera() : nullptr;
  return camera ? camera->Cam() : nullptr;
}

// Works in screen coordinates with y growing upwards: the lower edge of the top score is the
// ceiling and the highest press icon's upper edge is the floor. On a 1920 by 1080 screen with the
// score's lower edge at 1000 and the icons reaching 200, the frame runs from 96 to 1824 across and
// 200 to 1000 up. Without those widgets it spans the full height.
Engine::Rect View::SafeFrame() const {
  const float width = static_cast<float>(Engine::Screen::width());
  float top = static_cast<float>(Engine::Screen::height());
  float bottom = 0;
  // Leaves the output untouched and returns false when the transform has no rect, so callers must
  // test the result before reading it.
  const auto screen_rect = [](const Engine::Transform* t, Engine::Rect& out) {
    const auto* rect = dynamic_cast<const Engine::RectTransform*>(t);
    if (rect) {
      out = Engine::UiSystem::ScreenRect(*rect);
    }
    return rect != nullptr;
  };
  Engine::Rect r;
  if (mTopScore && screen_rect(mTopScore->GetTransform(), r)) {
    top = r.YMin();
  }
  for (const auto& icon : mPressIcons) {
    if (icon && screen_rect(icon->GetTransform(), r)) {
      bottom = std::max(bottom, r.YMax());
    }
  }
  const float margin = width * kSafeSideMargin;
  return Engine::Rect::MinMaxRect(margin, bottom, width - margin, top);
}

void View::OnDestroy() {
  Manager* manager = Manager::Instance();
  if (!manager) {
    return;
  }
  // Only the entries this view registered; a newer view keeps its own.
  if (manager->GameView.Get() == this) {
    manager->GameView = nullptr;
  }
  // The null test comes first because an empty mStage would also match an empty entry.
  if (mStage && manager->StageMng.Get() == mStage) {
    manager->StageMng = nullptr;
  }
  if (mVPad && manager->VPad.Get() == mVPad) {
    manager->VPad = nullptr;
  }
}

}  // namespace Game
