// Whole sorties of the real game, headless with a fixed frame time, flown by the autopilot
// through the same input path a player uses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/param.h"

namespace {

struct Sortie {
  int status = -1;
  std::string output;
  nlohmann::json summary;
  std::vector<nlohmann::json> events;  // analytics lines

  const nlohmann::json* Event(const std::string& name) const {
    for (const auto& e : events) {
      if (e.value("name", "") == name) {
        return &e;
      }
    }
    return nullptr;
  }
};

class SortieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
      if (c == '/') {
        c = '_';
      }
    }
    mDir = std::filesystem::temp_directory_path() /
           ("wt_sortie_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(mDir);
    std::filesystem::create_directories(mDir);
  }
  void TearDown() override { std::filesystem::remove_all(mDir); }

  void Configure(const std::string& remote_config) {
    std::ofstream(mDir / "remote_config.json") << remote_config;
  }

  // `seed` < 0: none given. `data` names a separate data directory under
  // the test's own (empty: the test's own).
  Sortie Fly(int level, int ship, int64_t seed = 7, const std::string& data = "") const {
    const std::string seed_option = seed >= 0 ? " --seed " + std::to_string(seed) : "";
    return Run("--frames 30000 --autopilot" + seed_option + " --mission 1 --level " +
                   std::to_string(level) + " --ship " + std::to_string(ship),
               data);
  }

  // A headless deterministic run with `options`; its last line is the summary.
  Sortie Run(const std::string& options, const std::string& data = "") const {
    Sortie s;
    const std::filesystem::path dir = data.empty() ? mDir : mDir / data;
    std::filesystem::create_directories(dir);
    const std::string command = std::string(WT_GAME_BINARY) + " --headless --fixed-dt 0.0166667 " +
                                options + " --data-dir " + dir.string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      return s;
    }
    std::array<char, 4096> buffer{};
    std::string last_line;
    while (fgets(buffer.data(), buffer.size(), pipe)) {
      s.output += buffer.data();
      last_line = buffer.data();
    }
    const int status = pclose(pipe);
    s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    s.summary = nlohmann::json::parse(last_line, nullptr, false);
    std::ifstream events(dir / "analytics.jsonl");
    for (std::string line; std::getline(events, line);) {
      auto e = nlohmann::json::parse(line, nullptr, false);
      if (e.is_object()) {
        s.events.push_back(std::move(e));
      }
    }
    return s;
  }

  // The checks every sortie passes, however it ends.
  static void ExpectSoundFlight(const Sortie& s, int level) {
    ASSERT_EQ(s.status, 0) << s.output;
    ASSERT_TRUE(s.summary.is_object()) << s.output;
    EXPECT_EQ(s.summary["mission"], 1);
    EXPECT_EQ(s.summary["level"], level);
    EXPECT_TRUE(s.summary["finite"].get<bool>());
    EXPECT_GT(s.summary["min_clearance"].get<double>(), 0.0);
    EXPECT_LT(s.summary["max_abs_x"].get<double>(), 1200.0);
    for (const char* key : {"ship", "seed", "score", "defeats", "time_left", "targets_left",
                            "frames", "trace_samples"}) {
      EXPECT_TRUE(s.summary.contains(key)) << key;
    }
  }

  std::filesystem::path mDir;
};

TEST_F(SortieTest, AutopilotClearsTheFirstCourse) {
  const Sortie s = Fly(1, 0);
  ExpectSoundFlight(s, 1);
  EXPECT_EQ(s.summary["state"], "Clear") << s.summary.dump();
  EXPECT_EQ(s.summary["tube"], 5);  // the result phase ran
  EXPECT_GT(s.summary["score"].get<int>(), 0);
  EXPECT_EQ(s.summary["targets_left"], 0);
  EXPECT_GE(s.summary["defeats"].get<int>(), 3);  // every target and the core
  EXPECT_GT(s.summary["time_left"].get<double>(), 0.0);
  ASSERT_NE(s.Event("game_ingame_clear"), nullptr);
  EXPECT_NE(s.Event("game_result_end"), nullptr);
  EXPECT_EQ(s.Event("game_ingame_timeover"), nullptr);
}

// A fixed frame time and a seed make a sortie repeat exactly; a run given no
// seed names the one it drew, and that seed repeats it.
TEST_F(SortieTest, SameSeedWithAFixedStepRepeatsBitForBit) {
  const Sortie first = Fly(1, 0, 11, "first");
  const Sortie second = Fly(1, 0, 11, "second");
  ExpectSoundFlight(first, 1);
  EXPECT_EQ(first.summary["seed"], 11);
  EXPECT_EQ(first.summary.dump(), second.summary.dump());

  const Sortie unseeded = Fly(1, 0, -1, "unseeded");
  ExpectSoundFlight(unseeded, 1);
  const int64_t drawn = unseeded.summary["seed"].get<int64_t>();
  const Sortie again = Fly(1, 0, drawn, "again");
  EXPECT_EQ(unseeded.summary.dump(), again.summary.dump());
}

TEST_F(SortieTest, ShieldThatCannotTakeAHitEndsByDestruction) {
  Configure(R"({"damage_rate": 1000})");
  // The crowded last level: the ship is hit early in any build (on level 1 a flight that
  // dodges every shot depends on the compiler's rounding).
  const Sortie s = Fly(10, 0, 13);
  ExpectSoundFlight(s, 10);
  EXPECT_EQ(s.summary["over_by"], "destroyed") << s.summary.dump();
  EXPECT_EQ(s.summary["state"], "ToRanking");
  EXPECT_GT(s.summary["time_left"].get<double>(), 0.0);
  EXPECT_NE(s.Event("game_ingame_gameover"), nullptr);
  EXPECT_EQ(s.Event("game_ingame_clear"), nullptr);
  // The ship and its recorded flight are still reported after its destruction.
  EXPECT_EQ(s.summary["ship"], 0);
  EXPECT_GT(s.summary["trace_samples"].get<int>(), 0);
}

TEST_F(SortieTest, ShortTimeLimitEndsByTimeOverWithTheTargetsLeft) {
  // 15 s, whatever mission 1's own limit.
  Configure(R"({"mission_time_add": )" +
            std::to_string(15 - Game::Stage::StageData::Get(1)->mTime) + "}");
  const Sortie s = Fly(3, 2);
  ExpectSoundFlight(s, 3);
  EXPECT_EQ(s.summary["over_by"], "timeover") << s.summary.dump();
  EXPECT_EQ(s.summary["state"], "ToRanking");
  EXPECT_EQ(s.summary["time_left"], 0.0);
  const int left = s.summary["targets_left"].get<int>();
  EXPECT_GT(left, 0);
  const nlohmann::json* timeover = s.Event("game_ingame_timeover");
  ASSERT_NE(timeover, nullptr);
  EXPECT_EQ((*timeover)["parameter"], "target_num") << timeover->dump();
  EXPECT_EQ((*timeover)["value"], left) << timeover->dump();
}

class EveryLevelTest : public SortieTest, public ::testing::WithParamInterface<int> {};

// Every course can be flown to its end: cleared, or lost by time or fire, never stuck.
TEST_P(EveryLevelTest, AutopilotSortieEnds) {
  const int level = GetParam();
  const Sortie s = Fly(level, (level - 1) % 8);
  ExpectSoundFlight(s, level);
  const std::string state = s.summary["state"];
  EXPECT_TRUE(state == "Clear" || state == "ToRanking") << s.summary.dump();
  if (state == "Clear") {
    EXPECT_EQ(s.summary["targets_left"], 0);
  }
  // One periodic sample every 3 s of controlled flight, at least.
  EXPECT_GE(s.summary["trace_samples"].get<int>(), 3);
  // The chase camera kept the ship's centre inside the HUD's safe frame throughout.
  EXPECT_GT(s.summary["chased_frames"].get<int>(), 0);
  EXPECT_EQ(s.summary["off_frame"], 0) << s.summary.dump();
  std::fprintf(stderr, "level %d: %s\n", level, s.summary.dump().c_str());
}

INSTANTIATE_TEST_SUITE_P(MissionOneCourses, EveryLevelTest, ::testing::Range(1, 11));

class FramingTest : public SortieTest, public ::testing::WithParamInterface<const char*> {};

// Hard flying without the autopilot: full stick held 10 s each way, and a roll, a reverse and
// a pitch loop in a row. The chase keeps the ship's centre inside the safe frame in every frame.
TEST_P(FramingTest, ScriptedFlightKeepsTheShipInTheSafeFrame) {
  const std::string script =
      std::string(WT_SOURCE_DIR) + "/tests/mission/flight_scripts/" + GetParam() + ".txt";
  const Sortie s =
      Run("--summary --frames 1300 --seed 7 --mission 1 --level 1 --input-script " + script);
  ASSERT_EQ(s.status, 0) << s.output;
  ASSERT_TRUE(s.summary.is_object()) << s.output;
  EXPECT_EQ(s.summary["state"], "InGame") << s.summary.dump();
  EXPECT_GT(s.summary["chased_frames"].get<int>(), 1000) << s.summary.dump();
  EXPECT_EQ(s.summary["off_frame"], 0) << s.summary.dump();
}

INSTANTIATE_TEST_SUITE_P(Scripts, FramingTest,
                         ::testing::Values("hold_left", "hold_right", "hold_up", "hold_down",
                                           "manoeuvres"));

}  // namespace
