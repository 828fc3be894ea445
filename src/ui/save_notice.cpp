/*
 * Builds a hidden warning band on its own overlay canvas, then polls the save manager every frame
 * to decide whether to show it. A non-empty notice opens an episode, which shows the band and sets
 * its hide time. The band goes at that time or once the notice is empty, whichever comes first.
 * The episode flag outlasts the band, so a failure that simply continues does not bring it back.
 */
#include "ui/save_notice.h"

#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "persistence/save_manager.h"
#include "resources/text_manager.h"
#include "ui/ui_style.h"

namespace App::UI {

SaveNotice* SaveNotice::Create(Engine::Transform* parent) {
  auto* go = Engine::GameObject::Create<Engine::RectTransform>("SaveNotice", parent);
  auto* canvas = go->AddComponent<Engine::Canvas>();
  canvas->mRenderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
  canvas->mSortingOrder = 29000;  // under the fade only

  auto* band = Engine::GameObject::Create<Engine::RectTransform>("Band", go->GetTransform());
  auto* rect = static_cast<Engine::RectTransform*>(band->GetTransform());
  rect->mAnchorMin = {0.0f, 1.0f};
  rect->mAnchorMax = {1.0f, 1.0f};
  rect->mPivot = {0.5f, 1.0f};
  // The anchors span the parent's top edge, so a width of 0 means full width and 120 is the
  // height.
  rect->mSizeDelta = {0.0f, 120.0f};
  auto* back = band->AddComponent<Engine::Image>();
  back->mColor = Engine::Color(0.45f, 0.05f, 0.05f, 0.85f);
  back->mRaycastTarget = false;

  auto* label_go = Engine::GameObject::Create<Engine::RectTransform>("Label", band->GetTransform());
  auto* label_rect = static_cast<Engine::RectTransform*>(label_go->GetTransform());
  label_rect->SetFullStretch();
  label_rect->mSizeDelta = {-40.0f, -16.0f};
  auto* label = label_go->AddComponent<Engine::Text>();
  label->mFontSize = 30;
  label->mAlignment = Engine::TextAnchor::MiddleCenter;
  label->mColor = Style::kText;
  label->mRaycastTarget = false;
  // Only the band is switched off. The component sits on the canvas object above it, which stays
  // active so that Update can run.
  band->SetActive(false);

  auto* notice = go->AddComponent<SaveNotice>();
  notice->mBand = band;
  notice->mLabel = label;
  return notice;
}

bool SaveNotice::IsShown() const {
  return mBand && mBand->ActiveSelf();
}

void SaveNotice::Update() {
  auto* hub = Manager::Instance();
  auto* save = hub ? hub->Save() : nullptr;
  if (!save || !mBand) {
    return;
  }
  // Unscaled time lets the band expire even while the game is paused.
  const float now = Engine::Time::unscaledTime();
  const bool failing = !save->Notice().empty();
  if (failing && !mInEpisode) {
    mInEpisode = true;
    mHideAt = now + kShowSeconds;
    if (mLabel) {
      auto* text = hub->Text();
      mLabel->mText = text ? text->Get(kTextKey) : std::string(kTextKey);
    }
    mBand->SetActive(true);
  } else if (!failing && mInEpisode) {
    mInEpisode = false;
    mBand->SetActive(false);
  }
  if (IsShown() && now >= mHideAt) {
    mBand->SetActive(false);
  }
}

}  // namespace App::UI
