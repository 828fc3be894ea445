/*
 * Checks two recorders that write to local files: analytics events, appended as one JSON object
 * per line, and crash reports, which combine a reason, a user id and the last logged lines. Both
 * keep their settings in static state, so the fixtures set them up and clear them around each
 * test, with a fresh directory for the output. Reports are first written by a direct call. The
 * death tests then crash a child process and let the parent read the file it left behind.
 */
#include "online/analytics.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <array>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A fresh directory per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place, so it needs a writable string. If it fails, the
    // path stays empty and the fixtures stop in SetUp.
    std::string pattern = (fs::temp_directory_path() / "wt-analytics-XXXXXX").string();
    if (::mkdtemp(pattern.data())) {
      mPath = pattern;
    }
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code is used so that a failed removal does not throw from the
    // destructor.
    fs::remove_all(mPath, ec);
  }
  const fs::path& Path() const { return mPath; }

 private:
  fs::path mPath;
};

// A final newline adds no empty entry, so the number of lines equals the number of events. A file
// that cannot be opened gives an empty list.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The directory is listed in no particular order, so callers compare the result only when they
// expect a single file.
std::vector<fs::path> CrashFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("crash-") && name.ends_with(".txt")) {
      files.push_back(entry.path());
    }
  }
  return files;
}

// Seconds since the Unix epoch of "YYYY-MM-DDTHH:MM:SSZ", or -1.
long long ParseUtc(const std::string& text) {
  std::tm tm{};
  std::istringstream in(text);
  in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%SZ");
  // get_time can accept shorter fields, such as a one-digit month. The full form has exactly 20
  // characters, so the length check insists on the padded one.
  if (in.fail() || text.size() != 20 || text.back() != 'Z') {
    return -1;
  }
  // timegm reads the fields as UTC, where mktime would shift them by the local time zone.
  return static_cast<long long>(::timegm(&tm));
}

// The value kinds an event carries (a parsed 3 is unsigned, a built one signed).
std::string Kind(const json& value) {
  return value.is_null()             ? "none"
         : value.is_number_integer() ? "integer"
         : value.is_number_float()   ? "float"
         : value.is_string()         ? "string"
                                     : "other";
}

class AnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(mDir.Path().empty());
    mSink = mDir.Path() / "analytics.jsonl";
    Analytics::SetSinkFile(mSink);
  }
  // The sink outlives the test object, so it is cleared before mDir removes the directory it
  // points into.
  void TearDown() override { Analytics::SetSinkFile({}); }

  TempDir mDir;
  fs::path mSink;
};

TEST_F(AnalyticsTest, EachEventIsOneJsonLineWithNameParameterValueAndTime) {
  struct Case {
    std::function<void()> send;
    const char* name;
    json parameter;
    json value;
  };
  // The cases cover each form of call: name alone, integer, float, literal and std::string. The
  // quote and newline in one value must be escaped, or that event would break its JSON or spread
  // over two lines. 12.5 is exact in binary, so it can be compared for equality.
  const std::vector<Case> cases = {
      {[] { Analytics::SetEvent("game_title_start"); }, "game_title_start", nullptr, nullptr},
      {[] { Analytics::SetEvent("game_title_end", "play_count", 3); }, "game_title_end",
       "play_count", 3},
      {[] { Analytics::SetEvent("game_ingame_clear", "time", 12.5f); }, "game_ingame_clear", "time",
       12.5},
      {[] { Analytics::SetEvent("game_ads_reward", "status", "ignore"); }, "game_ads_reward",
       "status", "ignore"},
      {[] { Analytics::SetEvent("game_achieve_reward", "name", std::string("first\"clear\n")); },
       "game_achieve_reward", "name", "first\"clear\n"},
      {[] { Analytics::SetEvent("game_ingame_timeover", "target_num", -2); },
       "game_ingame_timeover", "target_num", -2},
  };

  // Event times have whole seconds, so the clock is read in whole seconds too and both ends of the
  // range are allowed.
  const long long before = static_cast<long long>(std::time(nullptr));
  for (const Case& c : cases) {
    c.send();
  }
  const long long after = static_cast<long long>(std::time(nullptr));

  const std::vector<std::string> lines = ReadLines(mSink);
  // The loop below indexes lines by case number, so a wrong count has to end the test here.
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const json line = json::parse(lines[i]);
    ASSERT_TRUE(line.is_object());
    EXPECT_EQ(line.size(), 4u);
    EXPECT_EQ(line.at("name"), cases[i].name);
    EXPECT_EQ(line.at("parameter"), cases[i].parameter);
    EXPECT_EQ(line.at("value"), cases[i].value);
    // The JSON library treats 3 and 3.0 as equal, so the comparison above would miss an integer
    // written as a float.
    EXPECT_EQ(Kind(line.at("value")), Kind(cases[i].value));
    const long long time = ParseUtc(line.at("time").get<std::string>());
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);
  }
}

TEST_F(AnalyticsTest, FloatValueKeepsItsFraction) {
  Analytics::SetEvent("game_result_start", "time", 0.1f);
  const std::vector<std::string> lines = ReadLines(mSink);
  ASSERT_EQ(lines.size(), 1u);
  const json value = json::parse(lines[0]).at("value");
  ASSERT_TRUE(value.is_number_float());
  // 0.1f is not exactly 0.1 once widened to double, hence the tolerance. A value cut to an integer
  // would be 0 and fail.
  EXPECT_NEAR(value.get<double>(), 0.1, 1e-6);
}

TEST_F(AnalyticsTest, EventsAreAppendedToAnExistingFile) {
  {
    // The inner block closes the stream, so the earlier line is on disk before the first event is
    // appended.
    std::ofstream out(mSink);
    out << "{\"name\":\"earlier\",\"parameter\":null,\"value\":null,\"time\":\"\"}\n";
  }
  Analytics::SetEvent("game_missionselect_end_3");
  Analytics::SetEvent("game_briefing_end_0");
  const std::vector<std::string> lines = ReadLines(mSink);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(json::parse(lines[0]).at("name"), "earlier");
  EXPECT_EQ(json::parse(lines[1]).at("name"), "game_missionselect_end_3");
  EXPECT_EQ(json::parse(lines[2]).at("name"), "game_briefing_end_0");
}

TEST_F(AnalyticsTest, WithoutSinkNothingIsWritten) {
  Analytics::SetSinkFile({});
  EXPECT_TRUE(Analytics::SinkFile().empty());
  Analytics::SetEvent("game_title_start");
  Analytics::SetEvent("game_title_end", "play_count", 1);
  // SetUp had already named a sink, so the empty directory also shows that naming one creates no
  // file.
  EXPECT_TRUE(fs::is_empty(mDir.Path()));
}

TEST_F(AnalyticsTest, UnwritableSinkIsIgnored) {
  // The parent directory does not exist. The events must be dropped without an exception and
  // without creating it.
  Analytics::SetSinkFile(mDir.Path() / "missing" / "analytics.jsonl");
  Analytics::SetEvent("game_title_start");
  Analytics::SetEvent("game_ingame_clear", "time", 1.0f);
  EXPECT_TRUE(fs::is_empty(mDir.Path()));
}

// Saves the process's fatal-signal and terminate handlers and puts them back.
class HandlerGuard {
 public:
  HandlerGuard() : mTerminate(std::get_terminate()) {
    for (size_t i = 0; i < kSignals.size(); ++i) {
      // With a null new action, sigaction only reads the current one.
      sigaction(kSignals[i], nullptr, &mActions[i]);
    }
  }
  ~HandlerGuard() {
    for (size_t i = 0; i < kSignals.size(); ++i) {
      sigaction(kSignals[i], &mActions[i], nullptr);
    }
    std::set_terminate(mTerminate);
  }

 private:
  // mActions holds the saved action for the signal at the same index, so both arrays must keep the
  // same length and order.
  static constexpr std::array<int, 5> kSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
  std::array<struct sigaction, 5> mActions{};
  std::terminate_handler mTerminate;
};

class CrashReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(mDir.Path().empty());
    // The log, user id and install directory are static. They are reset before and after each test
    // so that nothing leaks either way.
    CrashReport::ResetForTests();
  }
  void TearDown() override { CrashReport::ResetForTests(); }

  // "line 0\n" ... for the last `count` of `total` lines logged.
  static std::string LastLines(int total, int count) {
    std::string out;
    for (int i = total - count; i < total; ++i) {
      out += "line " + std::to_string(i) + "\n";
    }
    return out;
  }

  TempDir mDir;
};

TEST_F(CrashReportTest, RingKeepsTheLastLinesInOrder) {
  const int totals[] = {0, 1, 63, 64, 65, 130, 200};
  for (int total : totals) {
    SCOPED_TRACE(total);
    CrashReport::ResetForTests();
    for (int i = 0; i < total; ++i) {
      CrashReport::Log("line " + std::to_string(i));
    }
    EXPECT_EQ(CrashReport::Breadcrumbs(),
              LastLines(total, std::min(total, CrashReport::kRingSize)));
  }
}

TEST_F(CrashReportTest, LongLineIsCutToTheLineSize) {
  CrashReport::Log(std::string(1000, 'x'));
  CrashReport::Log("next");
  EXPECT_EQ(CrashReport::Breadcrumbs(),
            std::string(CrashReport::kLineSize - 1, 'x') + "\n" + "next\n");
}

TEST_F(CrashReportTest, WriteReportWritesReasonUserIdAndBreadcrumbs) {
  // Install changes handlers for the whole process, so the guard must be created before it.
  // Otherwise later tests would run with handlers aimed at a directory that has been removed.
  HandlerGuard guard;
  CrashReport::Install(mDir.Path());
  CrashReport::SetUserId("first-id");
  // The second id replaces the first, which must not appear in the report at all.
  CrashReport::SetUserId("player-1234");
  CrashReport::Log("ChangeScene Scenes::Title::Scene");
  CrashReport::Log("BackScene mission select");
  CrashReport::SetCustomKey("build", "nightly");

  const fs::path path = CrashReport::WriteReport("manual check");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.parent_path(), mDir.Path());
  // The returned path must be the one crash file in the directory, under the name pattern
  // CrashFiles looks for.
  ASSERT_EQ(CrashFiles(mDir.Path()), std::vector<fs::path>{path});

  const std::string text = ReadAll(path);
  EXPECT_NE(text.find("manual check"), std::string::npos) << text;
  EXPECT_NE(text.find("player-1234"), std::string::npos) << text;
  EXPECT_EQ(text.find("first-id"), std::string::npos) << text;
  const size_t change = text.find("ChangeScene Scenes::Title::Scene");
  const size_t back = text.find("BackScene mission select");
  ASSERT_NE(change, std::string::npos) << text;
  ASSERT_NE(back, std::string::npos) << text;
  // The breadcrumbs are written oldest first.
  EXPECT_LT(change, back);
  EXPECT_NE(text.find("build"), std::string::npos) << text;
  EXPECT_NE(text.find("nightly"), std::string::npos) << text;
}

TEST_F(CrashReportTest, WriteReportBeforeInstallWritesNothing) {
  CrashReport::Log("orphan");
  // Without Install there is no directory to write to, and an empty path tells the caller that no
  // report was made.
  EXPECT_TRUE(CrashReport::WriteReport("early").empty());
  EXPECT_TRUE(fs::is_empty(mDir.Path()));
}

using CrashReportDeathTest = CrashReportTest;

// The report a crashed child left in `dir`, with the breadcrumbs logged below.
void ExpectCrashFile(const fs::path& dir, const std::string& reason) {
  const std::vector<fs::path> files = CrashFiles(dir);
  ASSERT_EQ(files.size(), 1u);
  const std::string text = ReadAll(files[0]);
  EXPECT_NE(text.find(reason), std::string::npos) << text;
  EXPECT_NE(text.find("crash-user-7"), std::string::npos) << text;
  const size_t first = text.find("before the crash 1");
  const size_t second = text.find("before the crash 2");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_LT(first, second);
}

[[noreturn]] void ThrowFromDeepInside() {
  throw std::runtime_error("reactor breach");
}

// An exception leaving this function ends the process through std::terminate.
void RunWithoutExceptions(void (*body)()) noexcept {
  body();
}

TEST_F(CrashReportDeathTest, FatalSignalWritesTheCrashFile) {
  // The fast style forks the running test, so the child inherits the user id, the breadcrumbs and
  // this directory. The threadsafe style would start the test again in a new process with a
  // different temporary directory, and the parent would find no file.
  GTEST_FLAG_SET(death_test_style, "fast");
  CrashReport::SetUserId("crash-user-7");
  CrashReport::Log("before the crash 1");
  CrashReport::Log("before the crash 2");
  const fs::path dir = mDir.Path();
  // Install runs in the child alone, so the parent's handlers stay as they were and need no guard.
  // The child must still die of the signal itself: a handler that wrote the report and then exited
  // normally would fail the check.
  EXPECT_EXIT(
      {
        CrashReport::Install(dir);
        ::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  ExpectCrashFile(dir, "SIGSEGV");
}

TEST_F(CrashReportDeathTest, UncaughtExceptionWritesTheCrashFile) {
  GTEST_FLAG_SET(death_test_style, "fast");
  CrashReport::SetUserId("crash-user-7");
  CrashReport::Log("before the crash 1");
  CrashReport::Log("before the crash 2");
  const fs::path dir = mDir.Path();
  // std::terminate ends in abort, so the child dies of SIGABRT, which may have a handler of its
  // own. ExpectCrashFile allows just one file, so the crash must not be reported twice.
  EXPECT_EXIT(
      {
        CrashReport::Install(dir);
        RunWithoutExceptions(ThrowFromDeepInside);
      },
      ::testing::KilledBySignal(SIGABRT), "");
  ExpectCrashFile(dir, "uncaught exception");
  const std::vector<fs::path> files = CrashFiles(dir);
  ASSERT_EQ(files.size(), 1u);
  // The report carries the exception's message as well as the general reason.
  EXPECT_NE(ReadAll(files[0]).find("reactor breach"), std::string::npos);
}

TEST_F(CrashReportDeathTest, CrashWithoutInstallLeavesNoFile) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // A line is logged so that there is something to report. It must stay in memory when nothing has
  // been installed.
  CrashReport::Log("before the crash 1");
  // The default disposition, as in a process that installed nothing (a sanitizer runtime
  // installs its own handler, which would abort instead).
  EXPECT_EXIT(
      {
        signal(SIGSEGV, SIG_DFL);
        ::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_TRUE(CrashFiles(mDir.Path()).empty());
}

}  // namespace
