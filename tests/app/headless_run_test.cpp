#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/audio/wav_file.h"
#include "engine/prefs/pref_store.h"

namespace {

struct RunResult {
  int status = -1;
  std::string output;
};

RunResult RunGame(const std::string& args) {
  RunResult result;
  const std::string command = std::string(WT_GAME_BINARY) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    return result;
  }
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe)) {
    result.output += buffer.data();
  }
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class HeadlessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mDir = std::filesystem::temp_directory_path() /
           ("wt_headless_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(mDir);
  }
  void TearDown() override { std::filesystem::remove_all(mDir); }
  std::filesystem::path mDir;
};

TEST_F(HeadlessRunTest, BootsOpensTheTitleWritesTheSaveAndReadsItBack) {
  RunResult first =
      RunGame("--headless --frames 120 --fixed-dt 0.0166667 --data-dir " + mDir.string());
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("Scenes.Title.Scene"), std::string::npos) << first.output;
  ASSERT_TRUE(std::filesystem::exists(mDir / "prefs.sqlite"));

  // Change the stored progress; the next run must keep it, not reset it.
  std::string user;
  {
    auto store = Engine::PrefStore::OpenFile(mDir / "prefs.sqlite");
    user = store->GetString("User");
    ASSERT_NE(user.find("\"coin\":0"), std::string::npos);
    const auto at = user.find("\"coin\":0");
    user.replace(at, 8, "\"coin\":321");
    store->SetString("User", user);
    ASSERT_TRUE(store->Save());
  }
  RunResult second =
      RunGame("--headless --frames 30 --fixed-dt 0.0166667 --data-dir " + mDir.string());
  ASSERT_EQ(second.status, 0) << second.output;
  auto store = Engine::PrefStore::OpenFile(mDir / "prefs.sqlite");
  EXPECT_NE(store->GetString("User").find("\"coin\":321"), std::string::npos);
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(HeadlessRunTest, ARecordedSortieHoldsTheSameAudioEveryRun) {
  auto record = [&](const std::string& name) {
    const auto data = mDir / name;
    const auto wav = mDir / (name + ".wav");
    std::filesystem::create_directories(data);
    RunResult r = RunGame(
        "--headless --mission 1 --level 1 --autopilot --seed 7 --fixed-dt 0.0166667 "
        "--frames 300 --data-dir " +
        data.string() + " --record-audio " + wav.string());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("recorded 5.00 s of audio (240000 frames at 48000 Hz)"),
              std::string::npos)
        << r.output;
    return wav;
  };
  const auto first = record("first");
  const auto second = record("second");
  const std::vector<uint8_t> bytes = FileBytes(first);
  EXPECT_EQ(bytes.size(), 58u + 240000u * 8u);
  EXPECT_TRUE(bytes == FileBytes(second)) << "two runs recorded different audio";

  std::string error;
  const auto wav = Engine::ReadWav(first, &error);
  ASSERT_TRUE(wav) << error;
  EXPECT_EQ(wav->sample_rate, 48000);
  EXPECT_EQ(wav->channels, 2);
  float peak = 0;
  for (float s : wav->samples) {
    peak = std::max(peak, std::fabs(s));
  }
  EXPECT_GT(peak, 0.05f) << "the sortie's music and effects are in the recording";
}

TEST_F(HeadlessRunTest, ARecordingThatCannotBeWrittenStopsTheRunWithTheReason) {
  RunResult r = RunGame("--headless --frames 5 --data-dir " + mDir.string() + " --record-audio " +
                        (mDir / "no" / "such" / "dir.wav").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("--record-audio: cannot create"), std::string::npos) << r.output;
}

TEST_F(HeadlessRunTest, BadOptionsExitWithStatusTwoAndUsage) {
  RunResult r = RunGame("--frames lots");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("usage:"), std::string::npos);
  EXPECT_EQ(RunGame("--help").status, 0);
}

}  // namespace
