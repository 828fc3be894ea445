/*
 * Checks how configuration values from an ordered list of sources are merged, converted to the
 * type asked for and turned into game texts. Most tests build a configuration of their own beside
 * the hub's, from sources held in memory, the shipped asset or files in a temporary directory.
 * Loading takes several frames, so tests step until the configuration is ready before relying on
 * its values. Before the first load ends, lookups give the default of their type; after it, a key
 * the game reads falls back to its shipped value. Refused files and values show up in the captured
 * log, which tests looping over files clear before each load.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/manager.h"
#include "debug/debug_ui.h"
#include "engine/core/game_object.h"
#include "online/remote_config.h"
#include "resources/text_manager.h"

namespace {

using App::DebugUI::ConfigValues;
using App::DebugUI::RemoteConfig;
using App::DebugUI::RemoteConfigJsonSource;
using App::DebugUI::RemoteConfigSource;
using Lang = App::Text::Manager::Lang;

// Values held in memory; `hold` keeps the fetch waiting, `fail` makes it throw.
class MemorySource : public RemoteConfigSource {
 public:
  // In the initializer the inner name is the parameter, which hides the member of the same name.
  explicit MemorySource(ConfigValues values) : values(std::move(values)) {}
  std::string Name() const override { return "memory"; }
  Origin GetOrigin() const override { return Origin::Remote; }
  // Counts the call before waiting, so a test can see that a held fetch has begun. The failure
  // flag and the values are read after the wait, so changes made during the hold, or between two
  // loads, take effect.
  Engine::Task<std::optional<ConfigValues>> Fetch() override {
    ++fetches;
    co_await Engine::WaitWhile([this] { return hold; });
    if (fail) {
      throw std::runtime_error("no route to the configuration");
    }
    co_return values;
  }

  ConfigValues values;
  bool hold = false;
  bool fail = false;
  int fetches = 0;
};

class RemoteConfigTest : public Testing::AppFixture {
 protected:
  // The directory exists only if the test wrote a file.
  void TearDown() override {
    if (!mDir.empty()) {
      std::filesystem::remove_all(mDir);
    }
    AppFixture::TearDown();
  }

  // The order of the sources is their priority, the last one winning. The enable flag is set right
  // after the component is added and before the world is stepped, which is early enough to stop
  // the first load.
  RemoteConfig* Make(std::vector<std::shared_ptr<RemoteConfigSource>> sources, bool enable = true) {
    auto* go = Engine::GameObject::Create("RemoteConfigUnderTest");
    auto* config = go->AddComponent<RemoteConfig>(std::move(sources));
    config->IsEnable = enable;
    return config;
  }

  // Returns false when the configuration does not get ready within the limit, so callers assert on
  // it.
  bool WaitReady(const RemoteConfig* config) {
    return StepUntil([config] { return config->IsReady(); }, 60);
  }

  // Writes into a directory named after the process and the running test, so tests running side by
  // side do not share files. Writing the same name again replaces the content, which the range
  // test uses for each of its rows.
  std::filesystem::path WriteFile(const std::string& name, const std::string& text) {
    if (mDir.empty()) {
      mDir = std::filesystem::temp_directory_path() /
             ("wt_rc_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
      std::filesystem::create_directories(mDir);
    }
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is handed out.
    std::ofstream(mDir / name) << text;
    return mDir / name;
  }

  bool ErrorNaming(const std::string& text) const {
    for (const auto& l : mLog) {
      if (l.level == Engine::LogLevel::Error && l.text.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  // Counts lines of one level that contain both texts; leaving out b matches on a alone. The
  // conditional covers the whole && chain, so a line adds 1 or 0.
  int LogsNaming(Engine::LogLevel level, const std::string& a, const std::string& b = "") const {
    int count = 0;
    for (const auto& l : mLog) {
      count += l.level == level && l.text.find(a) != std::string::npos &&
                       l.text.find(b) != std::string::npos
                   ? 1
                   : 0;
    }
    return count;
  }

  App::Text::Manager* Text() { return App::Manager::Instance()->Text(); }

  // Stays empty until WriteFile first creates the directory.
  std::filesystem::path mDir;
};

TEST_F(RemoteConfigTest, LookupsGiveTypeDefaultsUntilTheFirstLoadCompletes) {
  auto source = std::make_shared<MemorySource>(ConfigValues{
      {"RankingMax", int64_t{50}}, {"UnitAdapter", true}, {"damage_rate", 0.5}, {"s", "text"}});
  // Keeps the first load open, so the lookups below run while it is in progress.
  source->hold = true;
  auto* config = Make({source});
  Step(10);
  EXPECT_EQ(source->fetches, 1);
  EXPECT_TRUE(config->IsLoading());
  EXPECT_FALSE(config->IsReady());
  // RankingMax has a shipped value, yet it reads as 0 here: that fallback starts only once a load
  // has completed.
  EXPECT_EQ(config->Int("RankingMax"), 0);
  EXPECT_FALSE(config->Bool("UnitAdapter"));
  EXPECT_EQ(config->Float("damage_rate"), 0.0f);
  EXPECT_EQ(config->String("s"), "");
  EXPECT_FALSE(config->Has("RankingMax"));

  source->hold = false;
  ASSERT_TRUE(WaitReady(config));
  EXPECT_FALSE(config->IsLoading());
  EXPECT_EQ(config->Int("RankingMax"), 50);
  EXPECT_TRUE(config->Bool("UnitAdapter"));
  EXPECT_FLOAT_EQ(config->Float("damage_rate"), 0.5f);
  EXPECT_EQ(config->String("s"), "text");
}

TEST_F(RemoteConfigTest, IsNotReadyInTheFrameItStarts) {
  auto* config = Make({std::make_shared<MemorySource>(ConfigValues{{"a", int64_t{1}}})});
  // The source does not wait at all, and still the values are not available within this first
  // frame.
  Step();
  EXPECT_FALSE(config->IsReady());
  EXPECT_EQ(config->Int("a"), 0);
  ASSERT_TRUE(WaitReady(config));
  EXPECT_EQ(config->Int("a"), 1);
  EXPECT_EQ(config->LoadCount(), 1);
}

TEST_F(RemoteConfigTest, TypedLookupsConvertBetweenKinds) {
  struct Case {
    const char* key;
    int as_int;
    bool as_bool;
    float as_float;
    const char* as_string;
  };
  // None of these names is a key with a shipped value, so the lookups show plain conversion and,
  // for the absent one, the type default.
  auto* config = Make({std::make_shared<MemorySource>(ConfigValues{
      {"int", int64_t{42}},
      {"big", int64_t{1} << 40},
      {"float", 2.75},
      {"negative", -2.75},
      {"true", true},
      {"false", false},
      {"numeric_text", "15"},
      {"decimal_text", "0.25"},
      {"bool_text", "TRUE"},
      {"word", "hello"},
      {"empty", ""},
  })});
  ASSERT_TRUE(WaitReady(config));
  // Numbers are cut toward zero for Int (2.75 gives 2, -2.75 gives -2), and 2^40 is held at the
  // largest int, 2147483647. Bool looks at the value before that cut, so "0.25" is true although
  // its Int is 0. "TRUE" counts as true in any case of letters shown here but is no number, so Int
  // and Float give 0.
  const std::vector<Case> cases = {
      {"int", 42, true, 42.0f, "42"},
      {"big", 2147483647, true, 1099511627776.0f, "1099511627776"},
      {"float", 2, true, 2.75f, "2.75"},
      {"negative", -2, true, -2.75f, "-2.75"},
      {"true", 1, true, 1.0f, "true"},
      {"false", 0, false, 0.0f, "false"},
      {"numeric_text", 15, true, 15.0f, "15"},
      {"decimal_text", 0, true, 0.25f, "0.25"},
      {"bool_text", 0, true, 0.0f, "TRUE"},
      {"word", 0, false, 0.0f, "hello"},
      {"empty", 0, false, 0.0f, ""},
      {"missing", 0, false, 0.0f, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config->Int(c.key), c.as_int) << c.key;
    EXPECT_EQ(config->Bool(c.key), c.as_bool) << c.key;
    EXPECT_FLOAT_EQ(config->Float(c.key), c.as_float) << c.key;
    EXPECT_EQ(config->String(c.key), c.as_string) << c.key;
  }
}

TEST_F(RemoteConfigTest, LaterSourcesOverrideEarlierOnesKeyByKey) {
  auto first = std::make_shared<MemorySource>(
      ConfigValues{{"RankingMax", int64_t{100}}, {"AllyRankingMax", int64_t{30}}});
  auto second = std::make_shared<MemorySource>(ConfigValues{{"RankingMax", int64_t{5}}});
  // Merging goes by key: the second source replaces RankingMax, while AllyRankingMax, which it
  // does not mention, survives from the first.
  auto* config = Make({first, second});
  ASSERT_TRUE(WaitReady(config));
  EXPECT_EQ(config->Int("RankingMax"), 5);
  EXPECT_EQ(config->Int("AllyRankingMax"), 30);
}

TEST_F(RemoteConfigTest, OverrideFileWinsOverTheShippedDefaults) {
  const auto path =
      WriteFile("remote_config.json", R"({"RankingMax": 7, "mission_time_add": 15, "extra": "x"})");
  // The file has to come after the asset, because later sources win. Keys the file leaves out,
  // such as damage_rate, keep the value of the asset.
  auto* config = Make({RemoteConfigJsonSource::FromAsset("RemoteConfig/defaults"),
                       RemoteConfigJsonSource::FromFile(path)});
  ASSERT_TRUE(WaitReady(config));
  EXPECT_EQ(config->Int("RankingMax"), 7);
  EXPECT_EQ(config->Int("mission_time_add"), 15);
  EXPECT_EQ(config->String("extra"), "x");
  EXPECT_EQ(config->Int("AllyRankingMax"), 30);
  EXPECT_FLOAT_EQ(config->Float("damage_rate"), 1.0f);
}

TEST_F(RemoteConfigTest, MalformedOrAbsentOverrideLeavesTheDefaults) {
  struct Case {
    const char* name;
    const char* text;  // null: no file at all
    bool logged;
  };
  // A file that is there but holds no JSON object is an error in the log. An absent file is
  // normal, since the override is optional, and is passed over silently.
  const std::vector<Case> cases = {
      {"broken.json", "{\"RankingMax\": 7", true},
      {"list.json", "[1, 2]", true},
      {"empty.json", "", true},
      {"absent.json", nullptr, false},
  };
  for (const auto& c : cases) {
    // The row without a file comes last, so mDir has been created by then and the path points to a
    // missing file inside it.
    const auto path = c.text ? WriteFile(c.name, c.text) : mDir / c.name;
    // Errors of the previous row must not count for this one.
    mLog.clear();
    auto* config = Make({RemoteConfigJsonSource::FromAsset("RemoteConfig/defaults"),
                         RemoteConfigJsonSource::FromFile(path)});
    ASSERT_TRUE(WaitReady(config)) << c.name;
    EXPECT_EQ(config->Int("RankingMax"), 100) << c.name;
    EXPECT_EQ(ErrorNaming(c.name), c.logged) << c.name;
  }
}

TEST_F(RemoteConfigTest, ValuesOfOtherJsonKindsAreSkippedAndNamed) {
  const auto path =
      WriteFile("mixed.json", R"({"RankingMax": 9, "list": [1], "object": {}, "none": null})");
  // No defaults are given, so whatever Has reports can come only from this file. The kinds that
  // cannot be held are dropped one by one and the number beside them is still taken.
  auto* config = Make({RemoteConfigJsonSource::FromFile(path)});
  ASSERT_TRUE(WaitReady(config));
  EXPECT_EQ(config->Int("RankingMax"), 9);
  for (const char* key : {"list", "object", "none"}) {
    EXPECT_FALSE(config->Has(key)) << key;
    // The quotes are part of the search, so the log has to name the key itself and not just
    // contain the word.
    EXPECT_TRUE(ErrorNaming(std::string("\"") + key + "\"")) << key;
  }
}

TEST_F(RemoteConfigTest, ShippedDefaultsHoldEveryKeyTheGameReads) {
  auto* config = Make({RemoteConfigJsonSource::FromAsset("RemoteConfig/defaults")});
  ASSERT_TRUE(WaitReady(config));
  for (const char* key :
       {"RankingMax", "AllyRankingMax", "ads_time_player", "damage_rate", "mission_time_add",
        "InterstitialFreq", "UnitAdapter", "PlacementAdapter", "ads_time_lvup", "ads_time_briefing",
        "OpsInfo_Jp", "OpsInfo_Us", "OpsInfo_AppVer"}) {
    EXPECT_TRUE(config->Has(key)) << key;
  }
  EXPECT_GT(config->Int("RankingMax"), 0);
  EXPECT_GT(config->Int("AllyRankingMax"), 0);
  EXPECT_FLOAT_EQ(config->Float("damage_rate"), 1.0f);
  EXPECT_TRUE(config->Bool("UnitAdapter"));
  EXPECT_TRUE(config->Bool("PlacementAdapter"));
  EXPECT_GT(config->Int("InterstitialFreq"), 0);
  EXPECT_LE(config->Int("OpsInfo_AppVer"), 1) << "would ask the current version to update";
  EXPECT_FALSE(ErrorNaming("RemoteConfig"));
  // The file and the values built into the game agree.
  for (const auto& spec : App::DebugUI::ShippedConfigKeys()) {
    const std::string key(spec.key);
    const auto number = App::DebugUI::ConfigNumber(spec.shipped);
    // Texts are compared as texts. Any other shipped value must have a numeric form from
    // ConfigNumber and is compared through Float.
    if (std::holds_alternative<std::string>(spec.shipped)) {
      EXPECT_EQ(config->String(key), std::get<std::string>(spec.shipped)) << key;
    } else {
      ASSERT_TRUE(number) << key;
      EXPECT_DOUBLE_EQ(config->Float(key), *number) << key;
    }
  }
  // A warning here would mean that some key was missing from the asset and its value came from the
  // game itself, which the comparison above could not tell apart.
  EXPECT_EQ(LogsNaming(Engine::LogLevel::Warning, "shipped"), 0);
}

// A key the game reads that no source sets validly takes the value the game
// ships with (logged once), never the type default: the ship must still
// take damage and interstitials keep their spacing.
TEST_F(RemoteConfigTest, MissingOrMistypedValuesFallBackToTheShippedDefault) {
  struct Case {
    const char* name;
    const char* defaults;       // asset address
    const char* override_text;  // null: no override file
    float damage_rate;
    int interstitial_freq;
  };
  // In the second row a text stands for damage_rate and a bool for InterstitialFreq; neither is
  // accepted, so they read as 1 and 180. The fourth row gives the same numbers, but there they
  // come from the defaults asset underneath.
  const std::vector<Case> cases = {
      {"defaults_removed", "RemoteConfig/removed", nullptr, 1.0f, 180},
      {"override_not_a_number", "RemoteConfig/removed",
       R"({"damage_rate": "lots", "InterstitialFreq": true})", 1.0f, 180},
      {"override_malformed", "RemoteConfig/removed", R"({"damage_rate": )", 1.0f, 180},
      {"mistyped_over_the_defaults", "RemoteConfig/defaults",
       R"({"damage_rate": [2], "InterstitialFreq": "soon"})", 1.0f, 180},
      {"valid_override", "RemoteConfig/removed", R"({"damage_rate": 0.25, "InterstitialFreq": 60})",
       0.25f, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A row without an override still gets a file source, whose path leads nowhere and is
    // therefore ignored.
    const auto path = c.override_text ? WriteFile(std::string(c.name) + ".json", c.override_text)
                                      : std::filesystem::path("/nonexistent/remote_config.json");
    mLog.clear();
    auto* config = Make(
        {RemoteConfigJsonSource::FromAsset(c.defaults), RemoteConfigJsonSource::FromFile(path)});
    ASSERT_TRUE(WaitReady(config));
    EXPECT_FLOAT_EQ(config->Float("damage_rate"), c.damage_rate);
    EXPECT_EQ(config->Int("InterstitialFreq"), c.interstitial_freq);
    // No row sets this key in its override, so it reads 100 whether the asset or the shipped value
    // supplies it.
    EXPECT_EQ(config->Int("RankingMax"), 100);
    // True only when neither source gave a valid damage_rate. The row with 0.25 and the row over
    // the defaults asset have a proper value and must not warn.
    const bool shipped = c.damage_rate == 1.0f && std::string(c.defaults) == "RemoteConfig/removed";
    EXPECT_EQ(LogsNaming(Engine::LogLevel::Warning, "\"damage_rate\"", "shipped"), shipped ? 1 : 0);
    // These rows have a file that is broken or holds a mistyped value, so an error has to name it.
    // The valid override is left out by its rate of 0.25.
    if (c.override_text && c.damage_rate == 1.0f) {
      EXPECT_TRUE(ErrorNaming(std::string(c.name) + ".json")) << "the error names the file";
    }
  }
}

TEST_F(RemoteConfigTest, NumbersOutsideTheirRangeAreRejectedAndLogged) {
  struct Case {
    const char* key;
    const char* json;
    bool accepted;
    double expected;  // what the key reads as afterwards
  };
  // A rejected number is not moved to the nearest limit: the value from the defaults stays. So -2
  // for damage_rate leaves 1 and 0 for RankingMax leaves 100, while -165 and 3600 for
  // mission_time_add are taken as they are.
  const std::vector<Case> cases = {
      {"mission_time_add", "99999999999", false, 0},
      {"mission_time_add", "-100000", false, 0},
      {"mission_time_add", "-165", true, -165},
      {"mission_time_add", "3600", true, 3600},
      {"damage_rate", "-2", false, 1},
      {"damage_rate", "1000", true, 1000},
      {"RankingMax", "0", false, 100},
      {"InterstitialFreq", "1e300", false, 180},
      {"OpsInfo_AppVer", "-1", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.json);
    const auto path = WriteFile("range.json", std::string("{\"") + c.key + "\": " + c.json + "}");
    mLog.clear();
    auto* config = Make({RemoteConfigJsonSource::FromAsset("RemoteConfig/defaults"),
                         RemoteConfigJsonSource::FromFile(path)});
    ASSERT_TRUE(WaitReady(config));
    EXPECT_DOUBLE_EQ(config->Float(c.key), c.expected);
    // A rejected override does not remove a key that has a shipped value, so Has stays true for
    // it.
    EXPECT_EQ(config->Has(c.key), c.accepted || App::DebugUI::FindShippedConfigKey(c.key));
    // One error, naming both file and key, for a rejected number and none for an accepted one.
    EXPECT_EQ(LogsNaming(Engine::LogLevel::Error, "range.json", std::string("\"") + c.key + "\""),
              c.accepted ? 0 : 1);
  }
}

// A text is described by its first 40 bytes, which may end inside a character: a Japanese
// notice and a rejected text alike must load without throwing.
TEST_F(RemoteConfigTest, TextsCutInsideACharacterAreDescribedSafely) {
  // Twenty characters of three bytes each in UTF-8, 60 bytes in all. The first 40 bytes hold 13
  // whole characters and one byte of the fourteenth.
  const std::string notice =
      "\u30e1\u30f3\u30c6\u30ca\u30f3\u30b9\u306e\u304a\u77e5\u3089\u305b\uff1a"
      "\u672c\u65e5\u4e8c\u5341\u4e8c\u6642\u304b\u3089";
  // The rejected text has 1 + 2 bytes, then 36 times x, which makes 39, then a character of two
  // bytes. Byte 40 is the first half of that character. Changing the count of 36 would move the
  // cut off it.
  const auto path =
      WriteFile("ops.json", "{\"OpsInfo_Jp\": \"" + notice + "\", \"damage_rate\": \"e\u00e0" +
                                std::string(36, 'x') + "\u00d6\"}");
  mLog.clear();
  auto* config = Make({RemoteConfigJsonSource::FromAsset("RemoteConfig/defaults"),
                       RemoteConfigJsonSource::FromFile(path)});
  ASSERT_TRUE(WaitReady(config));
  // Only the description is shortened; the value itself keeps its 60 bytes.
  EXPECT_EQ(config->String("OpsInfo_Jp").size(), 20u * 3u);
  EXPECT_DOUBLE_EQ(config->Float("damage_rate"), 1.0);
  EXPECT_EQ(LogsNaming(Engine::LogLevel::Error, "ops.json", "\"damage_rate\""), 1);
}

TEST_F(RemoteConfigTest, OversizedOrNonRegularOverrideIsRefusedNamingIt) {
  // The padding alone has kMaxBytes characters, so the whole file is over the limit. It is
  // otherwise valid, and a result of 100 instead of 7 shows that nothing of it was used.
  const auto big =
      WriteFile("big.json", "{\"RankingMax\": 7, \"pad\": \"" +
                                std::string(RemoteConfigJsonSource::kMaxBytes, 'x') + "\"}");
  // The placeholder serves only to get at the test directory; the path that matters is dir.json,
  // which becomes a directory where a file is expected.
  const auto dir = WriteFile("placeholder", "").parent_path() / "dir.json";
  std::filesystem::create_directories(dir);
  for (const auto& path : {big, dir}) {
    mLog.clear();
    auto* config = Make({RemoteConfigJsonSource::FromAsset("RemoteConfig/defaults"),
                         RemoteConfigJsonSource::FromFile(path)});
    ASSERT_TRUE(WaitReady(config));
    EXPECT_EQ(config->Int("RankingMax"), 100) << path;
    EXPECT_TRUE(ErrorNaming(path.filename().string())) << path;
  }
}

TEST_F(RemoteConfigTest, HashKeysAddTextsOnlyFromTheFirstCompletedLoad) {
  // A value becomes a text only if its key starts with # and it is a text with at least two parts
  // split by commas: the first is Japanese, the second English, and a third is ignored. An
  // existing text such as #common_ok is replaced.
  auto source = std::make_shared<MemorySource>(ConfigValues{
      {"#rc_pair", "新しい,New"},
      {"#rc_single", "単独"},
      {"#rc_three", "一,Two,Three"},
      {"#rc_number", int64_t{3}},
      {"#common_ok", "了解,Roger"},
      {"rc_plain", "平文,Plain"},
  });
  auto* config = Make({source});
  ASSERT_TRUE(WaitReady(config));
  Step();
  auto* text = Text();
  text->SetLang(Lang::Us);
  EXPECT_EQ(text->Get("#rc_pair"), "New");
  EXPECT_EQ(text->Get("#rc_pair", Lang::Jp), "新しい");
  // IsExist takes the key without the #, while Get is given it with the sign.
  EXPECT_FALSE(text->IsExist("rc_single"));
  EXPECT_EQ(text->Get("#rc_three"), "Two");
  EXPECT_EQ(text->Get("#rc_three", Lang::Jp), "一");
  EXPECT_FALSE(text->IsExist("rc_number"));
  EXPECT_EQ(text->Get("#common_ok"), "Roger");
  EXPECT_FALSE(text->IsExist("rc_plain"));

  // The source hands out its current values on each fetch, so the second load sees these.
  source->values = {{"#rc_pair", "別,Other"}, {"#rc_late", "後,Late"}};
  ASSERT_TRUE(config->Reload());
  // Waits for the count, which tells the end of the second load apart from that of the first.
  ASSERT_TRUE(StepUntil([config] { return config->LoadCount() == 2; }, 60));
  // A few more frames, so that a text added late would be noticed by the checks for absence below.
  Step(3);
  EXPECT_EQ(source->fetches, 2);
  EXPECT_EQ(config->String("#rc_pair"), "別,Other");  // lookups see the new load
  // A load replaces the former values as a whole; keys missing from the new set are gone.
  EXPECT_FALSE(config->Has("#rc_three"));
  EXPECT_EQ(text->Get("#rc_pair"), "New");  // the texts do not
  EXPECT_FALSE(text->IsExist("rc_late"));
}

TEST_F(RemoteConfigTest, DisabledConfigurationNeverLoads) {
  auto source = std::make_shared<MemorySource>(ConfigValues{{"RankingMax", int64_t{5}}});
  auto* config = Make({source}, false);
  // Thirty frames are ample for a load from memory, so a fetch count of 0 shows that none was
  // started.
  Step(30);
  EXPECT_FALSE(config->IsReady());
  EXPECT_FALSE(config->Reload());
  EXPECT_EQ(source->fetches, 0);
  // Without a completed load the type default applies, not the shipped 100.
  EXPECT_EQ(config->Int("RankingMax"), 0);
}

TEST_F(RemoteConfigTest, AFailingSourceIsLoggedAndTheOthersStillCount) {
  auto failing = std::make_shared<MemorySource>(ConfigValues{{"RankingMax", int64_t{1}}});
  failing->fail = true;
  auto working = std::make_shared<MemorySource>(ConfigValues{{"AllyRankingMax", int64_t{12}}});
  // The failing source comes last and would win with its RankingMax of 1. It throws before
  // returning any values, so the load completes with those of the other source.
  auto* config = Make({working, failing});
  ASSERT_TRUE(WaitReady(config));
  EXPECT_EQ(config->Int("AllyRankingMax"), 12);
  EXPECT_EQ(config->Int("RankingMax"), 100) << "the shipped value, not the type default";
  EXPECT_TRUE(ErrorNaming("no route to the configuration"));
}

TEST_F(RemoteConfigTest, ReloadIsRefusedWhileALoadRuns) {
  auto source = std::make_shared<MemorySource>(ConfigValues{{"a", int64_t{1}}});
  source->hold = true;
  auto* config = Make({source});
  Step(3);
  // The first load is still held, so a second one is turned down.
  EXPECT_FALSE(config->Reload());
  source->hold = false;
  ASSERT_TRUE(WaitReady(config));
  EXPECT_TRUE(config->Reload());
  // The accepted reload counts as running at once, even before the next frame.
  EXPECT_FALSE(config->Reload());
  ASSERT_TRUE(StepUntil([config] { return config->LoadCount() == 2; }, 60));
  // One fetch for the first load and one for the accepted reload: refused calls are not queued for
  // later.
  EXPECT_EQ(source->fetches, 2);
}

TEST_F(RemoteConfigTest, StaticLookupsReadTheHubsConfiguration) {
  auto* hub = App::Manager::Instance();
  ASSERT_NE(hub->RemoteConfig(), nullptr);
  EXPECT_EQ(hub->DebugUI()->RemoteConfig(), hub->RemoteConfig());
  // The static lookups would give type defaults if the hub were still in its first load.
  ASSERT_TRUE(WaitReady(hub->RemoteConfig()));
  EXPECT_EQ(RemoteConfig::GetInt("RankingMax"), 100);
  EXPECT_FLOAT_EQ(RemoteConfig::GetFloat("damage_rate"), 1.0f);
  EXPECT_TRUE(RemoteConfig::GetBool("UnitAdapter"));
  EXPECT_EQ(RemoteConfig::GetString("OpsInfo_Us"), "");
  // A key without a shipped value falls back to the default of the type asked for.
  EXPECT_EQ(RemoteConfig::GetInt("no_such_key"), 0);
  EXPECT_FALSE(RemoteConfig::GetBool("no_such_key"));
  EXPECT_EQ(RemoteConfig::GetString("no_such_key"), "");
}

}  // namespace
