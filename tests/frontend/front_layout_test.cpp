#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/button_ads.h"
#include "app_fixture.h"
#include "core/manager.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "frontend/briefing/briefing_scene.h"
#include "frontend/debriefing/debriefing_scene.h"
#include "frontend/mission_select/mission_select_scene.h"
#include "frontend/player_select/player_select_scene.h"
#include "persistence/user.h"
#include "resources/text_manager.h"
#include "scene/common_dialog.h"
#include "scene/review.h"
#include "scene/scene_manager.h"
#include "ui/button.h"
#include "ui/text_widgets.h"
#include "ui/tutorial_text.h"

namespace {

using Layer = App::Scene::Layer;
using Lang = App::Text::Manager::Lang;
namespace Briefing = Scenes::Briefing;
namespace DeBriefing = Scenes::DeBriefing;
namespace MissionSelect = Scenes::MissionSelect;
namespace PlayerSelect = Scenes::PlayerSelect;

Engine::Rect RectOf(const Engine::Component* c) {
  return Engine::UiSystem::ScreenRect(*dynamic_cast<Engine::RectTransform*>(c->GetTransform()));
}

bool Overlap(const Engine::Rect& a, const Engine::Rect& b) {
  return a.x < b.XMax() && b.x < a.XMax() && a.y < b.YMax() && b.y < a.YMax();
}

// The screens before and after a sortie, laid out with the longest figures a player can reach,
// in both languages: nothing may wrap, spill or be cut off.
class FrontLayoutTest : public Testing::AppFixture, public ::testing::WithParamInterface<Lang> {
 protected:
  void OnStarted() override { App::Manager::Instance()->Text()->SetLang(GetParam()); }
  App::Scene::Manager* Scenes() const { return App::Manager::Instance()->Scene(); }
  App::Scene::Base::Scene* Top() const { return Scenes()->GetCurrentScene(Layer::Scenes); }

  // A screen-sized canvas for a view or card on its own.
  Engine::Transform* Holder() {
    auto* holder = Engine::GameObject::Create<Engine::RectTransform>("Holder");
    holder->AddComponent<Engine::Canvas>();
    return holder->GetTransform();
  }

  // Every shown text under `root` fits its rectangle, and one whose rectangle holds a single
  // line shows on a single line.
  void ExpectTextsFit(Engine::GameObject* root, int at_least = 6) {
    Step(2);
    int checked = 0;
    for (Engine::Text* text : root->GetComponentsInChildren<Engine::Text>()) {
      if (text->mText.empty()) {
        continue;
      }
      ++checked;
      const Engine::TextLayoutResult& layout = text->GetLayout();
      const std::string where = text->GetGameObject()->Name() + " \"" + text->mText + "\"";
      EXPECT_TRUE(layout.fits) << where;
      auto* rect = dynamic_cast<Engine::RectTransform*>(text->GetTransform());
      const float height = rect ? rect->GetRect().height : 0;
      if (height < 2.0f * static_cast<float>(text->mFontSize) * text->mLineSpacing) {
        EXPECT_LE(text->LineCount(), 1) << where;
      }
    }
    EXPECT_GE(checked, at_least) << "the screen shows its texts";
  }

  static Briefing::AllyView::Arg Candidate(const std::string& id) {
    Briefing::AllyView::Arg arg;
    arg.mType = Briefing::AllyView::Type::Valid;
    arg.mId = id;
    arg.mIconIndex = 7;
    arg.mName = "WWWWWWWWWWWWWWWW";  // the 16 widest characters a name may have
    arg.mLevel = 36;
    arg.mGoodNum = 999;
    arg.mDefeatNum = 999;
    arg.mTimeSec = 99 * 60 + 59;
    return arg;
  }

  // The screen on top, its texts checked.
  template <class S>
  auto* Open() {
    Scenes()->Change<S>(Layer::Scenes);
    EXPECT_TRUE(WaitIdle());
    auto* scene = dynamic_cast<S*>(Top());
    auto* view = scene ? scene->GetView() : nullptr;
    if (view) {
      ExpectTextsFit(view->GetGameObject());
    }
    return view;
  }
  // Where the operator's balloon shows on `view` (an empty rectangle when it does not).
  Engine::Rect HintRect(App::Scene::Base::View* view) {
    App::UI::TutorialText* balloon = ShownBalloon(view->GetGameObject());
    EXPECT_NE(balloon, nullptr);
    const Engine::Rect rect = balloon ? RectOf(balloon->mTextRoot.Get()) : Engine::Rect{};
    EXPECT_GT(rect.width * rect.height, 0) << "the balloon is laid out";
    return rect;
  }

  // The operator's balloon once it has shown a message under `root`, or null. Its place stays
  // after its release (3 real seconds), so a slow machine sees the same.
  App::UI::TutorialText* ShownBalloon(Engine::GameObject* root) {
    App::UI::TutorialText* shown = nullptr;
    StepUntil(
        [&] {
          for (auto* balloon : root->GetComponentsInChildren<App::UI::TutorialText>(true)) {
            if (!balloon->CurrentArg().text.empty()) {
              shown = balloon;
            }
          }
          return shown != nullptr;
        },
        120);
    Step(2);
    return shown;
  }
};

TEST_P(FrontLayoutTest, TheBriefingShowsFullSlotsAndLongFiguresWithoutCuttingThem) {
  auto* view = App::Scene::Base::View::Create<Briefing::View>(Briefing::View::kAddress, Holder());
  ASSERT_NE(view, nullptr);
  Briefing::View::Arg arg;
  arg.mSelectableNum = 3;
  view->Setup(arg);
  view->SetupAlly({Candidate("a"), Candidate("b"), Candidate("c"), Candidate("d")});
  for (int i = 0; i < 3; ++i) {
    view->mSelectableAllyViews[i]->onClick();
  }
  ExpectTextsFit(view->GetGameObject());
}

TEST_P(FrontLayoutTest, TheBriefingsFirstHintLeavesTheCandidatesInSight) {
  auto* view = App::Scene::Base::View::Create<Briefing::View>(Briefing::View::kAddress, Holder());
  ASSERT_NE(view, nullptr);
  view->Setup({});
  view->SetupAlly({Candidate("a"), Candidate("b")});
  App::UI::TutorialText* balloon = ShownBalloon(view->GetGameObject());
  ASSERT_NE(balloon, nullptr);
  const Engine::Rect hint = RectOf(balloon->mTextRoot.Get());
  ASSERT_GT(hint.width * hint.height, 0);
  EXPECT_FALSE(Overlap(hint, RectOf(view->mCandidatesLabel.Get())));
  EXPECT_FALSE(Overlap(hint, RectOf(view->mScrollRect->mViewport.Get())));
  EXPECT_FALSE(Overlap(hint, RectOf(view->mStartButton.Get())));
  // Each ad's slot pushes the list down and keeps the label above it.
  for (int ad = 0; ad < 6; ++ad) {
    view->mAdsView->onClick();
  }
  Step(2);
  const Engine::Rect label = RectOf(view->mCandidatesLabel.Get());
  const Engine::Rect list = RectOf(view->mScrollRect->mViewport.Get());
  // Screen rectangles count y upwards.
  EXPECT_GE(RectOf(view->mSlotsViewport.Get()).y, label.YMax());
  EXPECT_GE(label.y, list.YMax());
  EXPECT_GE(list.y, RectOf(view->mStartButton.Get()).YMax());
  EXPECT_GT(list.height, 150) << "two rows of candidates stay in view";
}

TEST_P(FrontLayoutTest, TheAdHintPointsUpAtTheAdSlotAndHidesNoOtherSlot) {
  auto* view = App::Scene::Base::View::Create<Briefing::View>(Briefing::View::kAddress, Holder());
  ASSERT_NE(view, nullptr);
  view->Setup({});
  view->SetupAlly({Candidate("a"), Candidate("b"), Candidate("c"), Candidate("d")});
  Step(10);
  for (int i = 0; i < 4; ++i) {
    view->mSelectableAllyViews[i]->onClick();  // the fourth finds no room
    Step(10);
  }
  // It replaces the first hint.
  App::UI::TutorialText* balloon = nullptr;
  ASSERT_TRUE(StepUntil(
      [&] {
        for (auto* b :
             view->GetGameObject()->GetComponentsInChildren<App::UI::TutorialText>(true)) {
          if (b->CurrentArg().text.find("briefing_ads") != std::string::npos &&
              b->mArrowRoot->GetGameObject()->ActiveSelf()) {
            balloon = b;
          }
        }
        return balloon != nullptr;
      },
      600));
  Step(2);
  const Engine::Rect arrow = RectOf(balloon->mArrowRoot.Get());
  const Engine::Rect ad = RectOf(view->mAdsView.Get());
  ASSERT_GT(arrow.width * arrow.height, 0);
  // Below the ad slot, turned to point up at it (screen rectangles count y upwards).
  EXPECT_LE(arrow.YMax(), ad.y + 1);
  EXPECT_GE(arrow.x, ad.x);
  EXPECT_LE(arrow.XMax(), ad.XMax());
  const Engine::Vector3 tip = balloon->mArrowRoot->LocalRotation() * Engine::Vector3::Down();
  EXPECT_GT(tip.y, 0.5f) << "the arrow points up";
  for (const auto& slot : view->mSelectedAllyViews) {
    EXPECT_FALSE(Overlap(arrow, RectOf(slot.Get()))) << slot->ArgValue().mId;
  }
  EXPECT_FALSE(Overlap(arrow, RectOf(view->mScrollRect->mViewport.Get())));
  // One hint at a time (once the replaced one has faded out): the cost, over its limit since
  // the first pick, waits for a free balloon.
  StepSeconds(0.5);
  ASSERT_TRUE(balloon->IsBusy());
  int busy = 0;
  for (auto* b : view->GetGameObject()->GetComponentsInChildren<App::UI::TutorialText>(true)) {
    busy += b->IsBusy() ? 1 : 0;
  }
  EXPECT_EQ(busy, 1);
}

TEST_P(FrontLayoutTest, ALockedShipButtonShowsItsTimeClearOfItsAdBadge) {
  PlayerSelect::View* view = Open<PlayerSelect::Scene>();
  ASSERT_NE(view, nullptr);
  App::UI::ButtonAds* button = view->mPlayerViews[0]->mLvupButton.Get();
  ASSERT_TRUE(button->IsFreeNow());
  button->SetMask(59 * 60 + 59);  // the free level-up used: an ad skips the wait
  Step(2);
  ASSERT_TRUE(button->mFreeUnlockIconActive->ActiveInHierarchy());
  ASSERT_TRUE(button->mTimeText->GetGameObject()->ActiveInHierarchy());
  EXPECT_FALSE(Overlap(RectOf(button->mTimeText.Get()),
                       RectOf(button->mFreeUnlockIconActive->GetTransform())));
  ExpectTextsFit(button->GetGameObject(), 3);  // caption, time and badge
}

TEST_P(FrontLayoutTest, ADebriefingCardHoldsLongNamesAndFigures) {
  Engine::GameObject* go = Engine::AssetStore::Instance().Instantiate(
      DeBriefing::AllyView::kAddress, Holder(), Engine::Vector3::Zero());
  ASSERT_NE(go, nullptr);
  DeBriefing::AllyView::Arg arg;
  arg.mName = "WWWWWWWWWWWWWWWW";
  arg.mGoodNum = 999;
  arg.mDefeatNum = 999;
  arg.mTimeSec = 99 * 60 + 59;
  arg.mContrib = 100;
  go->GetComponent<DeBriefing::AllyView>()->Setup(arg);
  ExpectTextsFit(go);
}

TEST_P(FrontLayoutTest, TheDebriefingsGoodHintCoversNoCardAndItsArrowNoOtherCard) {
  for (size_t allies = 1; allies <= 5; ++allies) {
    SCOPED_TRACE(allies);
    auto* view =
        App::Scene::Base::View::Create<DeBriefing::View>(DeBriefing::View::kAddress, Holder());
    ASSERT_NE(view, nullptr);
    DeBriefing::View::Arg arg;
    arg.mCellArgs.resize(allies);
    view->Setup(arg);
    App::UI::TutorialText* balloon = ShownBalloon(view->GetGameObject());
    ASSERT_NE(balloon, nullptr);
    const Engine::Rect hint = RectOf(balloon->mTextRoot.Get());
    const Engine::Rect arrow = RectOf(balloon->mArrowRoot.Get());
    EXPECT_FALSE(Overlap(hint, RectOf(view->mNextButton.Get())));
    EXPECT_FALSE(Overlap(hint, RectOf(view->mPlayerView.Get())));
    const size_t hinted = std::min<size_t>(allies - 1, 2);
    for (size_t i = 0; i < view->mAllyViews.size(); ++i) {
      const Engine::Rect card = RectOf(view->mAllyViews[i].Get());
      EXPECT_FALSE(Overlap(hint, card)) << "card " << i;
      // The last card's arrow comes from the free room below it.
      if (i != hinted && hinted + 1 == allies) {
        EXPECT_FALSE(Overlap(arrow, card)) << "card " << i;
      }
    }
    // Over or under the hinted card's good button.
    const Engine::Rect good = RectOf(view->mAllyViews[hinted]->mButton.Get());
    EXPECT_GE(arrow.x, good.x);
    EXPECT_LE(arrow.XMax(), good.XMax());
    Engine::Destroy(view->GetGameObject()->GetTransform()->Parent()->GetGameObject());
    Step(2);
  }
}

TEST_P(FrontLayoutTest, MissionSelectKeepsClosedLevelsReadableAndItsHintOffTheOpenOnes) {
  App::SaveData::Area& area = App::Manager::Instance()->User()->Area();
  for (int j = 0; j < 4; ++j) {
    area.stage[0].levels[j].is_enable = true;
    area.stage[0].levels[j].is_clear = j < 3;
    area.stage[0].levels[j].score = 99999999;
  }
  MissionSelect::View* view = Open<MissionSelect::Scene>();
  ASSERT_NE(view, nullptr);
  const Engine::Rect hint = HintRect(view);
  for (const auto& level : view->mMissionViews[0]->mLevelViews) {
    const bool open = level->mButton->IsInteractable();
    if (open) {
      EXPECT_FALSE(Overlap(hint, RectOf(level->mButton.Get()))) << level->mLevelText->Text();
      continue;
    }
    // A closed level's cover text stands clear of its level number.
    Engine::Text* cover = level->mMaskActive->GetComponentInChildren<Engine::Text>();
    ASSERT_NE(cover, nullptr);
    EXPECT_FALSE(Overlap(RectOf(cover), RectOf(level->mLevelText.Get())))
        << level->mLevelText->Text();
  }
  EXPECT_FALSE(Overlap(hint, RectOf(view->mMissionViews[0]->mRankingButton.Get())));
}

TEST_P(FrontLayoutTest, PlayerSelectsHintLeavesEveryShipButtonFree) {
  PlayerSelect::View* view = Open<PlayerSelect::Scene>();
  ASSERT_NE(view, nullptr);
  const Engine::Rect hint = HintRect(view);
  for (const auto& ship : view->mPlayerViews) {
    EXPECT_FALSE(Overlap(hint, RectOf(ship->mStartButton.Get()))) << ship->PlayerId();
    EXPECT_FALSE(Overlap(hint, RectOf(ship->mLvupButton.Get()))) << ship->PlayerId();
  }
}

TEST_P(FrontLayoutTest, TheReviewQuestionBreaksItsLinesBetweenPhrases) {
  App::Manager::Instance()->Review()->Show({}, false);
  ASSERT_TRUE(WaitIdle());
  auto* view = Top()->GetGameObject()->GetComponentInChildren<App::Scene::CommonDialog::View>();
  ASSERT_NE(view, nullptr);
  ExpectTextsFit(view->GetGameObject(), 4);  // title, question, yes and no
  Engine::Text* desc = view->mDescText ? view->mDescText->mText.Get() : nullptr;
  ASSERT_NE(desc, nullptr);
  const Engine::TextLayoutResult& layout = desc->GetLayout();
  ASSERT_GE(layout.lines.size(), 2u);
  // No line holds only the end of a sentence that the width cut off ("か？").
  for (const Engine::TextLine& line : layout.lines) {
    EXPECT_GE(line.char_count, 4) << desc->mText;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, FrontLayoutTest, ::testing::Values(Lang::Jp, Lang::Us),
                         [](const ::testing::TestParamInfo<Lang>& info) {
                           return info.param == Lang::Jp ? std::string("Jp") : std::string("Us");
                         });

}  // namespace
