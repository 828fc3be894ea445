/*
 * Tests the debug command registry from registration to persistence. AddCmd stores an entry in the
 * hub's DebugUI, a value is kept as text in the save manager under a key made from the command's
 * name, and the getters parse that text when asked. Execute and RunLine both store a plain value
 * and hand the value map to the action, but RunLine first checks a typed line. The fixtures
 * therefore build an app root before registering anything. The last two tests do without them: one
 * reopens a prefs file across several worlds, the other has no hub.
 */
#include "debug/command.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_root.h"
#include "core/manager.h"
#include "debug/debug_ui.h"
#include "engine/core/world.h"
#include "engine/prefs/pref_store.h"
#include "persistence/save_manager.h"
#include "world_fixture.h"

namespace {

using App::Command;

class CommandTest : public Testing::WorldFixture {
 protected:
  // The base set-up runs first so that the app root is built inside the fixture's world. The
  // assert ends SetUp before the next line would dereference a null hub.
  void SetUp() override {
    WorldFixture::SetUp();
    App::BuildAppRoot(App::AppRootOptions{});
    ASSERT_NE(App::Manager::Instance(), nullptr);
    mSave = App::Manager::Instance()->Save();
  }

  // Writes past Execute and RunLine, so no action runs and no type or range check applies. That
  // lets a test plant text such as "abc" that a typed line could be refused for.
  void Save(const std::string& cmd, const std::string& text) {
    mSave->Set(Command::SaveKey(cmd), text);
  }

  // Registers `cmd` with an action that records each call's value map.
  void AddRecorded(const std::string& cmd, std::optional<std::string> default_value = {},
                   bool is_invoke_now = false) {
    // The action captures this fixture, so the entry must not be run after the test ends. It
    // copies the map, which keeps earlier records intact when later calls bring other values.
    Command::AddCmd(
        cmd, [this](const Command::Value& v) { mCalls.push_back(v.mValues); }, default_value,
        is_invoke_now);
  }

  // Borrowed from the hub and set in SetUp, so it is null until the app root exists.
  App::Save::Manager* mSave = nullptr;
  // One map per action call, in call order. The empty key holds the plain value; named keys hold
  // the key=value pairs.
  std::vector<std::map<std::string, std::string>> mCalls;
};

// The key loses the name's case while command lookup keeps it, so two names that differ just in
// case would share one saved value. Changing the prefix or the lowering would orphan values
// already stored.
TEST_F(CommandTest, SaveKeyIsPrefixAndLowerCaseName) {
  EXPECT_EQ(Command::SaveKey("NoAds"), "App.Scene.Commandnoads");
  EXPECT_EQ(Command::SaveKey("StartPosZ"), "App.Scene.Commandstartposz");
}

// A number must use up the whole text: "2.5" is 2.5 as a float but 0 as an int, and "12abc" is 0
// as both. A bool is true for "true" in any case or for a whole number above zero, so "2" is true
// while "-1" and "2.5" are false.
TEST_F(CommandTest, SavedTextReadsAsBoolIntAndFloat) {
  struct Case {
    const char* text;
    bool as_bool;
    int as_int;
    float as_float;
  };
  const Case cases[] = {
      {"1", true, 1, 1.0f},      {"0", false, 0, 0.0f},     {"abc", false, 0, 0.0f},
      {"true", true, 0, 0.0f},   {"TRUE", true, 0, 0.0f},   {"True", true, 0, 0.0f},
      {"false", false, 0, 0.0f}, {"FaLsE", false, 0, 0.0f}, {"2", true, 2, 2.0f},
      {"-1", false, -1, -1.0f},  {"10", true, 10, 10.0f},   {"2.5", false, 0, 2.5f},
      {"", false, 0, 0.0f},      {"12abc", false, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    // Registering again replaces the entry but leaves the saved text, so it is the Save below that
    // stops one case's text from reaching the next.
    AddRecorded("Probe");
    Save("Probe", c.text);
    EXPECT_EQ(Command::GetString("Probe"), c.text);
    EXPECT_EQ(Command::GetBool("Probe"), c.as_bool);
    EXPECT_EQ(Command::GetInt("Probe"), c.as_int);
    EXPECT_FLOAT_EQ(Command::GetFloat("Probe"), c.as_float);
  }
}

// The map follows the same parsing rules as saved text: "True" is true as a bool yet 0 as an int.
// A missing key reads like unparsable text, 0 and false, so a caller cannot tell the two apart
// from the result.
TEST_F(CommandTest, ValueMapReadsKeysAsIntAndBool) {
  Command::Value value;
  value.mValues = {{"", "7"}, {"on", "True"}, {"off", "false"}, {"n", "3"}, {"word", "abc"}};
  struct Case {
    const char* key;
    int as_int;
    bool as_bool;
  };
  const Case cases[] = {
      {"", 7, true},  {"on", 0, true},    {"off", 0, false},
      {"n", 3, true}, {"word", 0, false}, {"missing", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value.GetInt(c.key), c.as_int) << "key '" << c.key << "'";
    EXPECT_EQ(value.GetBool(c.key), c.as_bool) << "key '" << c.key << "'";
  }
}

TEST_F(CommandTest, DefaultAppliesUntilAValueIsSaved) {
  // Int, bool and float defaults are accepted alike and read back through the matching getter. The
  // empty braces stand for no action, which makes the entry a plain stored value.
  Command::AddCmd("EnemyMax", {}, 10);
  Command::AddCmd("AllyMax", {}, -1);
  Command::AddCmd("NoDead", {}, true);
  Command::AddCmd("Speed", {}, 0.5f);
  Command::AddCmd("Plain");

  EXPECT_EQ(Command::GetInt("EnemyMax"), 10);
  EXPECT_EQ(Command::GetInt("AllyMax"), -1);
  EXPECT_TRUE(Command::GetBool("NoDead"));
  EXPECT_FLOAT_EQ(Command::GetFloat("Speed"), 0.5f);
  EXPECT_EQ(Command::GetString("Plain"), "");
  EXPECT_EQ(Command::GetString("NeverRegistered"), "");

  // A saved value hides the default: the same read that gave 10 now gives 3.
  Save("EnemyMax", "3");
  EXPECT_EQ(Command::GetInt("EnemyMax"), 3);
}

TEST_F(CommandTest, AddCmdReplacesDefaultAndActionButNotTheSavedValue) {
  std::vector<std::string> calls;
  Command::AddCmd(
      "Stage", [&](const Command::Value&) { calls.push_back("first"); },
      std::optional<std::string>("1"));
  Command::AddCmd(
      "Stage", [&](const Command::Value&) { calls.push_back("second"); },
      std::optional<std::string>("2"));
  EXPECT_EQ(Command::GetString("Stage"), "2");

  // The argument map has no empty key, so nothing is saved here and the call shows just which
  // action is registered.
  Command::Execute("Stage", {});
  EXPECT_EQ(calls, (std::vector<std::string>{"second"}));

  Save("Stage", "5");
  Command::AddCmd("Stage", {}, std::optional<std::string>("9"));
  EXPECT_EQ(Command::GetString("Stage"), "5");
  // The entry is inspected directly because the getters cannot show whether an action is present.
  // Counting first matters, since at() throws on a missing name.
  ASSERT_EQ(App::Manager::Instance()->DebugUI()->CommandDics.count("Stage"), 1u);
  EXPECT_FALSE(App::Manager::Instance()->DebugUI()->CommandDics.at("Stage").mAction)
      << "the new entry has no action";
}

// With is_invoke_now the action runs inside AddCmd and receives the current value under the empty
// key. That is the default "False" at first, and "true" once a value has been saved, even though
// the default passed is still "False".
TEST_F(CommandTest, InvokeNowRunsTheActionWithTheCurrentValue) {
  AddRecorded("BannerAdsSample", std::string("False"), true);
  ASSERT_EQ(mCalls.size(), 1u);
  EXPECT_EQ(mCalls[0], (std::map<std::string, std::string>{{"", "False"}}));

  Save("BannerAdsSample", "true");
  AddRecorded("BannerAdsSample", std::string("False"), true);
  ASSERT_EQ(mCalls.size(), 2u);
  EXPECT_EQ(mCalls[1], (std::map<std::string, std::string>{{"", "true"}}));

  AddRecorded("Quiet", std::string("1"), false);
  EXPECT_EQ(mCalls.size(), 2u) << "without is_invoke_now nothing runs";
  // Passes by returning normally: an immediate invoke must skip an empty action, because calling
  // an empty std::function throws.
  Command::AddCmd("NoAction", {}, std::optional<std::string>("1"), true);
}

TEST_F(CommandTest, ExecuteSavesTheValueAndCallsTheAction) {
  AddRecorded("NoAds");
  Command::Value args;
  args.mValues = {{"", "true"}, {"mode", "fast"}};
  EXPECT_TRUE(Command::Execute("NoAds", args));

  ASSERT_EQ(mCalls.size(), 1u);
  EXPECT_EQ(mCalls[0], args.mValues);
  // The fallback "unset" tells a missing key from a saved empty text. The value is read through
  // the manager and again from its underlying store, so it must have reached both.
  EXPECT_EQ(mSave->GetString("App.Scene.Commandnoads", "unset"), "true");
  EXPECT_EQ(mSave->Store().GetString("App.Scene.Commandnoads", "unset"), "true");
  EXPECT_TRUE(Command::GetBool("NoAds"));
}

// Without an empty key in the map, Execute still runs the action but leaves the stored value
// alone. Stage therefore stays 4 instead of being blanked or returning to its default of -1.
TEST_F(CommandTest, ExecuteWithoutPlainValueKeepsTheSavedOne) {
  AddRecorded("Stage", std::string("-1"));
  Save("Stage", "4");
  Command::Value args;
  args.mValues = {{"level", "2"}};
  EXPECT_TRUE(Command::Execute("Stage", args));
  ASSERT_EQ(mCalls.size(), 1u);
  EXPECT_EQ(mCalls[0].at("level"), "2");
  EXPECT_EQ(Command::GetInt("Stage"), 4);
}

TEST_F(CommandTest, UnknownCommandDoesNothing) {
  AddRecorded("NoAds");
  Command::Value args;
  args.mValues = {{"", "true"}};
  EXPECT_FALSE(Command::Execute("NoAdz", args));
  EXPECT_FALSE(Command::Execute("noads", args)) << "names are case-sensitive";
  EXPECT_TRUE(mCalls.empty());
  EXPECT_FALSE(mSave->HasKey(Command::SaveKey("NoAdz")));
  // This also covers the refused "noads" call, because both spellings lead to the same save key.
  EXPECT_FALSE(mSave->HasKey(Command::SaveKey("NoAds")));
}

// A registry like the game's: a bool, an int with a range, a float, an
// action, and a text value.
class CommandLineTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // The kind of default decides what RunLine accepts later: a bool takes true, false or a
    // number, an int takes a whole number, a float takes a number, and a text default takes free
    // text.
    Command::AddCmd("NoDead", {}, false);
    Command::AddCmd("Stage", {}, -1);
    Command::SetRange("Stage", -1, 4);
    Command::AddCmd("StartPosZ", {}, 0.0f);
    AddRecorded("Dead");
    Command::AddCmd("Name", {}, std::optional<std::string>("pilot"));
  }

  // Every saved command value, to show that a refused line changes nothing.
  std::map<std::string, std::string> Saved() {
    std::map<std::string, std::string> saved;
    for (const auto& [name, cmd] : App::Manager::Instance()->DebugUI()->CommandDics) {
      // Commands that have nothing saved are left out, so the GetString fallback is never mistaken
      // for a stored value.
      if (mSave->HasKey(Command::SaveKey(name))) {
        saved[name] = mSave->GetString(Command::SaveKey(name), "");
      }
    }
    return saved;
  }
};

// The reply and the saved text repeat what was typed, not a normalised form: "NoDead 0" stays "0"
// and does not become "false". Runs of spaces and a tab separate the parts, and UTF-8 text passes
// through byte for byte.
TEST_F(CommandLineTest, WellFormedLinesRunAndReportTheValue) {
  struct Case {
    std::string line;
    std::string message;
    std::string cmd;
    std::string saved;  // the command's value afterwards
  };
  const Case cases[] = {
      {"NoDead true", "[NoDead] = true", "NoDead", "true"},
      {"NoDead 0", "[NoDead] = 0", "NoDead", "0"},
      {"  Stage   3 ", "[Stage] = 3", "Stage", "3"},
      {"Stage -1", "[Stage] = -1", "Stage", "-1"},
      {"StartPosZ 120.5", "[StartPosZ] = 120.5", "StartPosZ", "120.5"},
      {"Name\tAce", "[Name] = Ace", "Name", "Ace"},
      {"Name \xe3\x82\xa8\xe3\x83\xbc\xe3\x82\xb9", "[Name] = \xe3\x82\xa8\xe3\x83\xbc\xe3\x82\xb9",
       "Name", "\xe3\x82\xa8\xe3\x83\xbc\xe3\x82\xb9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Command::RunLine(c.line), c.message);
    EXPECT_EQ(Command::GetString(c.cmd), c.saved);
  }
}

TEST_F(CommandLineTest, KeyValuePairsReachTheActionBesideTheValue) {
  EXPECT_EQ(Command::RunLine("Dead 1 mode=fast to=core"), "[Dead] = 1");
  ASSERT_EQ(mCalls.size(), 1u);
  EXPECT_EQ(mCalls[0],
            (std::map<std::string, std::string>{{"", "1"}, {"mode", "fast"}, {"to", "core"}}));

  // The reply shows the stored "1", but the action gets an empty map. An action that needs the
  // saved value must read it with a getter.
  EXPECT_EQ(Command::RunLine("Dead"), "[Dead] = 1") << "no value keeps the saved one";
  ASSERT_EQ(mCalls.size(), 2u);
  EXPECT_TRUE(mCalls[1].empty());
}

TEST_F(CommandLineTest, RefusedLinesSayWhyAndChangeNothing) {
  // Stores a value first so that the comparison has something to lose: a refused line that cleared
  // or overwrote Stage would differ from the "2" recorded here.
  ASSERT_EQ(Command::RunLine("Stage 2"), "[Stage] = 2");
  const auto before = Saved();
  struct Case {
    std::string line;
    std::string message;
  };
  // Several cases pin the order of checks. "Stage 3 level=" has a valid value but a bad pair, so
  // the whole line must be parsed before anything is saved. The line of 100000 bytes names no
  // command, yet its length is what is reported. 99999999999 does not fit a 32-bit int and 1e99
  // does not fit a float, so both count as the wrong kind of value, not as out of range. "Name "
  // plus 300 letters makes 305 bytes.
  const Case cases[] = {
      {"Stag 2", "no command 'Stag'"},
      {"stage 2", "no command 'stage'"},
      {"Stage two", "Stage takes a whole number, not 'two'"},
      {"Stage 2.5", "Stage takes a whole number, not '2.5'"},
      {"Stage 5", "Stage takes -1 to 4, not 5"},
      {"Stage 99999999999", "Stage takes a whole number, not '99999999999'"},
      {"NoDead yes", "NoDead takes true, false or a number, not 'yes'"},
      {"StartPosZ nan", "StartPosZ takes a number, not 'nan'"},
      {"StartPosZ 1e99", "StartPosZ takes a number, not '1e99'"},
      {"Stage 1 2", "more than one value: '2'"},
      {"Dead =fast", "malformed key=value pair '=fast'"},
      {"Dead mode=", "malformed key=value pair 'mode='"},
      {"Dead a=b=c", "malformed key=value pair 'a=b=c'"},
      {"Stage 3 level=", "malformed key=value pair 'level='"},
      {"Name " + std::string(300, 'x'), "line too long (305 bytes, at most 200)"},
      {std::string(100000, 'S'), "line too long (100000 bytes, at most 200)"},
  };
  for (const Case& c : cases) {
    // Cuts the trace to 40 characters, since a failure would otherwise print the line of 100000
    // bytes.
    SCOPED_TRACE(c.line.substr(0, 40));
    EXPECT_EQ(Command::RunLine(c.line), c.message);
  }
  EXPECT_EQ(Saved(), before);
  EXPECT_TRUE(mCalls.empty()) << "no refused line ran an action";
  // Blank input is neither an error nor a command: the reply is empty and nothing is saved.
  EXPECT_EQ(Command::RunLine(""), "");
  EXPECT_EQ(Command::RunLine(" \t "), "");
  EXPECT_EQ(Saved(), before);
}

TEST_F(CommandLineTest, ListFiltersByCaseInsensitiveNameInOrdinalOrder) {
  Command::AddCmd("alpha");
  Command::AddCmd("DrawLine", {}, false);
  auto names = [](const std::string& filter) {
    std::vector<std::string> out;
    for (const Command::Cmd* cmd : Command::List(filter)) {
      out.push_back(cmd->mCmd);
    }
    return out;
  };
  // An empty filter lists everything. Checking the sort, not the exact names, keeps this valid
  // when more commands are registered.
  const auto all = names("");
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_LT(std::find(all.begin(), all.end(), "Stage"), std::find(all.begin(), all.end(), "alpha"))
      << "ordinal: upper case before lower case";
  // The filter matches anywhere in the name, so "dea" finds both "Dead" and "NoDead".
  EXPECT_EQ(names("dea"), (std::vector<std::string>{"Dead", "NoDead"}));
  EXPECT_EQ(names("DEAD"), (std::vector<std::string>{"Dead", "NoDead"}));
  EXPECT_EQ(names("line"), (std::vector<std::string>{"DrawLine"}));
  EXPECT_TRUE(names("zzz").empty());
}

TEST(CommandPersistenceTest, TypedValuesSurviveARestart) {
  // The process id keeps test processes running side by side out of each other's files, and the
  // removal clears leftovers that would otherwise be read as saved values.
  const auto dir =
      std::filesystem::temp_directory_path() / ("wt_command_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto file = dir / "prefs.sqlite";
  // One call is one lifetime of the app. The world is destroyed when the lambda returns, so the
  // next call gets a new hub, must register its commands again, and can learn earlier values just
  // from the file.
  auto run = [&](const std::function<void()>& body) {
    Engine::World world;
    App::AppRootOptions options;
    options.prefs = Engine::PrefStore::OpenFile(file);
    App::BuildAppRoot(std::move(options));
    Command::AddCmd("NoAds", {}, false);
    Command::AddCmd("Stage", {}, -1);
    body();
    world.Step(1.0 / 60, -1);  // the save store flushes once per frame
  };
  run([] {
    EXPECT_EQ(Command::RunLine("NoAds true"), "[NoAds] = true");
    EXPECT_EQ(Command::RunLine("Stage 3"), "[Stage] = 3");
  });
  // The defaults are false and -1, so reading true and 3 proves that the values came from the
  // file. Saving -1 then makes the third run meaningful: a leftover 3 would still hide the
  // default.
  run([] {
    EXPECT_TRUE(Command::GetBool("NoAds"));
    EXPECT_EQ(Command::GetInt("Stage"), 3);
    EXPECT_EQ(Command::RunLine("Stage -1"), "[Stage] = -1");
  });
  run([] { EXPECT_EQ(Command::GetInt("Stage"), -1); });
  std::filesystem::remove_all(dir);
}

TEST(CommandWithoutHubTest, ReadsEmptyAndExecutesNothing) {
  // The rest relies on there being no hub, so one left over from an earlier test must stop this
  // test here.
  ASSERT_EQ(App::Manager::Instance(), nullptr);
  bool called = false;
  // With nowhere to store the entry, the registration is dropped. Even the default "1" is not
  // readable afterwards, and the name is unknown to Execute and RunLine.
  Command::AddCmd(
      "Probe", [&](const Command::Value&) { called = true; }, std::optional<std::string>("1"));
  EXPECT_EQ(Command::GetString("Probe"), "");
  EXPECT_FALSE(Command::GetBool("Probe"));
  EXPECT_EQ(Command::GetInt("Probe"), 0);
  EXPECT_FALSE(Command::Execute("Probe", {}));
  EXPECT_FALSE(called);
  EXPECT_EQ(Command::RunLine("Probe 1"), "no command 'Probe'");
  EXPECT_TRUE(Command::List("").empty());
}

}  // namespace
