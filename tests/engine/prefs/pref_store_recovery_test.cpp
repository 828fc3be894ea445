/*
 * Checks what opening a preferences file does when it is damaged, foreign, unreachable or
 * read-only. A damaged file must be renamed to a timestamped prefs.db.corrupt- name with its bytes
 * intact, one warning logged, and an empty working store put in its place. Where the path cannot
 * be used or written, the store works from memory, Save returns false while that lasts, and what
 * is on disk stays as it was. A table of file makers drives the parameterized test; separate tests
 * cover name clashes, the write-ahead log, locations and permissions.
 */
#include <ctime>
#include <functional>
#include <regex>
#include <set>

#include "pref_store_fixture.h"

namespace PrefStoreTesting {
namespace {

using Engine::PrefStore;

// The year comes first and each field has a fixed width, so comparing stamps as strings orders
// them by local time: 20240101-115959 sorts before 20240101-120000.
std::string Stamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
  return text;
}

class PrefStoreRecoveryTest : public PrefStoreTest {
 protected:
  // Files next to the store named like a moved-aside copy of it.
  std::vector<fs::path> MovedAside() const {
    // regex_match needs the whole name to fit, so a log such as
    // prefs.db.corrupt-20240101-120000-wal is not counted; after the stamp only a counter such as
    // -1 is accepted.
    static const std::regex kName(R"(prefs\.db\.corrupt-(\d{8}-\d{6})(-\d+)?)");
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(mDir.Path())) {
      if (std::regex_match(entry.path().filename().string(), kName)) {
        found.push_back(entry.path());
      }
    }
    return found;
  }

  // The store in use is empty, writable, and persists across a reopen
  // without further complaints.
  void ExpectFreshWorkingStore(PrefStore& store, const std::vector<std::string>& old_keys) {
    EXPECT_EQ(store.FilePath(), StorePath());
    for (const std::string& key : old_keys) {
      EXPECT_FALSE(store.HasKey(key)) << key;
    }
    store.SetString("after", "recovered");
    ASSERT_TRUE(store.Save());
    const int warnings = Warnings();
    const size_t moved = MovedAside().size();
    auto reopened = Open();
    EXPECT_EQ(reopened->GetString("after"), "recovered");
    EXPECT_EQ(Warnings(), warnings);
    EXPECT_EQ(MovedAside().size(), moved);
  }
};

// A store file with real content, closed so that nothing is left in a WAL.
void WriteValidStore(const fs::path& file, int keys, size_t value_bytes) {
  auto store = PrefStore::OpenFile(file);
  for (int i = 0; i < keys; ++i) {
    store->SetString("key" + std::to_string(i), std::string(value_bytes, 'a' + i % 26));
  }
  ASSERT_TRUE(store->Save());
}

struct CorruptCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  std::vector<std::string> keys;  // keys that must not show up in the new store
};

void MakeForeignDb(const fs::path& file, int user_version, const std::string& schema) {
  RawDb db(file);
  db.Exec(schema);
  db.Exec("PRAGMA user_version = " + std::to_string(user_version));
}

const std::vector<CorruptCase>& CorruptCases() {
  static const std::vector<CorruptCase> cases = {
      {"garbage_bytes",
       [](const fs::path& file) {
         std::string bytes(5000, '\0');
         for (size_t i = 0; i < bytes.size(); ++i) {
           // The bytes run 7, 138, 18 and so on, so the file does not start with the S (83) of
           // SQLite's header text.
           bytes[i] = static_cast<char>((i * 131 + 7) % 251);
         }
         WriteBytes(file, bytes);
       },
       {}},
      {"short_text", [](const fs::path& file) { WriteBytes(file, "volume=0.5\n"); }, {}},
      {"old_schema_version",
       [](const fs::path& file) {
         // The table has the store's column names, but version 0, which SQLite reports when
         // user_version was never set, where the store writes 1.
         MakeForeignDb(file, 0,
                       "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL,"
                       " value); INSERT INTO prefs VALUES('key0', 1, 5);");
       },
       {"key0"}},
      {"foreign_schema",
       [](const fs::path& file) {
         MakeForeignDb(file, 0,
                       "CREATE TABLE scores(name TEXT, points INTEGER);"
                       "INSERT INTO scores VALUES('key0', 10);");
       },
       {"key0"}},
      {"wrong_columns",
       [](const fs::path& file) {
         // Here the version is the store's own 1, so the mismatch shows only in the columns of
         // prefs.
         MakeForeignDb(file, 1,
                       "CREATE TABLE prefs(name TEXT, data BLOB);"
                       "INSERT INTO prefs VALUES('key0', x'00');");
       },
       {"key0"}},
      {"missing_table",
       [](const fs::path& file) { MakeForeignDb(file, 1, "CREATE TABLE other(x);"); },
       {}},
      {"truncated_store",
       [](const fs::path& file) {
         WriteValidStore(file, 60, 900);
         fs::resize_file(file, fs::file_size(file) / 2);
       },
       {"key0", "key59"}},
      {"damaged_table_page",
       [](const fs::path& file) {
         WriteValidStore(file, 60, 900);
         std::string bytes = ReadBytes(file);
         const size_t page_size = 4096;
         // Sixty values of 900 bytes make 54000 bytes, well over the 12288 needed for the
         // overwrite to hit existing pages. SQLite numbers pages from 1, so page 2 starts at
         // offset 4096.
         ASSERT_GT(bytes.size(), 3 * page_size);
         // Page 2 holds the root of the prefs table.
         std::fill_n(bytes.begin() + page_size, 64, '\xff');
         WriteBytes(file, bytes);
       },
       {"key0", "key59"}},
      {"damaged_key_index",
       [](const fs::path& file) {
         WriteValidStore(file, 60, 900);
         std::string bytes = ReadBytes(file);
         const size_t page_size = 4096;
         // The damage goes to offsets 8192 to 8255. The rows themselves stay readable, yet the
         // file still has to be treated as corrupt.
         ASSERT_GT(bytes.size(), 3 * page_size);
         // Page 3 holds the root of the key index, which reading the rows never visits.
         std::fill_n(bytes.begin() + 2 * page_size, 64, '\xff');
         WriteBytes(file, bytes);
       },
       {"key0", "key59"}},
  };
  return cases;
}

class PrefStoreCorruptFileTest : public PrefStoreRecoveryTest,
                                 public ::testing::WithParamInterface<size_t> {};

TEST_P(PrefStoreCorruptFileTest, IsMovedAsideAndReplacedByAnEmptyStore) {
  const CorruptCase& corrupt = CorruptCases()[GetParam()];
  corrupt.make(StorePath());
  // An ASSERT inside a maker only leaves the maker, so the test has to look for the failure itself
  // before going on.
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(fs::exists(fs::path(StorePath()) += "-wal"));
  const std::string original = ReadBytes(StorePath());
  // Some makers open a store themselves; dropping their messages leaves the warning count below to
  // this one Open.
  mLogs.clear();

  // Stamps taken on both sides bracket the move, which may fall into a later second than the first
  // stamp.
  const std::string before = Stamp(std::time(nullptr));
  auto store = Open();
  const std::string after = Stamp(std::time(nullptr));

  EXPECT_EQ(Warnings(), 1);
  const std::vector<fs::path> moved = MovedAside();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_TRUE(ReadBytes(moved[0]) == original) << "moved file differs from the original";
  // Skips the 17 characters of the prefix and takes 15: eight digits, a dash and six digits. A
  // counter after them is left off.
  const std::string stamp =
      moved[0].filename().string().substr(std::string("prefs.db.corrupt-").size(), 15);
  EXPECT_LE(before, stamp);
  EXPECT_LE(stamp, after);
  ExpectFreshWorkingStore(*store, corrupt.keys);
}

// Range excludes its end, so the indexes run from 0 to size() - 1. The case names become test
// names and must be unique, with only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, PrefStoreCorruptFileTest,
                         ::testing::Range<size_t>(0, CorruptCases().size()), [](const auto& info) {
                           return std::string(CorruptCases()[info.param].name);
                         });

TEST_F(PrefStoreRecoveryTest, TakenNamesAreNeverOverwritten) {
  const std::string garbage = "not a database, definitely not";
  WriteBytes(StorePath(), garbage);
  // Occupy the plain timestamped name for every second of the coming minute,
  // so the move has to add a counter.
  const std::time_t now = std::time(nullptr);
  std::vector<fs::path> placeholders;
  for (int second = 0; second < 60; ++second) {
    placeholders.push_back(mDir.Path() / ("prefs.db.corrupt-" + Stamp(now + second)));
    WriteBytes(placeholders.back(), "placeholder");
  }

  auto store = Open();

  for (const fs::path& placeholder : placeholders) {
    EXPECT_EQ(ReadBytes(placeholder), "placeholder") << placeholder;
  }
  // MovedAside also finds the placeholders, since their names fit the pattern, so the moved file
  // is told by its content: 60 placeholders and one copy make 61.
  int holding_garbage = 0;
  for (const fs::path& moved : MovedAside()) {
    holding_garbage += ReadBytes(moved) == garbage ? 1 : 0;
  }
  EXPECT_EQ(holding_garbage, 1);
  EXPECT_EQ(MovedAside().size(), placeholders.size() + 1);
  ExpectFreshWorkingStore(*store, {});
}

TEST_F(PrefStoreRecoveryTest, RepeatedCorruptionKeepsEveryCopy) {
  const std::vector<std::string> contents = {"first broken file", "second broken file",
                                             "third broken file"};
  for (const std::string& content : contents) {
    WriteBytes(StorePath(), content);
    // This store closes at the end of each pass, so the next write replaces the file with no
    // connection open on it.
    auto store = Open();
    EXPECT_EQ(store->FilePath(), StorePath());
  }

  // Copies made within one second differ only in their counter, and directory order is
  // unspecified, so the contents are compared without regard to order.
  std::multiset<std::string> kept;
  for (const fs::path& moved : MovedAside()) {
    kept.insert(ReadBytes(moved));
  }
  EXPECT_EQ(kept, std::multiset<std::string>(contents.begin(), contents.end()));
  EXPECT_EQ(Warnings(), 3);
}

// A stale write-ahead log must leave with its database: replayed into the new
// store it would resurrect or corrupt data.
TEST_F(PrefStoreRecoveryTest, WriteAheadLogMovesWithTheFile) {
  WriteBytes(StorePath(), "broken main file");
  const fs::path wal = fs::path(StorePath()) += "-wal";
  WriteBytes(wal, "stale log bytes");

  auto store = Open();

  const std::vector<fs::path> moved = MovedAside();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(ReadBytes(fs::path(moved[0]) += "-wal"), "stale log bytes");
  // Either no log is left, which reads as empty, or it belongs to the new store.
  EXPECT_NE(ReadBytes(wal), "stale log bytes");
  ExpectFreshWorkingStore(*store, {});
}

// Not a database file at all, and nothing SQLite could read: left alone.
TEST_F(PrefStoreRecoveryTest, PathThatCannotBeOpenedIsLeftAlone) {
  fs::create_directories(StorePath());
  WriteBytes(StorePath() / "inside.txt", "kept");

  auto store = Open();

  EXPECT_EQ(Warnings(), 1);
  EXPECT_TRUE(MovedAside().empty());
  EXPECT_EQ(ReadBytes(StorePath() / "inside.txt"), "kept");
  EXPECT_TRUE(store->IsDetached());
  store->SetInt("x", 3);
  EXPECT_FALSE(store->Save());
  EXPECT_EQ(store->GetInt("x"), 3);
}

TEST_F(PrefStoreRecoveryTest, EmptyFileIsANewStore) {
  WriteBytes(StorePath(), "");

  auto store = Open();

  EXPECT_EQ(Warnings(), 0);
  EXPECT_TRUE(MovedAside().empty());
  ExpectFreshWorkingStore(*store, {});
}

TEST_F(PrefStoreRecoveryTest, UncreatableLocationPlaysFromMemory) {
  // A regular file where a directory is needed: fails for root as well.
  const fs::path blocker = mDir.Path() / "blocker";
  WriteBytes(blocker, "a file");
  // The blocker is the direct parent in the first path and one level higher in the second, so
  // creating missing parents fails as well.
  const std::vector<fs::path> files = {blocker / "prefs.db", blocker / "sub" / "prefs.db"};

  for (const fs::path& file : files) {
    mLogs.clear();
    auto store = PrefStore::OpenFile(file);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->FilePath().empty()) << file;
    EXPECT_TRUE(store->IsDetached()) << file;
    EXPECT_EQ(Warnings(), 1) << file;
    store->SetInt("x", 3);
    EXPECT_FALSE(store->Save()) << "nothing reached a file";
    EXPECT_FALSE(store->Problem().empty());
    EXPECT_EQ(store->GetInt("x"), 3);
  }
  EXPECT_EQ(ReadBytes(blocker), "a file");

  // Once the location can be created, the next Save writes what was kept.
  auto store = PrefStore::OpenFile(files[1]);
  store->SetInt("x", 4);
  // With the blocker gone, Save can create the sub directory and the file, and the value set
  // before that must be in it.
  fs::remove(blocker);
  EXPECT_TRUE(store->Save());
  EXPECT_FALSE(store->IsDetached());
  EXPECT_EQ(PrefStore::OpenFile(files[1])->GetInt("x"), 4);
}

TEST_F(PrefStoreRecoveryTest, NoFileGivenIsAMemoryStore) {
  auto store = PrefStore::OpenFile("");
  EXPECT_EQ(Warnings(), 1);
  EXPECT_FALSE(store->IsDetached());
  store->SetInt("x", 3);
  EXPECT_TRUE(store->Save());
  EXPECT_EQ(store->GetInt("x"), 3);
}

bool PermissionsAreEnforced() {
  // Root bypasses permission checks, so the restrictions set by the tests below would have no
  // effect.
  return ::geteuid() != 0;
}

TEST_F(PrefStoreRecoveryTest, CorruptFileInReadOnlyDirectoryIsLeftAlone) {
  if (!PermissionsAreEnforced()) {
    GTEST_SKIP() << "running as root: directory permissions are not enforced";
  }
  WriteBytes(StorePath(), "broken");
  // Read and search rights still let the file be found and read, but without write permission no
  // entry can be renamed or created, so a move must fail.
  fs::permissions(mDir.Path(), fs::perms::owner_read | fs::perms::owner_exec);

  auto store = Open();

  fs::permissions(mDir.Path(), fs::perms::owner_all);
  EXPECT_TRUE(store->FilePath().empty());
  EXPECT_EQ(Warnings(), 1);
  EXPECT_EQ(ReadBytes(StorePath()), "broken");
  store->SetInt("x", 1);
  EXPECT_FALSE(store->Save());
}

TEST_F(PrefStoreRecoveryTest, ReadOnlyStoreKeepsItsValuesInMemory) {
  if (!PermissionsAreEnforced()) {
    GTEST_SKIP() << "running as root: file permissions are not enforced";
  }
  {
    // SQLite folds the log into the main file when the last connection closes, so the bytes
    // captured after this block include the saved value.
    auto store = Open();
    store->SetInt("saved", 8);
    ASSERT_TRUE(store->Save());
  }
  const std::string original = ReadBytes(StorePath());
  // The directory stays writable here, so the file could be renamed; that MovedAside stays empty
  // shows a read-only file is not taken for a corrupt one.
  fs::permissions(StorePath(), fs::perms::owner_read);
  mLogs.clear();

  auto store = Open();

  EXPECT_TRUE(store->FilePath().empty());
  EXPECT_EQ(Warnings(), 1);
  EXPECT_EQ(store->GetInt("saved"), 8);
  store->SetInt("saved", 9);
  EXPECT_FALSE(store->Save());
  fs::permissions(StorePath(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadBytes(StorePath()), original);
  EXPECT_TRUE(MovedAside().empty());
}

}  // namespace
}  // namespace PrefStoreTesting
