#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Server {

struct ServerConfig {
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string database_url;
  std::string signing_key;  // raw key bytes; empty with `dev` until generated
  bool dev = false;
  std::set<std::string> admins;  // accounts whose tokens carry administrator rights
  std::filesystem::path assets;
  int token_ttl_seconds = 900;
  size_t max_body_bytes = 96 * 1024;
  int io_timeout_seconds = 5;
  int threads = 16;
  int pool_size = 8;
  double address_rate = 200;  // requests per second and address (burst: twice that)
  double account_rate = 50;   // requests per second and account
  int accounts_per_address_hour = 20;
  int good_per_hour = 10;  // good marks from one account to one record
};

// Reads the command line, then the environment for what it leaves out
// (WINGTRACE_LISTEN, WINGTRACE_DATABASE_URL, WINGTRACE_SIGNING_KEY_FILE,
// WINGTRACE_ADMINS). Nothing, with the reason (or the help text) in
// `message`, when the server cannot start from them.
std::optional<ServerConfig> ParseServerConfig(const std::vector<std::string>& args,
                                              const std::function<const char*(const char*)>& env,
                                              std::string& message, bool& help);

}  // namespace Server
