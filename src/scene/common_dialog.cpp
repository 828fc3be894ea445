/*
 * Opens, runs and closes the modal dialogs: the message box, the good-mark notice and the text
 * entry. Open packs its arguments into an Arg and adds a scene; OnCreate keeps a copy, builds the
 * view from its prefab and fills it. StartControl then connects the view's callbacks, and a
 * button, the mask or the back key ends in OnClick with an index, which asks the scene manager to
 * go back with that index as the result. The caller's function runs from the completion of that
 * request, through mOnBacked. StopControl takes the connections down again before the closing
 * animation is waited for.
 */
#include "scene/common_dialog.h"

#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "online/ranking.h"
#include "resources/text_manager.h"
#include "scene/scene_manager.h"
#include "ui/animation_event.h"
#include "ui/button.h"
#include "ui/input_link.h"
#include "ui/text_widgets.h"

namespace App::Scene::CommonDialog {

// ---- ViewBase --------------------------------------------------------------

void ViewBase::StopControl() {
  OnClick = {};
  OnClickMask = {};
}

Engine::Routine ViewBase::Transition() {
  if (mAnimEvent) {
    co_await mAnimEvent->WaitForAnimationEnd("out");
  }
}

void ViewBase::SetupMask() {
  if (!mMask) {
    return;
  }
  // The mask is wired during OnCreate, before StartControl assigns OnClickMask, so the handler
  // looks the callback up at press time instead of copying it here.
  Engine::Ref<ViewBase> self(this);
  mMask->Setup([self] {
    if (self && self->OnClickMask) {
      self->OnClickMask();
    }
  });
}

// ---- SceneBase -------------------------------------------------------------

void SceneBase::StartControl() {
  // Done before the view check, so that it pairs with the unconditional disabling in StopControl
  // even when no view was created.
  UI::InputLink::SetEnableSelect(true);
  if (!mViewBase) {
    return;
  }
  Engine::Ref<SceneBase> self(this);
  mViewBase->OnClick = [self](int idx) {
    if (self) {
      self->OnClick(idx);
    }
  };
  // Mask and back key choose mBackIndex. With -1 OnClick ignores the call, so a dialog without a
  // back choice stays open.
  mViewBase->OnClickMask = [self] {
    if (self) {
      self->OnClick(self->mBackIndex);
    }
  };
  // The back key calls OnClickMask directly rather than through the mask widget. It therefore
  // still answers when mIsBackOnTouchMask is false and SetupMask was not called.
  Engine::Ref<ViewBase> view(mViewBase);
  UI::InputLink::SetBackAction(this, [view] {
    if (view && view->OnClickMask) {
      view->OnClickMask();
    }
  });
}

void SceneBase::StopControl() {
  if (mBackButton) {
    mBackButton->StopControl();
  }
  UI::InputLink::ClearBackAction(this);
  if (mViewBase) {
    mViewBase->StopControl();
  }
  UI::InputLink::SetEnableSelect(false);
}

Engine::Routine SceneBase::Transition(bool fadeout) {
  // Dialogs animate themselves: the view's template plays its entry; the
  // closing waits for its "out".
  if (fadeout && mViewBase) {
    co_await mViewBase->Transition();
  }
}

void SceneBase::SetupBack() {
  if (!mViewBase) {
    return;
  }
  mBackButton = UI::BackButton::Create(mViewBase->GetTransform());
  Engine::Ref<SceneBase> self(this);
  if (mBackButton) {
    // This path passes no index, so mOnBacked does not run; only OnClick delivers an answer to it.
    mBackButton->StartControl([self] {
      if (self) {
        App::Manager::Instance()->Scene()->Back(self.Get());
      }
    });
  }
  Engine::Ref<ViewBase> view(mViewBase);
  UI::InputLink::SetBackAction(this, [view] {
    if (view && view->OnClickMask) {
      view->OnClickMask();
    }
  });
}

void SceneBase::OnClick(int idx) {
  if (idx < 0) {
    return;
  }
  // The completion holds its own copy of the callback, because it runs after the dialog has closed
  // and must not reach into this scene.
  auto on_backed = mOnBacked;
  App::Manager::Instance()->Scene()->Back(this, std::any(idx), [on_backed, idx] {
    if (on_backed) {
      on_backed(idx);
    }
  });
}

// ---- Scene -----------------------------------------------------------------

Scene::ButtonType Scene::ButtonType::OkButton() {
  // The values are the buttons, mBackIndex and mSelectedIndex. With one button, back key and mask
  // give the same answer as pressing it: 0.
  return {{{"#common_ok"}}, 0, 0};
}
Scene::ButtonType Scene::ButtonType::OkCancelButton() {
  // Back key and mask answer 1 (cancel), while 0 (OK) is pre-selected.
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
  // The fields are filled by position, so this list must follow the order of Arg's members.
  // Without a button type the box gets a single OK button.
  Arg arg{prefab,
          title,
          desc,
          btn_type.value_or(ButtonType::OkButton()),
          std::move(on_click),
          is_back_on_touch_mask};
  App::Manager::Instance()->Scene()->Add<Scene>(Layer::Scenes, std::move(arg));
}

void Scene::OnCreate(const Arg& arg) {
  mArg = arg;
  mBackIndex = mArg->mButtonType.mBackIndex;
  mOnBacked = mArg->mOnClick;
  // The prefab decides the concrete view: kGoodPrefab builds a GoodView, and the virtual Setup
  // below then reaches its override. A null view leaves mViewBase null, which the base class
  // checks for.
  auto* view = Base::View::Create<View>(mArg->mPrefab, GetTransform());
  mViewBase = view;
  if (view) {
    view->Setup(*mArg);
  }
}

// ---- View ------------------------------------------------------------------

void View::Setup(const Scene::Arg& arg) {
  if (mTitleText) {
    mTitleText->Setup(arg.mTitleText);
    // A dialog without a title leaves its title row empty.
    mTitleText->GetGameObject()->SetActive(!arg.mTitleText.empty());
  }
  if (mDescText) {
    mDescText->Setup(arg.mDescText);
  }
  FitDescription(!arg.mTitleText.empty());
  if (arg.mIsBackOnTouchMask) {
    SetupMask();
  }
  const Scene::ButtonType& type = arg.mButtonType;
  Engine::Ref<View> self(this);
  // Slot i shows entry i and answers i. For OkButton on two slots, slot 0 is shown and slot 1
  // hidden. An empty slot still uses up its index, and entries beyond the last slot are not shown.
  for (size_t i = 0; i < mButtons.size(); ++i) {
    UI::ButtonFull* button = mButtons[i].Get();
    if (!button) {
      continue;
    }
    if (i >= type.mDatas.size()) {
      button->GetGameObject()->SetActive(false);
      continue;
    }
    button->GetGameObject()->SetActive(true);
    const int idx = static_cast<int>(i);
    button->Setup(
        [self, idx] {
          if (self && self->OnClick) {
            self->OnClick(idx);
          }
        },
        type.mDatas[i].mTitleText);
    if (idx == type.mSelectedIndex) {
      UI::InputLink::SetSelectedButton(button);
    }
  }
  // Must follow the loop, since the row is laid out from the slots that are active by now.
  ArrangeButtons();
}

void GoodView::Setup(const Scene::Arg& arg) {
  View::Setup(arg);
  if (!mGoodNumText) {
    return;
  }
  // The ranking has added the marks of this list to the player's own total.
  App::Manager* hub = App::Manager::Instance();
  ::Ranking* ranking = hub ? hub->Ranking() : nullptr;
  // A missing manager, ranking or own entry ends in a total of 0.
  const RankingData* mine = ranking ? ranking->MyData() : nullptr;
  // The first call sets the starting 0, the second the total to count up to.
  mGoodNumText->SetValue(0, "{0}", true);
  mGoodNumText->SetValue(static_cast<float>(mine ? mine->good : 0), "{0}");
}

void View::FitDescription(bool has_title) {
  auto* rect =
      mDescText ? dynamic_cast<Engine::RectTransform*>(mDescText->GetTransform()) : nullptr;
  if (!rect || !mTitleText) {
    return;
  }
  // The template's layout is remembered once, so a repeated Setup grows from the original
  // rectangle and not from an already grown one.
  if (!mHasDescRect) {
    mHasDescRect = true;
    mDescPosition = rect->mAnchoredPosition;
    mDescSize = rect->mSizeDelta;
  }
  const float grow = has_title ? 0 : mTitleRoom;
  // Moving up by half the growth keeps the bottom edge in place for a centred pivot. With y 8,
  // height 138 and room 60, the centre goes to 38 and the height to 198: the bottom stays at 8 -
  // 69 = 38 - 99 = -61.
  rect->mAnchoredPosition = {mDescPosition.x, mDescPosition.y + grow * 0.5f};
  rect->mSizeDelta = {mDescSize.x, mDescSize.y + grow};
}

int View::ShownButtonCount() const {
  int count = 0;
  for (const auto& button : mButtons) {
    count += button && button->GetGameObject()->ActiveSelf() ? 1 : 0;
  }
  return count;
}

void View::ArrangeButtons() {
  std::vector<Engine::RectTransform*> shown;
  for (const auto& button : mButtons) {
    if (button && button->GetGameObject()->ActiveSelf()) {
      if (auto* rect = dynamic_cast<Engine::RectTransform*>(button->GetTransform())) {
        shown.push_back(rect);
      }
    }
  }
  const int n = static_cast<int>(shown.size());
  for (int i = 0; i < n; ++i) {
    // Two buttons 190 wide with spacing 24 give a step of 214 and centres at -107 and 107; a
    // single button lands at 0. The step uses each button's own width, so even spacing relies on
    // equal widths.
    const float step = shown[i]->mSizeDelta.x + mButtonSpacing;
    shown[i]->mAnchoredPosition.x = (i - (n - 1) * 0.5f) * step;
  }
}

// ---- InputTextDialog -------------------------------------------------------

namespace InputTextDialog {

void Scene::Open(const std::string& desc, std::function<void(int, const std::string&)> on_click,
                 const std::string& title, std::optional<CommonDialog::Scene::ButtonType> btn_type,
                 const std::string& default_text, int limit) {
  std::string text = default_text;
  // A key is resolved here, once, so the field starts with the readable text and the user edits
  // that.
  if (auto* texts = App::Manager::Instance()->Text(); texts && texts->IsExist(text)) {
    text = texts->Get(text);
  }
  Arg arg{title,
          desc,
          btn_type.value_or(CommonDialog::Scene::ButtonType::OkButton()),
          std::move(on_click),
          std::move(text),
          limit};
  App::Manager::Instance()->Scene()->Add<Scene>(Layer::Scenes, std::move(arg));
}

void Scene::OnCreate(const Arg& arg) {
  mArg = arg;
  mBackIndex = mArg->mButtonType.mBackIndex;
  mText = mArg->mDefaultText;
  Engine::Ref<Scene> self(this);
  auto on_click = mArg->mOnClick;
  // The text as it is when the answer is delivered (the field may be gone).
  mOnBacked = [self, on_click](int idx) {
    if (!on_click) {
      return;
    }
    std::string text;
    // A living view gives its current text, a scene whose view is gone gives the text saved by
    // StopControl, and a scene that is gone gives an empty string.
    if (self) {
      text = self->GetView() ? self->GetView()->Text() : self->mText;
    }
    on_click(idx, text);
  };
  mView = Base::View::Create<View>(kPrefab, GetTransform());
  mViewBase = mView.Get();
  if (mView) {
    mView->Setup(*mArg);
  }
}

void Scene::StartControl() {
  SceneBase::StartControl();
  Engine::InputField* field = mView ? mView->mInputField.Get() : nullptr;
  if (!field) {
    return;
  }
  Engine::Ref<Scene> self(this);
  // The submitted text is not used, because mOnBacked reads it from the view. Enter acts as the
  // pre-selected button: with OkCancelButton it answers 0.
  field->onSubmit = [self](const std::string&) {
    if (self && self->mArg) {
      self->OnClick(self->mArg->mButtonType.mSelectedIndex);
    }
  };
  field->ActivateInputField();
}

void Scene::StopControl() {
  if (mView) {
    // Saved while the view still exists, for an answer delivered after it is gone.
    mText = mView->Text();
    if (Engine::InputField* field = mView->mInputField.Get()) {
      // Cleared first, so nothing that deactivating the field sets off can confirm the dialog.
      field->onSubmit = {};
      field->DeactivateInputField();
    }
  }
  SceneBase::StopControl();
}

void View::Setup(const Scene::Arg& arg) {
  // mOnClick stays empty: the shared Setup does not read it, and the answer travels through the
  // scene's mOnBacked.
  CommonDialog::Scene::Arg common;
  common.mPrefab = Scene::kPrefab;
  common.mTitleText = arg.mTitleText;
  common.mDescText = arg.mDescText;
  common.mButtonType = arg.mButtonType;
  common.mIsBackOnTouchMask = true;
  CommonDialog::View::Setup(common);
  if (mInputField) {
    // The limit first: setting the text then cuts it.
    mInputField->mCharacterLimit = arg.mLimit;
    mInputField->SetText(arg.mDefaultText);
  }
}

std::string View::Text() const {
  return mInputField ? mInputField->GetText() : std::string();
}

}  // namespace InputTextDialog

}  // namespace App::Scene::CommonDialog
