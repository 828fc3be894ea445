#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "server/server_config.h"

namespace Server {

class Store;

// The ranking server's HTTP side: accounts and tokens, the tree under
// /v1/tree/, health, readiness and metrics, with request limits, rate
// limits and one JSON log line per request.
class HttpServer {
 public:
  HttpServer(ServerConfig config, std::unique_ptr<Store> store);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listening socket (port 0: any free port); false when it cannot.
  bool Bind();
  int Port() const;
  // Serves until Stop(); requests under way finish first.
  void Serve();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

// One structured log line on standard error: {"ts", "level", "msg", ...fields}. A thread of its
// own writes it (lines still queued at exit are written then).
void LogLine(const char* level, const std::string& message, const std::string& fields_json = "{}");

}  // namespace Server
