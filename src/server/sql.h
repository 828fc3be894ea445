#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Server {

// A database failure. `unavailable`: the database cannot be reached now (the
// request may succeed later: 503); otherwise the statement itself failed.
class SqlError : public std::runtime_error {
 public:
  SqlError(bool unavailable, const std::string& message)
      : std::runtime_error(message), mUnavailable(unavailable) {}
  bool Unavailable() const { return mUnavailable; }

 private:
  bool mUnavailable;
};

using SqlParam = std::variant<std::string, int64_t>;
using SqlValue = std::optional<std::string>;  // nullopt: NULL
using SqlRow = std::vector<SqlValue>;

enum class SqlDialect { Sqlite, Postgres };

// One connection inside a transaction. Statements are fixed text with the
// parameters $1, $2, ... bound from `params`; nothing is ever spliced in.
class SqlSession {
 public:
  virtual ~SqlSession() = default;
  virtual std::vector<SqlRow> Exec(std::string_view sql,
                                   const std::vector<SqlParam>& params = {}) = 0;
  // Runs a script of fixed statements without parameters (the schema's migrations).
  virtual void Script(const std::string& sql) = 0;
};

struct PoolStats {
  int size = 0;
  int busy = 0;
  uint64_t waits = 0;     // acquisitions that had to wait for a connection
  uint64_t timeouts = 0;  // acquisitions that gave up
};

class SqlDatabase {
 public:
  virtual ~SqlDatabase() = default;
  virtual SqlDialect Dialect() const = 0;
  // Runs `body` inside one transaction (committed when it returns, rolled
  // back when it throws) on a connection of the pool.
  virtual void Transaction(const std::function<void(SqlSession&)>& body) = 0;
  // Runs one statement on its own (atomic by itself): a read needs no BEGIN and COMMIT, each
  // a round trip to the database.
  virtual std::vector<SqlRow> Query(std::string_view sql,
                                    const std::vector<SqlParam>& params = {}) = 0;
  // True when the database answers now.
  virtual bool Ping() = 0;
  virtual PoolStats Stats() const = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://"); nothing, with the
// reason in `error`, for any other URL. Connections open lazily.
std::unique_ptr<SqlDatabase> OpenSqlDatabase(const std::string& url, int pool_size,
                                             std::string& error);

std::unique_ptr<SqlDatabase> OpenSqliteDatabase(const std::string& file);
std::unique_ptr<SqlDatabase> OpenPostgresDatabase(const std::string& url, int pool_size);

}  // namespace Server
