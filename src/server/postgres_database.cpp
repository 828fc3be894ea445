/*
 * Runs SQL on PostgreSQL through a bounded pool of libpq connections. Transaction, Query and Ping
 * each take a connection with Acquire, use it and hand it back with Release, on failure too.
 * Statements pass through a session object that prepares each SQL text once per connection and
 * reuses it by name. One mutex guards the idle list and the counters, but connecting and running
 * statements happen outside it. Failures of the database surface as SqlError, which also tells
 * whether the connection was lost.
 */
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "server/sql.h"

namespace Server {
namespace {

// How long a request waits for a free connection, and how long one statement may run.
constexpr auto kAcquireTimeout = std::chrono::seconds(2);
// PostgreSQL reads a bare number here as milliseconds, so a statement is cancelled after 5
// seconds. The setting belongs to the session, so sending it once per connection is enough.
constexpr const char* kSessionSetup = "SET statement_timeout = 5000";

struct ConnectionCloser {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};

struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

// Looks statements up by their text without copying it.
struct TextHash {
  using is_transparent = void;
  // The standard gives a string and a string_view of equal text the same hash, which lets find()
  // take a view against std::string keys.
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A connection of the pool and the statements prepared on it (by text: the server's statements
// are a fixed set, so each is parsed and planned once per connection).
struct Connection {
  std::unique_ptr<PGconn, ConnectionCloser> conn;
  // Maps SQL text to statement name. Prepared statements live in one server session, so this map
  // must be dropped together with its connection.
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> prepared;

  PGconn* get() const { return conn.get(); }
  explicit operator bool() const { return conn != nullptr; }
};

class PostgresSession : public SqlSession {
 public:
  // Keeps a reference and a raw pointer, so the Connection must outlive the session and stay
  // unmoved while it is used.
  explicit PostgresSession(Connection& conn) : mConnection(conn), mConn(conn.get()) {}

  // Sends every parameter as text, integers in decimal, and leaves the parameter types to the
  // server. Throws SqlError on failure.
  std::vector<SqlRow> Exec(std::string_view sql, const std::vector<SqlParam>& params) override {
    std::vector<std::string> texts;
    texts.reserve(params.size());
    for (const SqlParam& param : params) {
      if (const auto* text = std::get_if<std::string>(&param)) {
        texts.push_back(*text);
      } else {
        texts.push_back(std::to_string(std::get<int64_t>(param)));
      }
    }
    // Holds pointers into `texts`, so it is filled only once that vector is complete; a later
    // reallocation could leave them dangling.
    std::vector<const char*> values;
    for (const std::string& text : texts) {
      values.push_back(text.c_str());
    }
    const std::string& name = Prepared(sql, static_cast<int>(values.size()));
    Result result(PQexecPrepared(mConn, name.c_str(), static_cast<int>(values.size()),
                                 values.data(), nullptr, nullptr, 0));
    // libpq can return no result at all, for instance when out of memory; that counts as a fatal
    // error.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      throw Error();
    }
    std::vector<SqlRow> rows;
    const int columns = PQnfields(result.get());
    for (int r = 0; r < PQntuples(result.get()); ++r) {
      SqlRow row;
      for (int c = 0; c < columns; ++c) {
        // PQgetvalue gives an empty string for NULL, so only this test tells the two apart.
        if (PQgetisnull(result.get(), r, c)) {
          row.emplace_back();
        } else {
          row.emplace_back(std::string(PQgetvalue(result.get(), r, c),
                                       static_cast<size_t>(PQgetlength(result.get(), r, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // Uses PQexec because it takes several statements separated by semicolons, which a prepared
  // statement cannot. The status is that of the last command run, so a script ending in a SELECT
  // would be refused here.
  void Script(const std::string& sql) override {
    Result result(PQexec(mConn, sql.c_str()));
    if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
      throw Error();
    }
  }

  // Call it right after the failure: libpq keeps only the message of the latest operation on the
  // connection.
  SqlError Error() const {
    const bool lost = PQstatus(mConn) != CONNECTION_OK;
    std::string message = PQerrorMessage(mConn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
      message.pop_back();
    }
    return SqlError(lost, message);
  }

 private:
  // The name of `sql` prepared on this connection.
  const std::string& Prepared(std::string_view sql, int param_count) {
    if (const auto it = mConnection.prepared.find(sql); it != mConnection.prepared.end()) {
      return it->second;
    }
    // Entries are never removed, so the size gives a fresh name: "s1", then "s2". A failed prepare
    // stores nothing, and its number is used again.
    std::string name = "s" + std::to_string(mConnection.prepared.size() + 1);
    Result result(PQprepare(mConn, name.c_str(), std::string(sql).c_str(), param_count, nullptr));
    if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
      throw Error();
    }
    // References to elements of an unordered_map survive rehashing, so the returned name stays
    // valid as more statements are added.
    return mConnection.prepared.emplace(std::string(sql), std::move(name)).first->second;
  }

  Connection& mConnection;
  PGconn* mConn;
};

// A fixed-size pool of connections, each opened when first needed and opened
// again after it broke.
class PostgresDatabase : public SqlDatabase {
 public:
  PostgresDatabase(std::string url, int size) : mUrl(std::move(url)), mSize(size) {}

  SqlDialect Dialect() const override { return SqlDialect::Postgres; }

  void Transaction(const std::function<void(SqlSession&)>& body) override {
    Connection conn = Acquire();
    PostgresSession session(conn);
    try {
      session.Exec("BEGIN", {});
      body(session);
      session.Exec("COMMIT", {});
    } catch (...) {
      // A broken connection has nothing left to roll back on. If the rollback does not leave the
      // session idle, Release drops the connection.
      if (PQstatus(conn.get()) == CONNECTION_OK) {
        Result(PQexec(conn.get(), "ROLLBACK"));
      }
      Release(std::move(conn));
      throw;
    }
    Release(std::move(conn));
  }

  std::vector<SqlRow> Query(std::string_view sql, const std::vector<SqlParam>& params) override {
    Connection conn = Acquire();
    std::vector<SqlRow> rows;
    try {
      rows = PostgresSession(conn).Exec(sql, params);
    } catch (...) {
      Release(std::move(conn));
      throw;
    }
    Release(std::move(conn));
    return rows;
  }

  // Goes through the pool like any request, so with every connection busy it waits for the acquire
  // timeout and then reports false.
  bool Ping() override {
    try {
      Connection conn = Acquire();
      Result result(PQexec(conn.get(), "SELECT 1"));
      const bool ok = result && PQresultStatus(result.get()) == PGRES_TUPLES_OK;
      Release(std::move(conn));
      return ok;
    } catch (const SqlError&) {
      return false;
    }
  }

  PoolStats Stats() const override {
    std::lock_guard lock(mMutex);
    PoolStats stats;
    stats.size = mSize;
    stats.busy = mBusy;
    stats.waits = mWaits;
    stats.timeouts = mTimeouts;
    return stats;
  }

 private:
  // Reserves a slot by raising mBusy under the lock, then connects without it, so a slow connect
  // does not hold up other threads. With a pool of 8, a ninth caller waits up to 2 seconds for a
  // Release and then gets an SqlError.
  Connection Acquire() {
    Connection conn;
    {
      std::unique_lock lock(mMutex);
      if (mBusy >= mSize) {
        ++mWaits;
        if (!mFree.wait_for(lock, kAcquireTimeout, [&] { return mBusy < mSize; })) {
          ++mTimeouts;
          throw SqlError(true, "no database connection free");
        }
      }
      ++mBusy;
      if (!mIdle.empty()) {
        conn = std::move(mIdle.back());
        mIdle.pop_back();
      }
    }
    if (conn && PQstatus(conn.get()) != CONNECTION_OK) {
      // Clears the prepared names as well, since a new session knows none of them.
      conn = {};
    }
    if (!conn) {
      conn.conn.reset(PQconnectdb(mUrl.c_str()));
      if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        std::string reason = conn ? PQerrorMessage(conn.get()) : "out of memory";
        while (!reason.empty() && reason.back() == '\n') {
          reason.pop_back();
        }
        // Gives the reserved slot back. Without this, each failed connect would shrink the pool
        // for good.
        Release({});
        throw SqlError(true, "cannot connect to PostgreSQL: " + reason);
      }
      Result(PQexec(conn.get(), kSessionSetup));
    }
    return conn;
  }

  void Release(Connection conn) {
    std::lock_guard lock(mMutex);
    --mBusy;
    // Only a healthy connection outside a transaction is reused. Any other is closed when `conn`
    // goes out of scope, and a later Acquire opens a new one; the slot is free either way.
    if (conn && PQstatus(conn.get()) == CONNECTION_OK &&
        PQtransactionStatus(conn.get()) == PQTRANS_IDLE) {
      mIdle.push_back(std::move(conn));
    }
    mFree.notify_one();
  }

  std::string mUrl;
  int mSize;
  mutable std::mutex mMutex;
  std::condition_variable mFree;
  std::vector<Connection> mIdle;
  // Slots in use, including those still connecting. mBusy plus the idle connections never exceeds
  // mSize.
  int mBusy = 0;
  uint64_t mWaits = 0;
  uint64_t mTimeouts = 0;
};

}  // namespace

// Opens no connection yet, so an unreachable server shows only on first use. A size below 1 is
// raised to 1, as with 0 slots every Acquire would time out.
std::unique_ptr<SqlDatabase> OpenPostgresDatabase(const std::string& url, int pool_size) {
  return std::make_unique<PostgresDatabase>(url, pool_size < 1 ? 1 : pool_size);
}

}  // namespace Server
