/*
 * Feeds the score texts and the time widget from the mission counters. A listener on the followed
 * Stats calls OnChangeStats, which writes both scores and hands whole seconds to the count-up
 * widget; that widget's value callback then calls OnChangeTime for the red text and the ticks.
 * Subscribe and Unsubscribe run as the component is enabled and disabled, and share the record of
 * whose counters are followed.
 */
#include "mission/top_score.h"

#include <string>

#include "core/util.h"
#include "engine/math/color.h"
#include "mission/current_mission.h"
#include "mission/stats.h"
#include "mission/subtitle_text.h"
#include "ui/radio_priority.h"
#include "ui/text_widgets.h"
#include "ui/widget_sound.h"

namespace Game {

namespace {
constexpr int kCountdownFrom = 10;  // seconds shown
constexpr Engine::Color kCountdownRed{1, 0, 0, 1};
}  // namespace

void TopScore::Awake() {
  if (App::UI::TextCountup* time = mTextCountup.Get()) {
    // The callback looks the component up through a Ref on each call, so it does nothing once the
    // component is gone.
    Engine::Ref<TopScore> self(this);
    time->OnChangeValue = [self](float value) {
      if (TopScore* top = self.Get()) {
        top->OnChangeTime(value);
      }
    };
  }
}

void TopScore::OnEnable() {
  Subscribe();
}

void TopScore::OnDisable() {
  Unsubscribe();
}

void TopScore::Bind(Stats* stats) {
  Unsubscribe();
  mBound = stats;
  // Set even for null stats, so that Bind(nullptr) does not fall back to the current mission.
  mIsBound = true;
  if (IsActiveAndEnabled()) {
    Subscribe();
  }
}

void TopScore::Subscribe() {
  if (mStats) {
    return;
  }
  Stats* stats = mBound;
  Engine::Behaviour* mission = mIsBound ? nullptr : CurrentMission();
  if (mission) {
    stats = CurrentStats();
  }
  mStatsOwner = mission;
  mIsOwned = mission != nullptr;
  if (!stats) {
    return;
  }
  mStats = stats;
  Engine::Ref<TopScore> self(this);
  mListener = stats->AddListener([self](const Stats& s) {
    if (TopScore* top = self.Get()) {
      top->OnChangeStats(s);
    }
  });
}

void TopScore::Unsubscribe() {
  // mIsOwned tells "never had an owner" from "the owner is gone". In the second case the counters
  // went with it, so mStats must not be touched.
  if (mStats && (!mIsOwned || mStatsOwner)) {
    mStats->RemoveListener(mListener);
  }
  mStats = nullptr;
  mStatsOwner.Reset();
  mIsOwned = false;
  mListener = 0;
}

void TopScore::OnChangeStats(const Stats& stats) {
  if (App::UI::TextBase* score = mScore1p.Get()) {
    score->Setup(std::to_string(stats.Score()));
  }
  if (App::UI::TextBase* top = mTopScore.Get()) {
    top->Setup(std::to_string(stats.TopScore()));
  }
  if (App::UI::TextCountup* time = mTextCountup.Get()) {
    const int seconds = static_cast<int>(stats.Time());
    // Only a rise above the rolling target animates (the mission's first
    // value); the countdown itself is shown as it is.
    const bool is_direct = seconds <= time->TargetValue();
    time->SetValue(static_cast<float>(seconds), "{0}", is_direct);
  }
}

void TopScore::OnChangeTime(float value) {
  // Truncated, so 10.9 already counts as 10 while 11.0 is still outside the countdown.
  const int shown = static_cast<int>(value);
  if (shown > kCountdownFrom) {
    return;
  }
  if (IsEnableCountdownRed && !mIsRed) {
    mIsRed = true;
    if (App::UI::TextCountup* time = mTextCountup.Get(); time && time->mText) {
      time->mText->SetColor(kCountdownRed);
    }
  }
  if (IsEnableCountdownSE) {
    ++mTicks;
    App::UI::PlaySe(mCountdownSE);
    if (shown == kCountdownFrom) {
      SubtitleText::TalkAllyXorOperator("timeup", static_cast<int>(App::UI::RadioPriority::Middle),
                                        10.0f);
    }
  }
}

}  // namespace Game
