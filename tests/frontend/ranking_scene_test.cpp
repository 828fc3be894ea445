/*
 * Checks the ranking screen with entries written through the ranking client, from the listed rows
 * to renaming the player. The fixture waits for sign-in, the tests store their scores, and only
 * then is the screen opened, because its list is loaded on opening. Requests to the client are
 * tasks that finish while the world is stepped. The cell's date and score texts are plain
 * functions and are tested without the fixture.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "core/manager.h"
#include "engine/ui/text.h"
#include "frontend/ranking/ranking_scene.h"
#include "online/ranking.h"
#include "persistence/save_manager.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"
#include "task_await.h"
#include "ui/text_widgets.h"

namespace {

namespace RankingScreen = App::Scene::Ranking;
using Engine::Json;

class RankingSceneTest : public Testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    mRanking = App::Manager::Instance()->Ranking();
    // The tests write the player's own entry and use its id, so sign-in has to be over before any
    // of them begins.
    ASSERT_TRUE(Testing::StepUntilSettled(*mWorld, [this] { return mRanking->IsSignedInOnce(); }));
  }
  template <class T>
  auto Await(Engine::Task<T> task) {
    return Testing::AwaitTask(*mWorld, std::move(task));
  }
  // Writes another player's entry straight to the node that the list is read from; the score
  // decides where it lands.
  void Store(const std::string& id, int score) {
    Await(mRanking->Client()
              ->Child("ranking0/" + id)
              .SetValue(Json{{"id", id}, {"name", "P" + id}, {"score", score}, {"trace", "AAAA"}}));
  }
  RankingScreen::Scene* OpenScreen() {
    RankingScreen::Scene::Open(-1, true);
    RankingScreen::Scene* screen = nullptr;
    // The condition also refreshes `screen` on each try. It holds once the list is loaded and the
    // scene manager is at rest, so the rows can be read right away.
    Testing::StepUntilSettled(*mWorld, [&] {
      screen = dynamic_cast<RankingScreen::Scene*>(
          App::Manager::Instance()->Scene()->GetCurrentScene(App::Scene::Layer::Scenes));
      return screen && screen->IsLoaded() && !App::Manager::Instance()->Scene()->IsBusy();
    });
    return screen;
  }
  Ranking* mRanking = nullptr;
};

TEST_F(RankingSceneTest, ListShowsCompetitionRanksTrophiesAndMarksThePlayersRow) {
  // The player ties with "c" at 800. Which of the two comes first is left open, so the player's
  // row is found by name.
  Await(mRanking->MyData()->SetData("Me", 800, -1, -1, -1, true));
  const std::string my_id = mRanking->MyData()->id;
  Store("a", 900);
  Store("c", 800);
  Store("d", 700);
  RankingScreen::Scene* screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(mRanking->IsLoadingShown());
  const auto rows = screen->GetView()->Rows();
  ASSERT_EQ(rows.size(), 4u);
  // Equal scores share a rank and the next one skips: 900, 800, 800, 700 give 1, 2, 2, 4. The
  // trophy frame is the rank less one, and -1 for fourth place.
  const char* ranks[] = {"1st", "2nd", "2nd", "4th"};
  const int trophies[] = {0, 1, 1, -1};
  int marked = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->mRankText->Text(), ranks[i]) << i;
    EXPECT_EQ(rows[i]->TrophyFrame(), trophies[i]) << i;
    if (rows[i]->mNameText->Text() == "Me") {
      ++marked;
      EXPECT_EQ(rows[i]->mNameText->mText->mColor, RankingScreen::CellView::kMyRankColor);
    }
  }
  EXPECT_EQ(marked, 1);
  ASSERT_TRUE(screen->GetView()->HasMyRank());
  // This is the place in the list, not the shared rank, so the tie allows 2 or 3. Of four rows,
  // place 2 scrolls to 0.75 and place 3 to 0.5.
  const int my_rank = mRanking->GetMyRank();
  EXPECT_TRUE(my_rank == 2 || my_rank == 3);
  EXPECT_FLOAT_EQ(screen->GetView()->ScrollTarget(), 1.0f - (my_rank - 1) / 4.0f);
}

TEST_F(RankingSceneTest, RenameKeepsSixteenCharactersSendsTheNameAndStoresItOnClose) {
  Await(mRanking->MyData()->SetData("Me", 500, -1, -1, -1, true));
  RankingScreen::Scene* screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  screen->GetView()->OnClickEditNameButton();
  WaitIdle();
  auto* dialog = dynamic_cast<App::Scene::CommonDialog::InputTextDialog::Scene*>(
      App::Manager::Instance()->Scene()->GetCurrentScene(App::Scene::Layer::Scenes));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetArg()->mLimit, 16);
  EXPECT_EQ(dialog->GetArg()->mDefaultText, "Me");
  // Calls the dialog's callback directly, so the dialog stays open and is closed by hand further
  // down.
  dialog->GetArg()->mOnClick(0, "Renamed Pilot");
  EXPECT_EQ(screen->GetView()->MyRankName(), "Renamed Pilot");
  const std::string id = mRanking->MyData()->id;
  // The send may queue behind the screen's own listing: poll the stored name.
  auto stored_name = [&] {
    return Await(mRanking->Client()->Child("ranking0/" + id + "/name").GetValue()).Value();
  };
  for (int i = 0; i < 300 && stored_name() != "Renamed Pilot"; ++i) {
    Step();
  }
  EXPECT_EQ(stored_name(), "Renamed Pilot");
  // The dialog lies on top and goes first; closing the screen under it is what puts the new name
  // into the save.
  App::Manager::Instance()->Scene()->Back(dialog);
  WaitIdle();
  App::Manager::Instance()->Scene()->Back(screen);
  WaitIdle();
  EXPECT_NE(
      App::Manager::Instance()->Save()->GetString(Ranking::mSaveKey, "").find("Renamed Pilot"),
      std::string::npos);
}

TEST(RankingCell, DateAndScoreTexts) {
  // Dates count milliseconds from 0001/01/01, so one day gives 0001/01/02, and the last
  // millisecond of a day keeps its date. Zero and negative values give an empty text. 59 days
  // after 2024/01/01 is the leap day.
  constexpr int64_t kDay = 86400000;
  const std::pair<int64_t, const char*> dates[] = {{0, ""},
                                                   {-5, ""},
                                                   {738885 * kDay, "2024/01/01"},
                                                   {738885 * kDay + kDay - 1, "2024/01/01"},
                                                   {(738885 + 59) * kDay, "2024/02/29"},
                                                   {1 * kDay, "0001/01/02"}};
  for (const auto& [date, text] : dates) {
    EXPECT_EQ(RankingScreen::CellView::DateText(date), text) << date;
  }
  EXPECT_EQ(RankingScreen::CellView::ScoreText(1234, false), "1234");
  // With the flag set the score is a time in seconds: 0 shows a dash, and 65 is 1:05 with the
  // minutes padded to two places by a space.
  EXPECT_EQ(RankingScreen::CellView::ScoreText(0, true), "-");
  EXPECT_EQ(RankingScreen::CellView::ScoreText(65, true), " 1:05");
}

}  // namespace
