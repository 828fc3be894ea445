// The achievement progress the front-end screens report: level-ups on the
// player select, the number of wingmen at the briefing's start, good marks
// on the debriefing's cards.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "ads/button_ads.h"
#include "app_fixture.h"
#include "core/manager.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "frontend/briefing/briefing_scene.h"
#include "frontend/debriefing/debriefing_scene.h"
#include "frontend/player_select/player_select_scene.h"
#include "mission/game_manager.h"
#include "online/achieve_data.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"
#include "ui/button.h"

namespace {

using App::Scene::Achieve::AchieveData;
using Layer = App::Scene::Layer;
namespace Briefing = Scenes::Briefing;

class ScreenAchievementsTest : public Testing::AppFixture {
 protected:
  // Destroy is called here even for the tests that do not create a manager themselves.
  void TearDown() override {
    Game::Manager::Destroy();
    AppFixture::TearDown();
  }
  App::Scene::Manager* Scenes() const { return App::Manager::Instance()->Scene(); }
  App::User* User() const { return App::Manager::Instance()->User(); }
  App::Scene::Base::Scene* Top() const { return Scenes()->GetCurrentScene(Layer::Scenes); }
  // Counters are stored under the achievement's id, so the key is looked up first. An unknown key
  // is reported by name and gives -1, which matches no expected count.
  static int Counter(const std::string& key) {
    const AchieveData::Data* data = AchieveData::Get(key);
    EXPECT_NE(data, nullptr) << key;
    return data ? AchieveData::Counter(data->id) : -1;
  }
  // Keeps the order of the keys, so a result can be compared with a plain list position by
  // position.
  static std::vector<int> Counters(const std::vector<std::string>& keys) {
    std::vector<int> counts;
    for (const std::string& key : keys) {
      counts.push_back(Counter(key));
    }
    return counts;
  }
  // A briefing with its candidates loaded, `ads` ads watched and `allies`
  // candidates of cost 1 chosen.
  Briefing::Scene* OpenBriefing(int allies, int ads) {
    Scenes()->Change<Briefing::Scene>(Layer::Scenes);
    EXPECT_TRUE(WaitIdle());
    auto* scene = dynamic_cast<Briefing::Scene*>(Top());
    if (!scene || !scene->GetView()) {
      ADD_FAILURE() << "no briefing";
      return nullptr;
    }
    Briefing::View* view = scene->GetView();
    // The scene being idle is not enough: the view loads its candidates on its own, and adding
    // more before that would spoil the index taken below.
    EXPECT_TRUE(StepUntil([view] { return view->IsLoaded(); }, 600));
    // The ads come before the choice, because a wingman can only be taken into a slot that is
    // already open: four wingmen need one ad, five need two.
    for (int i = 0; i < ads; ++i) {
      view->mAdsView->onClick();  // the action after a watched ad
    }
    std::vector<Briefing::AllyView::Arg> candidates;
    for (int i = 0; i < allies; ++i) {
      Briefing::AllyView::Arg arg;
      arg.mType = Briefing::AllyView::Type::Valid;
      arg.mId = "ally" + std::to_string(i);
      arg.mIconIndex = 0;
      arg.mLevel = 1;
      candidates.push_back(arg);
    }
    // Marks where the test's own candidates begin. With two views already loaded and three added,
    // only indices 2 to 4 are clicked.
    const size_t first = view->mSelectableAllyViews.size();
    view->SetupAlly(candidates);
    for (size_t i = first; i < view->mSelectableAllyViews.size(); ++i) {
      view->mSelectableAllyViews[i]->onClick();
    }
    // Shows that each click was accepted; a missing slot would leave fewer wingmen chosen than the
    // case is about.
    EXPECT_EQ(view->GetAllyDatas().size(), static_cast<size_t>(allies));
    return scene;
  }
};

TEST_F(ScreenAchievementsTest, ALevelUpCountsForThatShipOnlyAndIsSavedWithTheLevel) {
  Scenes()->Change<Scenes::PlayerSelect::Scene>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  auto* scene = dynamic_cast<Scenes::PlayerSelect::Scene*>(Top());
  ASSERT_NE(scene, nullptr);
  Scenes::PlayerSelect::View* view = scene->GetView();
  // The three goals count the same event, so a single level-up raises each of them by one.
  const std::vector<std::string> ship2 = {"pl2_lvup1", "pl2_lvup5", "pl2_lvup10"};
  const std::vector<std::string> ship0 = {"pl0_lvup1", "pl0_lvup5", "pl0_lvup10"};
  ASSERT_EQ(Counters(ship2), (std::vector<int>{0, 0, 0}));

  Scenes::PlayerSelect::PlayerView* ship = view->mPlayerViews[2].Get();
  ship->mLvupButton->Invoke();
  // The status buttons buy a level only in this mode, so it is confirmed before one is pressed.
  ASSERT_TRUE(view->IsLvupMode());
  ship->mStatusViews[1]->mButton->Invoke();
  EXPECT_EQ(Counters(ship2), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(Counters(ship0), (std::vector<int>{0, 0, 0}));
  // The level-up saves the user data, the counters with it.
  const auto saved = nlohmann::json::parse(
      App::Manager::Instance()->Save()->GetString(App::User::SaveKey, ""), nullptr, false);
  // Unreadable save text parses to a discarded value, which contains nothing and stops the test
  // here, before the constant object is indexed with a key it lacks.
  ASSERT_TRUE(saved.contains("achieve_counts"));
  EXPECT_EQ(saved["achieve_counts"][AchieveData::Get("pl2_lvup5")->id], 1);

  // A status at its maximum buys nothing and counts nothing.
  Scenes::PlayerSelect::StatusView* status = ship->mStatusViews[1].Get();
  // AddLevel returns false once the maximum is reached, which ends the loop. The counters are read
  // after it, so the comparison covers the refused call alone.
  while (status->AddLevel()) {
  }
  const std::vector<int> at_max = Counters(ship2);
  EXPECT_FALSE(status->AddLevel());
  EXPECT_EQ(Counters(ship2), at_max);
}

TEST_F(ScreenAchievementsTest, TheBriefingsStartCountsOneToFourWingmenOnly) {
  ASSERT_NE(Game::Manager::Create(), nullptr);
  const std::vector<std::string> keys = {"select_ally1", "select_ally2", "select_ally3",
                                         "select_ally4"};
  struct Case {
    int allies;
    int ads;
    // The counts add up over the cases, which share one user: three wingmen raise the third
    // counter, one wingman then raises the first, four raise the last, and five leave the list as
    // it was.
    std::vector<int> counts;  // of select_ally1..4 afterwards
  };
  const Case cases[] = {
      {0, 0, {0, 0, 0, 0}},  // alone, after answering the question
      {3, 0, {0, 0, 1, 0}}, {1, 0, {1, 0, 1, 0}},
      {4, 1, {1, 0, 1, 1}},  // the fourth slot from an ad
      {5, 2, {1, 0, 1, 1}},  // five counts nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.allies) + " wingmen");
    // Read before the briefing opens; the start has to add exactly one play, whether or not a
    // wingman counter moved.
    const int plays = User()->PlayCount();
    Briefing::Scene* scene = OpenBriefing(c.allies, c.ads);
    ASSERT_NE(scene, nullptr);
    scene->GetView()->mStartButton->Invoke();
    // With nobody chosen, Start opens a question instead of the mission, and button 0 goes on
    // alone.
    if (c.allies == 0) {
      ASSERT_TRUE(WaitIdle());
      auto* question = dynamic_cast<App::Scene::CommonDialog::Scene*>(Top());
      ASSERT_NE(question, nullptr);
      question->OnClick(0);
    }
    ASSERT_TRUE(
        StepUntil([this] { return Top() && Top()->TypeName() == std::string("Game.Scene"); }, 600));
    EXPECT_EQ(Counters(keys), c.counts);
    EXPECT_EQ(User()->PlayCount(), plays + 1);
  }
}

TEST_F(ScreenAchievementsTest, EachCardsGoodMarkCountsOnceForEveryGoodAchievement) {
  // A bare canvas is enough to hold the cards, so their buttons can be pressed without loading the
  // debriefing.
  auto* holder = Engine::GameObject::Create<Engine::RectTransform>("Holder");
  holder->AddComponent<Engine::Canvas>();
  const std::vector<std::string> keys = {"good1", "good5", "good10", "good50", "good100"};
  std::vector<Scenes::DeBriefing::AllyView*> cards;
  for (int i = 0; i < 2; ++i) {
    Engine::GameObject* go = Engine::AssetStore::Instance().Instantiate(
        Scenes::DeBriefing::AllyView::kAddress, holder->GetTransform(), Engine::Vector3::Zero());
    ASSERT_NE(go, nullptr);
    cards.push_back(go->GetComponent<Scenes::DeBriefing::AllyView>());
    cards.back()->Setup({});
  }
  cards[0]->mButton->Invoke();
  // One mark raises all five goals at once. On the second card good1 stays at 1 because it is
  // complete, while the other four go to 2.
  EXPECT_EQ(Counters(keys), (std::vector<int>{1, 1, 1, 1, 1}));
  cards[0]->mButton->Invoke();  // the card's mark is sent
  EXPECT_EQ(Counters(keys), (std::vector<int>{1, 1, 1, 1, 1}));
  cards[1]->mButton->Invoke();
  EXPECT_EQ(Counters(keys), (std::vector<int>{1, 2, 2, 2, 2})) << "good1 is complete at 1";
}

}  // namespace
