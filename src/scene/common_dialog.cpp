#include "scene/common_dialog.h"

#include "core/manager.h"
#include "scene/scene_manager.h"

namespace App::Scene::CommonDialog {

// ---- ViewBase --------------------------------------------------------------

void ViewBase::StopControl() {
  OnClick = {};
  OnClickMask = {};
}

Engine::Routine ViewBase::Transition() {
  co_return;
}

void ViewBase::SetupMask() {}

// ---- SceneBase -------------------------------------------------------------

void SceneBase::StartControl() {
  if (!mViewBase) {
    return;
  }
  mViewBase->OnClick = [this](int idx) { OnClick(idx); };
  mViewBase->OnClickMask = [this] { OnClick(mBackIndex); };
}

void SceneBase::StopControl() {
  if (mViewBase) {
    mViewBase->StopControl();
  }
}

Engine::Routine SceneBase::Transition(bool fadeout) {
  if (fadeout && mViewBase) {
    co_await mViewBase->Transition();
  }
}

void SceneBase::SetupBack() {
  mHasBackButton = true;
}

void SceneBase::OnClick(int idx) {
  if (idx < 0) {
    return;
  }
  auto on_backed = mOnBacked;
  App::Manager::Instance()->Scene()->Back(this, std::any(idx), [on_backed, idx] {
    if (on_backed) {
      on_backed(idx);
    }
  });
}

// ---- Scene -----------------------------------------------------------------

Scene::ButtonType Scene::ButtonType::OkButton() {
  return {{{"#common_ok"}}, 0, 0};
}
Scene::ButtonType Scene::ButtonType::OkCancelButton() {
  return {{{"#common_ok"}, {"#common_cancel"}}, 1, 0};
}
Scene::ButtonType Scene::ButtonType::YesNoButton() {
  return {{{"#common_yes"}, {"#common_no"}}, 1, 0};
}
Scene::ButtonType Scene::ButtonType::NextButton() {
  return {{{"#common_next"}}, 0, 0};
}

void Scene::Open(const std::string& desc, std::function<void(int)> on_click,
                 const std::string& title, std::optional<ButtonType> btn_type,
                 const std::string& prefab, bool is_back_on_touch_mask) {
  Arg arg{prefab,
          title,
          desc,
          btn_type.value_or(ButtonType::OkButton()),
          std::move(on_click),
          is_back_on_touch_mask};
  App::Manager::Instance()->Scene()->Add<Scene>(Layer::Scenes, std::move(arg));
}

void Scene::OnCreate(const std::any& arg) {
  if (const Arg* a = std::any_cast<Arg>(&arg)) {
    mArg = *a;
  }
  if (!mArg) {
    return;
  }
  mBackIndex = mArg->mButtonType.mBackIndex;
  mOnBacked = mArg->mOnClick;
  auto* view = Base::View::Create<View>(mArg->mPrefab, GetTransform());
  mViewBase = view;
  if (view) {
    view->Setup(*mArg, *this);
  }
}

void View::Setup(const Scene::Arg& arg, Scene& scene) {
  (void)scene;
  if (arg.mIsBackOnTouchMask) {
    SetupMask();
  }
}

}  // namespace App::Scene::CommonDialog
