// Two players' games against one ranking server, each with its own data
// directory: one's sortie record is the other's ally, and a sortie flown
// while the server is away reaches it at the next sign-in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>

#include "engine/prefs/pref_store.h"
#include "server/credentials.h"
#include "server_fixture.h"

namespace Testing {
namespace {

namespace fs = std::filesystem;

// The JSON summary that ends an autopilot sortie.
ServerJson RunGame(const std::string& args) {
  const std::string command = std::string(WT_GAME_BINARY) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::array<char, 8192> buffer{};
  std::string last_json;
  while (pipe && fgets(buffer.data(), buffer.size(), pipe)) {
    if (buffer[0] == '{') {
      last_json = buffer.data();
    }
  }
  if (pipe) {
    pclose(pipe);
  }
  return ServerJson::parse(last_json, nullptr, false);
}

class ServerGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    mDir = fs::temp_directory_path() / ("wt_server_game_" + std::to_string(random()));
    fs::create_directories(mDir / "a");
    fs::create_directories(mDir / "b");
    std::ofstream(mDir / "key") << ServerFixture::kKeyHex << "\n";
  }
  void TearDown() override { fs::remove_all(mDir); }

  std::unique_ptr<ServerProcess> StartServer() {
    auto server = std::make_unique<ServerProcess>(
        std::vector<std::string>{"--database", "sqlite:" + (mDir / "ranking.db").string(),
                                 "--signing-key-file", (mDir / "key").string(), "--assets",
                                 WT_SOURCE_DIR "/assets"},
        mDir / "server.log");
    EXPECT_TRUE(server->WaitReady());
    mPort = server->Port();
    return server;
  }
  ServerJson Sortie(const char* player, int level, int seed, const std::string& extra = "") {
    return RunGame("--headless --mute --autopilot --fixed-dt 0.0166667 --mission 1 --level " +
                   std::to_string(level) + " --seed " + std::to_string(seed) + " --data-dir " +
                   (mDir / player).string() + " --db http://127.0.0.1:" + std::to_string(mPort) +
                   " " + extra);
  }
  // A player's own record as the game keeps it, and whether a send is still owed.
  ServerJson LocalRecord(const char* player, bool* unsent = nullptr) {
    auto prefs = Engine::PrefStore::OpenFile(mDir / player / "prefs.sqlite");
    if (unsent) {
      *unsent = prefs->HasKey("MyData.unsent");
    }
    return ServerJson::parse(prefs->GetString("MyData", ""), nullptr, false);
  }
  // The record as the server holds it, read with an account of its own.
  ServerJson ServerRecord(const std::string& id) {
    httplib::Client client("127.0.0.1", mPort);
    auto created = client.Post("/v1/accounts", "{}", "application/json");
    if (!created) {
      ADD_FAILURE() << "no answer from the server";
      return ServerJson();
    }
    auto issued = client.Post("/v1/token", created->body, "application/json");
    if (!issued || issued->status != 200) {
      ADD_FAILURE() << "no account on the server";
      return ServerJson();
    }
    const std::string token = ServerJson::parse(issued->body)["token"];
    auto res = client.Get("/v1/tree/ranking0/" + id, {{"Authorization", "Bearer " + token}});
    return res && res->status == 200 ? ServerJson::parse(res->body)["value"] : ServerJson();
  }

  fs::path mDir;
  int mPort = 0;
};

TEST_F(ServerGameTest, OnePlayersRecordFliesWithTheOtherAndAnOfflineSortieIsSentLater) {
  auto server = StartServer();
  const ServerJson a_run = Sortie("a", 1, 7);
  ASSERT_TRUE(a_run.is_object());
  const ServerJson a_local = LocalRecord("a");
  const std::string a_id = a_local.value("id", "");
  ASSERT_FALSE(a_id.empty());
  // The game signed in with a server account: the record's id is that account's.
  auto prefs = Engine::PrefStore::OpenFile(mDir / "a" / "prefs.sqlite");
  EXPECT_EQ(prefs->GetString("AuthCredential", "").substr(0, 32), a_id);
  prefs.reset();
  // The local copy is stored before a send stamps the date.
  const auto without_date = [](ServerJson record) {
    record.erase("date");
    return record;
  };
  EXPECT_EQ(without_date(ServerRecord(a_id)), without_date(a_local));

  const ServerJson b_run = Sortie("b", 1, 11, "--allies " + a_id);
  ASSERT_TRUE(b_run.contains("allies")) << b_run.dump();
  ASSERT_EQ(b_run["allies"].size(), 1u);
  EXPECT_EQ(b_run["allies"][0]["id"], a_id);
  EXPECT_EQ(b_run["allies"][0]["name"], a_local["name"]);
  // Listed without its trace, the record read it when picked and flew it.
  const std::string end = b_run["allies"][0].value("end", "");
  EXPECT_TRUE(end == "flying" || end == "trace_end" || end == "recorded_death" ||
              end == "shot_down")
      << end;
  const std::string b_id = LocalRecord("b").value("id", "");
  EXPECT_NE(b_id, a_id);
  EXPECT_EQ(without_date(ServerRecord(b_id)), without_date(LocalRecord("b")));

  // The server goes away; A flies another sortie, its record stays at home.
  EXPECT_EQ(server->Signal(SIGTERM), 0);
  server.reset();
  const ServerJson offline = Sortie("a", 2, 5);
  ASSERT_TRUE(offline.is_object());
  bool unsent = false;
  const ServerJson kept = LocalRecord("a", &unsent);
  EXPECT_TRUE(unsent);
  EXPECT_NE(kept["trace"], a_local["trace"]);

  // Back again: A's next start signs in and sends it.
  server = StartServer();
  EXPECT_NE(ServerRecord(a_id)["trace"], kept["trace"]);
  RunGame("--headless --mute --frames 120 --data-dir " + (mDir / "a").string() +
          " --db http://127.0.0.1:" + std::to_string(mPort));
  EXPECT_EQ(ServerRecord(a_id), kept);
  LocalRecord("a", &unsent);
  EXPECT_FALSE(unsent);
}

}  // namespace
}  // namespace Testing
