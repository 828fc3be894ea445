/*
 * Serves the HTTP API: it creates accounts, trades their secrets for tokens, runs tree requests
 * for token holders and reports health and metrics. A request passes the per-address limiter, then
 * its route's handler, where Guard turns thrown refusals and database errors into JSON answers;
 * the logger comes last and feeds both the metrics and the log. Handlers run side by side on
 * httplib's worker threads, so the limiters, the metrics and the log queue take their own locks,
 * and hashing goes through a semaphore. The owner calls Bind, then Serve, which blocks until
 * another thread calls Stop.
 */
#include "server/http_server.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <semaphore>
#include <thread>
#include <unordered_map>

#include "server/credentials.h"
#include "server/record_rules.h"
#include "server/request_error.h"
#include "server/store.h"
#include "server/tree_api.h"

namespace Server {
namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr size_t kRequestsPerConnection = 1000;

// Token buckets by key (a client address or an account).
class RateLimiter {
 public:
  // `rate` is in tokens per second and `burst` is the most a bucket can hold, so it is also the
  // number of requests that can come at once after a quiet time.
  RateLimiter(double rate, double burst) : mRate(rate), mBurst(burst) {}

  bool Allow(const std::string& key) {
    const auto now = Clock::now();
    std::lock_guard lock(mMutex);
    // Clearing drops the busy buckets too, so clients that were being refused start again with a
    // full burst.
    if (mBuckets.size() > 100000) {
      mBuckets.clear();  // forgets idle clients rather than growing without end
    }
    // A new key starts with a full bucket. With rate 4 and burst 8, eight requests at once pass
    // and the ninth is refused; 0.25 s later 0.25 * 4 = 1 token is back and one more passes.
    auto [it, fresh] = mBuckets.try_emplace(key, Bucket{mBurst, now});
    Bucket& b = it->second;
    if (!fresh) {
      const double seconds = std::chrono::duration<double>(now - b.last).count();
      b.tokens = std::min(mBurst, b.tokens + seconds * mRate);
      b.last = now;
    }
    // A refused request costs no token, and the fraction gained so far stays in the bucket, so
    // retrying early does not delay the next token.
    if (b.tokens < 1) {
      return false;
    }
    b.tokens -= 1;
    return true;
  }

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  double mRate;
  double mBurst;
  std::mutex mMutex;
  std::unordered_map<std::string, Bucket> mBuckets;
};

// Prometheus counters and the latency histogram.
class Metrics {
 public:
  static constexpr double kBuckets[] = {0.001, 0.0025, 0.005, 0.01, 0.02, 0.05,
                                        0.1,   0.25,   0.5,   1,    2.5};

  // Called once for a logged request. `route` becomes a map key that is kept for the life of the
  // server, so it must come from a small set of names, as Route gives, and not from raw paths.
  void Observe(const std::string& route, int status, double seconds) {
    std::lock_guard lock(mMutex);
    ++mRequests[{route, status}];
    Histogram& h = mLatency[route];
    // Prometheus buckets are cumulative, so a request counts in each bucket whose limit it meets:
    // 0.03 s raises those from 0.05 to 2.5. One of 3 s raises none and shows up only in `count`,
    // which is printed as the +Inf bucket.
    for (size_t i = 0; i < std::size(kBuckets); ++i) {
      if (seconds <= kBuckets[i]) {
        ++h.counts[i];
      }
    }
    ++h.count;
    h.sum += seconds;
  }

  std::string Text(const PoolStats& pool) const {
    std::lock_guard lock(mMutex);
    std::string out =
        "# HELP wingtrace_requests_total Requests by route and status.\n"
        "# TYPE wingtrace_requests_total counter\n";
    for (const auto& [key, count] : mRequests) {
      out += "wingtrace_requests_total{route=\"" + key.first + "\",status=\"" +
             std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
    }
    out +=
        "# HELP wingtrace_request_duration_seconds Time to answer a request.\n"
        "# TYPE wingtrace_request_duration_seconds histogram\n";
    for (const auto& [route, h] : mLatency) {
      const std::string label = "route=\"" + route + "\"";
      for (size_t i = 0; i < std::size(kBuckets); ++i) {
        char le[32];
        // %g gives the short form of a limit, such as 0.0025 or 1, where std::to_string would
        // print six decimals. The text is part of the series' identity, so changing it starts new
        // series.
        std::snprintf(le, sizeof le, "%g", kBuckets[i]);
        out += "wingtrace_request_duration_seconds_bucket{" + label + ",le=\"" + le + "\"} " +
               std::to_string(h.counts[i]) + "\n";
      }
      out += "wingtrace_request_duration_seconds_bucket{" + label + ",le=\"+Inf\"} " +
             std::to_string(h.count) + "\n";
      out +=
          "wingtrace_request_duration_seconds_sum{" + label + "} " + std::to_string(h.sum) + "\n";
      out += "wingtrace_request_duration_seconds_count{" + label + "} " + std::to_string(h.count) +
             "\n";
    }
    out +=
        "# HELP wingtrace_db_pool_connections Database connections by state.\n"
        "# TYPE wingtrace_db_pool_connections gauge\n"
        "wingtrace_db_pool_connections{state=\"busy\"} " +
        std::to_string(pool.busy) +
        "\n"
        "wingtrace_db_pool_connections{state=\"size\"} " +
        std::to_string(pool.size) +
        "\n"
        "# HELP wingtrace_db_pool_waits_total Requests that waited for a connection.\n"
        "# TYPE wingtrace_db_pool_waits_total counter\n"
        "wingtrace_db_pool_waits_total " +
        std::to_string(pool.waits) +
        "\n"
        "# HELP wingtrace_db_pool_timeouts_total Requests that found no connection in time.\n"
        "# TYPE wingtrace_db_pool_timeouts_total counter\n"
        "wingtrace_db_pool_timeouts_total " +
        std::to_string(pool.timeouts) + "\n";
    return out;
  }

 private:
  struct Histogram {
    uint64_t counts[std::size(kBuckets)] = {};
    uint64_t count = 0;
    double sum = 0;
  };
  // Mutable so that Text, which is const, can lock it while requests are being counted.
  mutable std::mutex mMutex;
  std::map<std::pair<std::string, int>, uint64_t> mRequests;
  std::map<std::string, Histogram> mLatency;
};

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void SendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void SendError(httplib::Response& res, int status, const std::string& field,
               const std::string& message) {
  Json body = {{"error", message}};
  if (!field.empty()) {
    body["field"] = field;
  }
  SendJson(res, status, body);
}

// Writes log lines on a thread of its own, so that no request waits for standard error (a file
// whose pages are being written back, a full pipe to the journal). Lines still queued at exit
// are written then; past kMaxQueued a line is dropped and counted.
class LogWriter {
 public:
  // The writer and its thread start with the first line logged. As a function-local static it is
  // destroyed at normal exit, which is when the remaining lines are written.
  static LogWriter& Get() {
    static LogWriter writer;
    return writer;
  }

  void Write(std::string line) {
    {
      std::lock_guard lock(mMutex);
      if (mQueue.size() >= kMaxQueued) {
        ++mDropped;
        return;
      }
      mQueue.push_back(std::move(line));
    }
    // Notified after the lock is released, so the woken thread does not at once wait for the
    // mutex.
    mWake.notify_one();
  }

  // Run returns only when the queue is empty, so the join waits until the queued lines have been
  // written. The flag is set under the lock so that Run cannot miss it between testing its
  // condition and going to sleep.
  ~LogWriter() {
    {
      std::lock_guard lock(mMutex);
      mStopping = true;
    }
    mWake.notify_one();
    mThread.join();
  }

 private:
  static constexpr size_t kMaxQueued = 100000;

  LogWriter() : mThread([this] { Run(); }) {}

  void Run() {
    std::vector<std::string> batch;
    std::unique_lock lock(mMutex);
    for (;;) {
      mWake.wait(lock, [&] { return mStopping || !mQueue.empty(); });
      if (mQueue.empty()) {
        return;  // stopping, and everything is written
      }
      // `batch` is empty here, so the swap empties the queue in constant time, and the two vectors
      // keep reusing their storage. The lock is then released for the slow output, and requests
      // can go on queueing meanwhile.
      batch.swap(mQueue);
      // Taken and reset under the same lock as the batch, so a dropped line is reported once.
      const uint64_t dropped = std::exchange(mDropped, 0);
      lock.unlock();
      for (const std::string& line : batch) {
        std::fputs(line.c_str(), stderr);
      }
      if (dropped > 0) {
        std::fprintf(stderr,
                     "{\"level\":\"warning\",\"msg\":\"log lines dropped\",\"count\":%llu}\n",
                     static_cast<unsigned long long>(dropped));
      }
      std::fflush(stderr);
      batch.clear();
      lock.lock();
    }
  }

  std::mutex mMutex;
  std::condition_variable mWake;
  std::vector<std::string> mQueue;
  uint64_t mDropped = 0;
  bool mStopping = false;
  std::thread mThread;  // last: starts once the members above exist
};

}  // namespace

void LogLine(const char* level, const std::string& message, const std::string& fields_json) {
  // Text that does not parse to an object counts as no fields; the line itself is still logged.
  Json line = Json::parse(fields_json, nullptr, false);
  if (!line.is_object()) {
    line = Json::object();
  }
  const auto now = std::chrono::system_clock::now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  Json out = {{"ts", ms / 1000.0}, {"level", level}, {"msg", message}};
  // The fields go in last, so one named "ts", "level" or "msg" replaces the standard value.
  out.update(line);
  // Client data may hold invalid UTF-8, on which dump() throws by default; `replace` substitutes
  // those bytes instead, so logging a request does not fail over them.
  LogWriter::Get().Write(out.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
}

// Members are initialized in the order they are declared, not in the order of the constructor's
// list. `config`, `store` and `rules` must therefore stay above the signer, the tree service and
// the limiters, which are built from them. The address and account limiters hold two seconds'
// worth of requests. The hourly allowance is turned into tokens per second: 36 accounts an hour
// give 0.01, one every 100 s, after a first burst of 36.
struct HttpServer::Impl {
  Impl(ServerConfig c, std::unique_ptr<Store> s, RecordRules r)
      : config(std::move(c)),
        store(std::move(s)),
        rules(r),
        signer(config.signing_key),
        tree(*store, rules, config.good_per_hour),
        by_address(config.address_rate, config.address_rate * 2),
        by_account(config.account_rate, config.account_rate * 2),
        accounts_by_address(config.accounts_per_address_hour / 3600.0,
                            config.accounts_per_address_hour) {}

  ServerConfig config;
  std::unique_ptr<Store> store;
  RecordRules rules;
  TokenSigner signer;
  TreeService tree;
  RateLimiter by_address;
  RateLimiter by_account;
  RateLimiter accounts_by_address;
  Metrics metrics;
  // Argon2 takes 64 MiB a hash: a few at once.
  std::counting_semaphore<2> hashing{2};
  httplib::Server http;
  int port = 0;
  std::atomic<bool> serving{false};
  std::atomic<bool> stopping{false};

  // The caller of a request from its bearer token; nothing (and a 401 sent) otherwise.
  std::optional<Caller> Authenticate(const httplib::Request& req, httplib::Response& res) {
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (header.rfind(prefix, 0) != 0) {
      SendError(res, 401, "token", "sign in first: no bearer token");
      return std::nullopt;
    }
    const auto claims = signer.Verify(header.substr(prefix.size()), NowSeconds());
    if (!claims) {
      SendError(res, 401, "token", "the token is invalid or expired");
      return std::nullopt;
    }
    // Charged only once the token has been verified, so requests with a forged token cannot use up
    // the allowance of the account they name.
    if (!by_account.Allow(claims->account)) {
      SendError(res, 429, "", "too many requests from this account");
      return std::nullopt;
    }
    return Caller{claims->account, claims->admin};
  }

  // Runs `body`, turning refusals and database failures into their answers.
  template <class F>
  void Guard(httplib::Response& res, F&& body) {
    // Other exceptions pass through to the exception handler installed in Setup, which answers
    // 500.
    try {
      body();
    } catch (const RequestError& e) {
      SendError(res, e.Status(), e.Field(), e.what());
    } catch (const SqlError& e) {
      LogLine("error", "database", Json{{"error", e.what()}}.dump());
      if (e.Unavailable()) {
        SendError(res, 503, "", "the database is unavailable; try again later");
      } else {
        SendError(res, 500, "", "the database refused the request");
      }
    }
  }

  void CreateAccount(const httplib::Request& req, httplib::Response& res) {
    // Spent before the costly hash, and not given back if creating the account then fails.
    if (!accounts_by_address.Allow(req.remote_addr)) {
      SendError(res, 429, "", "too many new accounts from this address");
      return;
    }
    Guard(res, [&] {
      const std::string uid = Secrets::RandomHex(16);
      const std::string secret = Secrets::RandomHex(32);
      hashing.acquire();
      const auto hash = Secrets::Hash(secret);
      // Released before the failure is thrown below; throwing first would lose one of the two
      // slots for good.
      hashing.release();
      if (!hash) {
        throw RequestError(503, "", "the server is short of memory; try again later");
      }
      store->CreateAccount(uid, *hash);
      // The only time the secret is sent: the store is given just its hash, so a client that loses
      // it cannot get it back.
      SendJson(res, 201, {{"uid", uid}, {"secret", secret}});
    });
  }

  void IssueToken(const httplib::Request& req, httplib::Response& res) {
    Guard(res, [&] {
      const Json body = Json::parse(req.body, nullptr, false);
      if (!body.is_object() || !body.contains("uid") || !body["uid"].is_string() ||
          !body.contains("secret") || !body["secret"].is_string()) {
        throw RequestError(400, "body", "the body is {\"uid\": text, \"secret\": text}");
      }
      const std::string uid = body["uid"];
      const std::string secret = body["secret"];
      // Bounds the input before the store and the hash see it. RandomHex makes a uid of 32 and a
      // secret of 64 characters, so accounts created here stay well below the limits.
      if (uid.size() > 64 || secret.size() > 256) {
        throw RequestError(401, "secret", "unknown account or wrong secret");
      }
      // Looked up before a hashing slot is taken, so a slow database does not hold up other
      // requests that need one.
      const auto hash = store->SecretHash(uid);
      hashing.acquire();
      const bool match = hash && Secrets::Matches(*hash, secret);
      hashing.release();
      if (!match) {
        throw RequestError(401, "secret", "unknown account or wrong secret");
      }
      // The admin right is written into the token, and later requests read it from there. A change
      // to config.admins therefore shows only in tokens issued afterwards.
      const bool admin = config.admins.count(uid) > 0;
      const std::string token = signer.Issue({uid, admin, NowSeconds() + config.token_ttl_seconds});
      SendJson(res, 200,
               {{"token", token}, {"expires_in", config.token_ttl_seconds}, {"admin", admin}});
    });
  }

  void Tree(const httplib::Request& req, httplib::Response& res) {
    // Stays outside Guard: on failure Authenticate has already filled in the answer, and nothing
    // more may be written.
    const auto caller = Authenticate(req, res);
    if (!caller) {
      return;
    }
    Guard(res, [&] {
      // Only JSON bodies: a form body would be read as parameters.
      if ((req.method == "PUT" || req.method == "POST") &&
          req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
        throw RequestError(415, "content-type", "bodies are application/json");
      }
      // The route's capture group, that is, what follows "/v1/tree/".
      const std::string path = req.matches[1];
      const TreeRequest request = ParseTreeRequest(req.method, path, req.params, req.body);
      res.status = 200;
      res.set_content(tree.Run(request, *caller), "application/json");
    });
  }

  // Folds a request into one of a few labels, so that metrics and logs do not get a new series for
  // each record. "/v1/tree/a" is a list, "/v1/tree/a/b" a record and "/v1/tree/a/b/c" a field;
  // paths under "GoodList/" are told apart first, whatever their depth.
  static std::string Route(const httplib::Request& req) {
    if (req.path.rfind("/v1/tree/", 0) == 0) {
      // 9 is the length of "/v1/tree/"; the two must change together.
      const std::string rest = req.path.substr(9);
      const size_t slashes = std::count(rest.begin(), rest.end(), '/');
      const std::string kind = rest.rfind("GoodList/", 0) == 0 ? "good"
                               : slashes == 0                  ? "list"
                               : slashes == 1                  ? "record"
                                                               : "field";
      return req.method + " /v1/tree/" + kind;
    }
    for (const char* known : {"/v1/accounts", "/v1/token", "/healthz", "/readyz", "/metrics"}) {
      if (req.path == known) {
        return req.method + " " + known;
      }
    }
    return "other";
  }

  void Setup() {
    // httplib calls this when it starts listening, and it owns and deletes the pool it gets.
    http.new_task_queue = [threads = config.threads] { return new httplib::ThreadPool(threads); };
    http.set_payload_max_length(config.max_body_bytes);
    http.set_read_timeout(config.io_timeout_seconds, 0);
    http.set_write_timeout(config.io_timeout_seconds, 0);
    http.set_keep_alive_timeout(config.io_timeout_seconds);
    // httplib closes a connection after 5 requests by default: a busy client would connect
    // again every few milliseconds, and each new connection waits for the accepting thread
    // and a free worker.
    http.set_keep_alive_max_count(kRequestsPerConnection);
    // An answer goes out as two writes (head, body): with Nagle's algorithm the body waits for
    // the client's delayed acknowledgement of the head, about 40 ms on Linux.
    http.set_tcp_nodelay(true);

    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      // Set ahead of the limiter, so that refused requests are timed as well.
      tStart = Clock::now();
      if (!by_address.Allow(req.remote_addr)) {
        SendError(res, 429, "", "too many requests from this address");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    // Does not touch the database, unlike /readyz: during a database outage the process still
    // reports itself alive but not ready.
    http.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
      SendJson(res, 200, {{"status", "ok"}});
    });
    http.Get("/readyz", [this](const httplib::Request&, httplib::Response& res) {
      const bool ready = store->Database().Ping();
      SendJson(res, ready ? 200 : 503, {{"ready", ready}});
    });
    http.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(metrics.Text(store->Database().Stats()), "text/plain; version=0.0.4");
    });
    http.Post("/v1/accounts", [this](const auto& req, auto& res) { CreateAccount(req, res); });
    http.Post("/v1/token", [this](const auto& req, auto& res) { IssueToken(req, res); });
    const auto tree_handler = [this](const httplib::Request& req, httplib::Response& res) {
      Tree(req, res);
    };
    http.Get("/v1/tree/(.*)", tree_handler);
    http.Put("/v1/tree/(.*)", tree_handler);
    http.Delete("/v1/tree/(.*)", tree_handler);
    http.Post("/v1/tree/(.*)", tree_handler);
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      // httplib calls this for any error status, including those the handlers set themselves.
      // Their JSON body is kept; only the bare errors httplib raises get a text here.
      if (res.body.empty()) {
        const int status = res.status;
        SendError(res, status, status == 413 ? "body" : "",
                  status == 413   ? "the request is too large"
                  : status == 404 ? "no such route"
                                  : "the request was refused");
      }
    });
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
          std::string what = "unknown";
          try {
            std::rethrow_exception(ep);
          } catch (const std::exception& e) {
            what = e.what();
          } catch (...) {
          }
          // The exception's text goes to the log alone; the client gets a fixed message.
          LogLine("error", "request failed", Json{{"error", what}}.dump());
          SendError(res, 500, "", "internal error");
        });
    // Neither headers nor bodies are logged: they carry tokens and secrets.
    http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      // Requests refused before routing (too large, unreadable) count as instant.
      const double seconds = tStart == Clock::time_point{}
                                 ? 0.0
                                 : std::chrono::duration<double>(Clock::now() - tStart).count();
      // Worker threads are reused, so the time is cleared here. Otherwise a later request refused
      // before routing would be measured from the start of this one.
      tStart = {};
      const std::string route = Route(req);
      metrics.Observe(route, res.status, seconds);
      LogLine(res.status >= 500 ? "error" : "info", "request",
              Json{{"route", route},
                   {"status", res.status},
                   {"ms", seconds * 1000},
                   {"addr", req.remote_addr},
                   {"bytes_in", req.body.size()}}
                  .dump());
    });
  }

  // When the request under way on this thread reached routing.
  static thread_local Clock::time_point tStart;
};

// One value per thread is enough because httplib routes, answers and logs a request on the same
// worker thread.
thread_local Clock::time_point HttpServer::Impl::tStart;

HttpServer::HttpServer(ServerConfig config, std::unique_ptr<Store> store) {
  std::string error;
  // Must come before `config` is moved into Impl below. Limits that cannot be loaded make the
  // constructor throw, so no server exists without its record rules.
  auto limits = LoadRecordLimits(config.assets, error);
  if (!limits) {
    throw std::runtime_error(error);
  }
  mImpl = std::make_unique<Impl>(std::move(config), std::move(store), RecordRules(*limits));
  mImpl->Setup();
}

// Defined here because the unique_ptr can only delete Impl where its definition is known.
HttpServer::~HttpServer() = default;

bool HttpServer::Bind() {
  // Port 0 lets the system pick a free port, which Port() then reports; httplib returns a negative
  // number if that fails.
  if (mImpl->config.port == 0) {
    mImpl->port = mImpl->http.bind_to_any_port(mImpl->config.host);
    return mImpl->port > 0;
  }
  mImpl->port = mImpl->config.port;
  return mImpl->http.bind_to_port(mImpl->config.host, mImpl->config.port);
}

int HttpServer::Port() const {
  return mImpl->port;
}

void HttpServer::Serve() {
  // Serve sets `serving` and then reads `stopping`, while Stop sets `stopping` and then reads
  // `serving`. In whatever way the two threads interleave, at least one sees the other's flag:
  // either listening is skipped here, or Stop waits for it to begin. Swapping the two steps on
  // either side would break this.
  mImpl->serving = true;
  if (!mImpl->stopping) {
    mImpl->http.listen_after_bind();
  }
  mImpl->serving = false;
}

void HttpServer::Stop() {
  // A stop that comes before serving began waits for it, so it is not lost.
  mImpl->stopping = true;
  // Also ends when `serving` turns false, so Stop does not hang if listening was skipped or has
  // already ended.
  while (mImpl->serving && !mImpl->http.is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  mImpl->http.stop();
}

}  // namespace Server
