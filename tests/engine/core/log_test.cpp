/*
 * Checks that log messages reach a file: filtered by level, appended across openings, and with an
 * oversized file set aside when it is opened again. Each test works in a temporary folder, and the
 * fixture resets the global log settings afterwards, since they would otherwise carry over into
 * later tests. Closing with SetFile({}) comes before the contents are read.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder;
    // leftovers of an earlier process with the same id are removed next.
    mDir = fs::temp_directory_path() / ("wt_log_" + std::to_string(::getpid()));
    fs::remove_all(mDir);
    Engine::Log::SetEnabled(true);
    Engine::Log::SetSink([](Engine::LogLevel, std::string_view) {});
  }
  void TearDown() override {
    // The file is closed before its folder is deleted.
    Engine::Log::SetFile({});
    Engine::Log::SetSink({});
    Engine::Log::SetLevel(Engine::LogLevel::Info);
    fs::remove_all(mDir);
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path mDir;
};

// What passes the level reaches the file too (with the sink installed
// instead of stderr); what does not pass it reaches neither.
TEST_F(LogFileTest, MessagesThatPassTheLevelAreAppendedToTheFile) {
  const fs::path file = mDir / "sub" / "game.log";
  // Neither the folder nor "sub" exists yet, so SetFile has to create the missing parents.
  ASSERT_TRUE(Engine::Log::SetFile(file));
  Engine::Log::SetLevel(Engine::LogLevel::Warning);
  Engine::Log::Info("a development trace");
  Engine::Log::Warning("disk nearly full");
  Engine::Log::Error("save failed");
  Engine::Log::SetFile({});
  ASSERT_TRUE(Engine::Log::SetFile(file));  // a second run appends
  Engine::Log::Error("again");
  Engine::Log::SetFile({});

  const std::string text = Read(file);
  EXPECT_EQ(text.find("a development trace"), std::string::npos);
  EXPECT_NE(text.find("[warning] disk nearly full\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[error] save failed\n"), std::string::npos) << text;
  EXPECT_LT(text.find("save failed"), text.find("again"));
  // With a four-digit year first, the character at index 4 is the dash after it.
  EXPECT_EQ(text.substr(4, 1), "-") << "lines start with a date: " << text;
}

TEST_F(LogFileTest, AFileGrownPastTheLimitMovesAsideAtTheNextStart) {
  const fs::path file = mDir / "game.log";
  fs::create_directories(mDir);
  // One byte over the limit is the smallest size that must trigger the move.
  std::ofstream(file) << std::string(Engine::Log::kMaxFileBytes + 1, 'x');
  ASSERT_TRUE(Engine::Log::SetFile(file));
  Engine::Log::Error("fresh");
  Engine::Log::SetFile({});

  // The += appends to the path's text, giving "game.log.1" in the same folder.
  EXPECT_EQ(fs::file_size(fs::path(file) += ".1"), Engine::Log::kMaxFileBytes + 1);
  EXPECT_NE(Read(file).find("fresh"), std::string::npos);
  EXPECT_LT(fs::file_size(file), 100u);
}

TEST_F(LogFileTest, AnUnwritablePathIsRefused) {
  fs::create_directories(mDir);
  std::ofstream(mDir / "blocker") << "a file";
  // The would-be parent is a regular file, so no folder can be made there.
  EXPECT_FALSE(Engine::Log::SetFile(mDir / "blocker" / "game.log"));
  Engine::Log::Error("still fine");  // no file, no crash
}

}  // namespace
