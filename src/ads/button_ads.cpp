/*
 * Gates a button's action behind a free use, a cooldown or a watched ad. Setup stores the action
 * and resumes a saved lock, OnPress picks between running the action and opening the reward
 * dialog, and Update counts the lock down. All three change the lock through SetMask, which
 * rewrites the cover, mNextTime, mIsFreeNow and the saved end together. mIsFree, mSaveKey and the
 * interval have to be set before Setup, which reads them.
 */
#include "ads/button_ads.h"

#include <algorithm>

#include "ads/reward_dialog.h"
#include "core/manager.h"
#include "core/util.h"
#include "debug/command.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "online/remote_config.h"
#include "persistence/save_manager.h"
#include "ui/input_link.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"

namespace App::UI {

namespace {
std::function<int32_t()>& SharedClock() {
  static std::function<int32_t()> clock;
  return clock;
}
}  // namespace

void ButtonAds::SetClock(std::function<int32_t()> clock) {
  SharedClock() = std::move(clock);
}

int32_t ButtonAds::ClockNow() {
  return SharedClock() ? SharedClock()() : Util::GetTotalSecondsFrom2024();
}

// A clock of the button's own wins, then the shared one, then wall time; SetClock with an empty
// function goes back to wall time.
int32_t ButtonAds::Now() const {
  return mClock ? mClock() : ClockNow();
}

void ButtonAds::Setup(std::function<void()> on_click) {
  if (!mIntervalTimeByRemoteConfig.empty()) {
    const int remote = DebugUI::RemoteConfig::GetInt(mIntervalTimeByRemoteConfig);
    if (remote > 0) {
      mIntervalTime = static_cast<float>(remote);
    }
  }
  mOnAction = std::move(on_click);
  Engine::Ref<ButtonAds> self(this);
  ButtonFull::Setup([self] {
    if (self) {
      self->OnPress();
    }
  });

  auto* save = Manager::Instance()->Save();
  const auto now = static_cast<double>(Now());
  // A lock never runs longer than its interval: an end further off was measured on another
  // clock (the autopilot's game clock, a device clock set back) and counts as a whole interval.
  const double saved =
      std::min(save ? save->GetFloat(SaveKey(), 0) : 0.0, now + std::max(mIntervalTime, 0.0f));
  mNextTime = saved;
  mIsFreeNow = mIsFree && saved <= now;
  if (mIconActive) {
    mIconActive->SetActive(!mIsFree);
  }
  if (saved > now) {
    // A cooldown from an earlier visit: the badge shows and presses offer the ad.
    mIsFreeNow = true;
    SetMask(static_cast<float>(saved - now));
  } else if (mMaskImage) {
    mMaskImage->SetActive(false);
    SetInteractable(true);
  }
}

void ButtonAds::OnPress() {
  if (mIsFree && mIsFreeNow) {
    // Must run while mIsFreeNow is still true: SetMask then shows the unlock badge and lets
    // presses through the cover, so the next press can offer the ad.
    SetMask(mIntervalTime);
    mIsFreeNow = false;
    if (mOnAction) {
      mOnAction();
    }
    return;
  }
  Scene::RewardDialog::Scene::Arg arg;
  arg.mIsShowResultDialog = mIsShowResultDialog;
  arg.mTitleKeyOverwrite = mTitleKeyOverwrite;
  arg.mDescKeyOverwrite = mDescKeyOverwrite;
  Engine::Ref<ButtonAds> self(this);
  arg.mOnClosed = [self](bool watched) {
    if (!self || !watched) {
      return;
    }
    if (self->mOnAction) {
      self->mOnAction();
    }
    // The action may have destroyed the button.
    if (!self) {
      return;
    }
    // A free button gets its free use back at once; any other starts its cooldown, and with
    // mIsFreeNow false the cover blocks presses until the end.
    self->SetMask(self->mIsFree ? 0 : self->mIntervalTime);
    InputLink::SetSelectedButton(self.Get());
  };
  Scene::RewardDialog::Scene::Open(std::move(arg));
}

void ButtonAds::SetMask(float interval) {
  // Zero is left alone, since it means clearing the lock.
  if (interval > 0 && Command::GetBool(kCmdNoWait)) {
    interval = 1;
  }
  // The value from before the call decides how the cover behaves; the member is recomputed further
  // down. A free button with an interval of 300, pressed at 1000, ends with mNextTime 1300 and
  // mIsFreeNow false, yet stays interactable.
  const bool was_free_now = mIsFreeNow;
  if (mFreeUnlockIconActive) {
    mFreeUnlockIconActive->SetActive(was_free_now);
  }
  const bool cover = interval > 0;
  if (mMaskImage) {
    if (auto* image = mMaskImage->GetComponent<Engine::Image>()) {
      image->mRaycastTarget = !was_free_now;  // the cover catches presses
    }
    mMaskImage->SetActive(cover);
  }
  const auto now = static_cast<double>(Now());
  // Zero stands for no lock and makes Update return at once.
  mNextTime = cover ? now + interval : 0;
  mIsFreeNow = mIsFree && mNextTime <= now;
  if (auto* save = Manager::Instance()->Save()) {
    save->Set(SaveKey(), static_cast<float>(mNextTime));
  }
  SetInteractable(!cover || was_free_now);
}

bool ButtonAds::IsCoverShown() const {
  return mMaskImage && mMaskImage->ActiveSelf();
}

bool ButtonAds::IsPressable() const {
  if (!IsCoverShown()) {
    return true;
  }
  const auto* image = mMaskImage->GetComponent<Engine::Image>();
  return image && !image->mRaycastTarget;
}

void ButtonAds::Update() {
  if (mNextTime <= 0) {
    return;
  }
  const double remaining = mNextTime - static_cast<double>(Now());
  if (mTimeText) {
    mTimeText->Setup(Util::SecToTimeString(static_cast<int>(remaining)));
  }
  // Strictly below zero: with an end of 1300 the text reads zero at 1300 and the lock clears at
  // 1301. SetMask(0) zeroes mNextTime, so this happens once per lock.
  if (remaining < 0) {
    SetMask(0);
  }
}

// ---- template ---------------------------------------------------------------------

namespace {

Engine::GameObject* BuildButtonAds(Engine::Transform* parent) {
  ButtonFull* full =
      Style::AddButtonFullAs("ButtonAds", parent, {0, 0}, {220, 72}, Style::kButtonPrimary, 26,
                             [](Engine::GameObject* go) { return go->AddComponent<ButtonAds>(); });
  auto* button = static_cast<ButtonAds*>(full);
  auto* rect = static_cast<Engine::RectTransform*>(button->GetTransform());

  // The ad badge in the top-right corner.
  auto* badge = Style::AddRect("AdsIcon", rect, {1, 1}, {1, 1}, {-8, -8}, {40, 24});
  Style::AddRounded(badge, Style::kGood, 6);
  Style::AddText(Style::AddStretched("Text", badge),
                 {14, Style::kPanelDeep, Engine::TextAnchor::MiddleCenter, true}, "AD");
  button->mIconActive = badge->GetGameObject();

  // The cooldown cover with the unlock badge in its top-left corner and the time below the
  // badge's row (shrinking to fit a small button).
  constexpr float kBadgeRow = 20;  // the unlock badge's lower edge below the cover's top
  auto* cover = Style::AddStretched("Mask", rect);
  Style::AddRounded(cover, Style::kPanelDeep.WithAlpha(0.82f), 14);
  // The 20 taken off the height all goes at the top, as the centre moves down by 10; on a 72 high
  // button 52 remain for the time.
  auto* time =
      Style::AddRect("Time", cover, {0, 0}, {1, 1}, {0, -kBadgeRow * 0.5f}, {-8, -kBadgeRow});
  button->mTimeText =
      Style::AddText(time, {26, Style::kText, Engine::TextAnchor::MiddleCenter, true});
  if (Engine::Text* text = button->mTimeText->mText.Get()) {
    text->mResizeTextForBestFit = true;
    text->mResizeTextMinSize = 14;
    text->mResizeTextMaxSize = 26;
  }
  // The centre lies 8 below the cover's top and half the height is 12, which gives the 20 of
  // kBadgeRow.
  auto* unlock = Style::AddRect("FreeUnlock", cover, {0, 1}, {0, 1}, {30, -8}, {52, 24});
  Style::AddRounded(unlock, Style::kGood, 6);
  Style::AddText(Style::AddStretched("Text", unlock),
                 {13, Style::kPanelDeep, Engine::TextAnchor::MiddleCenter, true}, "AD");
  button->mFreeUnlockIconActive = unlock->GetGameObject();
  button->mMaskImage = cover->GetGameObject();
  unlock->GetGameObject()->SetActive(false);
  cover->GetGameObject()->SetActive(false);
  return button->GetGameObject();
}

}  // namespace

void RegisterButtonAdsTemplate() {
  Engine::AssetStore::Instance().RegisterTemplate(ButtonAds::kAddress, BuildButtonAds);
}

}  // namespace App::UI
