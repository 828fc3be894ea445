/*
 * Follows a reward from the player's press to its effect, through the reward dialog, the ad button
 * with its cooldown, and the continue offered after a game over. RewardTest opens the dialog,
 * presses its buttons and collects its reports. The button tests add a settable clock and a
 * settings file, so cooldowns can be run through and carried over a relaunch. The continue tests
 * start a real sortie, lose it and check where the game goes next. Where the ad itself does not
 * matter, the NoAds command makes it succeed at once, without a creative.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ads/button_ads.h"
#include "ads/reward_dialog.h"
#include "ads_fixture.h"
#include "core/time_scale.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "mission/game_manager.h"
#include "mission/game_scene.h"
#include "resources/loader.h"
#include "resources/text_manager.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"
#include "ui/image_base.h"
#include "ui/input_link.h"
#include "ui/text_widgets.h"

namespace {

using App::Scene::Layer;
using RewardScene = App::Scene::RewardDialog::Scene;
using Type = App::TimeScale::Type;

class RewardTest : public Testing::AdsFixture {
 protected:
  App::Scene::Base::Scene* Top() const {
    return App::Manager::Instance()->Scene()->GetCurrentScene(Layer::Scenes);
  }
  // Null whenever another scene is on top, so tests use it both to wait for the dialog and to see
  // that it has closed.
  RewardScene* Dialog() const { return dynamic_cast<RewardScene*>(Top()); }
  App::Scene::CommonDialog::Scene* Confirmation() const {
    return dynamic_cast<App::Scene::CommonDialog::Scene*>(Top());
  }
  // With this on, a request counts as a watched ad straight away, so no creative has to be closed.
  static void SetNoAds(bool on) {
    App::Command::Value value;
    value.mValues[""] = on ? "true" : "false";
    App::Command::Execute(App::Ads::Manager::kCmdNoAds, value);
  }
  // Opens the dialog and records its one report.
  void Open(bool show_result) {
    RewardScene::Arg arg;
    arg.mIsShowResultDialog = show_result;
    // Each report is appended, so comparing the whole vector with one value also catches a second
    // report.
    arg.mOnClosed = [this](bool watched) { mReports.push_back(watched); };
    RewardScene::Open(arg);
    ASSERT_TRUE(StepUntil([this] { return Dialog() != nullptr; }, 120));
    ASSERT_TRUE(WaitIdle());
  }
  // Button 0 asks for the ad and button 1 cancels. A failed ASSERT here leaves only this helper;
  // the calling test goes on.
  void Press(int idx) {
    ASSERT_NE(Dialog(), nullptr);
    ASSERT_TRUE(Dialog()->GetView()->OnClick);
    Dialog()->GetView()->OnClick(idx);
  }
  App::TimeScale* Scale() const { return App::Manager::Instance()->TimeScale(); }
  // The Scene factor holds game time (a reset factor reads as unset, -1).
  bool GameTimeStopped() const { return Scale()->Get(Type::Scene) == 0; }

  std::vector<bool> mReports;
};

// ---- the reward dialog ------------------------------------------------------------

TEST_F(RewardTest, CancelReportsFalseWithoutTouchingGameTime) {
  // The factor is compared with its earlier value, not with 1, because an unset factor reads as
  // -1.
  const float before = Scale()->Get(Type::Scene);
  Open(true);
  Press(1);
  ASSERT_TRUE(StepUntil([this] { return !mReports.empty(); }, 120));
  EXPECT_EQ(mReports, std::vector<bool>{false});
  EXPECT_EQ(Scale()->Get(Type::Scene), before);
  EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(RewardTest, BackKeyAndTapOutsideMeanCancel) {
  Open(true);
  // Two ways of cancelling arrive one frame apart, the second while the first is still closing the
  // dialog. Together they must give one report.
  ASSERT_TRUE(App::UI::InputLink::InvokeBack());
  Step();
  Dialog()->GetView()->OnClickMask ? Dialog()->GetView()->OnClickMask() : void();
  ASSERT_TRUE(StepUntil([this] { return !mReports.empty(); }, 120));
  // Sixty more frames give a wrong second report time to show up.
  Step(60);
  EXPECT_EQ(mReports, std::vector<bool>{false});  // reported once
}

TEST_F(RewardTest, WatchedAdWithoutConfirmationReportsTrueOnceClosed) {
  // Opened without the result dialog, so the report comes right after the ad and game time must be
  // running again by then.
  Open(false);
  Press(0);
  ASSERT_TRUE(CloseCreative(true));
  ASSERT_TRUE(StepUntil([this] { return !mReports.empty(); }, 120));
  EXPECT_EQ(mReports, std::vector<bool>{true});
  EXPECT_EQ(Confirmation(), nullptr);
  EXPECT_FALSE(GameTimeStopped());
}

TEST_F(RewardTest, SkippedAdReportsFalse) {
  Open(true);
  Press(0);
  // Closes the creative before its countdown has ended, which does not earn the reward.
  ASSERT_TRUE(CloseCreative(false));
  ASSERT_TRUE(StepUntil([this] { return !mReports.empty(); }, 120));
  EXPECT_EQ(mReports, std::vector<bool>{false});
  EXPECT_FALSE(GameTimeStopped());
}

TEST_F(RewardTest, ConfirmationKeepsGameTimeStoppedUntilItCloses) {
  SetNoAds(true);
  Open(true);
  Press(0);
  ASSERT_TRUE(StepUntil([this] { return Confirmation() != nullptr; }, 120));
  ASSERT_TRUE(WaitIdle());
  // The ad has already succeeded here, but the report is held back until the confirmation is
  // closed. The caller therefore does not resume play behind an open dialog.
  EXPECT_TRUE(mReports.empty());
  EXPECT_TRUE(GameTimeStopped());
  EXPECT_EQ(Confirmation()->GetArg()->mTitleText, "#reward_earn_title");
  Confirmation()->OnClick(0);
  ASSERT_TRUE(StepUntil([this] { return !mReports.empty(); }, 120));
  EXPECT_EQ(mReports, std::vector<bool>{true});
  EXPECT_FALSE(GameTimeStopped());
}

TEST_F(RewardTest, WithoutConsentTheAdFails) {
  mConsentAnswer = static_cast<int>(App::Ads::ConsentForm::Answer::Refused);
  // SetUp has already built the application with consent given, so the refusal needs a restart to
  // be read.
  Restart();
  Open(false);
  Press(0);
  ASSERT_TRUE(StepUntil([this] { return !mReports.empty(); }, 120));
  EXPECT_EQ(mReports, std::vector<bool>{false});
}

TEST_F(RewardTest, AdvertisingOffSaysNoAdIsNeeded) {
  // Cleared before the dialog opens, since the text and the icon are checked as soon as it is up.
  Ads()->mIsEnable = false;
  Open(false);
  auto* view = Dialog()->GetView();
  EXPECT_EQ(view->mDescText->mText->mText,
            App::Manager::Instance()->Text()->Get("reward_dialog_desc_noads"));
  // The second sprite of the icon stands for the case without an ad.
  EXPECT_EQ(view->mAdsIcon->Image()->mSprite, view->mAdsIcon->mSprites[1]);
  Press(0);
  ASSERT_TRUE(StepUntil([this] { return !mReports.empty(); }, 120));
  // With advertising off the press is rewarded like a watched ad, and no creative has to be
  // closed.
  EXPECT_EQ(mReports, std::vector<bool>{true});
}

// ---- the ad button ----------------------------------------------------------------------

class ButtonAdsTest : public RewardTest {
 protected:
  // The store has to be ready before the base SetUp, which hands it to the application. The
  // command needs a running application and so comes after.
  void SetUp() override {
    mPath = TempPath("prefs.sqlite");
    std::filesystem::remove(mPath);
    mNextStore = Engine::PrefStore::OpenFile(mPath);
    RewardTest::SetUp();
    SetNoAds(true);  // a watched ad at once
  }
  // A button on the title; `free` buttons have one free use.
  App::UI::ButtonAds* MakeButton(bool free, float interval = 300) {
    Engine::GameObject* go = App::Loader::Manager::Instantiate(
        App::UI::ButtonAds::kAddress, Top()->GetTransform(), Engine::Vector3::Zero());
    auto* button = go ? go->GetComponent<App::UI::ButtonAds>() : nullptr;
    EXPECT_NE(button, nullptr);
    button->mIsFree = free;
    button->mIntervalTime = interval;
    button->mSaveKey = "test_button";
    button->mIsShowResultDialog = false;
    // The clock reads mNow through the fixture, so a test moves time for an existing button by
    // changing that member.
    button->mClock = [this] { return mNow; };
    // Called after the fields are set: it looks up the saved end time under mSaveKey, and the
    // cover is already right when it returns, before any frame is stepped.
    button->Setup([this] { mActions++; });
    return button;
  }
  // Uses the button as a player would and accepts the ad if one is offered. A free use opens no
  // dialog: the 30 frame wait then runs out and the helper returns.
  void PressButton(App::UI::ButtonAds* button) {
    ASSERT_TRUE(button->IsPressable());
    button->Invoke();
    StepUntil([this] { return Dialog() != nullptr; }, 30);
    WaitIdle();
    if (Dialog()) {
      Press(0);
      StepUntil([this] { return Dialog() == nullptr; }, 120);
      WaitIdle();
    }
  }
  // Flushes before the file is opened again, or the cooldown just written could be missing from
  // the new store. Buttons made before this call are gone with the old application.
  void Relaunch() {
    App::Manager::Instance()->Save()->Flush();
    mNextStore = Engine::PrefStore::OpenFile(mPath);
    Restart();
    SetNoAds(true);
  }
  // Tells whether a press offers an ad, and cancels the offer so that nothing is earned. A free
  // press is not undone: it runs the action and gives false.
  bool DialogOpened(App::UI::ButtonAds* button) {
    button->Invoke();
    const bool opened = StepUntil([this] { return Dialog() != nullptr; }, 30);
    WaitIdle();
    if (opened) {
      Press(1);
      StepUntil([this] { return Dialog() == nullptr; }, 120);
      WaitIdle();
    }
    return opened;
  }

  std::filesystem::path mPath;
  int32_t mNow = 100000000;
  int mActions = 0;
};

TEST_F(ButtonAdsTest, FreeButtonWorksOnceThenItsCooldownOffersAnAd) {
  auto* button = MakeButton(true);
  EXPECT_FALSE(button->IsCoverShown());
  EXPECT_FALSE(button->mIconActive->ActiveSelf());
  PressButton(button);
  EXPECT_EQ(mActions, 1);
  EXPECT_TRUE(button->IsCoverShown());
  EXPECT_TRUE(button->mFreeUnlockIconActive->ActiveSelf());
  // The cooldown counts from the moment of the press: 100000000 + 300.
  EXPECT_EQ(button->NextTime(), mNow + 300.0);
  Step();
  EXPECT_EQ(button->mTimeText->mText->mText, " 5:00");

  // During the cooldown a press offers the ad; watching it acts and frees the button.
  PressButton(button);
  // The ad bought a second action and also ended the cooldown, so the next use is free again and
  // the end time is back at 0.
  EXPECT_EQ(mActions, 2);
  EXPECT_FALSE(button->IsCoverShown());
  EXPECT_TRUE(button->IsFreeNow());
  EXPECT_EQ(button->NextTime(), 0.0f);
}

TEST_F(ButtonAdsTest, AdOnlyButtonLocksAfterTheAdUntilTheCooldownEnds) {
  auto* button = MakeButton(false, 60);
  EXPECT_TRUE(button->mIconActive->ActiveSelf());
  PressButton(button);
  EXPECT_EQ(mActions, 1);
  EXPECT_TRUE(button->IsCoverShown());
  EXPECT_FALSE(button->IsPressable());
  // 59 of the 60 seconds have passed, so the button is still locked and shows one second. The 2 s
  // added further down bring it to 61, just past the end.
  mNow += 59;
  Step();
  EXPECT_FALSE(button->IsPressable());
  EXPECT_EQ(button->mTimeText->mText->mText, " 0:01");
  mNow += 2;
  Step();
  EXPECT_FALSE(button->IsCoverShown());
  EXPECT_TRUE(button->IsPressable());
  EXPECT_TRUE(DialogOpened(button));  // the next use needs an ad again
  // Still 1, because the helper cancelled the ad it was offered.
  EXPECT_EQ(mActions, 1);
}

TEST_F(ButtonAdsTest, CancelledAdDoesNothing) {
  auto* button = MakeButton(false, 60);
  EXPECT_TRUE(DialogOpened(button));
  EXPECT_EQ(mActions, 0);
  // A cancelled ad must not start the cooldown either, or the player would be locked out for
  // nothing.
  EXPECT_FALSE(button->IsCoverShown());
}

TEST_F(ButtonAdsTest, LockTimeSurvivesARestart) {
  auto* button = MakeButton(true);
  PressButton(button);
  ASSERT_EQ(mActions, 1);
  const double saved = button->NextTime();

  Relaunch();
  mNow += 100;  // the game was closed for 100 s
  auto* again = MakeButton(true);
  // The saved float keeps whole seconds since 2024 to within 8 s until 2028.
  EXPECT_NEAR(again->NextTime(), saved, 8);
  // Only the saved end time can bring the cover back here, as this button was created after the
  // relaunch and has not been pressed.
  EXPECT_TRUE(again->IsCoverShown());
  EXPECT_TRUE(again->mFreeUnlockIconActive->ActiveSelf());
  EXPECT_TRUE(again->IsPressable());  // offers the ad
  Step();
  // 300 - 100 leaves 200 s, shown as 3:20. The saved float may move the end by a few seconds, so
  // only the minutes are compared.
  EXPECT_EQ(again->mTimeText->mText->mText.substr(0, 3), " 3:");
  EXPECT_TRUE(DialogOpened(again));
  EXPECT_EQ(mActions, 1);  // the cancelled ad ran nothing
}

struct PastCase {
  const char* name;
  bool free;
};

class ButtonAdsPastTest : public ButtonAdsTest, public ::testing::WithParamInterface<PastCase> {};

TEST_P(ButtonAdsPastTest, SavedEndInThePastLeavesNoCover) {
  // The key is "ButtonAds" followed by the button's mSaveKey. Floats of this size are 8 apart, so
  // 99999990 is stored as 99999992, which is still 8 s in the past.
  App::Manager::Instance()->Save()->Set("ButtonAdstest_button", static_cast<float>(mNow - 10));
  auto* button = MakeButton(GetParam().free);
  EXPECT_FALSE(button->IsCoverShown());
  EXPECT_EQ(button->IsFreeNow(), GetParam().free);
  // A free button acts on the press without a dialog, which gives one action. An ad-only button
  // opens the dialog, the helper cancels it, and the count stays 0.
  EXPECT_EQ(DialogOpened(button), !GetParam().free);
  EXPECT_EQ(mActions, GetParam().free ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ButtonAdsPastTest,
                         ::testing::Values(PastCase{"Free", true}, PastCase{"AdOnly", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An end further off than the interval was written on another clock (the autopilot's game
// clock, a device clock set back): it locks for one interval from now, not for its distance.
TEST_P(ButtonAdsPastTest, SavedEndBeyondTheIntervalLocksForOneInterval) {
  App::Manager::Instance()->Save()->Set("ButtonAdstest_button", static_cast<float>(mNow + 1000000));
  auto* button = MakeButton(GetParam().free, 300);
  EXPECT_TRUE(button->IsCoverShown());
  // The end is cut from 1000000 s ahead to one interval ahead. Without this the button would stay
  // locked for more than eleven days.
  EXPECT_EQ(button->NextTime(), mNow + 300.0);
  Step();
  EXPECT_EQ(button->mTimeText->mText->mText, " 5:00");
  // One second past the shortened end, so the cover must go for both kinds of button.
  mNow += 301;
  Step();
  EXPECT_FALSE(button->IsCoverShown());
  EXPECT_EQ(button->IsFreeNow(), GetParam().free);
}

// The autopilot's clock starts at 0 on a fresh save: an unused button is free then too.
TEST_F(ButtonAdsTest, UnusedButtonIsFreeAtTheClocksStart) {
  // With the clock at 0, an unused button's end time of 0 equals the current time, and that must
  // count as free, not as locked.
  mNow = 0;
  auto* button = MakeButton(true);
  EXPECT_TRUE(button->IsFreeNow());
  EXPECT_FALSE(button->IsCoverShown());
  PressButton(button);
  EXPECT_EQ(mActions, 1);
  EXPECT_EQ(button->NextTime(), 300.0);
}

TEST_F(ButtonAdsTest, NoWaitMakesEveryCooldownOneSecond) {
  App::Command::Value on;
  on.mValues[""] = "true";
  // Registers the command first, so that Execute finds it.
  App::Command::AddCmd(App::UI::ButtonAds::kCmdNoWait, {}, false);
  ASSERT_TRUE(App::Command::Execute(App::UI::ButtonAds::kCmdNoWait, on));
  auto* button = MakeButton(true, 600);
  PressButton(button);
  // The 600 s set on the button are replaced by 1.
  EXPECT_EQ(button->NextTime(), mNow + 1.0);
}

TEST_F(ButtonAdsTest, RemoteIntervalReplacesTheEditedOne) {
  // The shipped configuration sets "ads_time_lvup" to 300.
  Engine::GameObject* go = App::Loader::Manager::Instantiate(
      App::UI::ButtonAds::kAddress, Top()->GetTransform(), Engine::Vector3::Zero());
  // Set up by hand because MakeButton has no parameter for the configuration key, which must be in
  // place before Setup.
  auto* button = go->GetComponent<App::UI::ButtonAds>();
  button->mIsFree = true;
  button->mIntervalTime = 20;
  button->mIntervalTimeByRemoteConfig = "ads_time_lvup";
  button->mClock = [this] { return mNow; };
  button->Setup([] {});
  PressButton(button);
  // 300 from the configuration wins over the 20 set above.
  EXPECT_EQ(button->NextTime(), mNow + 300.0);
}

// ---- the continue after a game over ------------------------------------------------------

class ContinueTest : public RewardTest {
 protected:
  // Brings a mission to the point where it is being played. The stage and the allies are filled in
  // before the scene change, so the scene starts with them.
  void StartSortie() {
    Game::Manager::RegisterCommands();
    mManager = Game::Manager::Create();
    ASSERT_NE(mManager, nullptr);
    mManager->Stats().SetStageId(1);
    mManager->Stats().StageLevel = 1;
    Game::AllyData first;
    // Recognisable ids, so a test can tell the same allies from newly drawn ones after the
    // continue.
    first.mId = "ally-record-1";
    Game::AllyData second;
    second.mId = "ally-record-2";
    mManager->AllyDatas = {first, second};
    App::Manager::Instance()->Scene()->Change<Game::Scene>(Layer::Scenes);
    ASSERT_TRUE(StepUntil([this] { return mManager->IsInGame(); }, 600));
    ASSERT_TRUE(WaitIdle());
  }
  // Scores, loses the ship and waits for the continue offer.
  void LoseWithScore(int score) {
    mManager->Stats().Add(score, 0);
    mManager->OnDead(2.0f, false);
    ASSERT_TRUE(StepUntil([this] { return Dialog() != nullptr; }, 400));
    // The manager has to wait in the Reward state while the offer is open, not move on to the
    // ranking behind it.
    EXPECT_EQ(mManager->CurrentState(), Game::Manager::State::Reward);
    ASSERT_TRUE(WaitIdle());
  }
  Game::Manager* mManager = nullptr;
};

// NoAds is off in these tests, so a real creative shows and has to be watched. The continue must
// keep the score and the allies, give a new time limit, and leave neither the dialog nor a stopped
// game clock behind.
TEST_F(ContinueTest, WatchedAdFliesTheMissionAgainWithTheSameAlliesAndScore) {
  StartSortie();
  LoseWithScore(1234);
  EXPECT_EQ(Dialog()->GetView()->mTitleText->mText->mText,
            App::Manager::Instance()->Text()->Get("reward_continue_title"));
  Press(0);
  ASSERT_TRUE(CloseCreative(true));
  ASSERT_TRUE(StepUntil([this] { return mManager->IsInGame(); }, 300));
  EXPECT_EQ(mManager->Stats().Score(), 1234);
  ASSERT_EQ(mManager->AllyDatas.size(), 2u);
  EXPECT_EQ(mManager->AllyDatas[0].mId, "ally-record-1");
  EXPECT_EQ(mManager->AllyDatas[1].mId, "ally-record-2");
  EXPECT_GT(mManager->Stats().Time(), 179.0f);  // a fresh time limit
  EXPECT_FALSE(GameTimeStopped());
  EXPECT_FALSE(Ads()->IsBusy());
  ASSERT_TRUE(WaitIdle());
  // The game scene is on top again, so nothing of the offer still covers it.
  EXPECT_EQ(Top()->TypeName(), std::string(Game::Scene::kTypeName));

  // One continue per sortie: the next game over goes on to the ranking.
  mManager->OnDead(2.0f, false);
  ASSERT_TRUE(StepUntil(
      [this] { return mManager->CurrentState() == Game::Manager::State::ToRanking; }, 400));
  EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(ContinueTest, SkippedAdGoesOnToTheRanking) {
  StartSortie();
  LoseWithScore(50);
  Press(0);
  // Skipping the ad counts the same as declining the offer: no continue is given.
  ASSERT_TRUE(CloseCreative(false));
  ASSERT_TRUE(StepUntil(
      [this] { return mManager->CurrentState() == Game::Manager::State::ToRanking; }, 300));
  EXPECT_FALSE(mManager->IsInGame());
}

TEST_F(ContinueTest, DeclinedContinueGoesOnToTheRanking) {
  StartSortie();
  LoseWithScore(50);
  Press(1);
  ASSERT_TRUE(StepUntil(
      [this] { return mManager->CurrentState() == Game::Manager::State::ToRanking; }, 300));
}

TEST_F(ContinueTest, WithoutConsentNoContinueIsOffered) {
  mConsentAnswer = static_cast<int>(App::Ads::ConsentForm::Answer::Refused);
  // Done before the sortie starts, because a restart takes down the running world and the sortie
  // with it.
  Restart();
  StartSortie();
  mManager->OnDead(2.0f, false);
  ASSERT_TRUE(StepUntil(
      [this] { return mManager->CurrentState() == Game::Manager::State::ToRanking; }, 400));
  // The offer is left out altogether, so the player is not asked to watch an ad that could not be
  // shown.
  EXPECT_EQ(Dialog(), nullptr);
}

}  // namespace
