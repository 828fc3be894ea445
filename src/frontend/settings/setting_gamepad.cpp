#include "frontend/settings/setting_gamepad.h"

#include <algorithm>

#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "resources/sound.h"
#include "scene/scene_manager.h"
#include "scene/setting.h"
#include "ui/input_link.h"
#include "ui/text_widgets.h"

namespace App::Scene::Setting::Gamepad {
namespace {

constexpr Engine::Color kDone{0.5f, 0.5f, 0.5f, 1};
constexpr Engine::Color kCurrent{1, 1, 1, 1};

// The row's caption and the border of its box take the tint; the box's
// fill stays dark so the caption reads.
void Tint(const View::ButtonData& row, Engine::Color color) {
  if (row.mText && row.mText->mText) {
    row.mText->mText->mColor = color;
  }
  if (row.mBox) {
    row.mBox->mColor = {color.r * 0.12f, color.g * 0.16f, color.b * 0.3f, 1};
  }
}

}  // namespace

// ---- View ------------------------------------------------------------------

void View::Setup() {
  if (mTitleText) {
    mTitleText->Setup("#setting_title_gamepad");
  }
  if (mDescText) {
    mDescText->Setup("#setting_gamepad_desc");
  }
  for (int i = 0; i < kSteps; ++i) {
    if (mButtons[i].mCheck) {
      mButtons[i].mCheck->SetActive(false);
    }
    Highlight(i, i == 0);
  }
}

void View::Highlight(int step, bool on) {
  const ButtonData& row = mButtons[step];
  Tint(row, on ? kCurrent : kDone);
  if (Engine::Animator* anim = row.mAnimation.Get()) {
    anim->GetGameObject()->SetActive(on);
  }
}

void View::Update() {
  // Only while the page has control (the scene installs onFinished).
  if (mStep >= kSteps || !onFinished) {
    return;
  }
  // The first row whose action is held and not yet assigned.
  int found = -1;
  for (int i = 0; i < kSteps; ++i) {
    const bool assigned = std::find(mValues.begin(), mValues.end(), i) != mValues.end();
    if (!assigned && UI::InputLink::IsPress(mButtons[i].mAction)) {
      found = i;
      break;
    }
  }
  if (found < 0) {
    mIsReady = true;
    return;
  }
  if (!mIsReady) {
    return;
  }
  // A button must be released before the next one is taken.
  mIsReady = false;
  if (auto* sound = App::Manager::Instance()->Sound(); sound && sound->SE()) {
    sound->SE()->Play("SE/decide");
  }
  mValues[mStep] = found;
  Highlight(mStep, false);
  if (mButtons[mStep].mCheck) {
    mButtons[mStep].mCheck->SetActive(true);
  }
  ++mStep;
  if (mStep < kSteps) {
    Highlight(mStep, true);
    return;
  }
  for (int k = 0; k < kSteps; ++k) {
    SetConvertedButtonIndex(k, mValues[k]);
  }
  onFinished();
}

// ---- Scene -----------------------------------------------------------------

void Scene::Open() {
  App::Manager::Instance()->Scene()->Add<Scene>(Layer::Scenes);
}

void Scene::OnCreate() {
  mBackIndex = 0;
  mView = Base::View::Create<View>(kPrefab, GetTransform());
  mViewBase = mView.Get();
  if (mView) {
    mView->Setup();
  }
}

Engine::Routine Scene::OnResume() {
  if (mView) {
    mView->SetupMask();
  }
  co_return;
}

void Scene::StartControl() {
  SceneBase::StartControl();
  // The pad's buttons answer the rows here, not the menu cursor.
  UI::InputLink::SetEnableSelect(false);
  if (mView) {
    Engine::Ref<Scene> self(this);
    mView->onFinished = [self] {
      if (self) {
        self->OnClick(self->mBackIndex);
      }
    };
  }
}

void Scene::StopControl() {
  SceneBase::StopControl();
  if (mView) {
    mView->onFinished = {};
  }
}

}  // namespace App::Scene::Setting::Gamepad
