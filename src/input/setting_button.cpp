/*
 * Gives a screen's button and the receiver's pause slot one shared callback that opens the
 * settings. StartControl arms both; Open disarms them through StopControl before it asks for the
 * page, so StartControl must run again before either can open it another time.
 */
#include "input/setting_button.h"

#include <any>

#include "core/manager.h"
#include "core/time_scale.h"
#include "engine/core/log.h"
#include "input/player_input_receiver.h"
#include "scene/scene_manager.h"
#include "ui/button.h"

namespace App::Scene::Setting {

void SettingButton::Start() {
  StartControl();
}

void SettingButton::StartControl() {
  mIsControl = true;
  Engine::Ref<SettingButton> self(this);
  auto open = [self] {
    if (self && self->mIsControl) {
      self->Open();
    }
  };
  if (mButton) {
    mButton->Setup(open);
  }
  if (auto* input = App::Manager::Instance()->PlayerInput()) {
    input->onPause = open;
  }
}

void SettingButton::StopControl() {
  // Without this check, a call made while control is off would empty the single pause slot even if
  // another owner had filled it.
  if (!mIsControl) {
    return;
  }
  mIsControl = false;
  if (mButton) {
    mButton->StopControl();
  }
  if (auto* input = App::Manager::Instance()->PlayerInput()) {
    input->onPause = {};
  }
}

void SettingButton::Open() {
  // One opening per control: a second press before the page is up does
  // nothing.
  StopControl();
  auto* scenes = App::Manager::Instance()->Scene();
  if (!scenes || !scenes->AddByName(ScreenName::kSetting, Layer::Scenes, std::any(Arg{mType}))) {
    Engine::Log::Error(std::string("no scene type named ") + ScreenName::kSetting);
    return;
  }
  // Reached only once the page was added, so a failed open doesn't stop the scene time.
  if (mIsPause) {
    if (auto* scale = App::Manager::Instance()->TimeScale()) {
      scale->Set(TimeScale::Type::Scene, 0);
    }
  }
}

}  // namespace App::Scene::Setting
