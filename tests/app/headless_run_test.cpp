/*
 * Runs the built game as a child process and judges it from outside, by its exit status, its
 * printed output and the files it leaves behind. RunGame starts one run and collects what it
 * prints; the fixture gives each test a temporary directory to use as the game's data directory.
 * Runs share nothing but that directory, so many tests run the game, read or edit its stores, then
 * run it again to see what was kept. Input comes from script files that name a frame for each key
 * or tap, and a fixed time step ties those frames to the same game time in each run.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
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
#include "nlohmann/json.hpp"
#include "persistence/user.h"

namespace {

struct RunResult {
  // Stays -1 when the process could not be started or did not exit normally, so it never equals a
  // status that the tests expect.
  int status = -1;
  std::string output;
};

// Blocks until the game has ended. `args` passes through a shell, so a path with spaces would be
// split into several arguments.
RunResult RunGame(const std::string& args) {
  RunResult result;
  // A run that hangs fails the test instead of stalling the suite.
  const std::string command = "timeout 120 " + std::string(WT_GAME_BINARY) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    return result;
  }
  std::array<char, 512> buffer{};
  // Reads to the end of the output before pclose: a child facing a full pipe would block and never
  // exit.
  while (fgets(buffer.data(), buffer.size(), pipe)) {
    result.output += buffer.data();
  }
  const int status = pclose(pipe);
  // pclose returns a wait status, not the exit code, so the code has to be extracted. A run cut
  // off by `timeout` gives 124.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class HeadlessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // directories.
    mDir = std::filesystem::temp_directory_path() /
           ("wt_headless_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Only clears leftovers. The directory is not created here, so a test that writes a file
    // before its first run has to create it.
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
    // The inner scope closes this store before the second run opens the same file.
    auto store = Engine::PrefStore::OpenFile(mDir / "prefs.sqlite");
    user = store->GetString("User");
    // Also guarantees that the search below finds a position, which replace needs.
    ASSERT_NE(user.find("\"coin\":0"), std::string::npos);
    const auto at = user.find("\"coin\":0");
    // 8 is the length of `"coin":0` with its quotes, so only that pair is exchanged.
    user.replace(at, 8, "\"coin\":321");
    store->SetString("User", user);
    ASSERT_TRUE(store->Save());
  }
  RunResult second =
      RunGame("--headless --frames 30 --fixed-dt 0.0166667 --data-dir " + mDir.string());
  ASSERT_EQ(second.status, 0) << second.output;
  auto store = Engine::PrefStore::OpenFile(mDir / "prefs.sqlite");
  // 321 is a value that the game would not write by itself here, so finding it shows that the save
  // was loaded and kept.
  EXPECT_NE(store->GetString("User").find("\"coin\":321"), std::string::npos);
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(HeadlessRunTest, ARecordedSortieHoldsTheSameAudioEveryRun) {
  // Makes one recording under the given name. Each one has its own data directory, so the second
  // run does not start from the first one's save.
  auto record = [&](const std::string& name) {
    const auto data = mDir / name;
    const auto wav = mDir / (name + ".wav");
    // This also creates the parent directory, where the recording goes; the game does not create
    // missing directories for it.
    std::filesystem::create_directories(data);
    RunResult r = RunGame(
        "--headless --mission 1 --level 1 --autopilot --seed 7 --fixed-dt 0.0166667 "
        "--frames 300 --data-dir " +
        data.string() + " --record-audio " + wav.string());
    EXPECT_EQ(r.status, 0) << r.output;
    // 300 frames of 0.0166667 s are 5.00 s, and 5 s at 48000 Hz are 240000 audio frames.
    EXPECT_NE(r.output.find("recorded 5.00 s of audio (240000 frames at 48000 Hz)"),
              std::string::npos)
        << r.output;
    return wav;
  };
  const auto first = record("first");
  const auto second = record("second");
  const std::vector<uint8_t> bytes = FileBytes(first);
  // An audio frame takes 8 bytes, 4 for each of the two channels, so the file is 58 + 1920000 =
  // 1920058 bytes long.
  EXPECT_EQ(bytes.size(), 58u + 240000u * 8u);
  // Compared with == inside EXPECT_TRUE so that a mismatch does not print almost two million
  // bytes.
  EXPECT_TRUE(bytes == FileBytes(second)) << "two runs recorded different audio";

  std::string error;
  const auto wav = Engine::ReadWav(first, &error);
  ASSERT_TRUE(wav) << error;
  EXPECT_EQ(wav->sample_rate, 48000);
  EXPECT_EQ(wav->channels, 2);
  // Two silent files would also be identical, so the loudest sample has to show that something was
  // played.
  float peak = 0;
  for (float s : wav->samples) {
    peak = std::max(peak, std::fabs(s));
  }
  EXPECT_GT(peak, 0.05f) << "the sortie's music and effects are in the recording";
}

TEST_F(HeadlessRunTest, ARecordingThatCannotBeWrittenStopsTheRunWithTheReason) {
  RunResult r = RunGame("--headless --frames 5 --data-dir " + mDir.string() + " --record-audio " +
                        (mDir / "no" / "such" / "dir.wav").string());
  // Status 1, not the 2 of a refused option: the command line itself was valid.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("--record-audio: cannot create"), std::string::npos) << r.output;
}

// Writes an input script that opens the console with `open_key` at frame
// 200, types `line`, runs it and closes the console again.
std::filesystem::path ConsoleScript(const std::filesystem::path& dir, const std::string& open_key,
                                    const std::string& line) {
  // Called before the first run, when the test's directory may not exist yet.
  std::filesystem::create_directories(dir);
  const auto path = dir / "console.txt";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the game reads it. The last event is at frame 216, so a run needs more frames than that
  // to see the whole script.
  std::ofstream(path) << "200 key " << open_key << " down\n201 key " << open_key << " up\n"
                      << "205 text " << line << "\n210 key enter down\n211 key enter up\n"
                      << "215 key escape down\n216 key escape up\n";
  return path;
}

// Arguments for a muted autopilot sortie of mission 1, level 1, with a fixed seed and step.
// `extra` goes last and supplies whatever the test varies.
std::string Sortie(const std::filesystem::path& data, const std::string& extra) {
  return "--headless --mute --mission 1 --level 1 --autopilot --seed 7 --fixed-dt 0.0166667 "
         "--data-dir " +
         data.string() + " " + extra;
}

TEST_F(HeadlessRunTest, TheTypedDeadCommandEndsTheSortieByDeath) {
  const auto script = ConsoleScript(mDir, "f1", "Dead");
  // The 3000 frames leave the game time to play out the death after the command has run and move
  // on towards the ranking.
  RunResult r = RunGame(Sortie(mDir, "--debug --frames 3000 --input-script " + script.string()));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\"over_by\":\"destroyed\""), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\"state\":\"ToRanking\""), std::string::npos) << r.output;

  // Without --debug the same keys open nothing and the sortie flies on.
  const auto plain = mDir / "plain";
  // A data directory of its own keeps the first run's save and settings out of the comparison. 600
  // frames go well past the script's last key, so the keys had their chance to act.
  RunResult quiet = RunGame(Sortie(plain, "--frames 600 --input-script " + script.string()));
  ASSERT_EQ(quiet.status, 0) << quiet.output;
  EXPECT_NE(quiet.output.find("\"state\":\"InGame\""), std::string::npos) << quiet.output;
}

// The typed stage travels through the preference store: the first run saves it and the second one
// picks it up.
TEST_F(HeadlessRunTest, ATypedStageIsTheMissionOfTheNextRun) {
  const auto script = ConsoleScript(mDir, "backquote", "Stage 3");
  // 260 frames are enough for the script, which ends at 216, and for the setting to be saved.
  RunResult typed = RunGame(Sortie(mDir, "--debug --frames 260 --input-script " + script.string()));
  ASSERT_EQ(typed.status, 0) << typed.output;
  EXPECT_EQ(Engine::PrefStore::OpenFile(mDir / "prefs.sqlite")->GetString("App.Scene.Commandstage"),
            "3");

  // Sortie still passes `--mission 1`, and this run has no `--debug`, so the 3 in its summary can
  // come only from the store.
  RunResult next = RunGame(Sortie(mDir, "--frames 60"));
  ASSERT_EQ(next.status, 0) << next.output;
  EXPECT_NE(next.output.find("\"mission\":3,"), std::string::npos) << next.output;
}

// The ship flies at the given levels (its shield shows them at once) and keeps them in the save.
TEST_F(HeadlessRunTest, ShipLevelsAreSavedAndFlown) {
  RunResult r = RunGame(Sortie(mDir, "--frames 30 --ship 0 --ship-levels 2,6,5,4"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\"hp\":5.77"), std::string::npos) << r.output;  // shield 6 of 10
  // Matches the exact serialized text, so the order of the four levels counts as well.
  EXPECT_NE(Engine::PrefStore::OpenFile(mDir / "prefs.sqlite")
                ->GetString("User")
                .find("{\"status_levels\":[2,6,5,4]}"),
            std::string::npos);

  // A fresh directory is needed because the first run saved its levels. The basic ship shows 3.0
  // hit points against 5.77 above.
  RunResult plain = RunGame(Sortie(mDir / "fresh", "--frames 30 --ship 0"));
  ASSERT_EQ(plain.status, 0) << plain.output;
  EXPECT_NE(plain.output.find("\"hp\":3.0"), std::string::npos) << plain.output;
}

TEST_F(HeadlessRunTest, ShipLevelsBeyondTheShipOrWithoutAShipAreRefused) {
  struct Case {
    std::string args;
    std::string said;
  };
  // The second level is the Shield and the first is the Cost: 7 exceeds ship 0's 6, and 4 exceeds
  // ship 5's 3. All of these pass the parser's general range of 1 to 10, so only the check against
  // the ship's own limits can refuse them.
  const std::vector<Case> cases = {
      {"--ship 0 --ship-levels 1,7,1,1", "ship 0's Shield goes up to 6"},
      {"--ship 5 --ship-levels 4,1,3,2", "ship 5's Cost goes up to 3"},
      {"--ship-levels 1,1,1,1", "--ship-levels needs --ship"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = RunGame(Sortie(mDir, "--frames 5 " + c.args));
    // The same status as for a malformed option.
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
  }
}

TEST_F(HeadlessRunTest, BadOptionsExitWithStatusTwoAndUsage) {
  RunResult r = RunGame("--frames lots");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("usage:"), std::string::npos);
  // Asking for help is not an error, although it prints the usage too.
  EXPECT_EQ(RunGame("--help").status, 0);
}

// A file that cannot be opened reads as an empty string.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Input that is no script, or never ends, is refused before the run starts.
TEST_F(HeadlessRunTest, UnusableInputScriptsAreRefusedWithStatusTwo) {
  std::filesystem::create_directories(mDir);
  const auto far_frame = mDir / "far.txt";
  // The largest signed 64-bit number: it still parses as a frame, so it is the range check that
  // has to refuse it.
  std::ofstream(far_frame) << "9223372036854775807 tap 10 10\n";
  const auto fifo = mDir / "fifo";
  // Opening a pipe that has no writer blocks, so the game has to look at the kind of file before
  // it opens it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string said;
  };
  // One row for each way a path can be unusable: bad content, an endless device, a pipe, a
  // directory and a missing file. The text must name the actual reason.
  const std::vector<Case> cases = {
      {far_frame.string(), "line 1: frame 9223372036854775807 is after the last frame"},
      {"/dev/zero", "not a regular file"},
      {fifo.string(), "not a regular file"},
      {mDir.string(), "is a directory"},
      {(mDir / "absent.txt").string(), "cannot read input script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const RunResult r = RunGame("--headless --frames 5 --fixed-dt 0.0166667 --data-dir " +
                                (mDir / "data").string() + " --input-script " + c.path);
    // A script that was read without end would run into the time limit and give 124 instead.
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
  }
}

TEST_F(HeadlessRunTest, ScreenshotThatCannotBeWrittenIsAnErrorBeforeTheRun) {
  std::filesystem::create_directories(mDir);
  // One path lacks its parent directory, the other is itself a directory.
  for (const std::string& path : {(mDir / "no_such_dir" / "shot.png").string(), mDir.string()}) {
    SCOPED_TRACE(path);
    const RunResult r = RunGame("--headless --frames 3 --fixed-dt 0.0166667 --data-dir " +
                                (mDir / "data").string() + " --screenshot " + path);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("cannot write the screenshot"), std::string::npos) << r.output;
    // The path is tested at the start, so that a long run is not played for a picture that cannot
    // be saved.
    EXPECT_EQ(r.output.find("ran 3 frames"), std::string::npos) << "the run should not start";
  }
}

TEST_F(HeadlessRunTest, WindowBeyondTheMaximumIsRefused) {
  const RunResult r = RunGame("--headless --frames 1 --window 16384x16384");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("each side 64 to 4096"), std::string::npos) << r.output;
}

// A store that another copy of the game holds locked: saving fails, and the
// player and the log hear of it (also after the boot has quietened the log);
// the changes land once the lock is gone.
TEST_F(HeadlessRunTest, SavesBlockedByALockAreHeardAndLandLater) {
  const std::string args =
      "--headless --frames 60 --fixed-dt 0.0166667 --data-dir " + mDir.string();
  // An ordinary first run creates the store that is locked below.
  ASSERT_EQ(RunGame(args).status, 0);
  const auto file = mDir / "prefs.sqlite";
  {
    auto store = Engine::PrefStore::OpenFile(file);
    // With the key gone, its presence later tells whether a save got through.
    store->DeleteKey("User");
    ASSERT_TRUE(store->Save());
  }

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes SQLite's write lock at once. Other connections can still read, so the
  // game loads its settings but cannot save them.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const RunResult locked = RunGame(args);
  // Frees the file before the checks below and the last run use it.
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  // A failed save is reported but does not make the run fail.
  EXPECT_EQ(locked.status, 0) << locked.output;
  EXPECT_NE(locked.output.find("database is locked"), std::string::npos) << locked.output;
  EXPECT_NE(locked.output.find("could not be saved"), std::string::npos) << locked.output;
  // The log file is checked apart from the printed output, since a player who starts the game from
  // a desktop sees no console.
  const std::string log = ReadText(mDir / "wingtrace.log");
  EXPECT_NE(log.find("database is locked"), std::string::npos) << log;
  EXPECT_FALSE(Engine::PrefStore::OpenFile(file)->HasKey("User"));

  // The same run without the lock writes the key, so the lock alone had stopped it.
  ASSERT_EQ(RunGame(args).status, 0);
  EXPECT_TRUE(Engine::PrefStore::OpenFile(file)->HasKey("User"));
}

// A store path the game cannot use is left alone, said once, and the game
// still plays.
TEST_F(HeadlessRunTest, UnusableStoreIsLeftAloneAndReported) {
  // A directory stands where the database file should be, so the path exists but cannot be opened
  // as a store.
  std::filesystem::create_directories(mDir / "prefs.sqlite");
  std::ofstream(mDir / "prefs.sqlite" / "keep.txt") << "mine";
  const RunResult r =
      RunGame("--headless --frames 60 --fixed-dt 0.0166667 --data-dir " + mDir.string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Scenes.Title.Scene"), std::string::npos) << r.output;
  EXPECT_EQ(ReadText(mDir / "prefs.sqlite" / "keep.txt"), "mine");
  const std::string log = ReadText(mDir / "wingtrace.log");
  EXPECT_NE(log.find("prefs.sqlite"), std::string::npos) << log;
  // A damaged store would be moved aside under a ".corrupt-" name. This one must not be, as it was
  // never the game's file.
  for (const auto& entry : std::filesystem::directory_iterator(mDir)) {
    EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos);
  }
}

}  // namespace

namespace {

// Which screen a headless run ends on, by its ad options (a fresh data
// directory each, so no consent answer is stored yet).
TEST_F(HeadlessRunTest, ConsentIsAskedOnlyWhenAdsAreAskedForAndTheTitleOpens) {
  struct Case {
    std::string args;
    const char* top;
    int stored;  // the consent answer afterwards; 0 = none
  };
  // Without a preset answer the question is put and nothing is stored; a preset one is stored as 1
  // for allow or 2 for refuse, with no dialog. The last row starts straight in a sortie, skips the
  // title and so is not asked, even with ads on.
  const Case cases[] = {
      {"", "Scenes.Title.Scene", 0},
      {"--ads", "App.Scene.CommonDialog.Scene", 0},
      {"--ads --consent refuse", "Scenes.Title.Scene", 2},
      {"--ads --consent allow --command RewardDialog", "App.Scene.RewardDialog.Scene", 1},
      {"--ads --mission 1 --level 1", "Game.Scene", 0},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // A numbered directory for each row, since an answer stored by one row would silence the
    // question in the next.
    const auto dir = mDir / std::to_string(run++);
    RunResult result = RunGame("--headless --frames 60 --fixed-dt 0.0166667 --data-dir " +
                               dir.string() + " " + c.args);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(std::string("screen on top: ") + c.top), std::string::npos)
        << result.output;
    auto store = Engine::PrefStore::OpenFile(dir / "prefs.sqlite");
    // The default of 0 makes a missing key read as "no answer".
    EXPECT_EQ(store->GetInt("ConsentAnswer", 0), c.stored);
  }
}

// The pause of a scripted sortie (P), its page, the game time that stands
// still while it is up, and the mission's end from it. Taps are window
// pixels of the 540x960 portrait layout.
class PauseRunTest : public HeadlessRunTest {
 protected:
  // Plays a scripted sortie and returns its summary as JSON. Within this fixture it hides the free
  // function of the same name. Calls in one test share the data directory, so settings and saves
  // carry over between them, and so does a later run with the same path.
  nlohmann::json Sortie(const std::string& script, int frames, const std::string& lang = "us") {
    const std::filesystem::path file = mDir / "script.txt";
    std::filesystem::create_directories(mDir);
    std::ofstream(file) << script;
    RunResult run = RunGame(
        "--headless --mute --mission 1 --level 1 --fixed-dt 0.0166667 "
        "--seed 7 --summary --lang " +
        lang + " --frames " + std::to_string(frames) + " --input-script " + file.string() +
        " --data-dir " + (mDir / "data").string());
    EXPECT_EQ(run.status, 0) << run.output;
    // The last match is taken, so that an earlier line of the same form cannot be mistaken for the
    // final summary.
    const auto line = run.output.rfind("{\"mission\"");
    if (line == std::string::npos) {
      // Records the failure and returns a null value, because an ASSERT cannot be used in a
      // function that returns something.
      ADD_FAILURE() << run.output;
      return {};
    }
    // Cuts out that single line, as anything printed after it would spoil the parse.
    return nlohmann::json::parse(run.output.substr(line, run.output.find('\n', line) - line));
  }
};

TEST_F(PauseRunTest, PStopsTheGameTimeUntilThePageClosesAndExitReturnsToTheTitle) {
  // P goes down at frame 200 and acts on its release.
  const float at_pause = Sortie("200 pause\n", 201)["time_left"];
  // The same pause, but the run goes on for 300 more frames, 5 s of game time if the clock were
  // running.
  const nlohmann::json paused = Sortie("200 pause\n", 501);
  EXPECT_EQ(paused["screen"], "App.Scene.Setting.Scene");
  EXPECT_FLOAT_EQ(paused["time_left"].get<float>(), at_pause);

  // The second P, at frame 500, closes the page again.
  const nlohmann::json resumed = Sortie("200 pause\n500 pause\n", 800);
  EXPECT_EQ(resumed["screen"], "Game.Scene");
  EXPECT_EQ(resumed["state"], "InGame");
  EXPECT_LT(resumed["time_left"].get<float>(), at_pause - 4.5f);  // about 290 frames flown

  // The tap comes 60 frames after the pause, when the page is up, and hits its exit button. The
  // long run leaves time to get back to the title.
  const nlohmann::json left = Sortie("200 pause\n260 tap 270 691\n", 2000);
  EXPECT_EQ(left["state"], "ToStageSelect");
  EXPECT_EQ(left["screen"], "Scenes.Title.Scene");
  // Leaving from the pause page lets no more game time pass.
  EXPECT_FLOAT_EQ(left["time_left"].get<float>(), at_pause);
}

TEST_F(PauseRunTest, LanguageAndVolumeChosenOnThePagesAreKeptForTheNextRun) {
  // Language -> English, close the game page, reopen it, Sound -> music near 0.
  Sortie(
      "200 pause\n260 tap 270 547\n330 tap 270 547\n400 pause\n460 pause\n"
      "520 tap 270 331\n600 tap 262 432\n",
      660, "jp");
  // No `--lang` here, so nothing on this command line competes with the stored choice.
  RunResult next = RunGame("--headless --mute --frames 30 --fixed-dt 0.0166667 --data-dir " +
                           (mDir / "data").string());
  ASSERT_EQ(next.status, 0) << next.output;
  auto store = Engine::PrefStore::OpenFile(mDir / "data" / "prefs.sqlite");
  EXPECT_EQ(store->GetInt("TextLang"), 0);  // English
  // The volume follows from where the tap lands on the slider, so a small range is accepted
  // instead of an exact value.
  EXPECT_NEAR(store->GetFloat("BGM"), 0.04f, 0.03f);
  // The effects volume was not touched: the tap moved the music slider only.
  EXPECT_FLOAT_EQ(store->GetFloat("SE"), 0.5f);
}

}  // namespace

namespace {

// Builds the save with the game's own SaveData, so the test's file keeps to the format that the
// game reads.
std::string UserWithPlays(int plays) {
  App::SaveData data;
  data.areas.resize(1);
  data.areas[0].play_count = plays;
  return data.ToJson();
}

// -1 stands for a save that is missing, unreadable or without areas, which keeps it apart from a
// real count of 0.
int StoredPlays(const Engine::PrefStore& store, const char* key) {
  const auto data = App::SaveData::Parse(store.GetString(key, ""));
  return data && !data->areas.empty() ? data->areas[0].play_count : -1;
}

// Progress moved aside by an earlier run is offered on the title; "yes" brings it back and
// keeps the progress it replaces.
TEST_F(HeadlessRunTest, TheTitleOffersASetAsideSaveAndYesRestoresIt) {
  std::filesystem::create_directories(mDir);
  // The time stamp is fixed so that the name after the restore can be predicted.
  const auto copy = mDir / "prefs.sqlite.corrupt-20260101-000000";
  // The current save gets 1 play and the one set aside gets 3, so each can be recognised by its
  // count wherever it ends up.
  for (const auto& [file, plays] : {std::pair{mDir / "prefs.sqlite", 1}, std::pair{copy, 3}}) {
    auto store = Engine::PrefStore::OpenFile(file);
    store->SetString("User", UserWithPlays(plays));
    ASSERT_TRUE(store->Save());
  }
  const std::string run = "--headless --mute --fixed-dt 0.0166667 --data-dir " + mDir.string();

  // A run without input only gets as far as the question.
  const RunResult asked = RunGame(run + " --frames 60");
  ASSERT_EQ(asked.status, 0) << asked.output;
  EXPECT_NE(asked.output.find("screen on top: App.Scene.CommonDialog.Scene"), std::string::npos)
      << asked.output;
  EXPECT_TRUE(std::filesystem::exists(copy)) << "nothing changes unasked";
  EXPECT_EQ(StoredPlays(*Engine::PrefStore::OpenFile(mDir / "prefs.sqlite"), "User"), 1);

  const auto script = mDir / "yes.txt";
  // Frame 40 is late enough for the dialog to be open; the start key confirms it.
  std::ofstream(script) << "40 start\n";
  const RunResult yes = RunGame(run + " --frames 90 --input-script " + script.string());
  ASSERT_EQ(yes.status, 0) << yes.output;
  EXPECT_NE(yes.output.find("screen on top: Scenes.Title.Scene"), std::string::npos) << yes.output;
  auto store = Engine::PrefStore::OpenFile(mDir / "prefs.sqlite");
  // The two saves have changed places: the copy's 3 plays are current, and the 1 play they
  // replaced is kept under another key.
  EXPECT_EQ(StoredPlays(*store, "User"), 3);
  EXPECT_EQ(StoredPlays(*store, "User.replaced"), 1);
  // The file is renamed with the same time stamp, so the title does not offer it again and the
  // data still exists.
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_TRUE(std::filesystem::exists(mDir / "prefs.sqlite.restored-20260101-000000"));
}

// No `--frames` is given, so the run lasts until the sortie is over.
TEST_F(PauseRunTest, AnAutopilotClearOfLevelOneCompletesItsAchievement) {
  RunResult run = RunGame(
      "--headless --mute --mission 1 --level 1 --autopilot --fixed-dt "
      "0.0166667 --seed 7 --data-dir " +
      (mDir / "data").string());
  ASSERT_EQ(run.status, 0) << run.output;
  // Everything below depends on a cleared mission, so a lost sortie stops the test here with the
  // output.
  ASSERT_NE(run.output.find("\"over_by\":\"clear\""), std::string::npos) << run.output;
  std::ifstream analytics(mDir / "data" / "analytics.jsonl");
  const std::string events((std::istreambuf_iterator<char>(analytics)), {});
  // One sortie meets two goals, the first play and the first clear of mission 1 at level 1. Each
  // must appear as an event of its own.
  for (const char* key : {"play1", "m1_clear1"}) {
    EXPECT_NE(events.find("\"game_achieve_reward\",\"parameter\":\"name\",\"value\":\"" +
                          std::string(key) + "\""),
              std::string::npos)
        << key;
  }
  auto store = Engine::PrefStore::OpenFile(mDir / "data" / "prefs.sqlite");
  const nlohmann::json user = nlohmann::json::parse(store->GetString("User"), nullptr, false);
  // A save that does not parse becomes a discarded value instead of an exception, and it fails
  // here because it contains no keys.
  ASSERT_TRUE(user.contains("achieve_counts"));
  const auto& counts = user["achieve_counts"];
  ASSERT_GT(counts.size(), 60u);
  EXPECT_EQ(counts[0], 1);  // play1: its goal, the reward waiting
  const nlohmann::json record = nlohmann::json::parse(store->GetString("MyData"), nullptr, false);
  // The player's own record carries the achievements too, not just the save.
  EXPECT_GT(record.value("achieve", 0), 0);
}

// The ranking's stored record of `id` in tree `tree`, or empty.
std::string StoredRecord(const std::filesystem::path& db, const std::string& tree,
                         const std::string& id) {
  // Reads the database file directly, without the game's own code. Empty also stands for a file
  // that cannot be opened or a query that fails.
  sqlite3* handle = nullptr;
  std::string value;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT value FROM nodes WHERE parent = ?1 AND key = ?2", -1,
                           &stmt, nullptr) == SQLITE_OK) {
      // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
      sqlite3_bind_text(stmt, 1, tree.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 2, id.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) {
        // Copied into the string at once, because SQLite's pointer is valid only until the
        // statement is finalized.
        value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      }
    }
    // Finalizing a null statement does nothing, so this also covers a failed prepare.
    sqlite3_finalize(stmt);
  }
  // SQLite hands out a handle even when opening fails, and it has to be closed as well.
  sqlite3_close(handle);
  return value;
}

// From the title: Settings (top right), then a page button, with window taps.
TEST_F(HeadlessRunTest, AHeadlessRunOpensNoWebPage) {
  // Title Settings, then the Store Page and Privacy Policy rows.
  std::filesystem::create_directories(mDir);
  // The taps are 60 frames apart, which lets each page open before the next one lands.
  std::ofstream(mDir / "pages.txt") << "60 tap 445 50\n120 tap 270 690\n180 tap 270 762\n";
  const RunResult run = RunGame(
      "--headless --mute --trace --fixed-dt 0.0166667 --lang us --frames 240 "
      "--input-script " +
      (mDir / "pages.txt").string() + " --data-dir " + (mDir / "data").string());
  ASSERT_EQ(run.status, 0) << run.output;
  // Counts the refusals in the trace output. Each search starts one character after the last hit,
  // so the same line is not counted twice.
  size_t refused = 0;
  for (size_t at = run.output.find("headless: not opening https://"); at != std::string::npos;
       at = run.output.find("headless: not opening https://", at + 1)) {
    ++refused;
  }
  // Shows at most the last 4000 characters, since a traced run prints a lot.
  EXPECT_EQ(refused, 2u) << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000
                                                                       : 0);
}

// Follows one player through three runs on the same data: a cleared sortie, a collected reward and
// the deletion of everything.
TEST_F(PauseRunTest, TheCollectedRewardRaisesTheGoodMarksAndRemovalLeavesAFirstRun) {
  const std::string data = (mDir / "data").string();
  ASSERT_EQ(RunGame("--headless --mute --mission 1 --level 1 --autopilot --fixed-dt 0.0166667 "
                    "--seed 7 --data-dir " +
                    data)
                .status,
            0);
  // Opens the store anew on each call, so it sees what the latest run has written.
  auto record = [&] {
    auto store = Engine::PrefStore::OpenFile(mDir / "data" / "prefs.sqlite");
    return nlohmann::json::parse(store->GetString("MyData", "{}"), nullptr, false);
  };
  // The id is kept from here on, because after the deletion the store can no longer tell which
  // record was the player's.
  const std::string id = record().value("id", "");
  ASSERT_FALSE(id.empty());
  const auto db = mDir / "data" / "ranking.sqlite";
  // Shows that the record exists and that the query works, without which the empty results after
  // the deletion would prove nothing.
  ASSERT_FALSE(StoredRecord(db, "ranking0", id).empty());

  // Starts the game on the title with the given taps, 400 frames in all, on the data of the
  // earlier runs.
  auto title_run = [&](const std::string& script) {
    std::ofstream(mDir / "title.txt") << script;
    RunResult run = RunGame(
        "--headless --mute --fixed-dt 0.0166667 --lang us --frames 400 "
        "--input-script " +
        (mDir / "title.txt").string() + " --data-dir " + data);
    EXPECT_EQ(run.status, 0) << run.output;
    return run;
  };
  // Achievements, then the first row's reward (play1 and m1_clear1 wait, 1 mark each).
  title_run("60 tap 445 50\n120 tap 270 547\n200 tap 437 307\n");
  // Two rewards are waiting but only one is collected, so the count is 1. The default of -1 keeps
  // a missing field from passing as 0.
  EXPECT_EQ(record().value("good", -1), 1);
  // The ranking's copy must follow the local record, or other players would see the old marks.
  EXPECT_EQ(nlohmann::json::parse(StoredRecord(db, "ranking0", id)).value("good", -1), 1);

  // Delete Data, Yes.
  title_run("60 tap 445 50\n120 tap 270 835\n180 tap 163 587\n");
  // Both the ranking entry and the account behind it have to go.
  EXPECT_TRUE(StoredRecord(db, "ranking0", id).empty());
  EXPECT_TRUE(StoredRecord(db, "accounts", id).empty());
  auto store = Engine::PrefStore::OpenFile(mDir / "data" / "prefs.sqlite");
  // Without the stored credential the next start cannot sign in to the deleted account.
  EXPECT_FALSE(store->HasKey("AuthCredential"));
  const nlohmann::json user = nlohmann::json::parse(store->GetString("User", "{}"), nullptr, false);
  ASSERT_TRUE(user.contains("areas"));
  // The save exists again, but with its counts back at 0, as after a first start.
  EXPECT_EQ(user["areas"][0]["play_count"], 0);
  EXPECT_EQ(user["achieve_counts"][0], 0);
}

}  // namespace
