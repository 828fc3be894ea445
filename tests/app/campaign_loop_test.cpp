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

#include "engine/prefs/pref_store.h"

namespace {

using Json = nlohmann::json;

struct LoopRun {
  int status = -1;
  std::string output;
  std::vector<Json> sorties;  // the JSON lines
};

LoopRun RunLoop(const std::filesystem::path& dir, int sorties) {
  LoopRun run;
  const std::string command = "timeout 300 " + std::string(WT_GAME_BINARY) +
                              " --headless --mute --autopilot --fixed-dt 0.0166667 --seed 7" +
                              " --sorties " + std::to_string(sorties) + " --data-dir " +
                              dir.string() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    return run;
  }
  std::array<char, 4096> buffer{};
  std::string line;
  while (fgets(buffer.data(), buffer.size(), pipe)) {
    run.output += buffer.data();
  }
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(run.output);
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '{') {
      run.sorties.push_back(Json::parse(line, nullptr, false));
    }
  }
  return run;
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

}  // namespace
