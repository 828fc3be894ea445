#include <gtest/gtest.h>

#include "app_fixture.h"
#include "core/manager.h"
#include "engine/prefs/pref_store.h"
#include "persistence/save_manager.h"

namespace {

class SaveManagerTest : public Testing::AppFixture {
 protected:
  App::Save::Manager* Save() { return App::Manager::Instance()->Save(); }
};

TEST_F(SaveManagerTest, GetOfAMissingKeyWritesTheDefaultAndFlushesOnceNextFrame) {
  const int flushes = Save()->FlushCount();
  EXPECT_EQ(Save()->GetInt("x", 5), 5);
  EXPECT_TRUE(Save()->HasKey("x"));
  EXPECT_TRUE(Save()->IsDirty());
  Step();
  EXPECT_EQ(Save()->FlushCount(), flushes + 1);
  EXPECT_FALSE(Save()->IsDirty());
  Step();
  EXPECT_EQ(Save()->FlushCount(), flushes + 1);
  EXPECT_EQ(Save()->GetInt("x", 9), 5);
}

TEST_F(SaveManagerTest, TwoSetsInOneFrameCostOneFlush) {
  const int flushes = Save()->FlushCount();
  Save()->Set("a", 1);
  Save()->Set("b", std::string("two"));
  Step();
  EXPECT_EQ(Save()->FlushCount(), flushes + 1);
}

TEST_F(SaveManagerTest, BoolIsStoredAsIntAndReadAsGreaterThanZero) {
  struct Case {
    int stored;
    bool expected;
  };
  for (Case c : {Case{2, true}, Case{1, true}, Case{0, false}, Case{-1, false}}) {
    Save()->Set("flag", c.stored);
    EXPECT_EQ(Save()->GetBool("flag", !c.expected), c.expected) << c.stored;
  }
  Save()->Set("b", true);
  EXPECT_EQ(Save()->Store().GetInt("b", -5), 1);
}

TEST_F(SaveManagerTest, DeleteEmptyKeyRemovesEverything) {
  Save()->Set("User", std::string("{}"));
  Save()->Set("MyData", std::string("{}"));
  Save()->Delete("");
  EXPECT_FALSE(Save()->HasKey("User"));
  EXPECT_FALSE(Save()->HasKey("MyData"));
  EXPECT_TRUE(Save()->IsDirty());
}

TEST_F(SaveManagerTest, ListenersHearSetsButNotDeletes) {
  std::vector<App::Save::Manager::Value> heard;
  const int id =
      Save()->AddListener("k", [&](const App::Save::Manager::Value& v) { heard.push_back(v); });
  Save()->Set("k", 3.5f);
  Save()->Set("other", 1);
  Save()->Delete("k");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(std::get<float>(heard[0]), 3.5f);
  Save()->RemoveListener("k", id);
  Save()->Set("k", 1);
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(SaveManagerTest, AStringAsCharPointerIsStoredAsText) {
  Save()->Set("s", "hello");
  EXPECT_EQ(Save()->GetString("s", ""), "hello");
  EXPECT_FALSE(Save()->Store().HasKey("s") && Save()->Store().GetInt("s", -7) != -7);
}

}  // namespace
