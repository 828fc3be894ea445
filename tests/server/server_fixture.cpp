/*
 * Gives tests a real server over loopback: as a separate process, as threads of the test process
 * on a fresh database, or as one server for the game's HTTP backend. The in-process kinds open the
 * database, migrate it, bind and only then start the serving thread, so the port is known before
 * the first request. Stopping goes the other way: stop, join, then destroy. The remaining helpers
 * make accounts, send requests, build records to upload and dump the tables past the server for
 * comparison.
 */
#include "server_fixture.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include "server/credentials.h"
#include "server/store.h"

// POSIX leaves this declaration to the program. It is passed on below so that the server process
// inherits the test's environment.
extern char** environ;

namespace Testing {

// An unset variable and an empty one both come back as an empty string, which ServerBackends takes
// as no PostgreSQL.
std::string PostgresUrl() {
  const char* url = std::getenv("WT_TEST_POSTGRES_URL");
  return url ? url : "";
}

// Binding with port 0 makes the system pick one, and getsockname tells which. Closing the socket
// frees it for the server that is started next.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t size = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  close(fd);
  return ntohs(addr.sin_port);
}

ServerProcess::ServerProcess(const std::vector<std::string>& args, const std::filesystem::path& log)
    : mPort(FreePort()) {
  std::vector<std::string> all = {WT_SERVER_BINARY, "--listen",
                                  "127.0.0.1:" + std::to_string(mPort)};
  all.insert(all.end(), args.begin(), args.end());
  // posix_spawn wants mutable pointers ending in a null. They point into the strings of `all`,
  // which therefore must not change or go away before the spawn.
  std::vector<char*> argv;
  for (auto& a : all) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 is standard error. Appending keeps earlier output when several processes are
  // given the same log.
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  EXPECT_EQ(posix_spawn(&mPid, WT_SERVER_BINARY, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
}

ServerProcess::~ServerProcess() {
  // The pid is -1 after Signal or when nothing was spawned, and kill with -1 would reach every
  // process the user may signal. Waiting afterwards reaps the killed child.
  if (mPid > 0) {
    kill(mPid, SIGKILL);
    waitpid(mPid, nullptr, 0);
  }
}

// Asks up to 200 times with 25 ms between tries, about five seconds of waiting. A refused
// connection counts as not ready yet.
bool ServerProcess::WaitReady() {
  httplib::Client client("127.0.0.1", mPort);
  for (int i = 0; i < 200; ++i) {
    if (auto res = client.Get("/healthz"); res && res->status == 200) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// Blocks until the process has ended, so it suits only signals that end it. Clearing the pid keeps
// the destructor from killing a number the system may have given to another process.
int ServerProcess::Signal(int signal) {
  EXPECT_EQ(kill(mPid, signal), 0);
  int status = 0;
  EXPECT_EQ(waitpid(mPid, &status, 0), mPid);
  mPid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// These names become the test parameter; SetUp compares it with "sqlite" and takes any other value
// as PostgreSQL.
std::vector<std::string> ServerBackends() {
  std::vector<std::string> backends = {"sqlite"};
  if (!PostgresUrl().empty()) {
    backends.push_back("postgresql");
  }
  return backends;
}

void ServerFixture::SetUp() {
  ASSERT_TRUE(Server::Secrets::Init());
  std::random_device random;
  mDir = std::filesystem::temp_directory_path() / ("wt_server_" + std::to_string(random()));
  std::filesystem::create_directories(mDir);
  if (GetParam() == "sqlite") {
    mUrl = "sqlite:" + (mDir / "ranking.db").string();
  } else {
    mUrl = PostgresUrl();
    std::string error;
    auto db = Server::OpenSqlDatabase(mUrl, 1, error);
    ASSERT_TRUE(db) << error;
    // The PostgreSQL database outlives a test, so its tables go first. With schema_version dropped
    // too, the Migrate in StartServer builds the schema from nothing.
    db->Transaction([](Server::SqlSession& s) {
      s.Exec(
          "DROP TABLE IF EXISTS accounts, owners, records, good_marks, good_quota, schema_version");
    });
  }
  StartServer(Config());
}

// Each thread runs Serve on a plain pointer to its server, so the servers may be destroyed only
// after the joins. The directory goes last, once no server has its database open.
void ServerFixture::TearDown() {
  for (auto& server : mServers) {
    server->Stop();
  }
  for (auto& thread : mThreads) {
    thread.join();
  }
  mServers.clear();
  // The overload with an error code does not throw, so a failed cleanup does not fail the test.
  std::error_code ec;
  std::filesystem::remove_all(mDir, ec);
}

Server::ServerConfig ServerFixture::Config() const {
  Server::ServerConfig config;
  // Port 0 lets the system choose; the real number is read after Bind.
  config.port = 0;
  config.database_url = mUrl;
  config.signing_key = *Server::ParseSigningKey(kKeyHex);
  config.assets = WT_SOURCE_DIR "/assets";
  config.threads = 4;
  config.pool_size = 2;
  // Low enough for a test to reach in a few requests, while the two limits on addresses below are
  // set far out of the way.
  config.good_per_hour = 3;
  config.address_rate = 100000;
  config.accounts_per_address_hour = 100000;
  return config;
}

// Also called by tests for a second server on the same database. Port() keeps returning the first
// one, started by SetUp.
int ServerFixture::StartServer(Server::ServerConfig config) {
  std::string error;
  auto db = Server::OpenSqlDatabase(config.database_url, config.pool_size, error);
  EXPECT_TRUE(db) << error;
  auto store = std::make_unique<Server::Store>(std::move(db));
  store->Migrate();
  auto server = std::make_unique<Server::HttpServer>(std::move(config), std::move(store));
  EXPECT_TRUE(server->Bind());
  const int port = server->Port();
  // The thread takes the plain pointer before the owner moves into mServers; the move leaves the
  // server object where it is.
  mThreads.emplace_back([s = server.get()] { s->Serve(); });
  mServers.push_back(std::move(server));
  mPorts.push_back(port);
  return port;
}

// Takes two requests: the first creates the account and returns its uid and secret, the second
// trades them for a token. When a step fails, the expectation is recorded and the fields not yet
// obtained stay empty.
TestAccount ServerFixture::NewAccount(int port) {
  httplib::Client client("127.0.0.1", port ? port : Port());
  TestAccount account;
  auto created = client.Post("/v1/accounts", "{}", "application/json");
  EXPECT_TRUE(created && created->status == 201);
  if (!created) {
    return account;
  }
  const auto body = ServerJson::parse(created->body);
  account.uid = body["uid"];
  account.secret = body["secret"];
  auto token =
      client.Post("/v1/token", ServerJson{{"uid", account.uid}, {"secret", account.secret}}.dump(),
                  "application/json");
  EXPECT_TRUE(token && token->status == 200);
  if (token && token->status == 200) {
    account.token = ServerJson::parse(token->body)["token"];
  }
  return account;
}

httplib::Result ServerFixture::Call(const std::string& method, const std::string& path,
                                    const std::string& token, const std::string& body, int port) {
  httplib::Client client("127.0.0.1", port ? port : Port());
  httplib::Headers headers;
  // An empty token sends no Authorization header, which is how a test makes an anonymous request.
  if (!token.empty()) {
    headers.emplace("Authorization", "Bearer " + token);
  }
  if (method == "GET") {
    return client.Get(path, headers);
  }
  if (method == "DELETE") {
    return client.Delete(path, headers);
  }
  if (method == "PUT") {
    return client.Put(path, headers, body, "application/json");
  }
  // Any method other than the three above goes out as POST.
  return client.Post(path, headers, body, "application/json");
}

// Reads the tables over a connection of its own. The fixed order of the rows makes two dumps equal
// when the data is, and a "--" line closes each table, so an empty one still shows.
std::string ServerFixture::StoreFingerprint() {
  std::string error;
  auto db = Server::OpenSqlDatabase(mUrl, 1, error);
  std::string text;
  db->Transaction([&](Server::SqlSession& s) {
    for (const char* sql :
         {"SELECT uid, secret_hash FROM accounts ORDER BY uid",
          "SELECT id, account FROM owners ORDER BY id",
          "SELECT tree, id, score, date, name, body, brief FROM records ORDER BY tree, id",
          "SELECT recipient, sender, name FROM good_marks ORDER BY seq",
          "SELECT sender, recipient, count FROM good_quota ORDER BY sender, recipient"}) {
      for (const auto& row : s.Exec(sql)) {
        for (const auto& value : row) {
          text += value.value_or("NULL") + "|";
        }
        text += "\n";
      }
      text += "--\n";
    }
  });
  return text;
}

std::vector<Game::TraceData> ServerFixture::Flight() {
  std::vector<Game::TraceData> samples;
  // Samples lie 3 seconds and 100 units apart, so the last of the 20 is at 57 seconds and 1900
  // units. The sample at 15 seconds also carries a roll flag.
  for (int i = 0; i < 20; ++i) {
    Game::TraceData s;
    s.pos = Engine::Vector3(0, 20, static_cast<float>(i) * 100.0f);
    s.time = static_cast<float>(i) * 3.0f;
    samples.push_back(s);
  }
  samples[5].flag = Game::TraceData::RollL;
  return samples;
}

std::string ServerFixture::Trace(const std::vector<Game::TraceData>& samples) {
  Game::Tracer::SampleList list(samples.begin(), samples.end());
  return Game::Tracer::Encode(list);
}

// The date grows with the score, so records with different scores also differ in date: score 900
// gives 63900000000900. Without a trace the record carries the one from Flight.
ServerJson ServerFixture::Record(const std::string& id, const std::string& name, int score,
                                 const std::string* trace) {
  return {{"id", id},
          {"name", name},
          {"score", score},
          {"player_id", 1},
          {"mission_id", 0},
          {"achieve", 10},
          {"date", 63900000000000LL + score},
          {"cost_lv", 2},
          {"vulcan_lv", 3},
          {"homing_lv", 1},
          {"shield_lv", 4},
          {"defeat", 12},
          {"good", 0},
          {"trace", trace ? *trace : Trace(Flight())}};
}

// The assertions only return from this function, so a caller has to check for a fatal failure
// itself. The thread starts last, and after an early return Stop finds nothing to join.
void InProcessServer::Start(const std::string& database_url) {
  ASSERT_TRUE(Server::Secrets::Init());
  Server::ServerConfig config;
  config.port = 0;
  config.database_url = database_url;
  config.signing_key = *Server::ParseSigningKey(ServerFixture::kKeyHex);
  config.assets = WT_SOURCE_DIR "/assets";
  config.threads = 4;
  config.pool_size = 1;
  std::string error;
  auto db = Server::OpenSqlDatabase(config.database_url, 1, error);
  ASSERT_TRUE(db) << error;
  auto store = std::make_unique<Server::Store>(std::move(db));
  store->Migrate();
  mServer = std::make_unique<Server::HttpServer>(std::move(config), std::move(store));
  ASSERT_TRUE(mServer->Bind());
  mServing = std::thread([this] { mServer->Serve(); });
}

void InProcessServer::Stop() {
  // Makes Stop harmless before Start and on a second call, which the destructor makes after an
  // explicit Stop.
  if (mServing.joinable()) {
    mServer->Stop();
    mServing.join();
  }
}

}  // namespace Testing
