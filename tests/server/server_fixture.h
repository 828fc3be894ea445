#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/http_server.h"
#include "server/sql.h"
#include "ships/tracer.h"

namespace Testing {

using ServerJson = nlohmann::ordered_json;

// The databases a server test runs on: a SQLite file always, PostgreSQL when
// WT_TEST_POSTGRES_URL names a database the test may empty.
std::vector<std::string> ServerBackends();
std::string PostgresUrl();

// A free loopback port (free when asked).
int FreePort();

// One wingtrace-server process on a free port, its log in a file; killed at
// the end unless signalled before.
class ServerProcess {
 public:
  ServerProcess(const std::vector<std::string>& args, const std::filesystem::path& log);
  ~ServerProcess();
  int Port() const { return mPort; }
  bool WaitReady();
  // Sends `signal` and returns the exit status (-1 when killed by a signal).
  int Signal(int signal);

 private:
  pid_t mPid = -1;
  int mPort;
};

// A server in this process on a free loopback port and a SQLite file, for the
// game's side of the conversation (its HTTP backend). `Start` asserts.
class InProcessServer {
 public:
  ~InProcessServer() { Stop(); }
  void Start(const std::string& database_url);
  void Stop();
  int Port() const { return mServer->Port(); }
  // What the game's HTTP backend is given.
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(Port()); }

 private:
  std::unique_ptr<Server::HttpServer> mServer;
  std::thread mServing;
};

// One account's credential and token.
struct TestAccount {
  std::string uid;
  std::string secret;
  std::string token;
};

// A running server on a fresh database, reached over loopback.
class ServerFixture : public ::testing::TestWithParam<std::string> {
 public:
  static constexpr const char* kKeyHex =
      "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

  void SetUp() override;
  void TearDown() override;

  // The database URL of this test (a new SQLite file, or the emptied PostgreSQL database).
  std::string DatabaseUrl() const { return mUrl; }
  Server::ServerConfig Config() const;
  // Starts another server on the same database; its port.
  int StartServer(Server::ServerConfig config);
  int Port() const { return mPorts.front(); }

  TestAccount NewAccount(int port = 0);
  httplib::Result Call(const std::string& method, const std::string& path, const std::string& token,
                       const std::string& body = "", int port = 0);
  // Every table's rows as text, to show that a refused request changed nothing.
  std::string StoreFingerprint();

  // A valid record for `id`; a plausible three-sample flight unless `trace` is given.
  static ServerJson Record(const std::string& id, const std::string& name, int score,
                           const std::string* trace = nullptr);
  static std::string Trace(const std::vector<Game::TraceData>& samples);
  static std::vector<Game::TraceData> Flight();

 private:
  std::filesystem::path mDir;
  std::string mUrl;
  std::vector<std::unique_ptr<Server::HttpServer>> mServers;
  std::vector<std::thread> mThreads;
  std::vector<int> mPorts;
};

}  // namespace Testing
