/*
 * Checks the achievement list, the badge on the button that opens it, and the toast. The fixture
 * swaps in a table of four small entries and writes the player's counters directly; a test then
 * opens the scene and reads its cells back. A counter below its goal is in progress, one equal to
 * it has a reward waiting, and one past it is collected, so with goal 4 a 4 waits and a 5 is done.
 * UseCounters comes before Open so that the rows are built from the test's table.
 */
#include "frontend/achieve/achieve_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/manager.h"
#include "debug/command.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "online/achieve_data.h"
#include "online/ranking.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"
#include "resources/text_manager.h"
#include "scene/scene_manager.h"
#include "support/app_fixture.h"
#include "ui/button.h"
#include "ui/text_widgets.h"

namespace {

using App::Scene::Achieve::AchieveData;
using App::Scene::Achieve::CellView;

class AchieveSceneTest : public Testing::AppFixture {
 protected:
  void TearDown() override {
    // The table is set through a static call, so without this reset the four test entries could
    // reach the next test.
    AchieveData::ResetTable();
    AppFixture::TearDown();
  }
  // Entries "k0".."k3" with goals 4; the counters given.
  void UseCounters(std::vector<int> counts) {
    std::vector<AchieveData::Data> datas;
    for (int i = 0; i < 4; ++i) {
      // The last field is the reward in good marks, 3 to 6. It differs for each entry, so the
      // amount paid tells which one was collected.
      datas.push_back({i, "k" + std::to_string(i), "", 4, 3 + i});
    }
    AchieveData::SetTable(std::move(datas));
    // Counters belong to entries by index: counts[2] is the counter of k2.
    App::Manager::Instance()->User()->AchieveCounts() = std::move(counts);
  }
  // The alpha the reward's caption is drawn with, relative to its row.
  static float DrawnAlpha(CellView* cell) {
    float alpha = 1;
    // Multiplies the alpha of each canvas group from the caption up to the row, leaving out the
    // row's own group. Groups of 0.5 and 0.8 on the way would give 0.4.
    for (Engine::Transform* t = cell->mRewardButton->Text()->GetTransform();
         t && t != cell->GetTransform(); t = t->Parent()) {
      if (auto* group = t->GetGameObject()->GetComponent<Engine::CanvasGroup>()) {
        alpha *= group->mAlpha;
      }
    }
    return alpha;
  }
  App::Scene::Achieve::Scene* Open(App::Scene::Achieve::AchieveButton* button = nullptr) {
    App::Scene::Achieve::Scene::Open(button);
    // ASSERT_TRUE needs a function returning void, so a failed wait is only recorded here. The
    // result is null when another kind of scene is on top, which callers check.
    EXPECT_TRUE(WaitIdle());
    return dynamic_cast<App::Scene::Achieve::Scene*>(
        App::Manager::Instance()->Scene()->GetCurrentScene(App::Scene::Layer::Scenes));
  }
};

TEST(AchieveCell, WaitingRewardsComeFirstThenProgressThenCollected) {
  struct Case {
    int count, goal, value;
  };
  // Progress sorts by percent of the goal, so 2 of 4 is 50. A full counter gets 1100, above any
  // percentage, and one past its goal gets -1, below even 0 of 3.
  const Case cases[] = {{5, 5, 1100}, {1, 1, 1100}, {2, 4, 50}, {0, 3, 0}, {6, 5, -1}, {2, 1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(CellView::SortValue(c.count, c.goal), c.value) << c.count << "/" << c.goal;
  }
}

TEST_F(AchieveSceneTest, RowsShowTheirStateAndCollectingPaysTheGoodMarks) {
  UseCounters({1, 5, 4, 3});  // in progress, collected, waiting, in progress
  auto* scene = Open();
  ASSERT_NE(scene, nullptr);
  const std::vector<CellView*> cells = scene->Cells();
  ASSERT_EQ(cells.size(), 4u);
  std::vector<std::string> order;
  for (CellView* cell : cells) {
    order.push_back(cell->GetArg().mKey);
  }
  // Highest sort value first: k2 waits, k3 is at 3 of 4, k0 at 1 of 4, and k1 is collected.
  EXPECT_EQ(order, (std::vector<std::string>{"k2", "k3", "k0", "k1"}));
  EXPECT_TRUE(cells[0]->mRewardButton->IsInteractable());
  EXPECT_FALSE(cells[1]->mRewardButton->IsInteractable());
  EXPECT_FALSE(cells[3]->mRewardButton->IsInteractable());
  EXPECT_EQ(cells[3]->mProgressText->Text(), "4/4");  // a collected row shows the goal
  EXPECT_EQ(cells[1]->mMedal->mColor.r, 0.0f);
  EXPECT_EQ(cells[0]->mMedal->mColor.r, 1.0f);
  // A reward that cannot be taken is drawn faded, caption and all.
  EXPECT_EQ(DrawnAlpha(cells[0]), 1.0f);
  EXPECT_LE(DrawnAlpha(cells[1]), 0.5f);
  EXPECT_LE(DrawnAlpha(cells[3]), 0.5f);

  Ranking::Data* record = App::Manager::Instance()->Ranking()->MyData();
  ASSERT_NE(record, nullptr);
  // Kept before the press so that only the gain is compared, whatever the record held already.
  const int good = record->good;
  cells[0]->mRewardButton->Invoke();
  cells[0]->mRewardButton->Invoke();  // the button is off after the first press
  EXPECT_EQ(record->good, good + 5);
  // Collecting moves the counter from 4 to 5, one past the goal, which is what marks the entry as
  // collected.
  EXPECT_EQ(App::Manager::Instance()->User()->AchieveCounts()[2], 5);
  EXPECT_FALSE(cells[0]->mRewardButton->IsInteractable());
  EXPECT_LE(DrawnAlpha(cells[0]), 0.5f);
}

TEST_F(AchieveSceneTest, TheBadgeShowsWhileARewardWaits) {
  // Only k0 has reached its goal, so collecting that one reward leaves none waiting.
  UseCounters({4, 0, 0, 0});
  auto* go = Engine::GameObject::Create("Opener");
  auto* badge = Engine::GameObject::Create("Badge", go->GetTransform());
  auto* button = go->AddComponent<App::Scene::Achieve::AchieveButton>();
  button->mBadgeActive = badge;
  button->UpdateBadge();
  EXPECT_TRUE(badge->ActiveSelf());

  auto* scene = Open(button);
  ASSERT_NE(scene, nullptr);
  scene->Cells()[0]->mRewardButton->Invoke();
  // The test does not call UpdateBadge again: the button handed to Open has to be refreshed by the
  // scene's own course.
  App::Manager::Instance()->Scene()->Back(scene);
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(badge->ActiveSelf());
}

TEST_F(AchieveSceneTest, TheToastShowsTheAchievementAndGoesAwayByItself) {
  App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Us);
  // The Ref turns false once the toast is destroyed, so it can still be tested after the toast's
  // time has run out.
  Engine::Ref<App::Scene::Achieve::Toast> toast(App::Scene::Achieve::Toast::Create("m1_clear1"));
  ASSERT_TRUE(toast);
  Step(2);
  const auto* text = toast->GetGameObject()->GetComponentInChildren<App::UI::TextBase>();
  ASSERT_NE(text, nullptr);
  bool shown = false;
  for (auto* t : toast->GetGameObject()->GetComponentsInChildren<App::UI::TextBase>()) {
    shown = shown || t->Text() == "Clear Mission 01 Level 01";
  }
  EXPECT_TRUE(shown);
  StepSeconds(toast->mTime + 1);
  EXPECT_FALSE(toast);
  EXPECT_EQ(LogCount(Engine::LogLevel::Error), 0);

  App::Manager::Instance()->Save()->Set(
      App::Command::SaveKey(App::Scene::Achieve::Toast::kCmdNoToast), std::string("true"));
  EXPECT_EQ(App::Scene::Achieve::Toast::Create("m1_clear1"), nullptr);
}

}  // namespace
