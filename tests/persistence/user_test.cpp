/*
 * Checks how player progress is loaded from and saved to the JSON text under the "User" key. Most
 * tests follow one path: take the stored text, change it, put it back through the save manager,
 * call Reload and look at the User object. Records that are short or have missing parts are filled
 * up, while text that cannot be read as a record is copied to a backup key and progress starts
 * again. The fixture supplies the ship table and achievement count, which determine the initial
 * values. The last test calls the parser directly, without the app.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app_fixture.h"
#include "core/manager.h"
#include "core/util.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"

namespace {

using App::SaveData;
using App::User;

class UserTest : public Testing::AppFixture {
 protected:
  // The base class has already started the app, so a record may exist that was built without these
  // tables. The tables must be in place before the record is deleted and reloaded.
  void SetUp() override {
    AppFixture::SetUp();
    // Ship k starts at levels {k, 1, 2, 3}; ships 6 and 7 have no entry.
    User::SetShipTable([](int k) -> std::optional<std::array<int, 4>> {
      if (k >= 6) {
        return std::nullopt;
      }
      return std::array<int, 4>{k, 1, 2, 3};
    });
    User::SetAchievementCount([] { return 5; });
    // A first run with these tables.
    Save()->Delete("User");
    Get()->Reload();
  }
  // The table setters are static and their values outlast a test, so they are cleared for whatever
  // runs next. This comes after the app has shut down, so it has the tables until then.
  void TearDown() override {
    AppFixture::TearDown();
    User::SetShipTable({});
    User::SetAchievementCount({});
  }
  User* Get() { return App::Manager::Instance()->User(); }
  App::Save::Manager* Save() { return App::Manager::Instance()->Save(); }
  // Parses the text held by the save manager, not the User object in memory, so it shows what was
  // really saved. It throws when the text is not JSON, which one test below relies on.
  nlohmann::json Stored() { return nlohmann::json::parse(Save()->GetString("User", "")); }
};

TEST_F(UserTest, FirstRunResetsEveryAreaWithInitialShipLevelsAndSavesIt) {
  const auto& data = Get()->Data();
  ASSERT_EQ(data.areas.size(), 4u);
  for (const auto& area : data.areas) {
    EXPECT_TRUE(area.stage[0].is_enable);
    EXPECT_TRUE(area.stage[0].levels[0].is_enable);
    EXPECT_FALSE(area.stage[0].levels[1].is_enable);
    EXPECT_FALSE(area.stage[1].is_enable);
    // Ship 3 takes its levels from the table as {k, 1, 2, 3} with k = 3. Ship 7 has no entry and
    // gets zeros.
    EXPECT_EQ(area.player[3].status_levels, (std::vector<int>{3, 1, 2, 3}));
    EXPECT_EQ(area.player[7].status_levels, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(area.GetTotalScore(), 0);
  }
  EXPECT_EQ(data.achieve_counts, std::vector<int>(5, 0));
  EXPECT_EQ(Stored()["areas"].size(), 4u);
  EXPECT_EQ(Get()->AreaId(), 0);
}

TEST_F(UserTest, StoredJsonHasTheFieldsInDeclarationOrderAndNoWhitespace) {
  const std::string text = Save()->GetString("User", "");
  EXPECT_EQ(text.find(' '), std::string::npos);
  // With a start position of 0, rfind can match only at the very beginning, so a result of 0 means
  // the text starts with this prefix.
  EXPECT_EQ(text.rfind("{\"areas\":[{\"coin\":0,\"play_count\":0,\"play_time\":0,\"high_score\":0,"
                       "\"high_mission_id\":0,\"stage\":[{\"is_enable\":true,\"levels\":[{\"is_"
                       "enable\":true,\"is_clear\":false,\"score\":0},",
                       0),
            0u);
  // The closing brace shows that the selected index is the last member of an area. The next check
  // does the same for achieve_counts in the whole record.
  EXPECT_NE(text.find("\"selected_player_index\":0}"), std::string::npos);
  EXPECT_NE(text.find("],\"achieve_counts\":[0,0,0,0,0]}"), std::string::npos);
}

TEST_F(UserTest, ReloadRoundTripsChanges) {
  // The score and the index are changed through a plain reference, and SetCoin comes last. Reload
  // takes its data from the stored text, so all three must have got there.
  Get()->Area().stage[0].levels[4].score = 1234;
  Get()->Area().selected_player_index = 5;
  Get()->SetCoin(77);
  Get()->Reload();
  EXPECT_EQ(Get()->Area().stage[0].levels[4].score, 1234);
  EXPECT_EQ(Get()->Area().selected_player_index, 5);
  EXPECT_EQ(Get()->Coin(), 77);
  EXPECT_EQ(Get()->Area().GetTotalScore(), 1234);
}

TEST_F(UserTest, MissingAreasAreAppendedUpToTheConfiguredCount) {
  // The counts fall from 3 to 1, so begin() + kept stays within the array even if the stored
  // record still has as few areas as the previous pass left.
  for (int kept : {3, 2, 1}) {
    auto json = Stored();
    json["areas"].erase(json["areas"].begin() + kept, json["areas"].end());
    json["areas"][0]["coin"] = 9;
    Save()->Set("User", json.dump());
    Get()->Reload();
    ASSERT_EQ(Get()->Data().areas.size(), 4u) << kept;
    EXPECT_EQ(Get()->Data().areas[0].coin, 9);
    // Appended areas have constructor defaults: ship levels 0.
    EXPECT_EQ(Get()->Data().areas[3].player[2].status_levels, (std::vector<int>{0, 0, 0, 0}));
    Get()->SetArea(3);
    // An appended area must be selectable like a stored one. Going back to area 0 gives the next
    // pass the same start.
    EXPECT_EQ(Get()->AreaId(), 3);
    Get()->SetArea(0);
  }
}

TEST_F(UserTest, ShortAchievementCountsArePaddedWithZeros) {
  auto json = Stored();
  json["achieve_counts"] = {4, 2};
  Save()->Set("User", json.dump());
  Get()->Reload();
  EXPECT_EQ(Get()->AchieveCounts(), (std::vector<int>{4, 2, 0, 0, 0}));
  // A missing array is treated like an empty one and becomes five zeros.
  json.erase("achieve_counts");
  Save()->Set("User", json.dump());
  Get()->Reload();
  EXPECT_EQ(Get()->AchieveCounts(), std::vector<int>(5, 0));
}

TEST_F(UserTest, DamagedArraysAreNormalisedSoIndexingIsSafe) {
  auto json = Stored();
  // In nlohmann's initializer lists, a list of string and value pairs becomes an object, so this
  // is an array of one stage without levels. The next line likewise makes one ship with a single
  // level.
  json["areas"][0]["stage"] =
      nlohmann::json::array({{{"is_enable", true}, {"levels", nlohmann::json::array()}}});
  json["areas"][0]["player"] = nlohmann::json::array({{{"status_levels", {1}}}});
  json["areas"][0]["selected_player_index"] = 42;
  Save()->Set("User", json.dump());
  Get()->Reload();
  const auto& area = Get()->Area();
  EXPECT_EQ(area.stage.size(), 4u);
  EXPECT_EQ(area.stage[3].levels.size(), 10u);
  EXPECT_EQ(area.player.size(), 8u);
  // Values that are present are kept and just the gaps are filled: {1} becomes {1, 0, 0, 0}. The
  // index 42 lies outside the eight ships and falls back to 0.
  EXPECT_EQ(area.player[0].status_levels, (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(area.selected_player_index, 0);
}

TEST_F(UserTest, UnreadableTextIsKeptUnderABackupKeyAndProgressStartsAnew) {
  // The closing bracket and brace are missing, so this fails as JSON before the type of the coin
  // matters.
  const std::string broken = "{\"areas\":[{\"coin\":\"lots\"}";
  Save()->Set("User", broken);
  Get()->Reload();
  EXPECT_TRUE(LogContains("could not be read"));
  EXPECT_EQ(Get()->Data().areas.size(), 4u);
  EXPECT_EQ(Get()->Coin(), 0);
  bool kept = false;
  // The backup key carries a time stamp; find it by prefix through the store.
  for (int delta = -5; delta <= 5 && !kept; ++delta) {
    const std::string key = std::string(User::kUnreadableKey) + "." +
                            std::to_string(App::Util::GetTotalSecondsFrom2024() + delta);
    kept = Save()->HasKey(key) && Save()->GetString(key, "") == broken;
  }
  EXPECT_TRUE(kept);
  // The main key must hold readable JSON again, not the broken text.
  EXPECT_NO_THROW(Stored());
}

// Valid JSON that is not a record must not read as an empty record: that
// would reset the progress with no copy left.
TEST_F(UserTest, JsonThatIsNotAnObjectIsKeptUnderABackupKey) {
  for (const std::string text : {"[]", "5", "null", "\"progress\"", "[{\"coin\":9}]"}) {
    SCOPED_TRACE(text);
    Get()->SetCoin(77);  // progress that a silent reset would hide
    Save()->Set("User", text);
    // Without this, a message logged for the previous text would satisfy the checks for this one.
    mLog.clear();
    Get()->Reload();
    EXPECT_TRUE(LogContains("could not be read"));
    EXPECT_TRUE(LogContains("not a JSON object"));
    EXPECT_EQ(Get()->Coin(), 0);
    bool kept = false;
    for (int delta = -5; delta <= 5 && !kept; ++delta) {
      const std::string key = std::string(User::kUnreadableKey) + "." +
                              std::to_string(App::Util::GetTotalSecondsFrom2024() + delta);
      // Backups of earlier texts can fall within the same few seconds, so the content is compared
      // as well as the key.
      kept = Save()->HasKey(key) && Save()->GetString(key, "") == text;
    }
    EXPECT_TRUE(kept);
  }
}

TEST_F(UserTest, WrongTypeInsideTheTreeIsTreatedAsUnreadable) {
  // The outermost value is an object here, so it is the number in place of the area array that
  // makes the record unreadable.
  Save()->Set("User", std::string("{\"areas\":5}"));
  Get()->Reload();
  EXPECT_EQ(Get()->Data().areas.size(), 4u);
  EXPECT_TRUE(LogContains("could not be read"));
}

// A number an integer member cannot hold is malformed input, not a value to convert.
TEST(SaveDataParseTest, NumbersBeyondAnIntegerMemberAreRefused) {
  // The cases cover plain members and array elements after a valid first one. 1e19 is too large
  // even for a signed 64-bit integer, whose limit is about 9.2e18.
  const char* texts[] = {
      R"({"areas":[{"selected_player_index":3e61}]})",
      R"({"areas":[{"coin":-1e300}]})",
      R"({"areas":[{"player":[{"status_levels":[1, 2e40]}]}]})",
      R"({"achieve_counts":[1, 1e19]})",
  };
  for (const char* text : texts) {
    std::string error;
    EXPECT_FALSE(App::SaveData::Parse(text, &error).has_value()) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  // Integers written as decimals within range still read (truncated).
  auto data = App::SaveData::Parse(R"({"areas":[{"coin":12.0,"play_count":3.7}]})");
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->areas.at(0).coin, 12);
  EXPECT_EQ(data->areas.at(0).play_count, 3);
}

}  // namespace
