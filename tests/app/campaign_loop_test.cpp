#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/util.h"
#include "engine/prefs/pref_store.h"

namespace {

using Json = nlohmann::json;

struct LoopRun {
  int status = -1;
  std::string output;
  std::vector<Json> sorties;  // the JSON lines
};

// A loop run started in the background; Finish reads it to its end.
class LoopProcess {
 public:
  LoopProcess(const std::filesystem::path& dir, int sorties) {
    const std::string command = "timeout 300 " + std::string(WT_GAME_BINARY) +
                                " --headless --mute --autopilot --fixed-dt 0.0166667 --seed 7" +
                                " --sorties " + std::to_string(sorties) + " --data-dir " +
                                dir.string() + " 2>&1";
    mPipe = popen(command.c_str(), "r");
  }
  LoopProcess(const LoopProcess&) = delete;
  LoopProcess& operator=(const LoopProcess&) = delete;
  ~LoopProcess() {
    if (mPipe) {
      pclose(mPipe);
    }
  }

  LoopRun Finish() {
    LoopRun run;
    if (!mPipe) {
      return run;
    }
    std::array<char, 4096> buffer{};
    while (fgets(buffer.data(), buffer.size(), mPipe)) {
      run.output += buffer.data();
    }
    const int status = pclose(mPipe);
    mPipe = nullptr;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.front() == '{') {
        run.sorties.push_back(Json::parse(line, nullptr, false));
      }
    }
    return run;
  }

 private:
  FILE* mPipe = nullptr;
};

LoopRun RunLoop(const std::filesystem::path& dir, int sorties) {
  return LoopProcess(dir, sorties).Finish();
}

bool Visited(const Json& sortie, const std::string& screen) {
  const auto& screens = sortie["screens"];
  return std::find(screens.begin(), screens.end(), screen) != screens.end();
}

class CampaignLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mDir = std::filesystem::temp_directory_path() /
           ("wt_campaign_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(mDir);
  }
  void TearDown() override { std::filesystem::remove_all(mDir); }
  std::filesystem::path mDir;
};

// From a fresh data directory through every screen, and a second run that carries on.
TEST_F(CampaignLoopTest, PlaysThroughTheScreensSavesAndASecondRunContinues) {
  const LoopRun first = RunLoop(mDir, 2);
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_EQ(first.sorties.size(), 2u) << first.output;

  const Json& opening = first.sorties[0];
  for (const char* screen :
       {"Scenes.Title.Scene", "Scenes.MissionSelect.Scene", "Scenes.PlayerSelect.Scene",
        "App.Scene.CommonDialog.InputTextDialog.Scene", "Scenes.Briefing.Scene", "Game.Scene"}) {
    EXPECT_TRUE(Visited(opening, screen)) << screen << " in " << opening.dump();
  }
  // The first sortie asks for the name; a cleared one ends in the debriefing, a lost one in
  // the ranking.
  const bool cleared = opening["over_by"] == "clear";
  EXPECT_TRUE(Visited(opening, cleared ? "Scenes.DeBriefing.Scene" : "App.Scene.Ranking.Scene"))
      << opening.dump();
  EXPECT_FALSE(Visited(first.sorties[1], "App.Scene.CommonDialog.InputTextDialog.Scene"));
  EXPECT_EQ(opening["play_count"], 1);
  EXPECT_EQ(first.sorties[1]["play_count"], 2);
  // One free level-up before each sortie: the first status that is lowest goes up.
  const std::vector<int> levels_1 = opening["ship_levels"];
  const std::vector<int> levels_2 = first.sorties[1]["ship_levels"];
  EXPECT_EQ(levels_1, (std::vector<int>{2, 1, 1, 1}));
  EXPECT_EQ(levels_2, (std::vector<int>{2, 2, 1, 1}));
  // The ship's start stays locked for a while after a sortie: the second one waits for it.
  EXPECT_GE(first.sorties[1]["campaign_seconds"].get<int>(), 300);
  // Those locks ran on the pilot's clock: a player on this save never waits longer than one
  // lock's interval (300 s in the shipped configuration) for a button the pilot left locked.
  {
    auto store = Engine::PrefStore::OpenFile(mDir / "prefs.sqlite");
    const double latest_free = App::Util::GetTotalSecondsFrom2024() + 300.0;
    int locks = 0;
    for (const std::string& key : store->Keys()) {
      if (key.rfind("ButtonAds", 0) == 0) {
        ++locks;
        EXPECT_LE(store->GetFloat(key), latest_free) << key;
      }
    }
    EXPECT_GT(locks, 0);
  }

  // What the runs saved: progress and levels in the save store, the record in the ranking.
  {
    auto store = Engine::PrefStore::OpenFile(mDir / "prefs.sqlite");
    const Json user = Json::parse(store->GetString("User"), nullptr, false);
    ASSERT_TRUE(user.is_object());
    EXPECT_EQ(user["areas"][0]["play_count"], 2);
    EXPECT_EQ(user["areas"][0]["player"][0]["status_levels"], Json(levels_2));
    EXPECT_FALSE(store->GetString("MyData").empty());
  }
  ASSERT_TRUE(std::filesystem::exists(mDir / "ranking.sqlite"));

  const LoopRun second = RunLoop(mDir, 1);
  ASSERT_EQ(second.status, 0) << second.output;
  ASSERT_EQ(second.sorties.size(), 1u) << second.output;
  const Json& next = second.sorties[0];
  EXPECT_EQ(next["play_count"], 3);
  EXPECT_FALSE(Visited(next, "App.Scene.CommonDialog.InputTextDialog.Scene"));
  // The record of the earlier sorties is a candidate now, and flies as an ally.
  EXPECT_FALSE(next["allies"].empty()) << next.dump();
  EXPECT_EQ(next["ship_levels"], Json(std::vector<int>{2, 2, 2, 1}));
}

// Two runs of one seed fly every sortie alike, the later ones too (the locks' waits, the
// level-ups, the allies and their generated names), side by side on a busy machine. The
// allies' record ids are the sign-in's account ids, unique by design, and left out.
TEST_F(CampaignLoopTest, TwoRunsOfOneSeedRepeatEverySortie) {
  constexpr int kSorties = 3;
  LoopProcess first(mDir / "first", kSorties);
  LoopProcess second(mDir / "second", kSorties);
  const LoopRun a = first.Finish();
  const LoopRun b = second.Finish();
  ASSERT_EQ(a.status, 0) << a.output;
  ASSERT_EQ(b.status, 0) << b.output;
  ASSERT_EQ(a.sorties.size(), static_cast<size_t>(kSorties)) << a.output;
  ASSERT_EQ(b.sorties.size(), static_cast<size_t>(kSorties)) << b.output;
  for (int i = 0; i < kSorties; ++i) {
    Json line_a = a.sorties[i];
    Json line_b = b.sorties[i];
    ASSERT_TRUE(line_a.is_object() && line_b.is_object());
    for (Json* line : {&line_a, &line_b}) {
      for (Json& ally : (*line)["allies"]) {
        EXPECT_FALSE(ally.value("name", "").empty());
        ally.erase("id");
      }
    }
    EXPECT_EQ(line_a.dump(), line_b.dump()) << "sortie " << i + 1;
  }
  // The later sorties waited for the locks on the pilot's clock.
  EXPECT_GE(a.sorties[kSorties - 1]["campaign_seconds"].get<int>(), 300 * (kSorties - 1));
}

}  // namespace
