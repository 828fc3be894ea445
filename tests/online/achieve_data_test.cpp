/*
 * Checks the achievement table and the progress kept against it, from parsing the table to
 * reporting steps and collecting rewards. Progress is one number per table entry, held by the
 * user: it climbs to the goal, stops there while the reward waits, and goes one higher on
 * collection. Most tests swap in a small table and size the user's counts to match before
 * reporting anything. Reaching a goal calls a completion hook, which the fixture replaces to
 * record the keys.
 */
#include "online/achieve_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/manager.h"
#include "online/ranking.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"
#include "resources/text_manager.h"
#include "support/app_fixture.h"

namespace {

using App::Scene::Achieve::AchieveData;

class AchieveDataTest : public Testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    mSavedCompleted = AchieveData::OnCompleted;
    // The hook is static and this one captures the fixture, so TearDown must put the old one back
    // before the fixture is destroyed.
    AchieveData::OnCompleted = [this](const std::string& key) { mToasts.push_back(key); };
  }
  void TearDown() override {
    AchieveData::OnCompleted = mSavedCompleted;
    AchieveData::ResetTable();
    AppFixture::TearDown();
  }
  // A table of `n` entries "k0".."k{n-1}", each with goal `goal`.
  void UseTable(int n, int goal) {
    std::vector<AchieveData::Data> datas;
    for (int i = 0; i < n; ++i) {
      datas.push_back({i, "k" + std::to_string(i), "", goal, 10 + i});
    }
    AchieveData::SetTable(std::move(datas));
  }
  // This is the live vector, so tests can set a starting count through it.
  std::vector<int>& Counts() { return App::Manager::Instance()->User()->AchieveCounts(); }
  // The stored text, as opposed to the counts in memory, shows whether a change has been saved
  // yet.
  std::string SavedUser() {
    return App::Manager::Instance()->Save()->GetString(App::User::SaveKey, "");
  }

  std::function<void(const std::string&)> mSavedCompleted;
  std::vector<std::string> mToasts;
};

TEST(AchieveTable, MalformedTablesAreRefusedWithAReason) {
  // In order: text that is not JSON, a bare array, ids not starting at 0, a zero goal, a negative
  // reward, an empty key, a repeated key, a number given as a string, and an entry that is not an
  // object.
  const char* cases[] = {
      "not json",
      R"([{"id":0,"key":"a","count":1,"reward":0}])",
      R"({"datas":[{"id":1,"key":"a","count":1,"reward":0}]})",
      R"({"datas":[{"id":0,"key":"a","count":0,"reward":0}]})",
      R"({"datas":[{"id":0,"key":"a","count":1,"reward":-1}]})",
      R"({"datas":[{"id":0,"key":"","count":1,"reward":0}]})",
      R"({"datas":[{"id":0,"key":"a","count":1,"reward":0},{"id":1,"key":"a","count":1,"reward":0}]})",
      R"({"datas":[{"id":0,"key":"a","count":"1","reward":0}]})",
      R"({"datas":[7]})",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_FALSE(AchieveData::Parse(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  // The second entry has no description and a reward of 0, and both are accepted. The error
  // pointer may be null.
  const auto table = AchieveData::Parse(
      R"({"datas":[{"id":0,"key":"a","desc":"d","count":3,"reward":2},{"id":1,"key":"b","count":1,"reward":0}]})",
      nullptr);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 2u);
  EXPECT_EQ((*table)[0].key, "a");
  EXPECT_EQ((*table)[0].count, 3);
  EXPECT_EQ((*table)[0].reward, 2);
}

TEST_F(AchieveDataTest, TheShippedTableHoldsEveryReportedKeyWithTextsInBothLanguages) {
  // These 14 keys, 24 for ship levels, 4 for allies and 40 for mission clears make 82 in all. A
  // key missing from the table could never be completed by a report.
  std::vector<std::string> keys = {"play1",   "play5",    "play10",   "play50",    "play100",
                                   "enemy10", "enemy100", "enemy500", "enemy1000", "good1",
                                   "good5",   "good10",   "good50",   "good100"};
  for (int ship = 0; ship < 8; ++ship) {
    for (int n : {1, 5, 10}) {
      keys.push_back("pl" + std::to_string(ship) + "_lvup" + std::to_string(n));
    }
  }
  for (int n = 1; n <= 4; ++n) {
    keys.push_back("select_ally" + std::to_string(n));
  }
  for (int m = 1; m <= 4; ++m) {
    for (int l = 1; l <= 10; ++l) {
      keys.push_back("m" + std::to_string(m) + "_clear" + std::to_string(l));
    }
  }
  auto* text = App::Manager::Instance()->Text();
  for (const std::string& key : keys) {
    EXPECT_NE(AchieveData::Get(key), nullptr) << key;
    for (auto lang : {App::Text::Manager::Lang::Jp, App::Text::Manager::Lang::Us}) {
      // Getting the key itself back would mean that no text was found.
      EXPECT_NE(text->Get("achieve_" + key, lang), "achieve_" + key) << key;
    }
  }
  EXPECT_EQ(Counts().size(), static_cast<size_t>(AchieveData::Count()));
}

TEST_F(AchieveDataTest, TheReportThatReachesTheGoalCompletesOnceAndSendsThePercentage) {
  UseTable(4, 5);
  Counts().assign(4, 0);
  // One short of the goal of 5, so the next single step completes the entry.
  Counts()[1] = 4;
  AchieveData::Add("k1", 1);
  EXPECT_EQ(Counts()[1], 5);
  EXPECT_EQ(mToasts, std::vector<std::string>{"k1"});
  // Completion saves the user at once, with no call to Save here.
  EXPECT_NE(SavedUser().find("\"achieve_counts\":[0,5,0,0]"), std::string::npos) << SavedUser();
  ASSERT_NE(App::Manager::Instance()->Ranking()->MyData(), nullptr);
  // One of four entries is complete, which is 25 percent.
  EXPECT_EQ(App::Manager::Instance()->Ranking()->MyData()->achieve, 25);
  EXPECT_TRUE(AchieveData::IsRewardWaiting());

  AchieveData::Add("k1", 3);  // already completed: nothing
  EXPECT_EQ(Counts()[1], 5);
  EXPECT_EQ(mToasts.size(), 1u);

  AchieveData::Add("k2", 9);  // a big step stops at the goal
  EXPECT_EQ(Counts()[2], 5);
  EXPECT_EQ(mToasts.size(), 2u);
}

TEST_F(AchieveDataTest, ProgressBelowTheGoalWaitsForTheNextSave) {
  UseTable(2, 5);
  Counts().assign(2, 0);
  // Stores the zeros first, so the saved text can show that the step to 2 stayed in memory until
  // the second Save.
  App::Manager::Instance()->User()->Save();
  AchieveData::Add("k0", 2);
  EXPECT_EQ(Counts()[0], 2);
  EXPECT_TRUE(mToasts.empty());
  EXPECT_NE(SavedUser().find("\"achieve_counts\":[0,0]"), std::string::npos) << SavedUser();
  App::Manager::Instance()->User()->Save();
  EXPECT_NE(SavedUser().find("\"achieve_counts\":[2,0]"), std::string::npos) << SavedUser();
}

TEST_F(AchieveDataTest, CollectingMarksTheRewardOnceAndProgressCountsClearedEntries) {
  UseTable(40, 1);
  Counts().assign(40, 0);
  for (int i = 0; i < 10; ++i) {
    AchieveData::Add("k" + std::to_string(i), 1);
  }
  int cleared = 0;
  // Ten of forty entries are cleared, giving 25 percent. The number of cleared entries comes back
  // through the argument.
  EXPECT_EQ(AchieveData::GetProgress(cleared), 25);
  EXPECT_EQ(cleared, 10);

  for (int i = 0; i < 10; ++i) {
    AchieveData::Got("k" + std::to_string(i));
    AchieveData::Got("k" + std::to_string(i));  // a second collection does nothing
    // With a goal of 1, a count of 1 is a waiting reward and 2 a collected one. A second call must
    // not raise it to 3.
    EXPECT_EQ(Counts()[i], 2);
  }
  AchieveData::Got("k20");  // nothing waits there
  EXPECT_EQ(Counts()[20], 0);
  EXPECT_FALSE(AchieveData::IsRewardWaiting());
  EXPECT_EQ(AchieveData::GetProgress(cleared), 25);  // collected ones stay cleared
}

TEST_F(AchieveDataTest, AnUnknownKeyChangesNothing) {
  UseTable(2, 1);
  Counts().assign(2, 0);
  AchieveData::Add("nope", 1);
  EXPECT_EQ(Counts(), (std::vector<int>{0, 0}));
  EXPECT_TRUE(mToasts.empty());
  // The unknown key is named in the log, which is the only trace the report leaves.
  EXPECT_TRUE(LogContains("nope"));
}

}  // namespace
