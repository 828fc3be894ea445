/*
 * Connects the sound page's volume sliders to the sound channels. SliderView::Setup() gives each
 * slider a callback that carries its index and forwards to OnValueChanged. The scene fills that
 * slot in StartControl() and empties it in StopControl(), so slider moves reach the channels only
 * while the page has control.
 */
#include "frontend/settings/setting_sound.h"

#include "core/manager.h"
#include "resources/sound.h"
#include "scene/scene_manager.h"
#include "ui/text_widgets.h"
#include "ui/toggle_switch.h"

namespace App::Scene::Setting {

void SliderView::Setup() {
  if (mTitleText) {
    mTitleText->Setup("#setting_title_sound");
  }
  Engine::Ref<SliderView> self(this);
  for (size_t i = 0; i < mDatas.size(); ++i) {
    UI::VolumeSlider* slider = mDatas[i].mVolumeSlider.Get();
    if (!slider) {
      continue;
    }
    const int index = static_cast<int>(i);
    slider->Setup(std::string("#") + mDatas[i].mParam, -1, [self, index](float value) {
      if (self && self->OnValueChanged) {
        self->OnValueChanged(index, value);
      }
    });
  }
}

namespace Sound {

void Scene::OnCreate() {
  mBackIndex = 0;
  mView = Base::View::Create<SliderView>(kPrefab, GetTransform());
  mViewBase = mView.Get();
  if (mView) {
    mView->Setup();
    mView->SetupMask();
  }
}

void Scene::StartControl() {
  SceneBase::StartControl();
  SetupBack();
  if (mView) {
    // The handler is a static function, so the view keeps no pointer to this scene.
    mView->OnValueChanged = &Scene::OnValueChanged;
  }
}

void Scene::StopControl() {
  SceneBase::StopControl();
  if (mView) {
    mView->OnValueChanged = {};
  }
}

void Scene::OnValueChanged(int index, float value) {
  App::Sound::Manager* sound = App::Manager::Instance()->Sound();
  // Valid indices are 0 to 2. The cast below relies on VolumeType and Sound::Manager::Type
  // numbering the channels alike.
  if (!sound || index < 0 || index > static_cast<int>(VolumeType::Env)) {
    return;
  }
  if (App::Sound::Channel* se = sound->SE()) {
    se->Play("SE/select", value);
  }
  if (App::Sound::Channel* channel = sound->Get(static_cast<App::Sound::Manager::Type>(index))) {
    channel->SetVolume(value);
  }
}

}  // namespace Sound

}  // namespace App::Scene::Setting
