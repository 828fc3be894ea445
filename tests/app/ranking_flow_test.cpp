/*
 * Runs the game binary headless as a child process and judges it from outside, by its exit status,
 * the JSON summary it prints and the files it leaves behind. Sortie builds the command line,
 * RunGame executes it and gathers the result, and Records opens the ranking database once that
 * process has ended. The sorties of one test share a data directory, so a later run sees what an
 * earlier one stored unless the test clears it in between.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/param.h"
#include "engine/db/db_backends.h"
#include "engine/prefs/pref_store.h"
#include "online/house_pilots.h"
#include "ships/tracer.h"

namespace {

namespace fs = std::filesystem;

// A launch that fails keeps status at -1, which no exit code (0 to 255) can equal, so a check for
// 0 stops the test before it reads the summary.
struct GameRun {
  int status = -1;
  std::string output;
  nlohmann::ordered_json summary;
};

// The arguments pass through a shell unquoted, so spaces separate them. Standard error is merged
// into the pipe, which lets tests search it for messages and print it when a check fails.
GameRun RunGame(const std::string& args) {
  GameRun run;
  const std::string command = std::string(WT_GAME_BINARY) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    return run;
  }
  std::array<char, 4096> buffer{};
  std::string last_json;
  // fgets yields at most 4095 characters at a time, so the summary must be a single line within
  // that length to be kept whole. If several lines start with a brace, the last one wins.
  while (fgets(buffer.data(), buffer.size(), pipe)) {
    run.output += buffer.data();
    if (buffer[0] == '{') {
      last_json = buffer.data();
    }
  }
  const int status = pclose(pipe);
  // A process killed by a signal has no exit code and reports -1, so a crash cannot pass for
  // success.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // With exceptions off, missing or broken JSON gives a discarded value, for which is_object() is
  // false.
  run.summary = nlohmann::ordered_json::parse(last_json, nullptr, false);
  return run;
}

class RankingFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running in parallel out of each other's data.
    mDir = fs::temp_directory_path() /
           ("wt_ranking_flow_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers but creates nothing: a test that puts files here before its first sortie
    // must make the directory itself.
    fs::remove_all(mDir);
  }
  void TearDown() override { fs::remove_all(mDir); }
  // The fixed time step and the seed make a run repeatable; extra goes last on the command line.
  GameRun Sortie(int seed, const std::string& extra = "") {
    return RunGame(
        "--headless --mute --mission 1 --level 1 --autopilot --fixed-dt 0.0166667 --seed " +
        std::to_string(seed) + " --data-dir " + mDir.string() + " " + extra);
  }
  // The area's records, read as another program would, apart from the house pilots the
  // fresh ranking was given (their number goes to `house_pilots`).
  Engine::Json Records(size_t* house_pilots = nullptr) {
    Engine::Db::SqliteBackend db(mDir / "ranking.sqlite");
    Engine::Json records = db.Read(*Engine::Db::Path::Parse("ranking0"));
    size_t pilots = 0;
    for (auto it = records.begin(); it != records.end();) {
      // rfind from position 0 is a prefix test. erase returns the next iterator, so only the other
      // branch advances.
      if (it.key().rfind("house-", 0) == 0) {
        ++pilots;
        it = records.erase(it);
      } else {
        ++it;
      }
    }
    if (house_pilots) {
      *house_pilots = pilots;
    }
    return records;
  }
  fs::path mDir;
};

// The second sortie has 15 s to fly: it ends by time over.
TEST_F(RankingFlowTest, EverySortieStoresTheRecordUnderOneIdAndAGameOverShowsTheRanking) {
  const GameRun cleared = Sortie(7);
  ASSERT_EQ(cleared.status, 0) << cleared.output;
  ASSERT_TRUE(cleared.summary.is_object()) << cleared.output;
  size_t house_pilots = 0;
  Engine::Json records = Records(&house_pilots);
  EXPECT_EQ(house_pilots, HousePilots::Load().size());
  ASSERT_EQ(records.size(), 1u) << records.dump();
  const std::string id = records.begin().key();
  const Engine::Json first = records[id];
  EXPECT_EQ(first["id"], id);
  EXPECT_FALSE(first["name"].get<std::string>().empty());
  EXPECT_EQ(first["score"], cleared.summary["score"]);
  EXPECT_EQ(first["defeat"], cleared.summary["defeats"]);
  EXPECT_EQ(first["player_id"], 0);
  EXPECT_GE(first["shield_lv"].get<int>(), 1);
  EXPECT_GT(first["date"].get<int64_t>(), 63800000000000LL);  // after 2022, in ms since year 1
  const auto samples = Game::Tracer::Decode(first["trace"].get<std::string>());
  ASSERT_TRUE(samples.has_value());
  EXPECT_EQ(samples->size(), cleared.summary["trace_samples"].get<size_t>());

  {  // 15 s, whatever mission 1's own limit
    // The value is added to the mission's limit: a limit of 180 would give -165. The temporary
    // stream closes at the end of the statement, so the file is complete before the next sortie
    // starts.
    std::ofstream(mDir / "remote_config.json")
        << R"({"mission_time_add": )" << 15 - Game::Stage::StageData::Get(1)->mTime << "}";
  }
  const GameRun lost = Sortie(11);
  ASSERT_EQ(lost.status, 0) << lost.output;
  EXPECT_EQ(lost.summary["state"], "ToRanking") << lost.output;
  EXPECT_EQ(lost.summary["screen"], "App.Scene.Ranking.Scene") << lost.output;
  records = Records();
  ASSERT_EQ(records.size(), 1u) << records.dump();
  // Still one record under the same id: the second sortie updated it instead of adding another.
  ASSERT_TRUE(records.contains(id));
  EXPECT_EQ(records[id]["name"], first["name"]);
  EXPECT_EQ(records[id]["defeat"], lost.summary["defeats"]);
  EXPECT_NE(records[id]["trace"], first["trace"]);
  EXPECT_EQ(Game::Tracer::Decode(records[id]["trace"].get<std::string>())->size(),
            lost.summary["trace_samples"].get<size_t>());
}

// The player's own record is only in the ranking: flying it proves the sortie waited for the
// ranking's fetch.
TEST_F(RankingFlowTest, ASortieFliesTheRankingsRecordsAsAllies) {
  const GameRun first = Sortie(7);
  ASSERT_EQ(first.status, 0) << first.output;
  const Engine::Json records = Records();
  ASSERT_EQ(records.size(), 1u) << records.dump();
  const std::string own = records.begin().key();
  // Names one ally by the player's own id and one house pilot; the summary must list them in that
  // order.
  const GameRun second = Sortie(7, "--allies " + own + ",house-01");
  ASSERT_EQ(second.status, 0) << second.output;
  const Engine::Json allies = second.summary["allies"];
  ASSERT_EQ(allies.size(), 2u) << second.output;
  EXPECT_EQ(allies[0]["id"], own);
  EXPECT_EQ(allies[0]["name"], records[own]["name"]);
  EXPECT_NE(allies[0]["end"], "no_record") << second.output;
  EXPECT_GT(allies[0]["shots"].get<int>(), 0);
  EXPECT_EQ(allies[1]["id"], "house-01");
  EXPECT_GT(allies[1]["shots"].get<int>(), 0);
}

// The allies' fetch takes as long as the database's thread takes; the seeded sortie does not
// depend on it.
TEST_F(RankingFlowTest, ASeededSortieWithAlliesFromTheRankingReplaysTheSame) {
  std::string summaries[2];
  for (std::string& summary : summaries) {
    // Without this the second run would start from the data the first one left, and the two would
    // not be comparable.
    fs::remove_all(mDir);
    // 900 frames of 0.0166667 s are about 15 s of play.
    const GameRun run = Sortie(7, "--allies 3 --frames 900");
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.summary["allies"].size(), 3u) << run.output;
    summary = run.summary.dump();
  }
  EXPECT_EQ(summaries[0], summaries[1]);
}

TEST_F(RankingFlowTest, AnUnusableDatabaseLeavesTheSortiePlayableAndTheSaveIntact) {
  fs::create_directories(mDir);
  { std::ofstream(mDir / "blocker") << "x"; }
  struct Case {
    std::string db;
    const char* message;
  };
  // The blocker is a regular file, so no database can be opened or created beneath it. The second
  // case fails at the connection instead, provided nothing listens on that port.
  const Case cases[] = {{"sqlite:" + (mDir / "blocker" / "ranking.sqlite").string(), ""},
                        {"http://127.0.0.1:9", "ranking server: cannot reach it"}};
  for (const Case& c : cases) {
    const GameRun run = Sortie(7, "--db " + c.db);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string state = run.summary.value("state", "");
    // Either ending will do, since only reaching the end of the sortie matters here.
    EXPECT_TRUE(state == "Clear" || state == "ToRanking") << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    auto prefs = Engine::PrefStore::OpenFile(mDir / "prefs.sqlite");
    EXPECT_TRUE(prefs->HasKey("User")) << c.db;
    EXPECT_TRUE(prefs->HasKey("MyData")) << c.db;
  }
  // The game must not quietly fall back to a database in the data directory.
  EXPECT_FALSE(fs::exists(mDir / "ranking.sqlite"));
}

}  // namespace
