// Whole sorties of the real game, headless with a fixed frame time, flown
// by the autopilot through the same input path a player uses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

struct Sortie {
  int status = -1;
  std::string output;
  nlohmann::json summary;
};

Sortie Fly(const std::filesystem::path& dir, int level, int ship) {
  Sortie s;
  const std::string command = std::string(WT_GAME_BINARY) +
                              " --headless --fixed-dt 0.0166667 --frames 20000 --autopilot --seed 7"
                              " --mission 1 --level " +
                              std::to_string(level) + " --ship " + std::to_string(ship) +
                              " --data-dir " + dir.string() + " 2>&1";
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
  return s;
}

class SortieTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    mDir = std::filesystem::temp_directory_path() /
           ("wt_sortie_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam()));
    std::filesystem::remove_all(mDir);
    std::filesystem::create_directories(mDir);
    // A 120 s mission: the time limit of 180 s less 60.
    std::ofstream(mDir / "remote_config.json") << R"({"mission_time_add": -60})";
  }
  void TearDown() override { std::filesystem::remove_all(mDir); }
  std::filesystem::path mDir;
};

TEST_P(SortieTest, AutopilotFliesTheCourseUntilTimeOver) {
  const int level = GetParam();
  Sortie s = Fly(mDir, level, (level - 1) % 8);
  ASSERT_EQ(s.status, 0) << s.output;
  ASSERT_TRUE(s.summary.is_object()) << s.output;
  EXPECT_EQ(s.summary["mission"], 1);
  EXPECT_EQ(s.summary["level"], level);
  EXPECT_EQ(s.summary["state"], "ToRanking");
  EXPECT_EQ(s.summary["time_left"], 0.0);
  EXPECT_TRUE(s.summary["finite"].get<bool>());
  // Above the terrain the whole flight (the ground was measured), and over
  // the course's width.
  EXPECT_GT(s.summary["min_clearance"].get<double>(), 0.0);
  EXPECT_LT(s.summary["min_clearance"].get<double>(), 1e8);
  EXPECT_LT(s.summary["max_abs_x"].get<double>(), 1200.0);
  // 120 s of flight plus the 2 s to the ranking, at 60 frames a second.
  EXPECT_NEAR(s.summary["frames"].get<double>(), 122 * 60, 120);
  // One periodic sample every 3 s of controlled flight, at least.
  EXPECT_GE(s.summary["trace_samples"].get<int>(), 35);
}

INSTANTIATE_TEST_SUITE_P(MissionOneCourses, SortieTest, ::testing::Range(1, 11));

}  // namespace
