/*
 * Checks App::Text::Manager in two ways: against the tables the app ships, and against small
 * tables made on the spot. The shipped part reads a key list from text_keys.txt and looks the keys
 * up in the manager held by App::Manager. The made part writes JSON files under a temporary asset
 * root, points the AssetStore there and lets a separately created manager load them in the next
 * Step. Reported problems are checked through the log lines in mLog. The chosen language is
 * written to the save, so tests whose expected texts depend on it set or pass it first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/manager.h"
#include "engine/core/application.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "persistence/save_manager.h"
#include "resources/text_manager.h"

namespace {

using Lang = App::Text::Manager::Lang;

// The key vocabulary kept beside this test: "//" comments, blank lines, and
// one key per line, written as the code uses it ("#key" or "key").
std::vector<std::string> ReadVocabulary() {
  // From the source tree, however the build was configured (__FILE__ may
  // be relative to the build directory).
  const auto path =
      std::filesystem::path(WT_ASSET_DIR).parent_path() / "tests" / "resources" / "text_keys.txt";
  // A file that cannot be opened gives an empty list, not an error. The per-key loops would then
  // pass without checking anything, which is why the first vocabulary test demands a minimum size.
  std::ifstream in(path);
  std::vector<std::string> keys;
  std::string line;
  while (std::getline(in, line)) {
    // A trailing carriage return or space would become part of the key and make its lookup fail:
    // "#common_ok \r" is cut to "#common_ok". Leading spaces are kept, so an indented "//" line
    // would count as a key.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
      line.pop_back();
    }
    // Tested after the trimming, so that a line holding only spaces is blank too.
    if (line.empty() || line.starts_with("//")) {
      continue;
    }
    keys.push_back(line);
  }
  return keys;
}

// Brings both spellings of a key to one form, so they can be compared or put in a set. One leading
// '#' is removed; a '#' further on stays.
std::string Plain(const std::string& key) {
  return key.starts_with("#") ? key.substr(1) : key;
}

// Being a set, the result ignores order and repetition: "{1}-{0}-{1}" gives {0} and {1}. A
// translation may therefore move or repeat an argument. "{0:00}" is not found, since the pattern
// allows nothing but digits between the braces.
std::set<std::string> Placeholders(const std::string& text) {
  // Static, so the pattern is compiled once and not for each text of each key.
  static const std::regex placeholder(R"(\{[0-9]+\})");
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
    found.insert(it->str());
  }
  return found;
}

// In UTF-8 every character outside ASCII is made of bytes from 0x80 up, so one such byte is
// enough. The loop variable must be unsigned: where char is signed, a byte such as 0xE3 would be
// negative and the comparison would fail.
bool HasNonAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) {
      return true;
    }
  }
  return false;
}

class TextTablesTest : public Testing::AppFixture {
 protected:
  // An empty mTempRoot means that UseTables was not called and there is no old root to restore.
  // The store is pointed back before the directory is deleted, so it does not refer to a removed
  // path while the base class shuts down.
  void TearDown() override {
    if (!mTempRoot.empty()) {
      Engine::AssetStore::Instance().SetRoot(mOldRoot);
      std::filesystem::remove_all(mTempRoot);
    }
    AppFixture::TearDown();
  }

  // The app's own manager. A language set on it holds for the rest of the test and reaches the
  // save.
  App::Text::Manager* Shipped() { return App::Manager::Instance()->Text(); }
  App::Save::Manager* Save() { return App::Manager::Instance()->Save(); }

  // Creates a second manager on its own game object, leaving the entries of Shipped() alone. Named
  // tables are loaded in its first update, so a Step() must follow before they can be read;
  // without names it starts empty. Without lang_override the language comes from the save or the
  // system.
  App::Text::Manager* Make(std::vector<std::string> tables = {},
                           std::optional<Lang> lang_override = std::nullopt) {
    auto* go = Engine::GameObject::Create("TextUnderTest");
    return go->AddComponent<App::Text::Manager>(std::move(tables), lang_override);
  }

  // Makes a temporary asset root holding the given Text/<name>.json files.
  void UseTables(const std::vector<std::pair<std::string, std::string>>& files) {
    // The process id and the test name keep test processes that run at the same time out of each
    // other's files.
    mTempRoot = std::filesystem::temp_directory_path() /
                ("wt_text_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(mTempRoot / "Text");
    for (const auto& [name, text] : files) {
      // The unnamed stream is closed at the end of the statement, so the text is on disk before a
      // manager reads it.
      std::ofstream(mTempRoot / "Text" / (name + ".json")) << text;
    }
    // Must be read before SetRoot replaces it. For the same reason UseTables may be called only
    // once in a test: a second call would remember the first temporary root as the old one.
    mOldRoot = Engine::AssetStore::Instance().Root();
    Engine::AssetStore::Instance().SetRoot(mTempRoot);
  }

  // Returns a count because the caller has to tell one warning from two. The comparison adds 1 for
  // each matching log line and 0 for the others.
  int WarningsNaming(const std::string& text) const {
    int n = 0;
    for (const auto& l : mLog) {
      n += l.level == Engine::LogLevel::Warning && l.text.find(text) != std::string::npos;
    }
    return n;
  }

  // Both texts must occur in the same error line. When b is left out it is an empty string, which
  // find() locates in any text, so a alone decides.
  bool ErrorNaming(const std::string& a, const std::string& b = {}) const {
    for (const auto& l : mLog) {
      if (l.level == Engine::LogLevel::Error && l.text.find(a) != std::string::npos &&
          l.text.find(b) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  // Empty until UseTables runs; TearDown takes that as the sign that nothing has to be undone.
  std::filesystem::path mTempRoot;
  std::filesystem::path mOldRoot;
};

// ---- the shipped tables against the vocabulary --------------------------------

TEST_F(TextTablesTest, EveryVocabularyKeyHasAJapaneseAndAnEnglishText) {
  // Gaps are collected and reported together, so one run shows the whole list. Each key is named
  // with its first problem only: one lacking both texts appears as "no Japanese".
  const auto keys = ReadVocabulary();
  ASSERT_GT(keys.size(), 200u) << "vocabulary not found or truncated";
  ASSERT_TRUE(Shipped()->IsLoaded());
  std::vector<std::string> missing;
  for (const auto& key : keys) {
    const auto* value = Shipped()->Find(key);
    if (!value) {
      missing.push_back(key + " (no entry)");
    } else if (value->jp.empty()) {
      missing.push_back(key + " (no Japanese)");
    } else if (value->us.empty()) {
      missing.push_back(key + " (no English)");
    }
  }
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// Works by counting. Vocabulary keys found in the tables are added up, and a larger Count() means
// that some entry is not listed. The set of plain keys matters here: a key listed as both "#key"
// and "key" would otherwise count twice and could hide an extra entry.
TEST_F(TextTablesTest, EveryTableEntryIsInTheVocabulary) {
  std::set<std::string> vocabulary;
  for (const auto& key : ReadVocabulary()) {
    vocabulary.insert(Plain(key));
  }
  size_t listed = 0;
  for (const auto& key : vocabulary) {
    listed += Shipped()->IsExist(key);
  }
  EXPECT_EQ(Shipped()->Count(), listed) << "the tables hold keys the vocabulary does not list";
}

TEST_F(TextTablesTest, JapaneseTextsAreWrittenInJapanese) {
  // Texts that are the same in both languages by nature.
  const std::set<std::string> same = {"common_ok", "common_store_url", "common_privacy_policy_url",
                                      "setting_japanese"};
  for (const auto& key : ReadVocabulary()) {
    const auto* value = Shipped()->Find(key);
    // Keys without an entry are left to the first vocabulary test, which reports them.
    if (!value || same.contains(Plain(key))) {
      continue;
    }
    EXPECT_TRUE(HasNonAscii(value->jp)) << key << ": " << value->jp;
    EXPECT_NE(value->jp, value->us) << key;
  }
}

// A placeholder present in one language only would make the other drop the argument. Keys without
// an entry are skipped.
TEST_F(TextTablesTest, BothLanguagesUseTheSamePlaceholders) {
  for (const auto& key : ReadVocabulary()) {
    if (const auto* value = Shipped()->Find(key)) {
      EXPECT_EQ(Placeholders(value->jp), Placeholders(value->us)) << key;
    }
  }
}

TEST_F(TextTablesTest, TextsTheCodeFormatsCarryTheirPlaceholders) {
  const std::vector<std::pair<std::string, std::set<std::string>>> cases = {
      {"#briefing_total_score", {"{0}"}},
      {"briefing_ads", {"{0}"}},
      {"#target_count", {"{0}", "{1}"}},
      {"ope_destroy_target", {"{0}"}},
      {"#achieve_progress", {"{0}", "{1}", "{2}"}},
      {"opsinfo_go_store", {"{0}"}},
      {"common_store_url", {"{0}"}},
      {"common_privacy_policy_url", {"{0}"}},
  };
  // Only the Japanese text is compared with the expected set; for keys in the vocabulary the test
  // above ties the English text to it.
  for (const auto& [key, expected] : cases) {
    const auto* value = Shipped()->Find(key);
    ASSERT_NE(value, nullptr) << key;
    EXPECT_EQ(Placeholders(value->jp), expected) << key;
  }
  Shipped()->SetLang(Lang::Us);
  EXPECT_EQ(Shipped()->Format("common_store_url", Engine::Application::productName()),
            "https://wingtrace.example/Wingtrace");
}

TEST_F(TextTablesTest, ShippedTablesLoadWithoutErrors) {
  // Load errors name the table as "Text/<name>", so this prefix catches an error about any of
  // them. The number below has to be changed when a table is added or removed.
  EXPECT_FALSE(ErrorNaming("Text/"));
  EXPECT_EQ(Shipped()->TableNames().size(), 8u);
}

// ---- placeholders ---------------------------------------------------------------

TEST_F(TextTablesTest, ReplaceSubstitutesOnlyPlainNumberedPlaceholders) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
    const char* expected;
  };
  // A placeholder is a plain index: with a format, a width or a leading zero it stays as written,
  // as does an index without an argument. "{10}" has eleven arguments to show that both digits are
  // read as one number. Stray braces pass through unchanged.
  const std::vector<Case> cases = {
      {"{0}/{1}", {"3", "5"}, "3/5"},
      {"{1}-{0}-{1}", {"a", "b"}, "b-a-b"},
      {"{0:00}", {"3"}, "{0:00}"},
      {"{0,2}", {"3"}, "{0,2}"},
      {"{00}", {"3"}, "{00}"},
      {"{2}", {"a", "b"}, "{2}"},
      {"{10}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten"},
      {"{0}", {"{1}", "x"}, "{1}"},  // an argument is not expanded again
      {"{", {"a"}, "{"},
      {"{0", {"a"}, "{0"},
      {"}{0}{", {"a"}, "}a{"},
      {"", {"a"}, ""},
      {"no placeholder", {}, "no placeholder"},
      {"残り{0}。", {"3"}, "残り3。"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(App::Text::Manager::Replace(c.text, c.args), c.expected) << c.text;
  }
}

// The name is passed without its braces and matches only as a whole. In the last case the value
// equals the placeholder, so the search has to go on behind the inserted text; starting over would
// never end.
TEST_F(TextTablesTest, ReplaceByNameSubstitutesEveryBracedName) {
  using M = App::Text::Manager;
  EXPECT_EQ(M::Replace("{name} vs {name}", "name", "Ace"), "Ace vs Ace");
  EXPECT_EQ(M::Replace("name {nam}", "name", "Ace"), "name {nam}");
  EXPECT_EQ(M::Replace("{a}", "a", "{a}"), "{a}");
}

TEST_F(TextTablesTest, FormatTurnsNumbersIntoText) {
  Shipped()->SetLang(Lang::Us);
  EXPECT_EQ(Shipped()->Format("#briefing_total_score", 1234), "TOTAL SCORE 1234");
  EXPECT_EQ(Shipped()->Format("#target_count", 2, 7), "TARGETS 2/7");
  // Floats come out in short form, unlike std::to_string, which would give "1.500000".
  EXPECT_EQ(App::Text::Manager::ToArg(1.5f), "1.5");
  EXPECT_EQ(App::Text::Manager::ToArg(0.1f), "0.1");
  EXPECT_EQ(App::Text::Manager::ToArg(-3), "-3");
  EXPECT_EQ(App::Text::Manager::ToArg(size_t{42}), "42");
}

// ---- keys -----------------------------------------------------------------------

TEST_F(TextTablesTest, HashPrefixedAndPlainKeysGiveTheSameText) {
  auto* text = Shipped();
  text->SetLang(Lang::Jp);
  EXPECT_EQ(text->Get("#common_ok"), text->Get("common_ok"));
  EXPECT_EQ(text->Get("#common_yes"), "はい");
  // Each '#' is dropped wherever it stands, so this spelling becomes "common_yes" too. By the same
  // rule "#" becomes the empty key, which is never present.
  EXPECT_EQ(text->Get("##com#mon_yes#"), "はい");
  EXPECT_TRUE(text->IsExist("#common_yes"));
  EXPECT_TRUE(text->IsExist("common_yes"));
  EXPECT_FALSE(text->IsExist(""));
  EXPECT_FALSE(text->IsExist("#"));
}

// The leading '#' alone decides. Without it a text is returned untouched even if it happens to be
// a known key, so names and labels can be passed through Display as well.
TEST_F(TextTablesTest, DisplayLooksUpOnlyTextsThatStartWithHash) {
  auto* text = Shipped();
  text->SetLang(Lang::Us);
  EXPECT_EQ(text->Display("#common_yes"), "Yes");
  EXPECT_EQ(text->Display("common_yes"), "common_yes");
  EXPECT_EQ(text->Display("LEVEL 01"), "LEVEL 01");
  EXPECT_EQ(text->Display(""), "");
}

TEST_F(TextTablesTest, MissingKeyShowsTheKeyAndIsLoggedOnce) {
  auto* text = Shipped();
  EXPECT_EQ(text->Get("#no_such_text"), "no_such_text");
  // Both spellings are the same missing key, so the second lookup adds no warning.
  EXPECT_EQ(text->Get("no_such_text"), "no_such_text");
  EXPECT_EQ(WarningsNaming("no_such_text"), 1);
  // Arguments are filled in even when the key itself stands in for the text: "missing_{0}" with
  // "7" shows "missing_7".
  EXPECT_EQ(text->Get("#missing_{0}", {"7"}), "missing_7");
  EXPECT_EQ(text->Get("#"), "");
  EXPECT_EQ(text->Get(""), "");

  // An earlier miss is not remembered as an answer: once the entry exists, the same key gives its
  // text.
  text->AddDirect("no_such_text", "あり", "Here");
  text->SetLang(Lang::Us);
  EXPECT_EQ(text->Get("#no_such_text"), "Here");
}

TEST_F(TextTablesTest, EnglishFallsBackToJapaneseWhenEmpty) {
  auto* text = Make();
  text->Merge({{{"only_jp", "日本語だけ", ""}, {"both", "両方", "Both"}}}, "test");
  text->SetLang(Lang::Us);
  EXPECT_EQ(text->Get("#only_jp"), "日本語だけ");
  EXPECT_EQ(text->Get("#both"), "Both");
  // A language passed to Get applies to that call; the current language here is still English.
  EXPECT_EQ(text->Get("#both", Lang::Jp), "両方");
}

TEST_F(TextTablesTest, AddDirectIgnoresAnEmptyKeyAndOverwritesBothTexts) {
  auto* text = Make();
  text->AddDirect("", "空", "Empty");
  EXPECT_EQ(text->Count(), 0u);
  text->AddDirect("greet", "やあ", "Hi");
  // The empty English text replaces "Hi" instead of leaving it in place. The English lookup below
  // therefore falls back to the new Japanese text.
  text->AddDirect("greet", "こんにちは", "");
  text->SetLang(Lang::Us);
  EXPECT_EQ(text->Count(), 1u);
  EXPECT_EQ(text->Get("#greet"), "こんにちは");
}

// ---- language -------------------------------------------------------------------

TEST_F(TextTablesTest, SetLangSwitchesTextsAndIsRememberedByTheNextStart) {
  auto* text = Shipped();
  text->SetLang(Lang::Us);
  EXPECT_EQ(text->Language(), Lang::Us);
  EXPECT_EQ(text->Get("#common_cancel"), "Cancel");
  // TextLang is true for Japanese and false for English. Here and below the default passed to
  // GetBool is the opposite of the expected value, so a key that was never written fails the
  // check.
  EXPECT_FALSE(Save()->GetBool("TextLang", true));
  // A new manager without an override stands for the next start of the app: it has only the save
  // to learn the language from.
  EXPECT_EQ(Make()->Language(), Lang::Us);

  text->SetLang(Lang::Jp);
  EXPECT_EQ(text->Get("#common_cancel"), "キャンセル");
  EXPECT_TRUE(Save()->GetBool("TextLang", false));
  EXPECT_EQ(Make()->Language(), Lang::Jp);
}

TEST_F(TextTablesTest, LanguageIsChosenWhenCreated) {
  // An empty saved means a first run and an empty saved_after means that no key may exist
  // afterwards. The rows fix the order of choice: override, then save, then system language, where
  // anything but Japanese gives English. Only a choice made from the system language is newly
  // saved.
  struct Case {
    const char* name;
    std::optional<bool> saved;
    Engine::SystemLanguage system;
    std::optional<Lang> override_lang;
    Lang expected;
    std::optional<bool> saved_after;
  };
  using SL = Engine::SystemLanguage;
  const std::vector<Case> cases = {
      {"saved Japanese wins over the system", true, SL::English, {}, Lang::Jp, true},
      {"saved English wins over the system", false, SL::Japanese, {}, Lang::Us, false},
      {"first run on a French device", {}, SL::Other, {}, Lang::Us, false},
      {"first run on an English device", {}, SL::English, {}, Lang::Us, false},
      {"first run on a Japanese device", {}, SL::Japanese, {}, Lang::Jp, true},
      {"--lang us is not saved", true, SL::Japanese, Lang::Us, Lang::Us, true},
      {"--lang jp on a first run saves nothing", {}, SL::English, Lang::Jp, Lang::Jp, {}},
  };
  for (const auto& c : cases) {
    // The rows share one save, and creating a manager may write to it, so each row has to start
    // without the key.
    Save()->Delete("TextLang");
    if (c.saved) {
      Save()->Set("TextLang", *c.saved);
    }
    Engine::Application::SetSystemLanguage(c.system);
    auto* text = Make({}, c.override_lang);
    EXPECT_EQ(text->Language(), c.expected) << c.name;
    EXPECT_EQ(Save()->HasKey("TextLang"), c.saved_after.has_value()) << c.name;
    if (c.saved_after && Save()->HasKey("TextLang")) {
      EXPECT_EQ(Save()->GetBool("TextLang", !*c.saved_after), *c.saved_after) << c.name;
    }
  }
}

TEST_F(TextTablesTest, ParseLangAcceptsTheCommandLineNames) {
  using M = App::Text::Manager;
  EXPECT_EQ(M::ParseLang("jp"), Lang::Jp);
  EXPECT_EQ(M::ParseLang("US"), Lang::Us);
  // Empty and unknown names give no value rather than a default language.
  EXPECT_EQ(M::ParseLang(""), std::nullopt);
  EXPECT_EQ(M::ParseLang("fr"), std::nullopt);
  EXPECT_STREQ(M::LangName(Lang::Jp), "Jp");
  EXPECT_STREQ(M::LangName(Lang::Us), "Us");
}

// ---- loading --------------------------------------------------------------------

TEST_F(TextTablesTest, TablesLoadInTheFirstUpdateAndLaterTablesWin) {
  UseTables({{"first", R"({"shared": {"jp": "一", "us": "One"}, "a": {"jp": "あ"}})"},
             {"second", R"({"shared": {"jp": "二", "us": "Two"}, "": {"jp": "空"}})"}});
  auto* text = Make({"first", "second"}, Lang::Us);
  // Creating the manager loads nothing; the tables are read in the update that Step() runs.
  EXPECT_FALSE(text->IsLoaded());
  EXPECT_EQ(text->Count(), 0u);
  Step();
  ASSERT_TRUE(text->IsLoaded());
  EXPECT_EQ(text->Get("#shared"), "Two");
  EXPECT_EQ(text->Get("#shared", Lang::Jp), "二");
  // "a" has no English text, so the Japanese one is shown although the language is English.
  EXPECT_EQ(text->Get("#a"), "あ");
  EXPECT_EQ(text->Count(), 2u);  // the empty key is skipped
}

TEST_F(TextTablesTest, MalformedTablesAreLoggedAndSkipped) {
  UseTables({{"good", R"({"ok": {"jp": "良い", "us": "Good"}})"},
             {"broken", R"({"ok": {"jp": "壊れ")"},
             {"list", R"([{"key": "ok", "jp": "x"}])"},
             {"partial", R"({"fine": {"jp": "よし", "us": "Fine"}, "bad": "text",
                            "nojp": {"us": "x"}, "numeric": {"jp": 3}})"}});
  // Five kinds of table in one load: a good one, cut-off JSON, an array instead of an object, a
  // file that does not exist, and an object with some bad entries. "good" comes first so that the
  // later ones have a chance to damage it.
  auto* text = Make({"good", "broken", "list", "absent", "partial"}, Lang::Us);
  Step();
  ASSERT_TRUE(text->IsLoaded());
  // "broken" and "list" also mention "ok". The text is still "Good", so a table that fails as a
  // whole changes nothing.
  EXPECT_EQ(text->Get("#ok"), "Good");
  // Bad entries are dropped one by one; a good entry in the same table is kept.
  EXPECT_EQ(text->Get("#fine"), "Fine");
  EXPECT_FALSE(text->IsExist("bad"));
  EXPECT_FALSE(text->IsExist("nojp"));
  EXPECT_FALSE(text->IsExist("numeric"));
  EXPECT_TRUE(ErrorNaming("Text/broken", "malformed"));
  EXPECT_TRUE(ErrorNaming("Text/list", "malformed"));
  EXPECT_TRUE(ErrorNaming("Text/absent"));
  EXPECT_TRUE(ErrorNaming("Text/partial", "\"bad\""));
  EXPECT_TRUE(ErrorNaming("Text/partial", "\"numeric\""));
  EXPECT_FALSE(ErrorNaming("Text/good"));
}

TEST_F(TextTablesTest, AddReportsWhetherTheTableWasMergedAndCallsBack) {
  UseTables({{"good", R"({"ok": {"jp": "良い"}})"}, {"broken", "{"}});
  auto* text = Make();
  int called = 0;
  // Add takes the path including "Text/" and loads during the call, without a Step. The callback
  // runs after a failure as well, so only the return value tells the two results apart.
  EXPECT_TRUE(text->Add("Text/good", [&] { ++called; }));
  EXPECT_FALSE(text->Add("Text/broken", [&] { ++called; }));
  EXPECT_EQ(called, 2);
  EXPECT_TRUE(text->IsExist("ok"));
}

}  // namespace
