/*
 * Offers the player a rewarded ad and reports the outcome through the callback given to Open.
 * RegisterTemplates must run first, because it ties the prefab name to the builder that creates
 * and wires the view. One press decides: cancel closes the dialog and reports false, while
 * watching starts the ad. The ad's callback only sets flags; Update picks them up, stops the Scene
 * time factor and closes the dialog. The report follows after closing and, where asked for, after
 * a confirmation.
 */
#include "ads/reward_dialog.h"

#include <cmath>

#include "ads/ads_manager.h"
#include "core/manager.h"
#include "core/time_scale.h"
#include "core/util.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "persistence/user.h"
#include "resources/text_manager.h"
#include "scene/dialog_template.h"
#include "scene/scene_manager.h"
#include "ui/button.h"
#include "ui/image_base.h"
#include "ui/input_link.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"

namespace App::Scene::RewardDialog {

namespace {

// Looked up at each use and possibly null, so the callers test it.
App::TimeScale* Scale() {
  return App::Manager::Instance()->TimeScale();
}

}  // namespace

void Scene::Open(Arg arg) {
  App::Manager::Instance()->Scene()->Add<Scene>(Layer::Scenes, std::move(arg));
}

void Scene::OnCreate(const Arg& arg) {
  // Stored first, because the OnCreate() below passes mArg to the view.
  mArg = arg;
  OnCreate();
}

void Scene::OnCreate() {
  mView = Base::View::Create<View>(kPrefab, GetTransform());
  mViewBase = mView.Get();
  if (mView) {
    const auto* ads = App::Manager::Instance()->Ads();
    // Without an ad manager the dialog uses the normal ad wording, as if ads were enabled.
    mView->Setup(mArg, !ads || ads->IsEnable());
    mView->SetupMask();
  }
}

void Scene::StartControl() {
  UI::InputLink::SetEnableSelect(true);
  if (!mView) {
    return;
  }
  Engine::Ref<Scene> self(this);
  // Connected only here, so a button pressed before control starts finds OnClick empty and does
  // nothing. The weak check covers a scene destroyed before the handler runs.
  mView->OnClick = [self](int idx) {
    if (self) {
      self->OnButton(idx);
    }
  };
  // The back action and a tap outside both mean cancel.
  mView->OnClickMask = [self] {
    if (self) {
      self->OnButton(1);
    }
  };
  UI::InputLink::SetBackAction(this, [self] {
    if (self) {
      self->OnButton(1);
    }
  });
}

void Scene::OnButton(int idx) {
  if (mIsPressed) {
    return;
  }
  // Nothing sets this back, so a double press, or a press followed by the back action, cannot
  // start two closings or two ads.
  mIsPressed = true;
  StopControl();
  Engine::Ref<Scene> self(this);
  if (idx == 1) {
    // Copied out because the function runs after closing, when the scene may no longer exist.
    auto on_closed = mArg.mOnClosed;
    App::Manager::Instance()->Scene()->Back(this, {}, [on_closed] {
      if (on_closed) {
        on_closed(false);
      }
    });
    return;
  }
  App::Manager::Instance()->Ads()->Show(
      Ads::Manager::Type::Reward,
      [self](bool ok) {
        // Only records the outcome; closing is left to Update. If the scene is already gone, the
        // result is dropped.
        if (self) {
          self->mAdsResult = ok;
          self->mIsFinishAds = true;
        }
      },
      false, false);
}

void Scene::Update() {
  if (!mIsFinishAds) {
    return;
  }
  // Cleared first so that later updates do not close the dialog a second time.
  mIsFinishAds = false;
  APP_TRACE("FinishAds suc:" + std::string(mAdsResult ? "True" : "False"));
  if (auto* scale = Scale()) {
    // Stopped before closing begins, so no Scene time passes between the ad and the report. Both
    // ways out below go through report, which resets it.
    scale->Set(App::TimeScale::Type::Scene, 0);
  }
  // Local copies, since the function given to Back must not depend on this scene still existing.
  const bool watched = mAdsResult;
  const Arg arg = mArg;
  App::Manager::Instance()->Scene()->Back(this, {}, [watched, arg] {
    auto report = [arg](bool result) {
      // Reset before the caller is told, so its callback already runs with the Scene factor
      // restored.
      if (auto* scale = Scale()) {
        scale->Reset(App::TimeScale::Type::Scene);
      }
      if (arg.mOnClosed) {
        arg.mOnClosed(result);
      }
    };
    if (!watched || !arg.mIsShowResultDialog) {
      report(watched);
      return;
    }
    // Game time stays stopped until the confirmation is closed.
    const std::string desc = App::Manager::Instance()->Text()->Format("reward_earn_desc", 0);
    // The button index is ignored: the ad was watched, so the result is true.
    CommonDialog::Scene::Open(
        desc, [report](int) { report(true); }, "#reward_earn_title",
        CommonDialog::Scene::ButtonType::OkButton(), CommonDialog::Scene::kDefaultPrefab, true);
  });
}

// ---- View -------------------------------------------------------------------------

void View::Setup(const Scene::Arg& arg, bool ads_enabled) {
  if (mTitleText) {
    mTitleText->Setup("#reward_dialog_title");
  }
  if (mDescText) {
    mDescText->Setup("#reward_dialog_desc");
  }
  // Later Setup calls replace earlier ones, so the order ranks the texts: defaults first, then the
  // no-ads wording, then the caller's overrides, which win over both.
  if (!ads_enabled) {
    if (mDescText) {
      mDescText->Setup("#reward_dialog_desc_noads");
    }
    if (mAdsIcon) {
      mAdsIcon->Setup(1);
    }
  }
  if (mTitleText && !arg.mTitleKeyOverwrite.empty()) {
    mTitleText->Setup(arg.mTitleKeyOverwrite);
  }
  if (mDescText && !arg.mDescKeyOverwrite.empty()) {
    mDescText->Setup(arg.mDescKeyOverwrite);
  }
  if (mCoinText) {
    const auto* user = App::Manager::Instance()->User();
    mCoinText->Setup(std::to_string(user ? user->Coin() : 0));
  }
  const char* captions[] = {"#reward_dialog_watch", "#common_cancel"};
  Engine::Ref<View> self(this);
  // Bounded by the two captions as well as by the buttons, so further buttons would get neither
  // text nor handler.
  for (size_t i = 0; i < mButtons.size() && i < 2; ++i) {
    if (!mButtons[i]) {
      continue;
    }
    const int idx = static_cast<int>(i);
    mButtons[i]->Setup(
        [self, idx] {
          if (self && self->OnClick) {
            self->OnClick(idx);
          }
        },
        captions[i]);
  }
  if (!mButtons.empty() && mButtons[0]) {
    UI::InputLink::SetSelectedButton(mButtons[0].Get());
  }
}

// ---- template ---------------------------------------------------------------------

namespace {

namespace Style = UI::Style;

// 96x96 icons: a play mark for "watch an ad", a check for "free now".
std::shared_ptr<Engine::Sprite> MakeIcon(bool free) {
  auto texture = std::make_shared<Engine::Texture>();
  constexpr int kSize = 96;
  texture->width = texture->height = kSize;
  texture->pixels.resize(kSize * kSize * 4);
  const Engine::Color ring = free ? Style::kGaugeFill : Style::kGood;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Maps pixel centres to the range -1 to 1: column 0 gives about -0.995 and column 95 about
      // 0.995.
      const float px = (x + 0.5f) / kSize * 2 - 1;
      const float py = (y + 0.5f) / kSize * 2 - 1;
      const float r = std::sqrt(px * px + py * py);
      // Softens the disc's edge over one pixel: alpha is 1 up to a radius of about 0.959 and
      // reaches 0 at 0.98.
      float alpha = std::clamp((0.98f - r) * kSize * 0.5f, 0.0f, 1.0f);
      bool mark = false;
      if (free) {
        // A check: two strokes.
        auto stroke = [&](float ax, float ay, float bx, float by) {
          const float dx = bx - ax, dy = by - ay;
          // Finds the nearest point on the segment, with 0 and 1 as its ends. The clamp keeps the
          // stroke from running on as an endless line and rounds its ends.
          const float t =
              std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
          const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
          return std::sqrt(ex * ex + ey * ey) < 0.1f;
        };
        mark = stroke(-0.45f, 0.0f, -0.12f, -0.35f) || stroke(-0.12f, -0.35f, 0.48f, 0.35f);
      } else {
        // A play triangle pointing right.
        mark = px > -0.28f && px < 0.42f && std::abs(py) < (0.42f - px) * 0.62f;
      }
      const Engine::Color c = mark ? Style::kPanelDeep : ring;
      const Engine::Color32 c8 = c.ToRGBA8();
      // Four bytes per pixel, row by row: pixel (1, 1) starts at (96 + 1) * 4 = 388.
      uint8_t* p = &texture->pixels[(y * kSize + x) * 4];
      p[0] = c8.r;
      p[1] = c8.g;
      p[2] = c8.b;
      p[3] = static_cast<uint8_t>(255 * alpha);
    }
  }
  return Engine::Sprite::FromTexture(free ? "free" : "ad", texture);
}

Engine::GameObject* BuildRewardDialog(Engine::Transform* parent) {
  using namespace CommonDialog::Template;
  Engine::RectTransform* root = AddRoot("RewardDialog", parent);
  auto* view = root->GetGameObject()->AddComponent<View>();
  view->mMask = AddMask(root);
  Engine::RectTransform* panel = AddPanel(root, {460, 420});
  view->mTitleText = AddTitle(panel, 46);
  auto* icon_rect = Style::AddRect("AdsIcon", panel, {0.5f, 1}, {0.5f, 1}, {0, -150}, {96, 96});
  auto* icon_image = icon_rect->GetGameObject()->AddComponent<Engine::Image>();
  icon_image->mRaycastTarget = false;
  auto* icon = icon_rect->GetGameObject()->AddComponent<UI::ImageBase>();
  icon->mImage = icon_image;
  // The order matters: View::Setup picks index 1 when ads are disabled.
  icon->mSprites = {MakeIcon(false), MakeIcon(true)};
  icon->Setup(0);
  view->mAdsIcon = icon;
  view->mDescText = AddDesc(panel, 210, 104);
  view->mButtons = AddButtons(panel);
  // Watch on the left (the pre-selected one), cancel on the right.
  for (size_t i = 0; i < view->mButtons.size(); ++i) {
    auto* rect = static_cast<Engine::RectTransform*>(view->mButtons[i]->GetTransform());
    rect->mAnchoredPosition.x = i == 0 ? -107.0f : 107.0f;
  }
  AddAnimations(root, panel, view);
  root->GetGameObject()->SetActive(true);
  return root->GetGameObject();
}

}  // namespace

void RegisterTemplates() {
  Manager::RegisterSceneType<Scene>();
  Engine::AssetStore::Instance().RegisterTemplate(Scene::kPrefab, BuildRewardDialog);
}

}  // namespace App::Scene::RewardDialog
