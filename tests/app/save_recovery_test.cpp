/*
 * Checks how a save is recovered from store files that were moved aside as corrupt. Each test
 * writes such copies with MakeCopy, opens a live store beside them and calls SaveRecovery::Check.
 * Depending on the progress found, Check restores a copy itself and returns an empty path, returns
 * a copy for the caller to hand to Restore, or leaves everything alone.
 */
#include "app/save_recovery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/db/sqlite_file.h"
#include "engine/prefs/pref_store.h"
#include "persistence/user.h"

namespace {

namespace fs = std::filesystem;
using App::SaveRecovery;
using Engine::PrefStore;

class SaveRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mDir = fs::temp_directory_path() /
           ("wt_recovery_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(mDir);
    fs::create_directories(mDir);
    // The sink is shared by the whole process, so TearDown has to reset it after each test.
    Engine::Log::SetSink([](Engine::LogLevel, std::string_view) {});
  }
  void TearDown() override {
    Engine::Log::SetSink({});
    fs::remove_all(mDir);
  }

  // The play count of a single area is what separates a save with progress from a fresh one, which
  // has 0.
  static std::string UserWithPlays(int plays) {
    App::SaveData data;
    data.areas.resize(1);
    data.areas[0].play_count = plays;
    return data.ToJson();
  }

  // A store file named like a copy moved aside at `stamp`.
  fs::path MakeCopy(const std::string& stamp, const std::string& user, int volume) {
    const fs::path copy = mDir / ("prefs.sqlite.corrupt-" + stamp);
    auto store = PrefStore::OpenFile(copy);
    store->SetString(App::User::SaveKey, user);
    store->SetFloat("BGM", static_cast<float>(volume));
    EXPECT_TRUE(store->Save());
    return copy;
  }

  fs::path File() const { return mDir / "prefs.sqlite"; }

  fs::path mDir;
};

TEST_F(SaveRecoveryTest, ACopyWithProgressIsRestoredWhenTheStoreHoldsNone) {
  const fs::path copy = MakeCopy("20260101-000000", UserWithPlays(3), 5);
  auto store = PrefStore::OpenFile(File());
  // Set in memory only; the test never calls Save on this store.
  store->SetString(App::User::SaveKey, UserWithPlays(0));  // a fresh start

  EXPECT_TRUE(SaveRecovery::Check(*store, File()).empty()) << "nothing left to offer";

  EXPECT_EQ(store->GetString(App::User::SaveKey), UserWithPlays(3));
  EXPECT_EQ(store->GetFloat("BGM"), 5.0f);
  // The replaced save held no progress, so no backup of it is kept.
  EXPECT_FALSE(store->HasKey(SaveRecovery::kReplacedKey));
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(mDir / "prefs.sqlite.restored-20260101-000000"));
  // Reading through a second store shows that the restored save reached the disk.
  EXPECT_EQ(PrefStore::OpenFile(File())->GetString(App::User::SaveKey), UserWithPlays(3));
}

TEST_F(SaveRecoveryTest, ACopyIsOfferedWhenTheStoreHasProgressAndRestoringKeepsIt) {
  // The older copy has more plays, 9 against 3, so offering the other one proves that the stamp
  // decides, not the progress.
  MakeCopy("20250101-000000", UserWithPlays(9), 1);
  const fs::path newest = MakeCopy("20260101-000000", UserWithPlays(3), 5);
  auto store = PrefStore::OpenFile(File());
  store->SetString(App::User::SaveKey, UserWithPlays(1));

  const fs::path offered = SaveRecovery::Check(*store, File());

  EXPECT_EQ(offered, newest);
  EXPECT_EQ(store->GetString(App::User::SaveKey), UserWithPlays(1)) << "nothing changes unasked";
  ASSERT_TRUE(SaveRecovery::Restore(*store, offered));
  EXPECT_EQ(store->GetString(App::User::SaveKey), UserWithPlays(3));
  // Here the replaced save had progress, so Restore keeps it under its own key.
  EXPECT_EQ(store->GetString(SaveRecovery::kReplacedKey), UserWithPlays(1));
  EXPECT_EQ(Engine::SqliteFile::MovedAsideCopies(File()).size(), 1u) << "the older one stays";
}

TEST_F(SaveRecoveryTest, CopiesThatCannotBeReadOrHoldNoProgressAreLeftAlone) {
  // Stamped later than the readable copy, so it is the newest one present and still must not be
  // offered.
  const fs::path garbage = mDir / "prefs.sqlite.corrupt-20260102-000000";
  std::ofstream(garbage) << "not a database at all";
  const fs::path empty = MakeCopy("20260101-000000", UserWithPlays(0), 5);
  auto store = PrefStore::OpenFile(File());

  EXPECT_TRUE(SaveRecovery::Check(*store, File()).empty());

  EXPECT_TRUE(fs::exists(garbage));
  EXPECT_TRUE(fs::exists(empty));
  // The copy without progress holds a volume of 5; its absence here shows that settings are not
  // taken over either.
  EXPECT_FALSE(store->HasKey("BGM"));
}

}  // namespace
