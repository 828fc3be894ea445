// The server as deployed: its command line, signals, a kill in the middle of
// writes, and a database that cannot be reached.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "server/credentials.h"
#include "server/server_config.h"
#include "server/store.h"
#include "server_fixture.h"

namespace Testing {
namespace {

// Runs the server in two ways, as a child process given a command line and as an HttpServer object
// inside the test, and checks it over loopback connections. The fixture gives each test a fresh
// directory for database, key and log. Child servers are asked for their port after WaitReady
// succeeds; in-process ones serve on a thread of their own, which is ended by Stop and then
// joined. The last test starts no server and feeds the configuration parser from a table.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ServerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    mDir = std::filesystem::temp_directory_path() / ("wt_server_proc_" + std::to_string(random()));
    std::filesystem::create_directories(mDir);
    std::ofstream(mDir / "key") << ServerFixture::kKeyHex << "\n";
  }
  void TearDown() override { std::filesystem::remove_all(mDir); }
  // Each call names the same database and key, so a second server in one test opens what the first
  // one left behind and accepts its tokens.
  std::vector<std::string> Args() const {
    return {"--database",         "sqlite:" + (mDir / "ranking.db").string(),
            "--signing-key-file", (mDir / "key").string(),
            "--assets",           WT_SOURCE_DIR "/assets"};
  }
  // Port 0 lets the system pick a free port, so the real one is known only after Bind. The key is
  // exactly 32 bytes, the least the command line accepts.
  static Server::ServerConfig LocalConfig(const std::string& database_url) {
    Server::ServerConfig config;
    config.database_url = database_url;
    config.port = 0;
    config.signing_key = std::string(32, 'k');
    config.assets = WT_SOURCE_DIR "/assets";
    return config;
  }
  // A server in this process, bound to a free port; nothing when it cannot start.
  static std::unique_ptr<Server::HttpServer> LocalServer(const Server::ServerConfig& config) {
    std::string error;
    auto db = Server::OpenSqlDatabase(config.database_url, 1, error);
    if (!db) {
      ADD_FAILURE() << error;
      return nullptr;
    }
    auto server = std::make_unique<Server::HttpServer>(
        config, std::make_unique<Server::Store>(std::move(db)));
    return server->Bind() ? std::move(server) : nullptr;
  }
  std::filesystem::path mDir;
};

TEST_F(ServerProcessTest, AcknowledgedWritesSurviveAKillAndTermStopsCleanly) {
  std::string token;
  std::string uid;
  std::vector<std::string> acknowledged;
  {
    ServerProcess server(Args(), mDir / "log");
    ASSERT_TRUE(server.WaitReady()) << ReadFile(mDir / "log");
    httplib::Client client("127.0.0.1", server.Port());
    auto created = client.Post("/v1/accounts", "{}", "application/json");
    ASSERT_TRUE(created && created->status == 201);
    const auto account = ServerJson::parse(created->body);
    uid = account["uid"];
    auto issued = client.Post("/v1/token", account.dump(), "application/json");
    ASSERT_TRUE(issued && issued->status == 200);
    token = ServerJson::parse(issued->body)["token"];
    const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
    // A writer keeps writing while the server is killed under it.
    std::atomic<int> count{0};
    std::atomic<bool> stopped{false};
    // The writer has a client of its own, and until the join it alone touches acknowledged; the
    // main thread watches the two atomics instead.
    std::thread writer([&] {
      httplib::Client c("127.0.0.1", server.Port());
      for (int i = 0; i < 100000; ++i) {
        const std::string id = "k" + std::to_string(i);
        auto res = c.Put("/v1/tree/ranking0/" + id, auth,
                         ServerFixture::Record(id, "Kill", i).dump(), "application/json");
        // No answer means the connection was lost. The write may still have been stored, so its id
        // is left out: the test claims that an acknowledged write is kept, not that an
        // unacknowledged one is missing.
        if (!res) {
          break;
        }
        if (res->status == 200) {
          acknowledged.push_back(id);  // read only after the join
          ++count;
        }
      }
      stopped = true;
    });
    // Waits for 50 acknowledged writes, at most about 10 s (2000 waits of 5 ms), and gives up
    // early once the writer has ended.
    for (int wait = 0; count < 50 && !stopped && wait < 2000; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The kill comes before the join because the writer goes on for up to 100000 writes unless the
    // server stops answering.
    EXPECT_EQ(server.Signal(SIGKILL), -1);
    writer.join();
  }
  ASSERT_GE(acknowledged.size(), 50u);

  ServerProcess server(Args(), mDir / "log2");
  ASSERT_TRUE(server.WaitReady()) << ReadFile(mDir / "log2");
  httplib::Client client("127.0.0.1", server.Port());
  const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  for (const std::string& id : acknowledged) {
    auto res = client.Get("/v1/tree/ranking0/" + id, auth);
    ASSERT_TRUE(res && res->status == 200);
    ASSERT_EQ(ServerJson::parse(res->body)["value"]["id"], id);
  }
  EXPECT_EQ(server.Signal(SIGTERM), 0);
  const std::string log = ReadFile(mDir / "log2");
  EXPECT_NE(log.find("shutting down"), std::string::npos) << log;
  EXPECT_NE(log.find("\"stopped\""), std::string::npos) << log;
  // Tokens and secrets never reach the log.
  EXPECT_EQ(log.find(token.substr(token.find('.') + 1)), std::string::npos);
  // The first server issued the token, so its log is searched too. What is looked for is the text
  // after the first dot; without a dot, npos + 1 wraps to 0 and the whole token is looked for.
  EXPECT_EQ(ReadFile(mDir / "log").find(token.substr(token.find('.') + 1)), std::string::npos);
}

TEST_F(ServerProcessTest, AnUnreachableDatabaseAnswers503AndReadyzFalse) {
  // A port nothing listens on: PostgreSQL refused at once.
  const Server::ServerConfig config =
      LocalConfig("postgresql://127.0.0.1:" + std::to_string(FreePort()) + "/x?connect_timeout=2");
  const auto server = LocalServer(config);
  ASSERT_TRUE(server);
  std::thread serve([&] { server->Serve(); });
  httplib::Client client("127.0.0.1", server->Port());
  EXPECT_EQ(client.Get("/healthz")->status, 200);
  EXPECT_EQ(client.Get("/readyz")->status, 503);
  EXPECT_EQ(client.Post("/v1/accounts", "{}", "application/json")->status, 503);
  // No account can be made without the database, so the test signs a token itself with the
  // server's key.
  const Server::TokenSigner signer(config.signing_key);
  const httplib::Headers auth = {
      {"Authorization", "Bearer " + signer.Issue({"u", false, time(nullptr) + 60})}};
  auto res = client.Get("/v1/tree/ranking0?orderBy=score&limitToLast=5", auth);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  // A request is counted once its answer has been sent.
  const std::string counted =
      "wingtrace_requests_total{route=\"GET /v1/tree/list\",status=\"503\"} 1";
  std::string metrics;
  // Polls for up to about 1 s. The polling requests go to another route and so leave the awaited
  // count at 1.
  for (int i = 0; i < 200 && metrics.find(counted) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    metrics = client.Get("/metrics")->body;
  }
  EXPECT_NE(metrics.find(counted), std::string::npos) << metrics;
  // Serve holds its thread until Stop, so the join must come second.
  server->Stop();
  serve.join();
}

// A raw socket is used because a client library could open a new connection unseen, and the test
// would then pass without keep-alive.
TEST_F(ServerProcessTest, AKeptAliveConnectionCarriesManyRequests) {
  const auto server = LocalServer(LocalConfig("sqlite:" + (mDir / "ranking.db").string()));
  ASSERT_TRUE(server);
  std::thread serve([&] { server->Serve(); });

  // One socket, requests one after another: every answer keeps the connection open.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  timeval guard{30, 0};  // a broken server fails the test instead of hanging it
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server->Port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::string pending;
  int answered = 0;
  for (int i = 0; i < 50; ++i) {
    // MSG_NOSIGNAL turns a send on a closed connection into an error; otherwise SIGPIPE would end
    // the whole test program.
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()))
        << "request " << i;
    size_t head_end = std::string::npos;
    size_t length = 0;
    // One recv may bring only part of an answer, so reading goes on until the head and the whole
    // body are in pending. With the blank line found at 100 and a length of 15, that takes 119
    // bytes.
    for (;;) {
      head_end = pending.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const size_t at = pending.find("Content-Length: ");
        // A missing header gives npos, which is not below head_end, so the length is 0; a match
        // inside the body is ruled out the same way. 16 is the length of the searched text.
        length = at < head_end ? std::stoul(pending.substr(at + 16)) : 0;
        if (pending.size() >= head_end + 4 + length) {
          break;
        }
      }
      char buffer[4096];
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      ASSERT_GT(got, 0) << "the connection ended after " << answered << " answers";
      pending.append(buffer, static_cast<size_t>(got));
    }
    const std::string head = pending.substr(0, head_end);
    EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
    EXPECT_EQ(head.find("Connection: close"), std::string::npos) << "answer " << i;
    pending.erase(0, head_end + 4 + length);
    ++answered;
  }
  EXPECT_EQ(answered, 50);
  close(fd);
  server->Stop();
  serve.join();
}

TEST_F(ServerProcessTest, RequestsGoOnWhileNothingReadsTheLog) {
  // The log is a pipe nobody reads: it is full after a few hundred lines.
  const std::filesystem::path fifo = mDir / "log.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader is opened first and without blocking, since opening a pipe for writing waits for a
  // reader. It stays open to the end, or writes would fail instead of filling the pipe.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::vector<std::string> args = Args();
  args.insert(args.end(), {"--rate-address", "1000000"});
  ServerProcess server(args, fifo);
  ASSERT_TRUE(server.WaitReady());
  httplib::Client client("127.0.0.1", server.Port());
  client.set_read_timeout(30, 0);  // a blocked server fails the test instead of hanging it
  int answered = 0;
  for (int i = 0; i < 2000; ++i) {
    const auto res = client.Get("/healthz");
    if (!res || res->status != 200) {
      ADD_FAILURE() << "request " << i << ": "
                    << (res ? std::to_string(res->status) : httplib::to_string(res.error()));
      // Stops at the first failure, as each further request could wait the full 30 s.
      break;
    }
    ++answered;
  }
  EXPECT_EQ(answered, 2000);
  EXPECT_EQ(server.Signal(SIGKILL), -1);
  close(reader);
}

TEST(ServerConfigTest, CommandLineAndEnvironment) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool starts;
    const char* listen;   // host:port when it starts
    const char* message;  // part of the refusal
  };
  // In the last row the database is missing too, yet the unknown option must be the one reported.
  // /dev/null reads as an empty key file.
  const std::vector<Case> cases = {
      {"from the environment",
       {"--dev"},
       {{"WINGTRACE_LISTEN", "0.0.0.0:9000"}, {"WINGTRACE_DATABASE_URL", "sqlite:/tmp/x"}},
       true,
       "0.0.0.0:9000",
       ""},
      {"command line over environment",
       {"--dev", "--listen", "127.0.0.1:81", "--database", "sqlite:a"},
       {{"WINGTRACE_LISTEN", "0.0.0.0:9000"}},
       true,
       "127.0.0.1:81",
       ""},
      {"no key and no --dev", {"--database", "sqlite:a"}, {}, false, "", "no signing key"},
      {"key too short",
       {"--database", "sqlite:a", "--signing-key-file", "/dev/null"},
       {},
       false,
       "",
       "at least 32 bytes"},
      {"no database", {"--dev"}, {}, false, "", "no database"},
      {"bad listen",
       {"--dev", "--database", "sqlite:a", "--listen", "nowhere"},
       {},
       false,
       "",
       "HOST:PORT"},
      {"unknown option", {"--dev", "--frobnicate"}, {}, false, "", "unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    bool help = false;
    const auto config = Server::ParseServerConfig(
        c.args,
        [&](const char* name) -> const char* {
          // An unset variable is null, as with getenv. The returned pointer points into the table
          // row, which outlives the parse.
          const auto it = c.env.find(name);
          return it == c.env.end() ? nullptr : it->second.c_str();
        },
        message, help);
    ASSERT_EQ(config.has_value(), c.starts) << message;
    if (config) {
      EXPECT_EQ(config->host + ":" + std::to_string(config->port), c.listen);
      EXPECT_TRUE(config->dev);
      EXPECT_TRUE(config->signing_key.empty());
    } else {
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace Testing
