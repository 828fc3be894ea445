// wingtrace-server: the shared ranking for many players (see docs/deployment.md).
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/credentials.h"
#include "server/http_server.h"
#include "server/store.h"

#ifndef WT_INSTALLED_ASSET_DIR
#define WT_INSTALLED_ASSET_DIR ""
#endif

namespace {

// The tables that plausibility checks read: the installed ones, else the source tree's.
std::filesystem::path DefaultAssets() {
  // This is null when the variable is unset, so the loop tests each pointer before building a path
  // from it. The first directory that holds PlayerData.json wins, with the environment ahead of
  // the built-in paths.
  const char* env = std::getenv("WT_ASSET_DIR");
  for (const char* dir : {env, WT_INSTALLED_ASSET_DIR, WT_ASSET_DIR}) {
    if (dir && *dir && std::filesystem::exists(std::filesystem::path(dir) / "PlayerData.json")) {
      return dir;
    }
  }
  // Returned without the check: with no match the caller still gets a path, and missing tables
  // show only when something reads them.
  return WT_ASSET_DIR;
}

std::string RedactedUrl(const std::string& url) {
  const size_t at = url.find('@');
  const size_t scheme = url.find("://");
  if (at == std::string::npos || scheme == std::string::npos || at < scheme) {
    return url;
  }
  return url.substr(0, scheme + 3) + "***" + url.substr(at);
}

}  // namespace

int main(int argc, char** argv) {
  using Server::LogLine;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string message;
  bool help = false;
  auto config = Server::ParseServerConfig(
      args, [](const char* name) { return std::getenv(name); }, message, help);
  // Reading message.back() needs a non-empty message; ParseServerConfig sets one on every path
  // that returns nothing.
  if (!config) {
    (help ? std::cout : std::cerr) << message << (message.back() == '\n' ? "" : "\n");
    return help ? 0 : 2;
  }
  if (!Server::Secrets::Init()) {
    LogLine("error", "libsodium cannot start");
    return 1;
  }
  // The parser accepts a missing key file only with --dev. This comes after Secrets::Init()
  // because the random key is drawn through Secrets.
  if (config->signing_key.empty()) {
    const std::string hex = Server::Secrets::RandomHex(Server::TokenSigner::kMinKeyBytes);
    config->signing_key = *Server::ParseSigningKey(hex);
    LogLine("warning",
            "--dev: tokens are signed with a throwaway key made at start; they stop working "
            "when this process ends and no other server accepts them");
  }
  if (config->assets.empty()) {
    config->assets = DefaultAssets();
  }

  // SIGTERM and SIGINT are taken by one thread, so the others never see them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // A new thread inherits the mask of its creator, so this must come before the server and the
  // waiter thread are made. sigwait() also needs the signals blocked.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a connection the peer has closed then fails with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  std::string error;
  auto database = Server::OpenSqlDatabase(config->database_url, config->pool_size, error);
  if (!database) {
    LogLine("error", error);
    return 2;
  }
  auto store = std::make_unique<Server::Store>(std::move(database));
  // Both steps finish before Bind(), so no request arrives while they run.
  try {
    store->Migrate();
    if (const int filled = store->FillBriefs(); filled > 0) {
      LogLine("info", "listing forms written for " + std::to_string(filled) + " records");
    }
  } catch (const std::exception& e) {
    LogLine("error", "cannot prepare the database", nlohmann::json{{"error", e.what()}}.dump());
    return 1;
  }
  const std::string database_name = RedactedUrl(config->database_url);
  std::unique_ptr<Server::HttpServer> server;
  try {
    server = std::make_unique<Server::HttpServer>(*config, std::move(store));
  } catch (const std::exception& e) {
    LogLine("error", e.what());
    return 2;
  }
  if (!server->Bind()) {
    LogLine("error", "cannot listen on " + config->host + ":" + std::to_string(config->port));
    return 1;
  }
  LogLine("info", "serving",
          nlohmann::json{{"listen", config->host + ":" + std::to_string(server->Port())},
                         {"database", database_name}}
              .dump());
  std::atomic<bool> signalled{false};
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&signals, &signal);
    // Set before Stop(), so that main sees it once Serve() returns because of that call.
    signalled = true;
    LogLine("info", "shutting down: requests under way finish first",
            nlohmann::json{{"signal", signal}}.dump());
    server->Stop();
  });
  server->Serve();
  if (!signalled) {
    // Without this, join() would wait forever on a thread still inside sigwait().
    kill(getpid(), SIGTERM);  // wakes the waiting thread when serving ended on its own
  }
  waiter.join();
  LogLine("info", "stopped");
  return 0;
}
