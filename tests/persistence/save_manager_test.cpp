/*
 * Checks when the save manager writes its values to the store and what it does when that fails. A
 * set, a delete or a get that fills in a default marks the manager dirty, and a later frame
 * flushes, so the tests change values, step frames and compare the flush counters. The first
 * fixture uses the running app's own manager. The second builds managers over a file, so that a
 * lock or a bad path can make flushes fail and then succeed.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app_fixture.h"
#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/prefs/pref_store.h"
#include "persistence/save_manager.h"

namespace {

class SaveManagerTest : public Testing::AppFixture {
 protected:
  // Counts of flushes are this test's own only once sign-in has stored its credential.
  void OnStarted() override { ASSERT_TRUE(WaitSignedIn()); }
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
  // A frame without changes must leave the counter alone; only a dirty manager flushes.
  Step();
  EXPECT_EQ(Save()->FlushCount(), flushes + 1);
  // The first get stored 5, so the new fallback 9 is ignored.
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
    // The fallback is the opposite of the expected answer, so a read that fell back to it would
    // fail: for a stored 2 it is false.
    EXPECT_EQ(Save()->GetBool("flag", !c.expected), c.expected) << c.stored;
  }
  Save()->Set("b", true);
  EXPECT_EQ(Save()->Store().GetInt("b", -5), 1);
}

TEST_F(SaveManagerTest, DeleteEmptyKeyRemovesEverything) {
  Save()->Set("User", std::string("{}"));
  Save()->Set("MyData", std::string("{}"));
  // An empty key clears the store instead of naming one entry, so code that builds a key must not
  // let it come out empty.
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
  // Four calls could have been heard by now at most once each, yet just the set on "k" counts: the
  // set on another key and the delete add nothing.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(std::get<float>(heard[0]), 3.5f);
  // Removal needs both the key and the id from AddListener. The lambda refers to the local vector,
  // so it must be gone before the test body ends.
  Save()->RemoveListener("k", id);
  Save()->Set("k", 1);
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(SaveManagerTest, AStringAsCharPointerIsStoredAsText) {
  // A char pointer converts to bool by a standard conversion, which overload resolution prefers to
  // building a std::string. The text must win all the same.
  Save()->Set("s", "hello");
  EXPECT_EQ(Save()->GetString("s", ""), "hello");
  EXPECT_FALSE(Save()->Store().HasKey("s") && Save()->Store().GetInt("s", -7) != -7);
}

// A save manager over a store file in a fresh directory.
class FileSaveManagerTest : public Testing::AppFixture {
 protected:
  // The process id and test name in the path keep concurrent runs and neighbouring tests apart,
  // and remove_all clears what an earlier run with the same name left.
  void SetUp() override {
    AppFixture::SetUp();
    mDir = std::filesystem::temp_directory_path() /
           ("wt_save_manager_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(mDir);
    std::filesystem::create_directories(mDir);
  }
  // The directory outlives the app's shutdown, so a write made during it would still find its
  // place.
  void TearDown() override {
    AppFixture::TearDown();
    std::filesystem::remove_all(mDir);
  }
  // The manager is a component, so the frames stepped by the test drive its flushes. The new game
  // object holds it; callers just borrow the pointer.
  App::Save::Manager* Make(const std::filesystem::path& file) {
    return Engine::GameObject::Create("FileSave")
        ->AddComponent<App::Save::Manager>(Engine::PrefStore::OpenFile(file));
  }
  std::filesystem::path mDir;
};

// Another copy of the game holds the lock: flushes fail without waiting,
// are retried with growing pauses rather than every frame, the player is
// told once they keep failing, and the change lands when the lock goes.
TEST_F(FileSaveManagerTest, FlushesThatKeepFailingBackOffShowANoticeAndLandLater) {
  const auto file = mDir / "prefs.db";
  auto* save = Make(file);
  save->Set("volume", 1);
  Step();
  ASSERT_EQ(save->FailedFlushes(), 0);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write, so the
  // manager's next flush meets a locked file.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  save->Set("volume", 2);
  Step(30);
  EXPECT_EQ(save->FailedFlushes(), 1) << "retried within the first second";
  EXPECT_TRUE(save->Notice().empty());
  // Each wait leaves room for one more try: the count goes from 1 to 2 after 1.5 seconds and to 3
  // after another 2.5. The notice appears by the third failure.
  StepSeconds(1.5);
  EXPECT_EQ(save->FailedFlushes(), 2);
  StepSeconds(2.5);
  EXPECT_EQ(save->FailedFlushes(), 3);
  EXPECT_NE(save->Notice().find("locked"), std::string::npos) << save->Notice();
  EXPECT_TRUE(save->IsDirty());

  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  StepSeconds(4.5);
  EXPECT_EQ(save->FailedFlushes(), 0);
  EXPECT_TRUE(save->Notice().empty());
  EXPECT_FALSE(save->IsDirty());
  // A second store opened on the file shows that 2 reached the disk and not just the manager's
  // memory.
  EXPECT_EQ(Engine::PrefStore::OpenFile(file)->GetInt("volume"), 2);
}

TEST_F(FileSaveManagerTest, ADetachedStoreShowsANoticeAndSavesOnceItsFileCanBeUsed) {
  const auto blocker = mDir / "blocker";
  // With a plain file in the parent's place, the store path cannot be opened, yet the manager must
  // still accept values.
  std::ofstream(blocker) << "a file where the directory belongs";
  const auto file = blocker / "prefs.db";
  auto* save = Make(file);
  save->Set("volume", 4);
  Step();
  EXPECT_FALSE(save->Notice().empty());

  // The test does not create the directory afterwards, so the retry has to do that itself.
  std::filesystem::remove(blocker);
  StepSeconds(2.5);
  EXPECT_TRUE(save->Notice().empty());
  EXPECT_FALSE(save->IsDirty());
  EXPECT_EQ(Engine::PrefStore::OpenFile(file)->GetInt("volume"), 4);
}

}  // namespace
