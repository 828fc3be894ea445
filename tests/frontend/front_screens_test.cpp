/*
 * Drives the title, player select, briefing and debriefing screens through the running app and
 * checks what they show and store. The tests press buttons with Invoke or onClick, step the world
 * until the scene manager is idle or a condition holds, and then read the views' fields, the
 * user's data and the ranking. Scenes are reached through the Scenes layer, while the briefing's
 * slot and cost rules run on a view built by hand under its own canvas. What a screen reads on
 * opening, such as status levels, play count or flown allies, has to be set before it is opened.
 * Pure calculations are called directly without any screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/button_ads.h"
#include "app_fixture.h"
#include "core/manager.h"
#include "core/param.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "frontend/achieve/achieve_scene.h"
#include "frontend/briefing/briefing_scene.h"
#include "frontend/common/front_services.h"
#include "frontend/debriefing/debriefing_scene.h"
#include "frontend/mission_select/mission_select_scene.h"
#include "frontend/player_select/player_select_scene.h"
#include "frontend/title/title_scene.h"
#include "mission/game_manager.h"
#include "online/ranking.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"
#include "ships/tracer.h"
#include "task_await.h"
#include "ui/button.h"
#include "ui/text_widgets.h"
#include "ui/toggle_switch.h"
#include "ui/tutorial_text.h"
#include "ui/ui_style.h"

namespace {

using Layer = App::Scene::Layer;
namespace PlayerSelect = Scenes::PlayerSelect;
namespace Briefing = Scenes::Briefing;
namespace DeBriefing = Scenes::DeBriefing;

class FrontScreensTest : public Testing::AppFixture {
 protected:
  App::Scene::Manager* Scenes() const { return App::Manager::Instance()->Scene(); }
  App::User* User() const { return App::Manager::Instance()->User(); }
  App::Scene::Base::Scene* Top() const { return Scenes()->GetCurrentScene(Layer::Scenes); }

  // A title that is already on top is returned as it is, so the scene is changed only when another
  // one is showing. The result is null if something else ends up on top, which is why callers
  // assert it.
  Scenes::Title::Scene* OpenTitle() {
    if (auto* title = dynamic_cast<Scenes::Title::Scene*>(Top())) {
      return title;
    }
    Scenes()->Change<Scenes::Title::Scene>(Layer::Scenes);
    EXPECT_TRUE(WaitIdle());
    return dynamic_cast<Scenes::Title::Scene*>(Top());
  }
  // Gives null when the top scene is not the player select, so each caller asserts the view before
  // touching a ship.
  PlayerSelect::View* OpenPlayerSelect() {
    Scenes()->Change<PlayerSelect::Scene>(Layer::Scenes);
    EXPECT_TRUE(WaitIdle());
    auto* scene = dynamic_cast<PlayerSelect::Scene*>(Top());
    return scene ? scene->GetView() : nullptr;
  }
  // A briefing view on its own, filled with `slots` slots and the ad slot.
  Briefing::View* MakeBriefing(int cost_level, int slots = 3) {
    // The view needs a transform to hang under; a bare holder with a canvas supplies it, so no
    // briefing scene and no loading of candidates takes part.
    auto* holder = Engine::GameObject::Create<Engine::RectTransform>("Holder");
    holder->AddComponent<Engine::Canvas>();
    auto* view = App::Scene::Base::View::Create<Briefing::View>(Briefing::View::kAddress,
                                                                holder->GetTransform());
    EXPECT_NE(view, nullptr);
    Briefing::View::Arg arg;
    arg.mCostLv = cost_level;
    arg.mSelectableNum = slots;
    view->Setup(arg);
    return view;
  }
  // The cost travels in mLevel, the figure that CostSum adds up over the filled slots.
  static Briefing::AllyView::Arg Candidate(const std::string& id, int cost) {
    Briefing::AllyView::Arg arg;
    arg.mType = Briefing::AllyView::Type::Valid;
    arg.mId = id;
    arg.mName = "P" + id;
    arg.mIconIndex = 1;
    arg.mLevel = cost;
    return arg;
  }
  // An empty slot yields an empty id instead of being left out, so the position of a gap can be
  // compared: {"a", "", "c"} means that the middle slot is free.
  static std::vector<std::string> SlotIds(const Briefing::View& view) {
    std::vector<std::string> ids;
    for (const auto& slot : view.mSelectedAllyViews) {
      ids.push_back(slot->ArgValue().mId);
    }
    return ids;
  }
};

// ---- title --------------------------------------------------------------------------

TEST_F(FrontScreensTest, TheTitlesHintsSwitchTurnsTheOperatorsHintsOffAndOn) {
  Scenes::Title::Scene* title = OpenTitle();
  ASSERT_NE(title, nullptr);
  // The pointer is kept across the trip to the mission select and is pressed again afterwards,
  // which relies on the same title object coming back.
  App::UI::ToggleSwitch* toggle = title->mView->mTutorialToggle.Get();
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->IsOn()) << "hints are on at first";
  toggle->mButton->Invoke();
  // Reads the shared setting and not the widget, since the setting is what has to reach the other
  // screens.
  EXPECT_FALSE(App::UI::TutorialToggle::IsOn());
  // With the switch off the mission select's operator says nothing.
  Scenes()->Change<Scenes::MissionSelect::Scene>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  // Gives the operator some frames in which to speak; text that is empty only at the moment of
  // opening would prove less.
  Step(10);
  for (auto* balloon :
       Top()->GetGameObject()->GetComponentsInChildren<App::UI::TutorialText>(true)) {
    EXPECT_TRUE(balloon->CurrentArg().text.empty()) << balloon->CurrentArg().text;
  }
  Scenes()->Back(Top());
  ASSERT_TRUE(WaitIdle());
  // Change kept the title underneath, so Back must return this very object and not a new title;
  // otherwise `toggle` would no longer belong to the scene on top.
  ASSERT_EQ(Top(), title);
  // The second press covers the other direction and leaves the setting on, as the test found it.
  toggle->mButton->Invoke();
  EXPECT_TRUE(App::UI::TutorialToggle::IsOn());
}

TEST_F(FrontScreensTest, TheTitlesAchievementsButtonOpensTheListWhileTheTitleHasControl) {
  Scenes::Title::Scene* title = OpenTitle();
  ASSERT_NE(title, nullptr);
  App::Scene::Achieve::AchieveButton* achieve = title->mView->mAchieveButton.Get();
  ASSERT_NE(achieve, nullptr);
  achieve->mButton->Invoke();
  ASSERT_TRUE(WaitIdle());
  ASSERT_NE(dynamic_cast<App::Scene::Achieve::Scene*>(Top()), nullptr);
  Scenes()->Back(Top());
  ASSERT_TRUE(WaitIdle());
  // Being on the same title again lets the next press reuse `achieve` and differ from the first
  // one only by the stopped control.
  ASSERT_EQ(Top(), title);
  // Once the player has started, the title's buttons are still.
  title->StopControl();
  achieve->mButton->Invoke();
  // Waiting before the check matters: a scene change set off by the press would need some frames
  // before it showed in Top().
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Top(), title);
}

// ---- player select ----------------------------------------------------------------

TEST_F(FrontScreensTest, PipsShowTheLevelWhiteTheRestGreyAndNothingBeyondTheMaximum) {
  // Lancer (ship 1) has the maxima Cost 4, Shield 5, Beam 9, Homing 5.
  User()->Area().player[1].status_levels = {2, 5, 1, 4};
  // The levels are written before the screen opens, so the ship's views are filled from them and
  // nothing has to be refreshed.
  PlayerSelect::View* view = OpenPlayerSelect();
  ASSERT_NE(view, nullptr);
  // `type` indexes both the ship's status views and its status_levels; `level` repeats the value
  // stored above and `max` is the ship's own limit.
  struct Case {
    int type, level, max;
  };
  // Status 1 is the case at its limit, 5 of 5: IsMaxLevel must be true there and no grey pip
  // remains. The other three stay below theirs.
  for (const Case c : {Case{0, 2, 4}, Case{1, 5, 5}, Case{2, 1, 9}, Case{3, 4, 5}}) {
    SCOPED_TRACE("status " + std::to_string(c.type));
    PlayerSelect::StatusView* status = view->mPlayerViews[1]->mStatusViews[c.type].Get();
    // Each status has ten images whatever its maximum. For level 2 of 4, pips 0 and 1 have the on
    // colour, 2 and 3 the off colour, and 4 to 9 are inactive.
    ASSERT_EQ(status->mImages.size(), 10u);
    EXPECT_EQ(status->MaxLevel(), c.max);
    EXPECT_EQ(status->IsMaxLevel(), c.level == c.max);
    for (int i = 0; i < 10; ++i) {
      Engine::Image* pip = status->mImages[i].Get();
      EXPECT_EQ(pip->GetGameObject()->ActiveSelf(), i < c.max) << "pip " << i;
      // The colour of a hidden pip is left open, as it can't be seen.
      if (i < c.max) {
        EXPECT_EQ(pip->mColor, i < c.level ? PlayerSelect::StatusView::kOnColor
                                           : PlayerSelect::StatusView::kOffColor)
            << "pip " << i;
      }
    }
  }
}

TEST_F(FrontScreensTest, TheNewPipShrinksFromTwiceItsSizeAndBlinksGreen) {
  using Status = PlayerSelect::StatusView;
  // The scale falls evenly from 2 to 1 over 15 steps, that is (15 - k) / 15 + 1; step 5 gives 10 /
  // 15 + 1, about 1.67.
  EXPECT_FLOAT_EQ(Status::AnimScale(0), 2.0f);
  EXPECT_FLOAT_EQ(Status::AnimScale(15), 1.0f);
  EXPECT_FLOAT_EQ(Status::AnimScale(5), 10.0f / 15 + 1);
  // The colour repeats every four steps: 0 and 1 flash, 2 and 3 show the normal on colour, 4 and 5
  // flash again.
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(Status::AnimColor(k), k % 4 < 2 ? Status::kFlashColor : Status::kOnColor) << k;
  }
}

TEST_F(FrontScreensTest, OneLevelUpPressBuysOneLevelOfTheChosenStatusAndSavesIt) {
  PlayerSelect::View* view = OpenPlayerSelect();
  ASSERT_NE(view, nullptr);
  PlayerSelect::PlayerView* ship = view->mPlayerViews[0].Get();
  // Precondition for the rest: with a free level-up at hand the press enters level-up mode at
  // once.
  ASSERT_TRUE(ship->mLvupButton->IsFreeNow());
  ship->mLvupButton->Invoke();
  ASSERT_TRUE(view->IsLvupMode());
  // While a level is being chosen no ship may be launched, so the start buttons of all ships are
  // hidden, including that of the ship being raised.
  for (const auto& other : view->mPlayerViews) {
    EXPECT_FALSE(other->mStartButton->GetGameObject()->ActiveSelf());
  }
  // The same status is checked on two ships: only the ship whose button was pressed accepts a
  // choice.
  EXPECT_TRUE(ship->mStatusViews[2]->mButton->IsInteractable());
  EXPECT_FALSE(view->mPlayerViews[1]->mStatusViews[2]->mButton->IsInteractable());
  ship->mStatusViews[2]->mButton->Invoke();  // Beam
  // One choice ends the mode, so a second level can't be bought with the same press.
  EXPECT_FALSE(view->IsLvupMode());
  // Index 2 went from 1 to 2 and the other three levels are untouched.
  EXPECT_EQ(User()->Area().player[0].status_levels, (std::vector<int>{1, 1, 2, 1}));
  // Looks into the stored text as well, because the purchase has to reach the save at once and not
  // only the user object in memory.
  const std::string saved = App::Manager::Instance()->Save()->GetString("User", "");
  EXPECT_NE(saved.find("\"status_levels\":[1,1,2,1]"), std::string::npos) << saved;
  EXPECT_TRUE(ship->mStatusViews[2]->IsAnimating());
  // The free level-up is used up: the next one needs an ad or the wait.
  EXPECT_FALSE(ship->mLvupButton->IsFreeNow());
  // Out of level-up mode the ship that launches is marked again, and only it.
  for (const auto& other : view->mPlayerViews) {
    // Compares two truths, so the test fails both when the launching ship is unmarked and when
    // another ship carries the mark.
    EXPECT_EQ(other->mFrame->mColor == App::UI::Style::kGood, other.Get() == ship)
        << other->PlayerId();
  }
}

TEST_F(FrontScreensTest, AShipAtItsMaximaOffersNoLevelUpAndAMaximalStatusRefusesOne) {
  User()->Area().player[0].status_levels = {6, 6, 6, 6};  // Kestrel's maxima
  User()->Area().player[3].status_levels = {5, 4, 5, 8};  // Hornet: Homing one below 9
  // Both ships' levels have to be in place by now, because the buttons are shown or hidden
  // according to them.
  PlayerSelect::View* view = OpenPlayerSelect();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->mPlayerViews[0]->IsMaxLevel());
  EXPECT_FALSE(view->mPlayerViews[0]->mLvupButton->GetGameObject()->ActiveSelf());
  // A fully raised ship loses only its level-up button; it can still be launched.
  EXPECT_TRUE(view->mPlayerViews[0]->mStartButton->GetGameObject()->ActiveSelf());

  PlayerSelect::PlayerView* hornet = view->mPlayerViews[3].Get();
  EXPECT_TRUE(hornet->mLvupButton->GetGameObject()->ActiveSelf());
  // Status 0 already stands at its maximum of 5, so AddLevel returns false and must leave the
  // level alone.
  EXPECT_FALSE(hornet->mStatusViews[0]->AddLevel());
  EXPECT_EQ(hornet->mStatusViews[0]->Level(), 5);
  // From 8 the first call reaches the maximum of 9 and succeeds; the second finds no room, returns
  // false and leaves 9.
  EXPECT_TRUE(hornet->mStatusViews[3]->AddLevel());
  EXPECT_FALSE(hornet->mStatusViews[3]->AddLevel());
  EXPECT_EQ(hornet->mStatusViews[3]->Level(), 9);
}

TEST_F(FrontScreensTest, TheFirstSortieAsksForTheNameBeforeTheBriefing) {
  // Every test here that goes on to the briefing or debriefing scene creates the game manager
  // beforehand.
  ASSERT_NE(Game::Manager::Create(), nullptr);
  ::Ranking* ranking = App::Manager::Instance()->Ranking();
  // Sign-in has to be finished first, since the dialog's default text is compared with the name in
  // the player's ranking data.
  ASSERT_TRUE(Testing::StepUntilSettled(*mWorld, [ranking] { return ranking->IsSignedInOnce(); }));
  // A play count of 0 is what makes this the first sortie; the next test sets 4 and gets no
  // dialog.
  ASSERT_EQ(User()->PlayCount(), 0);
  PlayerSelect::View* view = OpenPlayerSelect();
  ASSERT_NE(view, nullptr);
  // Ship 2 is used so that the index checked at the end can't be satisfied by a selection left at
  // 0.
  view->mPlayerViews[2]->mStartButton->Invoke();
  ASSERT_TRUE(WaitIdle());
  auto* dialog = dynamic_cast<App::Scene::CommonDialog::InputTextDialog::Scene*>(Top());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetArg()->mLimit, 16);
  EXPECT_EQ(dialog->GetArg()->mDefaultText, ranking->MyData()->name);
  StepSeconds(1);
  EXPECT_EQ(Top(), dialog) << "nothing goes on before the name is entered";
  ASSERT_NE(dialog->GetView(), nullptr);
  // The text has to be in the field before button 0 is pressed, as that press confirms the name
  // and lets the sortie go on.
  dialog->GetView()->mInputField->SetText("Ace");
  dialog->OnClick(0);
  // The dialog closes and the briefing opens over several frames, so the scene is polled for at
  // most 300 steps.
  ASSERT_TRUE(StepUntil([this] { return dynamic_cast<Briefing::Scene*>(Top()) != nullptr; }, 300));
  EXPECT_EQ(ranking->MyData()->name, "Ace");
  EXPECT_EQ(User()->Area().selected_player_index, 2);
}

TEST_F(FrontScreensTest, LaterSortiesGoStraightToTheBriefing) {
  ASSERT_NE(Game::Manager::Create(), nullptr);
  // Set before the screen opens and the start is pressed, so that the press meets a player who has
  // flown before.
  User()->SetPlayCount(4);
  PlayerSelect::View* view = OpenPlayerSelect();
  ASSERT_NE(view, nullptr);
  view->mPlayerViews[0]->mStartButton->Invoke();
  // Nobody answers a dialog here: if the name were asked for, the polling would use up its steps
  // and the test would fail.
  ASSERT_TRUE(StepUntil([this] { return dynamic_cast<Briefing::Scene*>(Top()) != nullptr; }, 300));
}

// ---- briefing -----------------------------------------------------------------------

TEST_F(FrontScreensTest, TheCostLimitFollowsTheCostLevelAndEachAdAddsHalfTheBaseLimit) {
  // The shipped table's limit at Cost level 1 (15); each ad adds a slot and half of it.
  Game::Param shipped = Game::PlayerData::PlayerDatas().mCostLimit;
  // Cut to a whole number, as the view does with its own limit.
  const int base = static_cast<int>(shipped.GetValue(1));
  // With a base below 2 the half would be 0 and an ad would leave no trace in the limit.
  ASSERT_GE(base, 2);
  Briefing::View* view = MakeBriefing(1);
  EXPECT_EQ(view->CostLimit(), base);
  ASSERT_TRUE(view->mAdsView);
  view->mAdsView->onClick();  // the action after a watched ad
  ASSERT_TRUE(view->mAdsView) << "a new ad slot follows the new slot";
  view->mAdsView->onClick();
  // With a base of 15 each ad adds 7, giving 15 + 14 = 29. Halving the raised limit would give 22
  // and then 33.
  EXPECT_EQ(view->CostLimit(), base + 2 * (base / 2))
      << "the half is of the base limit, not the raised one";
  // Three slots from the setup plus one for each of the two ads; the ad slot itself isn't counted.
  EXPECT_EQ(view->mSelectedAllyViews.size(), 5u);
  EXPECT_GT(MakeBriefing(6)->CostLimit(), base);

  // A limit of 7.9 is 7, and an ad adds 7 / 2 = 3.
  view->mCostParam = Game::Param::MakeLinear(7.9f, 7.9f);
  view->mCostParam.SetLevel(1);
  // A fresh view still has the shipped table, so the replacement above concerned only the one
  // view.
  EXPECT_EQ(MakeBriefing(1)->ExtraPerAd(), base / 2);
  EXPECT_EQ(view->ExtraPerAd(), 3);
  // Extras already earned are kept as amounts and are not worked out again: with a base of 15 the
  // limit is 7 + 2 * 7 = 21, not 7 + 2 * 3 = 13.
  EXPECT_EQ(view->CostLimit(), 7 + 2 * (base / 2));
}

TEST_F(FrontScreensTest, CandidatesFillAndFreeSlotsAndAFourthFindsNoRoom) {
  Briefing::View* view = MakeBriefing(1);
  view->SetupAlly({Candidate("a", 3), Candidate("b", 4), Candidate("c", 2), Candidate("d", 1)});
  auto& cells = view->mSelectableAllyViews;
  ASSERT_EQ(cells.size(), 4u);
  // Each click takes the first free slot, so the ids stand in click order, and the costs 3 + 4 + 2
  // make 9.
  for (int i = 0; i < 3; ++i) {
    cells[i]->onClick();
  }
  EXPECT_EQ(SlotIds(*view), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(view->CostSum(), 9);
  // With all three slots taken the click must change nothing: the cell stays unmasked, as the mask
  // marks a chosen candidate.
  cells[3]->onClick();
  EXPECT_FALSE(cells[3]->IsMasked()) << "no slot is free";
  EXPECT_EQ(SlotIds(*view), (std::vector<std::string>{"a", "b", "c"}));

  cells[1]->onClick();  // the chosen candidate again frees its slot
  EXPECT_FALSE(cells[1]->IsMasked());
  // The remaining allies don't move up; the gap stays where it was, and the next chosen candidate
  // fills it.
  EXPECT_EQ(SlotIds(*view), (std::vector<std::string>{"a", "", "c"}));
  cells[3]->onClick();
  EXPECT_EQ(SlotIds(*view), (std::vector<std::string>{"a", "d", "c"}));
  view->mSelectedAllyViews[0]->onClick();  // the filled slot frees itself too
  EXPECT_FALSE(cells[0]->IsMasked());
  EXPECT_EQ(SlotIds(*view), (std::vector<std::string>{"", "d", "c"}));
  view->mSelectedAllyViews[0]->onClick();  // an empty slot does nothing
  // Only "d" with cost 1 and "c" with cost 2 are left, and the empty slot adds nothing.
  EXPECT_EQ(view->CostSum(), 3);

  // Empty slots are skipped and the slot order is kept, so the first entry comes from the second
  // slot.
  const auto datas = view->GetAllyDatas();
  ASSERT_EQ(datas.size(), 2u);
  EXPECT_EQ(datas[0].mId, "d");
  EXPECT_EQ(datas[1].mId, "c");
}

TEST_F(FrontScreensTest, ACostAtTheLimitStartsAndOneMoreLocksTheStart) {
  Briefing::View* view = MakeBriefing(1);
  const int limit = view->CostLimit();
  // The costs are built from the limit itself, so the test holds whatever the table says: the
  // first two add up to exactly the limit and the third goes one over.
  view->SetupAlly({Candidate("a", limit - 1), Candidate("b", 1), Candidate("c", 1)});
  view->mSelectableAllyViews[0]->onClick();
  view->mSelectableAllyViews[1]->onClick();
  EXPECT_EQ(view->CostSum(), limit);
  // The limit is inclusive: a sum equal to it still starts.
  EXPECT_TRUE(view->mStartButton->IsInteractable());
  EXPECT_FALSE(view->mCostAlert->ActiveSelf());
  view->mSelectableAllyViews[2]->onClick();
  EXPECT_FALSE(view->mStartButton->IsInteractable());
  EXPECT_TRUE(view->mCostAlert->ActiveSelf());
  EXPECT_EQ(view->mCostText->GetGameObject()->GetComponent<Engine::Text>()->mColor,
            App::UI::Style::kAlert);
}

TEST_F(FrontScreensTest, EachRecordWithAUsableTraceBecomesACandidateWithItsFigures) {
  Game::Tracer flight;
  // Two samples are enough to measure a flight; the later one lies at 75.9, which the cell must
  // show as 75 whole seconds.
  flight.SetDatas(Game::Tracer::SampleList{Game::TraceData{{0, 0, 0}, 0, 0, 0},
                                           Game::TraceData{{0, 0, 10}, 75.9f, 0, 0}});
  Game::AllyRecord good;
  good.id = "g";
  good.name = "Ace";
  good.player_id = 3;
  good.cost_lv = 1;
  good.shield_lv = 2;
  good.vulcan_lv = 3;
  good.homing_lv = 4;
  good.good = 7;
  good.defeat = 11;
  good.trace = flight.Serialize();
  // Differs from `good` only in its id and its empty trace. Nothing says that the trace was left
  // out on purpose, so the record is dropped.
  Game::AllyRecord none = good;
  none.id = "n";
  none.trace.clear();
  Game::AllyRecord broken = good;
  broken.id = "b";
  broken.trace = "AAAA";           // a count of 0 samples: no flight time to measure
  Game::AllyRecord listed = none;  // a listing left the trace out and gave its length
  listed.id = "l";
  // The copy of `none` has an empty trace too; this flag and the given length are what keep it in
  // the list.
  listed.trace_left_out = true;
  listed.trace_time = 61.7f;

  const auto cells = Briefing::Scene::CandidatesOf({good, none, broken, listed});
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].mId, "g");
  EXPECT_EQ(cells[1].mId, "l") << "the records' order stays";
  EXPECT_EQ(cells[0].mType, Briefing::AllyView::Type::Valid);
  EXPECT_EQ(cells[0].mName, "Ace");
  EXPECT_EQ(cells[0].mIconIndex, 3);
  // A candidate's cost is the sum of its four status levels, here 10.
  EXPECT_EQ(cells[0].mLevel, 1 + 2 + 3 + 4);
  EXPECT_EQ(cells[0].mGoodNum, 7);
  EXPECT_EQ(cells[0].mDefeatNum, 11);
  EXPECT_EQ(cells[0].mTimeSec, 75) << "whole seconds of the flight";
  EXPECT_EQ(cells[1].mTimeSec, 61) << "the listed length";
  EXPECT_EQ(cells[1].mLevel, 10);
}

TEST_F(FrontScreensTest, TheBriefingListsTheAppsAllyCandidates) {
  // The root installs the app's ally source; the ranking here holds only the player, so the
  // shipped house pilots fill the list.
  ::Ranking* ranking = App::Manager::Instance()->Ranking();
  ASSERT_TRUE(Testing::StepUntilSettled(*mWorld, [ranking] { return ranking->IsSignedInOnce(); }));
  // Taken from the same source that the briefing uses and passed through CandidatesOf below, so
  // the comparison covers the list itself and its order.
  const std::vector<Game::AllyRecord> source = Scenes::Common::AllyCandidates(3);
  ASSERT_GE(source.size(), 3u);
  ASSERT_NE(Game::Manager::Create(), nullptr);
  Scenes()->Change<Briefing::Scene>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  auto* scene = dynamic_cast<Briefing::Scene*>(Top());
  ASSERT_NE(scene, nullptr);
  // The candidates arrive after the scene has opened, so an idle scene manager isn't enough;
  // IsLoaded is polled for up to 600 steps.
  ASSERT_TRUE(StepUntil([scene] { return scene->GetView()->IsLoaded(); }, 600));
  const auto expected = Briefing::Scene::CandidatesOf(source);
  const auto& cells = scene->GetView()->mSelectableAllyViews;
  ASSERT_EQ(cells.size(), expected.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i]->ArgValue().mId, expected[i].mId) << i;
    EXPECT_EQ(cells[i]->ArgValue().mLevel, expected[i].mLevel) << i;
  }
}

// ---- debriefing ---------------------------------------------------------------------

TEST_F(FrontScreensTest, SharesOfTheKillsAreTruncatedPercentages) {
  // The share is cut, not rounded: 1 of 6 is 16.67 and gives 16, 2 of 6 is 33.3 and gives 33. No
  // kills over a divisor of 1 give 0.
  struct Case {
    int kills;
    float divisor;
    int share;
  };
  for (const Case c :
       {Case{3, 6, 50}, Case{1, 6, 16}, Case{2, 6, 33}, Case{1, 1, 100}, Case{0, 1, 0}}) {
    EXPECT_EQ(DeBriefing::View::Contribution(c.kills, c.divisor), c.share)
        << c.kills << "/" << c.divisor;
  }
  EXPECT_EQ(DeBriefing::View::LevelBonus(10), 100000);
  // The time counts in thousandths of a second with the rest cut off: 12.3456 becomes 12345.
  EXPECT_EQ(DeBriefing::View::TimeBonus(12.3456f), 12345);
  EXPECT_EQ(DeBriefing::View::TimeBonus(0), 0);
}

TEST_F(FrontScreensTest, TheDebriefingAddsBothBonusesOnceAndSavesTheBestScore) {
  Game::Manager* manager = Game::Manager::Create();
  ASSERT_NE(manager, nullptr);
  manager->Stats().SetStageId(1);
  manager->Stats().StageLevel = 10;
  // The score of 4000 and the time of 12.3456 are the figures that the expected sum below starts
  // from.
  manager->Stats().Set(4000, 0, 1, 12.3456f, -1, -1, -1, 0);
  manager->Stats().Add(-1, 3);
  Scenes()->Add<DeBriefing::Scene>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  auto* scene = dynamic_cast<DeBriefing::Scene*>(Top());
  ASSERT_NE(scene, nullptr);
  // Base score, level bonus and time bonus, 116345 in all.
  const int expected = 4000 + 100000 + 12345;
  EXPECT_EQ(manager->Stats().Score(), expected);
  // Stage and level numbers start at 1 and the saved arrays at 0, so stage 1 at level 10 is found
  // at stage[0].levels[9].
  EXPECT_EQ(User()->Area().stage[0].levels[9].score, expected);
  // No ally flew, so the whole share of the kills is the player's.
  EXPECT_EQ(scene->GetView()->mPlayerView->ArgValue().mContrib, 100);
  // The screen comes to rest once every figure shows its value (a run's last picture waits).
  EXPECT_FALSE(scene->IsSettled());
  ASSERT_TRUE(StepUntil([scene] { return scene->IsSettled(); }, 300));
  EXPECT_EQ(scene->GetView()->mScoreTexts[0]->Text(), "4000");
  EXPECT_EQ(scene->GetView()->mScoreTexts[1]->Text(), "+100000");
  EXPECT_EQ(scene->GetView()->mScoreTexts[2]->Text(), "+12345");
  // Back from a dialog the bonus is not added again.
  App::Scene::CommonDialog::Scene::Open("x", {});
  ASSERT_TRUE(WaitIdle());
  dynamic_cast<App::Scene::CommonDialog::Scene*>(Top())->OnClick(0);
  ASSERT_TRUE(WaitIdle());
  // Control has returned to the debriefing by now; adding the bonuses a second time would show as
  // 228690.
  EXPECT_EQ(manager->Stats().Score(), expected);
}

TEST_F(FrontScreensTest, EveryAllyThatFlewGetsACardAlsoAHousePilotOutsideTheFetchedList) {
  const std::vector<Game::AllyRecord> pilots = Scenes::Common::AllyCandidates(2);
  ASSERT_GE(pilots.size(), 2u);
  Game::Manager* manager = Game::Manager::Create();
  ASSERT_NE(manager, nullptr);
  manager->Stats().SetStageId(1);
  manager->Stats().StageLevel = 1;
  for (int i = 0; i < 2; ++i) {
    // Only the id and the kills are filled in. The name and the good marks on the card have to be
    // looked up by id in the pilot's record.
    Game::AllyData ally;
    ally.mId = pilots[i].id;
    // 3 and 4 differ, so cards in the wrong order would be noticed.
    ally.mDefeatNum = 3 + i;
    manager->AllyDatas.push_back(ally);
  }
  Game::AllyData unknown;
  unknown.mId = "nobody";
  manager->AllyDatas.push_back(unknown);
  // All three allies have to be in the manager before this, as the cards are made from its list
  // when the scene opens.
  Scenes()->Add<DeBriefing::Scene>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  auto* scene = dynamic_cast<DeBriefing::Scene*>(Top());
  ASSERT_NE(scene, nullptr);
  const auto& cards = scene->GetView()->mAllyViews;
  ASSERT_EQ(cards.size(), 2u) << "an id no source knows has no card";
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(cards[i]->ArgValue().mName, pilots[i].name);
    EXPECT_EQ(cards[i]->ArgValue().mDefeatNum, 3 + i);
    EXPECT_EQ(cards[i]->ArgValue().mGoodNum, pilots[i].good);
  }
}

TEST_F(FrontScreensTest, AGoodButtonSendsOneMark) {
  int sent = 0;
  auto* holder = Engine::GameObject::Create<Engine::RectTransform>("Holder");
  holder->AddComponent<Engine::Canvas>();
  // The card is created from its asset without a debriefing scene, so the callback set below is
  // the only receiver of its press.
  Engine::GameObject* go = Engine::AssetStore::Instance().Instantiate(
      DeBriefing::AllyView::kAddress, holder->GetTransform(), Engine::Vector3::Zero());
  ASSERT_NE(go, nullptr);
  auto* card = go->GetComponent<DeBriefing::AllyView>();
  DeBriefing::AllyView::Arg arg;
  arg.mGoodNum = 4;
  arg.mOnClick = [&sent] { ++sent; };
  card->Setup(arg);
  card->mButton->Invoke();
  // The first press locks the button, so this one must reach neither the callback nor the shown
  // number.
  card->mButton->Invoke();
  EXPECT_EQ(sent, 1);
  EXPECT_FALSE(card->mButton->IsInteractable());
  // The card raises its own number from 4 to 5; the callback here only counts and hands nothing
  // back.
  EXPECT_EQ(card->mGoodText->Text(), "5");
}

}  // namespace
