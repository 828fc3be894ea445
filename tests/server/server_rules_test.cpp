// What the server allows: claims, owner writes, good marks, administrator
// copies, ordered listings, and two servers on one database.
#include <gtest/gtest.h>

#include "server/store.h"
#include "server_fixture.h"

namespace Testing {
namespace {

// Drives the server over HTTP as players and an administrator, and judges it by status codes and
// returned JSON. Each test is set up once per backend. Accounts come first, since their tokens
// decide whose writes are accepted; records are then written and read back through the fixture's
// server, sometimes with a second one started on the same database. Three tests also open the
// database directly, to write rows as an older server would, to end the server's connections, or
// to read query plans.
class ServerRulesTest : public ServerFixture {
 protected:
  // Expects a 200 but goes on after a failure, so an error body is still parsed and returned, and
  // a lost connection gives a null value. Calls meant to be refused go through Call or Put
  // instead.
  ServerJson Get(const std::string& path, const std::string& token, int port = 0) {
    auto res = Call("GET", path, token, "", port);
    EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
    return res ? ServerJson::parse(res->body) : ServerJson();
  }
  // The value may be a whole record or a single field, such as 70 for a score. No answer gives 0,
  // which equals no HTTP status and so fails the caller's comparison.
  int Put(const std::string& path, const std::string& token, const ServerJson& value,
          int port = 0) {
    auto res = Call("PUT", path, token, value.dump(), port);
    return res ? res->status : 0;
  }
  std::vector<std::string> Keys(const ServerJson& listing) {
    std::vector<std::string> keys;
    for (const auto& child : listing["children"]) {
      keys.push_back(child["key"]);
    }
    return keys;
  }
};

TEST_P(ServerRulesTest, FirstWriteClaimsAnIdOfflineAndItStaysTheWritersInEveryTree) {
  const TestAccount a = NewAccount();
  const TestAccount b = NewAccount();
  // This id belongs to no account, so only the first write can tie it to a.
  const std::string offline_id = "0b6f2c1e-3d4a-4c5b-8e9f-a1b2c3d4e5f6";
  EXPECT_EQ(Put("/v1/tree/ranking0/" + offline_id, a.token, Record(offline_id, "Alpha", 10)), 200);
  EXPECT_EQ(Put("/v1/tree/ranking1/" + offline_id, b.token, Record(offline_id, "Bravo", 10)), 403);
  EXPECT_EQ(Put("/v1/tree/ranking_debug0/" + offline_id, a.token, Record(offline_id, "Alpha", 30)),
            200);
  EXPECT_EQ(Put("/v1/tree/ranking0/" + offline_id + "/score", a.token, 70), 200);
  const ServerJson stored = Get("/v1/tree/ranking0/" + offline_id, b.token)["value"];
  EXPECT_EQ(stored["score"], 70);
  // Only the score differs from the first write: a write to one field leaves the others alone, and
  // the 30 written to the debug tree has not reached this one.
  EXPECT_EQ(stored, [&] {
    ServerJson r = Record(offline_id, "Alpha", 10);
    r["score"] = 70;
    return r;
  }());
  EXPECT_EQ(Get("/v1/tree/ranking0/" + offline_id + "/name", b.token)["value"], "Alpha");
  EXPECT_EQ(Call("DELETE", "/v1/tree/ranking0/" + offline_id, a.token)->status, 200);
  // A removed record reads as a null value with status 200, not as an error.
  EXPECT_TRUE(Get("/v1/tree/ranking0/" + offline_id, a.token)["value"].is_null());
  // Removing the record keeps the claim.
  EXPECT_EQ(Put("/v1/tree/ranking0/" + offline_id, b.token, Record(offline_id, "Bravo", 10)), 403);
}

TEST_P(ServerRulesTest, GoodMarksCarryTheSendersRecordedNameAndOnlyTheOwnerCollectsThem) {
  const TestAccount a = NewAccount();
  const TestAccount b = NewAccount();
  const TestAccount c = NewAccount();
  ASSERT_EQ(Put("/v1/tree/ranking0/" + a.uid, a.token, Record(a.uid, "Alpha", 10)), 200);
  ASSERT_EQ(Put("/v1/tree/ranking0/" + b.uid, b.token, Record(b.uid, "Bravo", 10)), 200);
  const std::string good = "/v1/tree/GoodList/" + a.uid;
  // The text in the request is ignored: the server stores the name from the sender's own record,
  // so both calls here append "Bravo".
  EXPECT_EQ(Call("POST", good, b.token, R"({"append":"Not Bravo"})")->status, 200);
  EXPECT_EQ(Call("POST", good, b.token, R"({"append":""})")->status, 200);
  // A sender without a record has no name to send.
  EXPECT_EQ(Call("POST", good, c.token, R"({"append":"Charlie"})")->status, 409);
  // Marks go to records that exist.
  EXPECT_EQ(Call("POST", "/v1/tree/GoodList/nobody", b.token, R"({"append":"x"})")->status, 404);
  EXPECT_EQ(Get(good, a.token)["value"], ServerJson({"Bravo", "Bravo"}));
  // A renamed sender sends the new name.
  ASSERT_EQ(Put("/v1/tree/ranking0/" + b.uid + "/name", b.token, "Bravo2"), 200);
  EXPECT_EQ(Call("POST", good, b.token, R"({"append":"x"})")->status, 200);
  // Marks already sent keep the old name, since the name is copied when the mark is made.
  EXPECT_EQ(Get(good, a.token)["value"], ServerJson({"Bravo", "Bravo", "Bravo2"}));
  // The fixture allows three marks an hour from one sender to one record.
  EXPECT_EQ(Call("POST", good, b.token, R"({"append":"x"})")->status, 429);
  EXPECT_EQ(Call("DELETE", good, a.token)->status, 200);
  EXPECT_TRUE(Get(good, a.token)["value"].is_null());
  // Clearing the list does not reset the limit. Three marks were accepted (two as Bravo, one as
  // Bravo2), and they still count although the list is gone, so a further one is refused.
  EXPECT_EQ(Call("POST", good, b.token, R"({"append":"x"})")->status, 429);
}

TEST_P(ServerRulesTest, AnAdministratorCopiesAndRemovesAnyRecord) {
  const TestAccount a = NewAccount();
  Server::ServerConfig config = Config();
  // This token comes from a server that does not know the account as an administrator, so it
  // carries no such rights; the last check relies on that. The uid must exist before the second
  // server's configuration can name it.
  const TestAccount admin = NewAccount();
  config.admins.insert(admin.uid);
  const int admin_port = StartServer(config);
  const TestAccount admin_token = [&] {
    httplib::Client client("127.0.0.1", admin_port);
    auto res =
        client.Post("/v1/token", ServerJson{{"uid", admin.uid}, {"secret", admin.secret}}.dump(),
                    "application/json");
    EXPECT_TRUE(res && res->status == 200);
    EXPECT_TRUE(ServerJson::parse(res->body)["admin"].get<bool>());
    return TestAccount{admin.uid, admin.secret, ServerJson::parse(res->body)["token"]};
  }();
  ASSERT_EQ(Put("/v1/tree/ranking_debug0/" + a.uid, a.token, Record(a.uid, "Alpha", 10)), 200);
  // Copy from the debug tree to the release tree, then remove the source.
  const ServerJson copied = Get("/v1/tree/ranking_debug0/" + a.uid, admin_token.token)["value"];
  EXPECT_EQ(Put("/v1/tree/ranking0/" + a.uid, admin_token.token, copied, admin_port), 200);
  EXPECT_EQ(
      Call("DELETE", "/v1/tree/ranking_debug0/" + a.uid, admin_token.token, "", admin_port)->status,
      200);
  EXPECT_EQ(Get("/v1/tree/ranking0/" + a.uid, a.token)["value"], copied);
  EXPECT_TRUE(Get("/v1/tree/ranking_debug0/" + a.uid, a.token)["value"].is_null());
  // The copy did not take the id from its owner.
  EXPECT_EQ(Put("/v1/tree/ranking0/" + a.uid + "/score", a.token, 11), 200);
  // Without administrator rights the same account is an ordinary one.
  EXPECT_EQ(Call("DELETE", "/v1/tree/ranking0/" + a.uid, admin.token)->status, 403);
}

TEST_P(ServerRulesTest, ListingsTakeTheFirstOrLastByScoreOrDateWithTiesById) {
  const TestAccount a = NewAccount();
  // b and d share the score 40 to test the tie. The rows are not written in sorted order, so a
  // listing in order of insertion would fail.
  const std::vector<std::pair<std::string, int>> rows = {{"e", 50}, {"a", 10}, {"d", 40},
                                                         {"b", 40}, {"c", 30}, {"f", 0}};
  for (const auto& [id, score] : rows) {
    ServerJson r = Record(id, "N" + id, score);
    r["date"] = 63900000000000LL - score;  // dates run opposite to scores
    ASSERT_EQ(Put("/v1/tree/ranking0/" + id, a.token, r), 200);
  }
  // The highest score of all sits in another tree and would appear in the listings if they mixed
  // trees.
  ASSERT_EQ(Put("/v1/tree/ranking1/z", a.token, Record("z", "Other", 99)), 200);
  // limitToLast picks the highest scores but still lists them in rising order: 40, 40, 50, with
  // the tie settled as b before d.
  EXPECT_EQ(Keys(Get("/v1/tree/ranking0?orderBy=score&limitToLast=3", a.token)),
            (std::vector<std::string>{"b", "d", "e"}));
  EXPECT_EQ(Keys(Get("/v1/tree/ranking0?orderBy=score&limitToFirst=2", a.token)),
            (std::vector<std::string>{"f", "a"}));
  // Dates are the base minus the score, so f (0) has the latest and a (10) the next; the result
  // rises from a to f.
  EXPECT_EQ(Keys(Get("/v1/tree/ranking0?orderBy=date&limitToLast=2", a.token)),
            (std::vector<std::string>{"a", "f"}));
  EXPECT_EQ(Keys(Get("/v1/tree/ranking0?orderBy=score&limitToLast=50", a.token)).size(), 6u);
  const ServerJson first =
      Get("/v1/tree/ranking0?orderBy=score&limitToLast=1", a.token)["children"][0];
  EXPECT_EQ(first["value"], [] {
    ServerJson r = Record("e", "Ne", 50);
    r["date"] = 63900000000000LL - 50;
    return r;
  }());
}

TEST_P(ServerRulesTest, ListingsLeaveTracesOutOnRequestAndGiveEachFlightsLength) {
  const TestAccount a = NewAccount();
  std::vector<Game::TraceData> short_flight = Flight();
  short_flight.resize(8);  // the last sample at 21 s
  const std::string long_trace = Trace(Flight());
  const std::string short_trace = Trace(short_flight);
  const std::string no_trace;
  ASSERT_EQ(Put("/v1/tree/ranking0/long", a.token, Record("long", "Long", 30, &long_trace)), 200);
  ASSERT_EQ(Put("/v1/tree/ranking0/short", a.token, Record("short", "Short", 20, &short_trace)),
            200);
  ASSERT_EQ(Put("/v1/tree/ranking0/none", a.token, Record("none", "None", 10, &no_trace)), 200);

  const std::string top = "/v1/tree/ranking0?orderBy=score&limitToLast=50";
  auto brief = Call("GET", top + "&omit=trace", a.token);
  ASSERT_TRUE(brief && brief->status == 200);
  // The closing quote in the pattern keeps it from matching "trace_time", which the listing may
  // contain.
  EXPECT_EQ(brief->body.find("\"trace\""), std::string::npos);
  EXPECT_EQ(brief->body.find(short_trace), std::string::npos);
  // Every other field as the whole listing has it, which old clients still get.
  const ServerJson whole = Get(top, a.token);
  const ServerJson listed = ServerJson::parse(brief->body);
  ASSERT_EQ(Keys(listed), (std::vector<std::string>{"none", "short", "long"}));
  const float lengths[] = {-1, short_flight.back().time, Flight().back().time};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Both sides are copies. Dropping trace from the whole record and trace_time from the brief
    // one must leave them equal, which proves that these are the only differences.
    ServerJson expected = whole["children"][i]["value"];
    EXPECT_TRUE(expected.contains("trace"));
    expected.erase("trace");
    ServerJson value = listed["children"][i]["value"];
    if (lengths[i] < 0) {
      EXPECT_FALSE(value.contains("trace_time"));  // no flight recorded
    } else {
      EXPECT_FLOAT_EQ(value.value("trace_time", -1.0f), lengths[i]);
      value.erase("trace_time");
    }
    EXPECT_EQ(value, expected);
  }
  // The trace itself is read on its own.
  EXPECT_EQ(Get("/v1/tree/ranking0/short/trace", a.token)["value"], short_trace);
  // A trace can be left out on request, a name cannot: the 400 answer says which parameter was
  // wrong.
  const auto other = Call("GET", top + "&omit=name", a.token);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 400);
  EXPECT_EQ(ServerJson::parse(other->body).value("field", ""), "omit");
}

TEST_P(ServerRulesTest, RecordsAnEarlierServerWroteAreListedFromTheirBodies) {
  const TestAccount a = NewAccount();
  ASSERT_EQ(Put("/v1/tree/ranking0/kept", a.token, Record("kept", "Kept", 40)), 200);
  std::string error;
  auto db = Server::OpenSqlDatabase(DatabaseUrl(), 1, error);
  ASSERT_TRUE(db) << error;
  Server::Store store(std::move(db));
  // As a server of the first schema writes: the body and its columns, no listing form.
  ServerJson older = Record("old", "Old", 50);
  store.Database().Transaction([&](Server::SqlSession& s) {
    s.Exec(
        "INSERT INTO records(tree, id, score, date, name, body, updated_ms)"
        " VALUES('ranking0', 'old', 50, 1, 'Old', $1, 0)",
        {older.dump()});
  });
  const std::string brief = "/v1/tree/ranking0?orderBy=score&limitToLast=50&omit=trace";
  // Each call reads the listing afresh and checks that its rows have no trace and still give the
  // flight's length, whichever form they were stored in.
  auto names = [&] {
    std::vector<std::string> out;
    const ServerJson listing = Get(brief, a.token);
    for (const auto& child : listing["children"]) {
      EXPECT_FALSE(child["value"].contains("trace"));
      EXPECT_FLOAT_EQ(child["value"].value("trace_time", -1.0f), Flight().back().time);
      out.push_back(child["value"]["name"]);
    }
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"Kept", "Old"}));
  // The count is of rows filled in: one for the older row, none for the record written by the
  // server, and none on a second run.
  EXPECT_EQ(store.FillBriefs(), 1);
  EXPECT_EQ(store.FillBriefs(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Kept", "Old"}));
  // An earlier server rewrites a body alone: the listing follows the new body.
  older["name"] = "Renamed";
  // The update leaves the listing form made by FillBriefs in place, so a server that used it
  // unchecked would still show the name Old.
  store.Database().Transaction([&](Server::SqlSession& s) {
    s.Exec("UPDATE records SET body = $1, name = 'Renamed' WHERE tree = 'ranking0' AND id = 'old'",
           {older.dump()});
  });
  EXPECT_EQ(names(), (std::vector<std::string>{"Kept", "Renamed"}));
}

TEST_P(ServerRulesTest, TwoServersOnOneDatabaseAgree) {
  const int second = StartServer(Config());
  const TestAccount a = NewAccount(Port());
  const TestAccount b = NewAccount(second);
  // Accounts and tokens of one server work on the other.
  ASSERT_EQ(Put("/v1/tree/ranking0/" + a.uid, a.token, Record(a.uid, "Alpha", 10), second), 200);
  ASSERT_EQ(Put("/v1/tree/ranking0/" + b.uid, b.token, Record(b.uid, "Bravo", 20), Port()), 200);
  // A claim made through one is enforced by the other.
  EXPECT_EQ(Put("/v1/tree/ranking0/" + a.uid, b.token, Record(a.uid, "Bravo", 99), Port()), 403);
  EXPECT_EQ(Put("/v1/tree/ranking0/" + a.uid, b.token, Record(a.uid, "Bravo", 99), second), 403);
  EXPECT_EQ(
      Call("POST", "/v1/tree/GoodList/" + a.uid, b.token, R"({"append":"x"})", second)->status,
      200);
  EXPECT_EQ(
      Call("POST", "/v1/tree/GoodList/" + a.uid, b.token, R"({"append":"x"})", Port())->status,
      200);
  EXPECT_EQ(Get("/v1/tree/GoodList/" + a.uid, a.token, second)["value"],
            ServerJson({"Bravo", "Bravo"}));
  const std::string top = "/v1/tree/ranking0?orderBy=score&limitToLast=50";
  EXPECT_EQ(Get(top, a.token, Port()), Get(top, b.token, second));
  EXPECT_EQ(Keys(Get(top, a.token, Port())), (std::vector<std::string>{a.uid, b.uid}));

  // Writes through both at once: every acknowledged one is listed by either.
  std::vector<std::thread> writers;
  std::atomic<int> acknowledged{0};
  // Four writers store ten records each, odd ones through the second server. Ids and scores are
  // all different, from w0_0 with 100 to w3_9 with 139, so no tie is involved.
  for (int w = 0; w < 4; ++w) {
    // w is captured by value, since the loop changes it while the thread runs.
    writers.emplace_back([&, w] {
      for (int i = 0; i < 10; ++i) {
        const std::string id = "w" + std::to_string(w) + "_" + std::to_string(i);
        if (Put("/v1/tree/ranking2/" + id, a.token, Record(id, "W", 100 + w * 10 + i),
                w % 2 ? second : Port()) == 200) {
          ++acknowledged;
        }
      }
    });
  }
  for (auto& t : writers) {
    t.join();
  }
  EXPECT_EQ(acknowledged, 40);
  EXPECT_EQ(Keys(Get("/v1/tree/ranking2?orderBy=score&limitToLast=500", b.token, Port())).size(),
            40u);
  EXPECT_EQ(Get("/v1/tree/ranking2?orderBy=score&limitToLast=500", b.token, Port()),
            Get("/v1/tree/ranking2?orderBy=score&limitToLast=500", a.token, second));
}

TEST_P(ServerRulesTest, ConnectionsTheDatabaseDroppedAreOpenedAgain) {
  if (GetParam() == "sqlite") {
    GTEST_SKIP() << "a SQLite file has no connections to lose";
  }
  const TestAccount a = NewAccount();
  const std::string top = "/v1/tree/ranking0?orderBy=score&limitToLast=50&omit=trace";
  ASSERT_EQ(Put("/v1/tree/ranking0/" + a.uid, a.token, Record(a.uid, "Alpha", 10)), 200);
  ASSERT_EQ(Keys(Get(top, a.token)), std::vector<std::string>{a.uid});

  // The pool's connections (and the statements prepared on them) end under the server.
  std::string error;
  auto admin = Server::OpenSqlDatabase(DatabaseUrl(), 1, error);
  ASSERT_TRUE(admin) << error;
  // Ends the other connections to this database, sparing its own, and waits up to 5 s for each to
  // be gone. The sum counts those that ended; with none, the check below fails, as the test would
  // prove nothing.
  const auto ended = admin->Query(
      "SELECT sum(CASE WHEN pid <> pg_backend_pid() THEN pg_terminate_backend(pid, 5000)::int"
      " ELSE 0 END) FROM pg_stat_activity WHERE datname = current_database()");
  ASSERT_GE(std::stoi(ended.at(0).at(0).value_or("0")), 1);

  // Each lost connection fails one request (503) and is then opened again.
  int status = 0;
  // One attempt more than the pool has connections: with a pool of 4, four requests may meet a
  // lost connection and the fifth must succeed.
  for (int attempt = 0; attempt <= Config().pool_size && status != 200; ++attempt) {
    const auto res = Call("GET", top, a.token);
    ASSERT_TRUE(res);
    status = res->status;
    EXPECT_TRUE(status == 200 || status == 503) << res->body;
  }
  ASSERT_EQ(status, 200);
  const std::string id = "after_" + a.uid;
  EXPECT_EQ(Put("/v1/tree/ranking0/" + id, a.token, Record(id, "Alpha", 20)), 200);
  EXPECT_EQ(Put("/v1/tree/ranking0/" + id + "/score", a.token, 30), 200);
  EXPECT_EQ(Keys(Get(top, a.token)), (std::vector<std::string>{a.uid, id}));
  EXPECT_EQ(Get("/v1/tree/ranking0/" + id + "/score", a.token)["value"], 30);
}

TEST_P(ServerRulesTest, MigrationsRunOnceAndListingsWalkTheIndex) {
  std::string error;
  auto db = Server::OpenSqlDatabase(DatabaseUrl(), 1, error);
  ASSERT_TRUE(db) << error;
  Server::Store store(std::move(db));
  // Running it twice must neither fail nor move the version past 2.
  store.Migrate();
  store.Migrate();
  EXPECT_EQ(store.SchemaVersion(), 2);
  const bool postgres = GetParam() != "sqlite";
  for (const char* order : {"score", "date"}) {
    SCOPED_TRACE(order);
    std::string plan;
    store.Database().Transaction([&](Server::SqlSession& s) {
      if (postgres) {
        // A tiny table is cheaper to scan and sort; with those off the plan shows whether
        // an index can give the order by itself.
        s.Exec("SET LOCAL enable_seqscan = off");
        // SET LOCAL lasts until the transaction ends, so these settings must share it with the
        // EXPLAIN below, and they do not carry over to the next order.
        s.Exec("SET LOCAL enable_bitmapscan = off");
        s.Exec("SET LOCAL enable_sort = off");
      }
      // id breaks ties in the same direction, so an index that gives this order without sorting
      // must hold both columns.
      const std::string sql = std::string(postgres ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") +
                              "SELECT id, body FROM records WHERE tree = $1 ORDER BY " + order +
                              " DESC, id DESC LIMIT $2";
      for (const auto& row : s.Exec(sql, {std::string("ranking0"), int64_t{50}})) {
        // The two backends lay out their plans in different columns, so all columns are joined
        // into one text for searching.
        for (const auto& v : row) {
          plan += v.value_or("") + " ";
        }
      }
    });
    EXPECT_NE(plan.find(std::string("records_by_") + order), std::string::npos) << plan;
    // SQLite reports a sorting step as TEMP B-TREE, PostgreSQL as Sort; neither may appear.
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
  }
}

// GoogleTest adds the backend's name to the end of each test's name, so it may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, ServerRulesTest, ::testing::ValuesIn(ServerBackends()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace Testing
