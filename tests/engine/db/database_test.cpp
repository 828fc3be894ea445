/*
 * Runs a tree-shaped JSON store through its client, first with one shared suite over several
 * backends, then with tests for the SQLite file, for injected faults and for choosing a backend by
 * URL. Operations return tasks, so the fixtures wrap them in Await, which is given the world and
 * returns the result or throws the error. The SQLite tests also open the file directly, to inspect
 * it or plant rows the client would not write. Where files are used, the client is closed before
 * they are deleted.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/background_work.h"
#include "engine/db/db_backends.h"
#include "engine/db/db_client.h"
#include "task_await.h"
#include "world_fixture.h"

namespace {

namespace fs = std::filesystem;
using Engine::Json;
using Engine::Db::Client;
using Engine::Db::Error;
using Engine::Db::ErrorKind;
using Engine::Db::Snapshot;

// Deletes what an earlier run may have left under the same name before creating the folder, so a
// test never starts with old data. The process id separates test processes running side by side.
fs::path FreshDir(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("wt_db_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Builds a full record of 14 fields in which id, score and date vary and the name is derived from
// the id: "abc" gives "Nabc". Fields such as defeat are the same in every record, which the query
// tests use to get ties.
Json Record(const std::string& id, int score, long long date) {
  return Json{{"id", id},        {"name", "N" + id}, {"score", score}, {"player_id", 1},
              {"mission_id", 0}, {"achieve", 0},     {"date", date},   {"cost_lv", 1},
              {"vulcan_lv", 2},  {"homing_lv", 3},   {"shield_lv", 4}, {"defeat", 5},
              {"good", 6},       {"trace", "AAAA"}};
}

// Keeps the order of the snapshot's children, so comparing with a list checks the sorting as well
// as the contents.
std::vector<std::string> Keys(const Snapshot& snapshot) {
  std::vector<std::string> keys;
  for (const auto& child : snapshot.Children()) {
    keys.push_back(child.Key());
  }
  return keys;
}

// One suite for every backend: the behaviour of the tree must not depend on
// where it is stored.
struct BackendCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  std::function<std::unique_ptr<Engine::Db::Backend>(const fs::path& dir)> make;
};

// GoogleTest finds this function by its argument type and uses it in messages; without it the
// parameter would be printed as raw bytes.
void PrintTo(const BackendCase& c, std::ostream* os) {
  *os << c.name;
}

class DatabaseTest : public Testing::WorldFixture,
                     public ::testing::WithParamInterface<BackendCase> {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // The name of a parameterized test holds a slash before the backend's name, so this is a path
    // of two levels, and FreshDir needs create_directories to make both.
    mDir = FreshDir(std::string(GetParam().name) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    mClient = std::make_unique<Client>(GetParam().make(mDir));
  }
  void TearDown() override {
    // The client goes first: it owns the backend, which may have a file open in the folder deleted
    // next, and its tasks belong to the world that is torn down last.
    mClient.reset();
    fs::remove_all(mDir);
    WorldFixture::TearDown();
  }
  // Lets a test read like blocking code. A failed operation comes out of this call as an
  // exception, which FailureOf and the EXPECT_THROW checks build on.
  template <class T>
  auto Await(Engine::Task<T> task) {
    return Testing::AwaitTask(*mWorld, std::move(task));
  }
  void Put(const std::string& path, Json value) { Await(mClient->Child(path).SetValue(value)); }
  Snapshot Get(const std::string& path) { return Await(mClient->Child(path).GetValue()); }
  // Turns an expected failure into its kind so that it can be compared. Exceptions of other types
  // are not caught and fail the test by themselves.
  ErrorKind FailureOf(Engine::Task<> task) {
    try {
      Await(std::move(task));
    } catch (const Error& e) {
      return e.Kind();
    }
    ADD_FAILURE() << "the operation did not fail";
    // Some value has to be returned here. The test has already been marked as failed, so this one
    // cannot turn it into a pass.
    return ErrorKind::Unavailable;
  }

  fs::path mDir;
  std::unique_ptr<Client> mClient;
};

TEST_P(DatabaseTest, RecordReadsBackWithEveryFieldAndChildrenInKeyOrder) {
  Put("ranking0/abc", Record("abc", 120, 7));
  const Snapshot record = Get("ranking0/abc");
  ASSERT_TRUE(record.Exists());
  EXPECT_EQ(record.Key(), "abc");
  EXPECT_EQ(record.Value(), Record("abc", 120, 7));
  const auto keys = Keys(record);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // One child for each of the fields that Record writes.
  EXPECT_EQ(keys.size(), 14u);
  EXPECT_EQ(record.Child("score").Value(), 120);
  // Reading an absent path is not an error: it gives a snapshot whose Exists is false, and so does
  // asking a snapshot for a child it lacks.
  EXPECT_FALSE(Get("ranking0/missing").Exists());
  EXPECT_FALSE(record.Child("missing").Exists());
}

TEST_P(DatabaseTest, DeeperWriteChangesOnlyThatField) {
  Put("ranking0/abc", Record("abc", 120, 7));
  Put("ranking0/abc/score", 900);
  Put("ranking0/abc/name", "Renamed");
  // The expected record gets the same two edits in memory, so the loop below also notices when a
  // neighbouring field was changed or lost.
  Json expected = Record("abc", 900, 7);
  expected["name"] = "Renamed";
  const Snapshot record = Get("ranking0/abc");
  for (const auto& [key, value] : expected.items()) {
    EXPECT_EQ(record.Child(key).Value(), value) << key;
  }
  // A field under a record that does not exist yet creates it.
  Put("ranking1/new/score", 3);
  EXPECT_EQ(Get("ranking1/new").Value(), (Json{{"score", 3}}));
}

TEST_P(DatabaseTest, RemoveDeletesTheNodeAndParentsLeftEmpty) {
  Put("ranking0/a", Record("a", 1, 1));
  Put("ranking0/b", Record("b", 2, 2));
  // The record keeps its other fields after this, so it must stay. Only a node left without
  // children disappears.
  Await(mClient->Child("ranking0/a/trace").RemoveValue());
  EXPECT_FALSE(Get("ranking0/a").Child("trace").Exists());
  EXPECT_TRUE(Get("ranking0/a/name").Exists());
  Await(mClient->Child("ranking0/a").RemoveValue());
  EXPECT_EQ(Keys(Get("ranking0")), std::vector<std::string>{"b"});
  // Writing null is the same as removing. b was the last child left, so ranking0 itself has to
  // vanish too.
  Put("ranking0/b", nullptr);
  EXPECT_FALSE(Get("ranking0").Exists());
  // Nulls and empty objects inside a written value are not stored.
  Put("x/y", Json{{"keep", 1}, {"gone", nullptr}, {"empty", Json::object()}});
  EXPECT_EQ(Get("x/y").Value(), (Json{{"keep", 1}}));
}

TEST_P(DatabaseTest, TopLevelValuesAndWholeTree) {
  Put("flag", 5);
  EXPECT_EQ(Get("flag").Value(), 5);
  Put("flag/inner", 1);  // a deeper write replaces the scalar by an object
  EXPECT_EQ(Get("flag").Value(), (Json{{"inner", 1}}));
  Put("ranking0/a", Record("a", 1, 1));
  // The empty path names the root, and a snapshot of it can be followed down several levels with
  // one slash-separated path.
  const Snapshot root = Get("");
  EXPECT_EQ(Keys(root), (std::vector<std::string>{"flag", "ranking0"}));
  EXPECT_EQ(root.Child("ranking0/a/score").Value(), 1);
  // A write to the root replaces the whole tree, so flag and ranking0 are gone afterwards.
  Put("", Json{{"only", Json{{"k", "v"}}}});
  EXPECT_EQ(Keys(Get("")), std::vector<std::string>{"only"});
}

TEST_P(DatabaseTest, OrderedQueriesTakeTheFirstOrLastN) {
  // Absent scores sort first, equal scores by key, strings after numbers.
  Put("ranking0/a", Record("a", 300, 5));
  Put("ranking0/b", Record("b", 100, 9));
  Put("ranking0/c", Record("c", 300, 1));
  Put("ranking0/d", Record("d", 200, 7));
  Put("ranking0/e", Json{{"name", "no score"}, {"date", 3}});
  Put("ranking0/f", Json{{"score", "text"}, {"date", 8}});
  struct Case {
    const char* key;
    bool last;
    int limit;
    std::vector<std::string> expected;
  };
  // Ascending by score the keys run e, b, d, a, c, f: e has no score, a and c tie at 300, and f
  // holds text. The last three are therefore a, c, f. By date they run c, e, a, d, f, b, so the
  // last two are f and b.
  const Case cases[] = {
      {"score", true, 3, {"a", "c", "f"}},  {"score", true, 4, {"d", "a", "c", "f"}},
      {"score", false, 3, {"e", "b", "d"}}, {"score", true, 100, {"e", "b", "d", "a", "c", "f"}},
      {"date", true, 2, {"f", "b"}},        {"date", false, 2, {"c", "e"}},
      {"defeat", true, 2, {"c", "d"}},  // equal values: by key
      {"name", false, 2, {"f", "a"}},   // f has no name
  };
  for (const Case& c : cases) {
    const auto query = mClient->Child("ranking0").OrderByChild(c.key);
    // LimitToLast takes its entries from the end, but the result stays in ascending order. A limit
    // above the number of children returns all of them.
    const Snapshot result =
        Await((c.last ? query.LimitToLast(c.limit) : query.LimitToFirst(c.limit)).GetValue());
    EXPECT_EQ(Keys(result), c.expected) << c.key << (c.last ? " last " : " first ") << c.limit;
  }
  const Snapshot top =
      Await(mClient->Child("ranking0").OrderByChild("score").LimitToLast(1).GetValue());
  ASSERT_EQ(top.Children().size(), 1u);
  // A query returns whole records and not just the field it sorts by.
  EXPECT_EQ(top.Children()[0].Value(), (Json{{"score", "text"}, {"date", 8}}));
  // Querying under a missing node gives an empty snapshot and not an error.
  EXPECT_FALSE(
      Await(mClient->Child("nothing").OrderByChild("score").LimitToLast(5).GetValue()).Exists());
}

TEST_P(DatabaseTest, QueriedRecordsKeepEveryValueAsWritten) {
  // Holds values that a careless conversion would change: quotes, a backslash, a tab and non-ASCII
  // text, nested lists, a long string, and 9007199254740993, which is 2^53 + 1 and would be
  // rounded if it passed through a double.
  const Json record{{"id", "q"},
                    {"name", "カサーミ \"quoted\" back\\slash\ttab"},
                    {"score", -7},
                    {"big", 9007199254740993LL},
                    {"ratio", 0.25},
                    {"flag", true},
                    {"nested", Json{{"list", Json::array({1, "two", Json{{"three", 3}}})}}},
                    {"trace", std::string(5000, 'Q') + "=="}};
  Put("ranking0/q", record);
  const Snapshot top =
      Await(mClient->Child("ranking0").OrderByChild("score").LimitToLast(5).GetValue());
  ASSERT_EQ(top.Children().size(), 1u);
  EXPECT_EQ(top.Children()[0].Value(), record);
}

TEST_P(DatabaseTest, AppendBuildsAnOrderedListAndKeepsEveryMark) {
  std::vector<Engine::Task<>> sends;
  for (int i = 0; i < 40; ++i) {
    sends.push_back(mClient->Child("GoodList/abc").Append("name" + std::to_string(i)));
  }
  // The forty appends are waited for together and not one by one, yet the list has to hold them
  // all, in the order in which they were created.
  Await(Engine::WhenAll(std::move(sends)));
  const Snapshot list = Get("GoodList/abc");
  // The list reads back as a JSON array, and its children are keyed by position, "0" to "39".
  ASSERT_TRUE(list.Value().is_array());
  ASSERT_EQ(list.Children().size(), 40u);
  EXPECT_EQ(list.Children()[0].Key(), "0");
  EXPECT_EQ(list.Children()[0].Value(), "name0");
  EXPECT_EQ(list.Children()[39].Value(), "name39");
  Put("GoodList/record", Json{{"not", "a list"}});
  // Appending to something that is not a list is refused, and the read after it shows that the
  // object was not replaced.
  EXPECT_EQ(FailureOf(mClient->Child("GoodList/record").Append("x")), ErrorKind::Invalid);
  EXPECT_EQ(Get("GoodList/record").Value(), (Json{{"not", "a list"}}));
}

TEST_P(DatabaseTest, BadRequestsFailAsInvalidAndChangeNothing) {
  Put("ranking0/a", Record("a", 1, 1));
  // A hundred arrays nested in one another are well-formed JSON, so it is the depth that gets this
  // text refused and not its syntax.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  // A dot is not allowed in a path. IsValid tells this without sending a request, while the lines
  // below let the operation itself fail.
  EXPECT_FALSE(mClient->Child("ranking0/a.b").IsValid());
  EXPECT_EQ(FailureOf(mClient->Child("ranking0/a$").SetValue(1)), ErrorKind::Invalid);
  EXPECT_EQ(FailureOf(mClient->Child("ranking0/a").SetRawJson("{\"score\":")), ErrorKind::Invalid);
  EXPECT_EQ(FailureOf(mClient->Child("ranking0/a").SetRawJson(deep)), ErrorKind::Invalid);
  // The query gives a Task<Snapshot>, which FailureOf does not accept, so the call is wrapped for
  // EXPECT_THROW instead.
  auto zero_limit = [this] {
    return Await(mClient->Child("ranking0").OrderByChild("score").LimitToLast(0).GetValue());
  };
  EXPECT_THROW(zero_limit(), Error);
  // The bad requests before this were aimed at an existing record, so a partly applied one would
  // show here.
  EXPECT_EQ(Get("ranking0/a").Value(), Record("a", 1, 1));
  // Raw JSON is written as given.
  Await(mClient->Child("ranking0/b").SetRawJson(Record("b", 2, 2).dump()));
  EXPECT_EQ(Get("ranking0/b").Value(), Record("b", 2, 2));
}

// Every TEST_P above runs once per entry. A new backend joins the whole suite by adding a case
// here; the lambda at the end turns its name into the readable suffix of the test.
INSTANTIATE_TEST_SUITE_P(
    Backends, DatabaseTest,
    ::testing::Values(
        BackendCase{"memory",
                    [](const fs::path&) { return std::make_unique<Engine::Db::MemoryBackend>(); }},
        BackendCase{"sqlite",
                    [](const fs::path& dir) {
                      return std::make_unique<Engine::Db::SqliteBackend>(dir / "ranking.sqlite");
                    }},
        BackendCase{"fault_wrapped_memory",
                    [](const fs::path&) {
                      // With no fault set, the wrapper has to behave exactly like the backend
                      // inside it, otherwise the fault tests would measure the wrapper itself.
                      return std::make_unique<Engine::Db::FaultBackend>(
                          std::make_unique<Engine::Db::MemoryBackend>());
                    }}),
    [](const ::testing::TestParamInfo<BackendCase>& info) { return std::string(info.param.name); });

// ---- the SQLite file ---------------------------------------------------------

class SqliteFileTest : public Testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    mDir = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    mFile = mDir / "ranking.sqlite";
  }
  void TearDown() override {
    fs::remove_all(mDir);
    WorldFixture::TearDown();
  }
  template <class T>
  auto Await(Engine::Task<T> task) {
    return Testing::AwaitTask(*mWorld, std::move(task));
  }
  // Runs SQL on the file directly, as another program would.
  std::vector<std::string> Sql(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(mFile.c_str(), &db), SQLITE_OK);
    std::vector<std::string> rows;
    // The callback has to be a plain function pointer and so cannot capture; the list of rows
    // travels through the void pointer instead.
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int n, char** values, char**) {
          std::string row;
          for (int i = 0; i < n; ++i) {
            // Columns are joined with "|", so a two-column row reads "a|b". SQL nulls arrive as
            // null pointers and are spelled out, since building a string from one is undefined.
            row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
          }
          static_cast<std::vector<std::string>*>(out)->push_back(row);
          // Any value other than zero would make sqlite3_exec stop after this row.
          return 0;
        },
        &rows, nullptr);
    sqlite3_close(db);
    return rows;
  }

  fs::path mDir;
  fs::path mFile;
};

TEST_F(SqliteFileTest, RecordsSurviveReopeningInWalMode) {
  {
    // The inner block closes this client before the file is looked at, so what follows depends on
    // the file alone.
    Client client(std::make_unique<Engine::Db::SqliteBackend>(mFile));
    Await(client.Child("ranking0/abc").SetValue(Record("abc", 5, 6)));
  }
  // SQLite keeps the WAL setting in the database file, so a fresh connection reports it as well.
  EXPECT_EQ(Sql("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  Client client(std::make_unique<Engine::Db::SqliteBackend>(mFile));
  EXPECT_EQ(Await(client.Child("ranking0/abc").GetValue()).Value(), Record("abc", 5, 6));
}

TEST_F(SqliteFileTest, OrderingByScoreAndDateIsServedByAnIndex) {
  {
    Client client(std::make_unique<Engine::Db::SqliteBackend>(mFile));
    // Any first operation would do: the file and its table have to exist before the plan can be
    // asked for.
    Await(client.CheckAvailable());
  }
  for (const char* key : {"score", "date"}) {
    // SQLite uses an index on an expression only when the query contains the same expression, so
    // this text has to stay in step with the index definition. The json_valid test makes an
    // unreadable row count as NULL instead of failing the query.
    const std::string expr =
        std::string("json_extract(CASE WHEN json_valid(value) THEN value END, '$.") + key + "')";
    const auto plan =
        Sql("EXPLAIN QUERY PLAN SELECT key, value FROM nodes WHERE parent = 'r' "
            "ORDER BY " +
            expr + " DESC, key DESC LIMIT 50");
    std::string text;
    for (const auto& row : plan) {
      text += row + "\n";
    }
    // The plan names the index it uses, nodes_by_score or nodes_by_date.
    EXPECT_NE(text.find(std::string("nodes_by_") + key), std::string::npos) << text;
    // A temporary B-tree would mean that SQLite collects the rows and sorts them, so the cost
    // would grow with the table in spite of the limit.
    EXPECT_EQ(text.find("TEMP B-TREE"), std::string::npos) << text;
  }
}

TEST_F(SqliteFileTest, DamagedFileIsMovedAsideAndANewOneStarted) {
  {
    std::ofstream out(mFile, std::ios::binary);
    // 8192 bytes of "x" lack the header of a SQLite database, so the file cannot be opened as one.
    out << std::string(8192, 'x');
  }
  // The raw pointer is kept so that MovedAside can be asked later. The client takes ownership in
  // the next line, so the pointer is valid only while the client lives.
  auto* backend = new Engine::Db::SqliteBackend(mFile);
  Client client{std::unique_ptr<Engine::Db::Backend>(backend)};
  Await(client.Child("ranking0/a").SetValue(Record("a", 1, 1)));
  const fs::path moved = backend->MovedAside();
  ASSERT_FALSE(moved.empty());
  std::ifstream in(moved, std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  // The damaged file is set aside byte for byte, so whatever it holds can still be looked at.
  EXPECT_EQ(kept, std::string(8192, 'x'));
  EXPECT_TRUE(Await(client.Child("ranking0/a").GetValue()).Exists());
}

TEST_F(SqliteFileTest, UnreachableFileFailsEveryOperationAndKeepsTheFile) {
  // The file's folder is a regular file: nothing can be created there.
  { std::ofstream(mDir / "blocker") << "keep"; }
  Client client(std::make_unique<Engine::Db::SqliteBackend>(mDir / "blocker" / "ranking.sqlite"));
  // A second try shows that the first failure leaves no state behind that would let the next
  // operation pass.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      Await(client.CheckAvailable());
      // Reached only if no error was thrown. It records the failure without throwing, so the
      // handler below does not hide it.
      ADD_FAILURE() << "an unreachable file was reported available";
    } catch (const Error& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::Unavailable);
    }
  }
  EXPECT_THROW(Await(client.Child("ranking0/a").SetValue(1)), Error);
  std::ifstream in(mDir / "blocker");
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
}

TEST_F(SqliteFileTest, UnreadableRowIsSkippedByAQueryWithALogLine) {
  {
    Client client(std::make_unique<Engine::Db::SqliteBackend>(mFile));
    Await(client.Child("ranking0/good").SetValue(Record("good", 10, 1)));
  }
  // Planted while no client is open. With its 99 the row would seem to rank above the good one,
  // yet it must not make the query fail.
  Sql("INSERT INTO nodes VALUES('ranking0', 'bad', '{\"score\": 99, broken')");
  Client client(std::make_unique<Engine::Db::SqliteBackend>(mFile));
  const Snapshot top =
      Await(client.Child("ranking0").OrderByChild("score").LimitToLast(10).GetValue());
  EXPECT_EQ(Keys(top), std::vector<std::string>{"good"});
  EXPECT_TRUE(LogContains("ranking0/bad is unreadable"));
  // A plain read of the node skips the row too, so both ways of reading agree on what exists.
  EXPECT_EQ(Keys(Await(client.Child("ranking0").GetValue())), std::vector<std::string>{"good"});
}

TEST_F(SqliteFileTest, QueriedRowsWithDuplicateKeysOrBadTextReadAsTheJsonParserDoes) {
  {
    Client client(std::make_unique<Engine::Db::SqliteBackend>(mFile));
    Await(client.CheckAvailable());
  }
  // Both scores are in the stored text, and the last one wins when it is parsed, so the record has
  // to read as 5.
  Sql("INSERT INTO nodes VALUES('ranking0', 'dup', '{\"score\": 1, \"score\": 5}')");
  // A lone E9 byte is not valid UTF-8, and the CAST stores it unchecked. The row is left out of
  // the result and named in the log.
  Sql("INSERT INTO nodes VALUES('ranking0', 'latin1', '{\"score\": 2, \"name\": \"' || "
      "CAST(X'E9' AS TEXT) || '\"}')");
  Client client(std::make_unique<Engine::Db::SqliteBackend>(mFile));
  const Snapshot top =
      Await(client.Child("ranking0").OrderByChild("score").LimitToLast(10).GetValue());
  ASSERT_EQ(Keys(top), std::vector<std::string>{"dup"});
  EXPECT_EQ(top.Children()[0].Value(), (Json{{"score", 5}}));
  EXPECT_TRUE(LogContains("ranking0/latin1 is unreadable"));
}

TEST_F(SqliteFileTest, AppendsFromTwoConnectionsAtOnceLoseNothing) {
  Client first(std::make_unique<Engine::Db::SqliteBackend>(mFile));
  Client second(std::make_unique<Engine::Db::SqliteBackend>(mFile));
  // Both connections are open before the appends start, so the race is between the appends and not
  // between two first openings.
  Await(first.CheckAvailable());
  Await(second.CheckAvailable());
  std::vector<Engine::Task<>> sends;
  for (int i = 0; i < 30; ++i) {
    sends.push_back(first.Child("GoodList/abc").Append("a" + std::to_string(i)));
    sends.push_back(second.Child("GoodList/abc").Append("b" + std::to_string(i)));
  }
  // An append extends a list that is already stored. If one connection could write between the
  // other's read and write, an entry would be lost and the count would fall below 2 * 30 = 60.
  Await(Engine::WhenAll(std::move(sends)));
  EXPECT_EQ(Await(first.Child("GoodList/abc").GetValue()).Children().size(), 60u);
}

// ---- the fault wrapper ---------------------------------------------------------

class FaultBackendTest : public Testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    auto fault =
        std::make_unique<Engine::Db::FaultBackend>(std::make_unique<Engine::Db::MemoryBackend>());
    // Taken before the move, since `fault` is null afterwards. The wrapper now belongs to the
    // client, so this pointer dies with mClient.
    mFault = fault.get();
    mClient = std::make_unique<Client>(std::move(fault));
  }
  void TearDown() override {
    // Resuming comes first, so that an operation still held back can finish before the client is
    // destroyed. After the reset, mFault must not be used.
    mFault->SetPaused(false);
    mClient.reset();
    WorldFixture::TearDown();
  }
  template <class T>
  auto Await(Engine::Task<T> task) {
    return Testing::AwaitTask(*mWorld, std::move(task));
  }
  Engine::Db::FaultBackend* mFault = nullptr;
  std::unique_ptr<Client> mClient;
};

TEST_F(FaultBackendTest, FailsTheNthOperationOnly) {
  // The first write passes, the second fails and the read is the third. It still sees 1, so the
  // failed write has changed nothing.
  mFault->FailNth(2);
  Await(mClient->Child("a").SetValue(1));
  EXPECT_THROW(Await(mClient->Child("a").SetValue(2)), Error);
  EXPECT_EQ(Await(mClient->Child("a").GetValue()).Value(), 1);
}

TEST_F(FaultBackendTest, DroppedConnectionFailsEverythingUntilRestored) {
  mFault->SetDropped(true);
  EXPECT_THROW(Await(mClient->CheckAvailable()), Error);
  EXPECT_THROW(Await(mClient->Child("a").GetValue()), Error);
  EXPECT_THROW(Await(mClient->Child("a").Append("x")), Error);
  mFault->SetDropped(false);
  Await(mClient->Child("a").Append("x"));
  // A single entry shows that the append refused during the drop was neither stored nor repeated
  // later.
  EXPECT_EQ(Await(mClient->Child("a").GetValue()).Children().size(), 1u);
}

TEST_F(FaultBackendTest, PausedOperationsCompleteOnlyAfterResumeAndTheMainThreadKeepsRunning) {
  mFault->SetPaused(true);
  // The outcome is shared with the forgotten task, so it stays valid whichever of the two ends
  // first.
  auto out = std::make_shared<Testing::TaskOutcome<void>>();
  Testing::CaptureTask(mClient->Child("a").SetValue(1), out).Forget();
  // Thirty frames go by although the operation is held, so waiting for the store does not block
  // the main thread.
  Step(30);
  EXPECT_FALSE(out->done);
  EXPECT_EQ(mClient->PendingCount(), 1);
  mFault->SetPaused(false);
  ASSERT_TRUE(Testing::StepUntilSettled(*mWorld, [&] { return out->done; }));
  EXPECT_FALSE(out->error);
  EXPECT_EQ(Await(mClient->Child("a").GetValue()).Value(), 1);
}

// A repeatable run waits for the worker before a frame: the result of a slow
// operation is then ready on the first frame after it was asked for.
TEST_F(FaultBackendTest, AnOperationInFlightIsBackgroundWorkUntilItsResultIsReady) {
  // The delay applies to the first operation and keeps it in flight beyond the one-millisecond
  // wait below, which therefore has to give up and return false.
  mFault->DelayNth(1, 80);
  auto out = std::make_shared<Testing::TaskOutcome<void>>();
  Testing::CaptureTask(mClient->Child("a").SetValue(1), out).Forget();
  EXPECT_GE(Engine::BackgroundWork::InFlight(), 1);
  EXPECT_FALSE(Engine::BackgroundWork::WaitIdle(std::chrono::milliseconds(1)));
  // No frames are stepped during this wait, so the work has to finish without the main thread's
  // help. The task sees the result only in the frames stepped afterwards.
  ASSERT_TRUE(Engine::BackgroundWork::WaitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(Engine::BackgroundWork::InFlight(), 0);
  Step(2);  // the request's own frame, then the one that takes the result
  EXPECT_TRUE(out->done);
  EXPECT_FALSE(out->error);
}

TEST(DatabaseUrl, ChoosesTheBackendOrExplainsWhyNot) {
  std::string error;
  EXPECT_EQ(Engine::Db::OpenBackend("memory:", error)->Name(), "memory");
  EXPECT_EQ(Engine::Db::OpenBackend("sqlite:/tmp/x.sqlite", error)->Name(), "sqlite:/tmp/x.sqlite");
  // Nothing is requested from the server here, so the test does not need one to be running.
  EXPECT_EQ(Engine::Db::OpenBackend("http://localhost:8080", error)->Name(),
            "http://localhost:8080");
  // Covers a missing host, a path after the port, a user name, https, a missing file name, an
  // unknown scheme and no URL at all.
  for (const char* bad : {"http://", "http://host:1/tree", "http://user@host:1", "https://host",
                          "sqlite:", "ftp://x", ""}) {
    // Cleared in each round, so a message left by the previous URL cannot pass for this one's.
    error.clear();
    EXPECT_EQ(Engine::Db::OpenBackend(bad, error), nullptr) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

}  // namespace
