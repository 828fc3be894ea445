/*
 * Checks that values written to a store come back unchanged, from memory and after Save and a
 * reopen, and that only saved changes last. Single tests cover types, keys, deletes, the table
 * layout on disk, a locked file and memory-only stores. The sequence tests run operations on a
 * real store and on a simple map model side by side, first from fixed lists and then from a seeded
 * random one, comparing both after each step. Blocks in braces close a store before the next one
 * opens, so that the second reads what reached the file.
 */
#include <limits>
#include <map>
#include <random>
#include <set>

#include "pref_store_fixture.h"

namespace PrefStoreTesting {
namespace {

using Engine::PrefStore;

struct TypedCase {
  const char* name;
  Value value;
};

// Each name is also used as the key, so names must be unique. The string with a NUL passes its
// length, 3, because construction from the literal alone would stop after one character.
const TypedCase kTypedCases[] = {
    {"int_zero", int32_t{0}},
    {"int_negative", int32_t{-1}},
    {"int_min", std::numeric_limits<int32_t>::min()},
    {"int_max", std::numeric_limits<int32_t>::max()},
    {"float_half", 0.5f},
    {"float_third", 1.0f / 3.0f},
    {"float_negative_zero", -0.0f},
    {"float_max", std::numeric_limits<float>::max()},
    {"float_lowest", std::numeric_limits<float>::lowest()},
    {"float_denormal", std::numeric_limits<float>::denorm_min()},
    {"float_infinity", std::numeric_limits<float>::infinity()},
    {"float_minus_infinity", -std::numeric_limits<float>::infinity()},
    {"float_nan", std::numeric_limits<float>::quiet_NaN()},
    {"string_empty", std::string()},
    {"string_plain", std::string("{\"level\":3}")},
    {"string_with_nul", std::string("a\0b", 3)},
    {"string_not_utf8", std::string("\xff\xfe\x80")},
};

TEST_F(PrefStoreTest, ValuesOfEveryTypeSurviveSaveAndReopen) {
  {
    auto store = Open();
    for (const TypedCase& entry : kTypedCases) {
      Store(*store, entry.name, entry.value);
    }
    ASSERT_TRUE(store->Save());
  }

  auto reopened = Open();
  ASSERT_EQ(reopened->FilePath(), StorePath());
  for (const TypedCase& entry : kTypedCases) {
    EXPECT_TRUE(Holds(*reopened, entry.name, entry.value)) << entry.name;
  }
  EXPECT_EQ(Warnings() + Errors(), 0);
}

TEST_F(PrefStoreTest, OtherTypeOrMissingKeyReadsTheDefault) {
  const auto check = [](const PrefStore& store) {
    // Values are not converted between types: the int 7 read as a string gives the default, not
    // "7".
    EXPECT_EQ(store.GetString("int", "d"), "d");
    EXPECT_EQ(store.GetString("float"), "");
    EXPECT_EQ(store.GetInt("float", 3), 3);
    EXPECT_EQ(store.GetInt("string"), 0);
    EXPECT_EQ(store.GetFloat("int", 4.5f), 4.5f);
    EXPECT_EQ(store.GetFloat("string"), 0.0f);
    EXPECT_EQ(store.GetInt("missing", -5), -5);
    EXPECT_EQ(store.GetFloat("missing", -5.5f), -5.5f);
    EXPECT_EQ(store.GetString("missing", "none"), "none");
    EXPECT_FALSE(store.HasKey("missing"));
    EXPECT_TRUE(store.HasKey("int") && store.HasKey("float") && store.HasKey("string"));
  };

  // Before and after a reopen, since the file must keep the type too.
  {
    auto store = Open();
    store->SetInt("int", 7);
    store->SetFloat("float", 2.5f);
    store->SetString("string", "text");
    check(*store);
    ASSERT_TRUE(store->Save());
  }
  check(*Open());
}

TEST_F(PrefStoreTest, ChangingTypeOfAKeyReplacesTheValue) {
  auto store = PrefStore::OpenInMemory();
  store->SetInt("k", 3);
  store->SetString("k", "three");
  EXPECT_EQ(store->GetInt("k", -1), -1);
  EXPECT_EQ(store->GetString("k"), "three");
}

TEST_F(PrefStoreTest, DeletesArePersistedBySave) {
  {
    auto store = Open();
    store->SetInt("a", 1);
    store->SetInt("b", 2);
    store->SetInt("c", 3);
    ASSERT_TRUE(store->Save());
    store->DeleteKey("b");
    store->DeleteKey("never_set");
    EXPECT_FALSE(store->HasKey("b"));
    ASSERT_TRUE(store->Save());
  }
  {
    auto store = Open();
    EXPECT_TRUE(store->HasKey("a") && store->HasKey("c"));
    EXPECT_FALSE(store->HasKey("b"));
    // The clear and the new value share one Save, so the rows must be cleared before d is written,
    // or d would be lost as well.
    store->DeleteAll();
    EXPECT_FALSE(store->HasKey("a") || store->HasKey("c"));
    store->SetString("d", "after clear");
    ASSERT_TRUE(store->Save());
  }

  auto store = Open();
  EXPECT_FALSE(store->HasKey("a") || store->HasKey("b") || store->HasKey("c"));
  EXPECT_EQ(store->GetString("d"), "after clear");
}

TEST_F(PrefStoreTest, ChangesWithoutSaveAreLostOnReopen) {
  {
    auto store = Open();
    store->SetInt("kept", 1);
    store->SetInt("deleted_later", 2);
    ASSERT_TRUE(store->Save());
    // From here to the closing brace nothing is saved: closing the store must drop a changed
    // value, a new key and a delete alike.
    store->SetInt("kept", 99);
    store->SetString("new", "x");
    store->DeleteKey("deleted_later");
  }
  {
    auto store = Open();
    EXPECT_EQ(store->GetInt("kept"), 1);
    EXPECT_FALSE(store->HasKey("new"));
    EXPECT_EQ(store->GetInt("deleted_later"), 2);
    store->DeleteAll();
  }

  auto store = Open();
  EXPECT_EQ(store->GetInt("kept"), 1);
  EXPECT_EQ(store->GetInt("deleted_later"), 2);
}

// Rows changed behind the store's back show which rows a Save touched.
TEST_F(PrefStoreTest, SaveWritesOnlyChangedAndDeletedKeys) {
  auto store = Open();
  store->SetInt("a", 1);
  store->SetInt("b", 2);
  store->SetInt("c", 3);
  ASSERT_TRUE(store->Save());

  RawDb outside(StorePath());
  // The store still remembers b as 2. A Save that rewrote all its values would put 2 back, and one
  // that rebuilt the table would lose z.
  outside.Exec("UPDATE prefs SET value = 20 WHERE key = 'b'");
  outside.Exec("INSERT INTO prefs(key, type, value) VALUES('z', 1, 26)");

  store->SetInt("a", 10);
  store->DeleteKey("c");
  ASSERT_TRUE(store->Save());
  EXPECT_EQ(outside.Int("SELECT value FROM prefs WHERE key = 'a'"), 10);
  EXPECT_EQ(outside.Int("SELECT value FROM prefs WHERE key = 'b'"), 20);
  EXPECT_EQ(outside.Int("SELECT value FROM prefs WHERE key = 'z'"), 26);
  EXPECT_EQ(outside.Int("SELECT count(*) FROM prefs WHERE key = 'c'"), 0);

  // Nothing pending: nothing written.
  outside.Exec("UPDATE prefs SET value = 11 WHERE key = 'a'");
  // The store holds 10 for a while the file now has 11; a Save that repeated the last write would
  // bring back 10.
  ASSERT_TRUE(store->Save());
  EXPECT_EQ(outside.Int("SELECT value FROM prefs WHERE key = 'a'"), 11);

  // DeleteAll clears the table, rows the store never saw included.
  store->DeleteAll();
  store->SetInt("after", 1);
  ASSERT_TRUE(store->Save());
  // Only the row for after is left: a, b and z went with the clear, though z was added from
  // outside.
  EXPECT_EQ(outside.Int("SELECT count(*) FROM prefs"), 1);
  EXPECT_EQ(outside.Int("SELECT value FROM prefs WHERE key = 'after'"), 1);
}

TEST_F(PrefStoreTest, FileUsesTypedRowsAndSchemaVersion) {
  auto store = Open();
  store->SetInt("i", 5);
  store->SetFloat("f", 1.5f);
  store->SetString("s", "five");
  ASSERT_TRUE(store->Save());

  RawDb outside(StorePath());
  EXPECT_EQ(outside.Int("PRAGMA user_version"), 1);
  EXPECT_EQ(outside.Text("PRAGMA journal_mode"), "wal");
  // Joins the store's type tag with SQLite's own storage class, so both must be right: the int 5
  // gives 1:integer.
  EXPECT_EQ(outside.Text("SELECT type || ':' || typeof(value) FROM prefs WHERE key = 'i'"),
            "1:integer");
  EXPECT_EQ(outside.Text("SELECT type || ':' || typeof(value) FROM prefs WHERE key = 'f'"),
            "2:real");
  EXPECT_EQ(outside.Text("SELECT type || ':' || typeof(value) FROM prefs WHERE key = 's'"),
            "3:text");
  EXPECT_EQ(outside.Text("SELECT value FROM prefs WHERE key = 'f'"), "1.5");
}

// Lock the file from another connection: Save must fail, report it, and keep
// the changes for the next attempt.
TEST_F(PrefStoreTest, FailedSaveKeepsChangesForTheNextSave) {
  auto store = Open();
  store->SetInt("before", 1);
  ASSERT_TRUE(store->Save());

  RawDb outside(StorePath());
  // Takes the write lock at once, without changing a row, and holds it until the COMMIT below.
  outside.Exec("BEGIN IMMEDIATE");
  store->SetInt("pending", 2);
  store->DeleteKey("before");
  EXPECT_FALSE(store->Save());
  EXPECT_EQ(Errors(), 1);
  EXPECT_EQ(store->GetInt("pending"), 2);
  outside.Exec("COMMIT");

  ASSERT_TRUE(store->Save());
  store.reset();
  auto reopened = Open();
  EXPECT_EQ(reopened->GetInt("pending"), 2);
  EXPECT_FALSE(reopened->HasKey("before"));
}

TEST_F(PrefStoreTest, UnusualKeysAreStoredVerbatim) {
  // Some keys would clash if handled wrongly: cut at its NUL, key 9 would become nul, the same as
  // key 10, and reading it would return 110 instead of 109. Its length of 10 counts the NUL.
  const std::vector<std::string> keys = {
      "",
      "'",
      "it's",
      "\"quoted\"",
      "'); DROP TABLE prefs; --",
      "%_ wildcard",
      "ユーザー設定",
      "emoji \xF0\x9F\x9A\x80",
      "tab\tnew\nline",
      std::string("nul\0inside", 10),
      "nul",
      std::string(20000, 'k'),
  };
  {
    auto store = Open();
    for (size_t i = 0; i < keys.size(); ++i) {
      store->SetInt(keys[i], static_cast<int32_t>(i) + 100);
    }
    ASSERT_TRUE(store->Save());
  }

  auto store = Open();
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(store->GetInt(keys[i], -1), static_cast<int32_t>(i) + 100) << "key #" << i;
  }
  // A delete that matched by pattern or quoted the key wrongly could take it's along.
  store->DeleteKey("'");
  ASSERT_TRUE(store->Save());
  auto after_delete = Open();
  EXPECT_FALSE(after_delete->HasKey("'"));
  EXPECT_TRUE(after_delete->HasKey("it's"));
}

TEST_F(PrefStoreTest, HugeValuesRoundTrip) {
  std::string huge(16 << 20, '\0');
  for (size_t i = 0; i < huge.size(); ++i) {
    // 7919 % 26 is 15, so each letter lies 15 after the last, wrapping at z: a, p, e, t.
    // Neighbouring bytes differ, so a shifted or misplaced piece shows unless it is off by a
    // multiple of 26.
    huge[i] = static_cast<char>('a' + (i * 7919) % 26);
  }
  {
    auto store = Open();
    store->SetString("User", huge);
    store->SetString(huge.substr(0, 100000), "huge key");
    ASSERT_TRUE(store->Save());
  }

  auto store = Open();
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 16 MiB strings on a mismatch.
  EXPECT_TRUE(store->GetString("User") == huge);
  EXPECT_EQ(store->GetString(huge.substr(0, 100000)), "huge key");
}

TEST_F(PrefStoreTest, InMemoryStoreWorksWithoutAFile) {
  auto store = PrefStore::OpenInMemory();
  EXPECT_TRUE(store->FilePath().empty());
  store->SetFloat("volume", 0.25f);
  EXPECT_TRUE(store->Save());
  EXPECT_EQ(store->GetFloat("volume"), 0.25f);
  store->DeleteAll();
  EXPECT_TRUE(store->Save());
  EXPECT_FALSE(store->HasKey("volume"));

  auto other = PrefStore::OpenInMemory();
  other->SetInt("x", 1);
  EXPECT_FALSE(store->HasKey("x"));
  EXPECT_TRUE(fs::is_empty(mDir.Path()));
}

TEST_F(PrefStoreTest, MissingParentDirectoriesAreCreated) {
  const fs::path file = mDir.Path() / "data" / "wingtrace" / "prefs.db";
  {
    auto store = PrefStore::OpenFile(file);
    EXPECT_EQ(store->FilePath(), file);
    store->SetInt("x", 4);
    ASSERT_TRUE(store->Save());
  }
  EXPECT_EQ(PrefStore::OpenFile(file)->GetInt("x"), 4);
  EXPECT_EQ(Warnings(), 0);
}

// Operation sequences checked against a model of what is in memory and what
// was last saved; a reopen must show exactly the saved state.
enum class OpKind { Set, Delete, DeleteAll, Save, Reopen };

// Which fields count depends on the kind: Set uses key and value, Delete only the key, the rest
// neither.
struct Op {
  OpKind kind;
  std::string key = {};
  Value value = int32_t{0};
};

// Applies each operation to a real store and to two maps: mLive is what the open store must hold,
// mSaved what a reopen must show. Save copies mLive to mSaved, Reopen copies it back, and Matches
// compares the store with mLive.
class SequenceRunner {
 public:
  explicit SequenceRunner(fs::path file) : mFile(std::move(file)) {
    mStore = PrefStore::OpenFile(mFile);
  }

  void Apply(const Op& op) {
    // Keys stay listed after a delete, so Matches can check absences too; going through mLive
    // alone would miss a key that ought to be gone.
    mKeys.insert(op.key);
    switch (op.kind) {
      case OpKind::Set:
        Store(*mStore, op.key, op.value);
        mLive[op.key] = op.value;
        break;
      case OpKind::Delete:
        mStore->DeleteKey(op.key);
        mLive.erase(op.key);
        break;
      case OpKind::DeleteAll:
        mStore->DeleteAll();
        mLive.clear();
        break;
      case OpKind::Save:
        ASSERT_TRUE(mStore->Save());
        mSaved = mLive;
        break;
      case OpKind::Reopen:
        // The old store is closed before the file is opened again; a plain assignment would open
        // the new one first.
        mStore.reset();
        mStore = PrefStore::OpenFile(mFile);
        mLive = mSaved;
        break;
    }
  }

  ::testing::AssertionResult Matches() const {
    for (const std::string& key : mKeys) {
      const auto expected = mLive.find(key);
      if (expected == mLive.end()) {
        if (mStore->HasKey(key)) {
          return ::testing::AssertionFailure() << "'" << key << "' should be absent";
        }
        continue;
      }
      if (auto held = Holds(*mStore, key, expected->second); !held) {
        return held << " for '" << key << "'";
      }
    }
    return ::testing::AssertionSuccess();
  }

 private:
  fs::path mFile;
  std::unique_ptr<PrefStore> mStore;
  std::map<std::string, Value> mLive;
  std::map<std::string, Value> mSaved;
  std::set<std::string> mKeys;
};

struct SequenceCase {
  const char* name;
  std::vector<Op> ops;
};

Op Set(std::string key, Value value) {
  return {OpKind::Set, std::move(key), std::move(value)};
}
Op Delete(std::string key) {
  return {OpKind::Delete, std::move(key)};
}
const Op kDeleteAll{OpKind::DeleteAll};
const Op kSave{OpKind::Save};
const Op kReopen{OpKind::Reopen};

// Each list ends in a reopen, so the last check is on what the file holds. In
// delete_all_then_delete_then_set, a=1 and b=2 are saved, the clear empties the model, the delete
// finds nothing, and a=4.5 is set; after Save and reopen only a=4.5 may remain.
const SequenceCase kSequences[] = {
    {"set_then_delete_before_save", {Set("a", 1), kSave, Set("a", 2), Delete("a"), kSave, kReopen}},
    {"delete_then_set_again_with_new_type",
     {Set("a", 1), kSave, Delete("a"), Set("a", std::string("x")), kSave, kReopen}},
    {"new_key_deleted_before_first_save", {Set("a", 1), Delete("a"), kSave, kReopen}},
    {"delete_all_then_set",
     {Set("a", 1), Set("b", 2), kSave, kDeleteAll, Set("b", 3), kSave, kReopen}},
    {"delete_all_then_delete_then_set",
     {Set("a", 1), Set("b", 2), kSave, kDeleteAll, Delete("a"), Set("a", 4.5f), kSave, kReopen}},
    {"unsaved_delete_all_is_lost", {Set("a", 1), kSave, kDeleteAll, Set("b", 2), kReopen}},
    {"type_change_persists", {Set("a", 1), kSave, Set("a", 2.5f), kSave, kReopen}},
    {"saves_after_reopen_keep_old_rows",
     {Set("a", 1), Set("b", 2), kSave, kReopen, Set("c", 3), kSave, kReopen}},
    {"repeated_save_without_changes", {Set("a", 1), kSave, kSave, kReopen, kSave, kReopen}},
    {"delete_of_saved_key_after_reopen",
     {Set("a", 1), Set("b", 2), kSave, kReopen, Delete("a"), kSave, kReopen}},
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a parameter
// would be shown as raw bytes.
void PrintTo(const SequenceCase& sequence, std::ostream* out) {
  *out << sequence.name;
}

class PrefStoreSequenceTest : public PrefStoreTest,
                              public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(PrefStoreSequenceTest, StoreMatchesModelAfterEveryStep) {
  SequenceRunner runner(StorePath());
  const std::vector<Op>& ops = GetParam().ops;
  for (size_t i = 0; i < ops.size(); ++i) {
    runner.Apply(ops[i]);
    ASSERT_TRUE(runner.Matches()) << "after step " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, PrefStoreSequenceTest, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefStoreTest, LongMixedSequenceMatchesModel) {
  // A fixed seed gives the same sequence on each run with the same standard library, so a reported
  // step can be reached again.
  std::mt19937 random(20240101);
  const auto pick = [&random](int count) {
    // Both ends of the distribution are included: pick(16) gives 0 to 15.
    return std::uniform_int_distribution<int>(0, count - 1)(random);
  };

  SequenceRunner runner(StorePath());
  for (int step = 0; step < 3000; ++step) {
    // With 16 keys over 3000 steps, operations keep hitting keys that earlier ones set, deleted or
    // saved.
    const std::string key = "key" + std::to_string(pick(16));
    const int roll = pick(100);
    Op op;
    // Of the 100 possible rolls, 45 set, 25 delete, 3 clear, 20 save and 7 reopen, so several
    // changes usually pile up between saves.
    if (roll < 45) {
      const int kind = pick(3);
      // Dividing by 8 gives floats with an exact binary form, such as 5 / 8 = 0.625; strings are 0
      // to 39 characters long.
      op = kind == 0   ? Set(key, int32_t{pick(1000)})
           : kind == 1 ? Set(key, static_cast<float>(pick(1000)) / 8.0f)
                       : Set(key, std::string(static_cast<size_t>(pick(40)), 'v'));
    } else if (roll < 70) {
      op = Delete(key);
    } else if (roll < 73) {
      op = kDeleteAll;
    } else if (roll < 93) {
      op = kSave;
    } else {
      op = kReopen;
    }
    runner.Apply(op);
    ASSERT_TRUE(runner.Matches()) << "after step " << step;
  }
}

}  // namespace
}  // namespace PrefStoreTesting
