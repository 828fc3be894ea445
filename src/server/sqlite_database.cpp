/*
 * Implements the database interface over a single SQLite file and picks the backend that a URL
 * names. Transaction, Query and Ping each take the mutex, open the connection if needed, and then
 * run statements through Exec, which reuses prepared statements cached by their text. Errors leave
 * as SqlError. One that Fail classes as unavailability also marks the connection broken, and the
 * method holding the mutex closes it, so the next call starts on a fresh one.
 */
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <mutex>

#include "server/sql.h"

namespace Server {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// Keeps only the low byte, which holds the primary result code: the extended code 517
// (SQLITE_BUSY_SNAPSHOT) gives 5, SQLITE_BUSY.
bool IsUnavailable(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_NOMEM:
      return true;
    default:
      return false;
  }
}

// One connection used by one request at a time: SQLite serialises writers
// anyway, and write-ahead logging lets other processes read meanwhile.
class SqliteDatabase : public SqlDatabase, public SqlSession {
 public:
  explicit SqliteDatabase(std::string file) : mFile(std::move(file)) {}
  ~SqliteDatabase() override { Close(); }

  SqlDialect Dialect() const override { return SqlDialect::Sqlite; }

  void Transaction(const std::function<void(SqlSession&)>& body) override {
    // Held for the whole body and not recursive, so a body must work through its session and never
    // call Transaction, Query or Ping on this object.
    std::lock_guard lock(mMutex);
    Open();
    mBusy = true;
    try {
      // IMMEDIATE takes the write lock at the start, so a body that reads and then writes cannot
      // find another writer in between.
      Run("BEGIN IMMEDIATE");
      body(*this);
      Run("COMMIT");
      mBusy = false;
    } catch (...) {
      mBusy = false;
      // The result is ignored because SQLite may already have rolled back by itself. A body's own
      // exception also ends here, but leaves the connection open.
      sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
      if (mBroken) {
        Close();  // opened again by the next request
      }
      throw;
    }
  }

  std::vector<SqlRow> Query(std::string_view sql, const std::vector<SqlParam>& params) override {
    std::lock_guard lock(mMutex);
    Open();
    try {
      return Exec(sql, params);
    } catch (const SqlError&) {
      if (mBroken) {
        Close();
      }
      throw;
    }
  }

  bool Ping() override {
    std::lock_guard lock(mMutex);
    try {
      Open();
      Exec("SELECT 1", {});
      return true;
    } catch (const SqlError&) {
      if (mBroken) {
        Close();
      }
      return false;
    }
  }

  PoolStats Stats() const override {
    PoolStats stats;
    stats.size = 1;
    // Read without the mutex, hence the atomic: Stats can answer while a transaction runs.
    stats.busy = mBusy ? 1 : 0;
    return stats;
  }

  std::vector<SqlRow> Exec(std::string_view sql, const std::vector<SqlParam>& params) override {
    sqlite3_stmt* statement = Prepare(sql);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (size_t i = 0; i < params.size(); ++i) {
      const std::string name = "$" + std::to_string(i + 1);
      // SQLite treats $1 as a name and numbers names by first appearance. In "SET brief = $3 WHERE
      // tree = $1", $3 has index 1 and $1 has index 2, so the index must be looked up.
      const int index = sqlite3_bind_parameter_index(statement, name.c_str());
      if (index == 0) {
        continue;
      }
      if (const auto* text = std::get_if<std::string>(&params[i])) {
        sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                          SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_int64(statement, index, std::get<int64_t>(params[i]));
      }
    }
    std::vector<SqlRow> rows;
    for (;;) {
      const int rc = sqlite3_step(statement);
      if (rc == SQLITE_DONE) {
        break;
      }
      if (rc != SQLITE_ROW) {
        Fail(rc);
      }
      SqlRow row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        // The type is checked before sqlite3_column_text, which may convert the value. Integers
        // therefore reach the caller as decimal text.
        if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
          row.emplace_back();
        } else {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
          row.emplace_back(
              std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_reset(statement);
    return rows;
  }

  void Script(const std::string& sql) override { Run(sql.c_str()); }

 private:
  void Open() {
    if (mDb) {
      return;
    }
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(mFile.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      const std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      // A failed open can still return a handle that must be closed; the reason is copied first
      // because the message belongs to it.
      sqlite3_close_v2(db);
      throw SqlError(true, "cannot open " + mFile + ": " + reason);
    }
    mDb = db;
    sqlite3_busy_timeout(mDb, kBusyTimeoutMs);
    try {
      Run("PRAGMA journal_mode=WAL");
      // Unlike the WAL mode, which the file remembers, this setting lasts only for the connection
      // and is repeated at each open.
      Run("PRAGMA synchronous=NORMAL");
    } catch (...) {
      Close();
      throw;
    }
  }

  void Close() {
    // Prepared statements belong to their connection, so they are finalized before it closes and
    // never outlive it in the cache.
    for (auto& [sql, statement] : mStatements) {
      sqlite3_finalize(statement);
    }
    mStatements.clear();
    mBroken = false;
    if (mDb) {
      sqlite3_close_v2(mDb);
      mDb = nullptr;
    }
  }

  void Run(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(mDb, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      const std::string reason = message ? message : sqlite3_errstr(rc);
      sqlite3_free(message);
      throw SqlError(IsUnavailable(rc), reason);
    }
  }

  sqlite3_stmt* Prepare(std::string_view sql) {
    const std::string key(sql);
    // The cache grows by one entry per distinct text, which suits fixed statements with bound
    // parameters. Only the first statement of a text is compiled; several together need Script.
    if (auto it = mStatements.find(key); it != mStatements.end()) {
      return it->second;
    }
    sqlite3_stmt* statement = nullptr;
    const int rc =
        sqlite3_prepare_v2(mDb, key.c_str(), static_cast<int>(key.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
      Fail(rc);
    }
    mStatements.emplace(key, statement);
    return statement;
  }

  [[noreturn]] void Fail(int rc) {
    const std::string reason = sqlite3_errmsg(mDb);
    // Stays set until Close, even if a transaction body swallows the exception.
    mBroken = mBroken || IsUnavailable(rc);
    throw SqlError(IsUnavailable(rc), reason);
  }

  std::string mFile;
  std::mutex mMutex;
  sqlite3* mDb = nullptr;
  std::atomic<bool> mBusy{false};
  bool mBroken = false;
  std::map<std::string, sqlite3_stmt*> mStatements;
};

}  // namespace

std::unique_ptr<SqlDatabase> OpenSqliteDatabase(const std::string& file) {
  return std::make_unique<SqliteDatabase>(file);
}

std::unique_ptr<SqlDatabase> OpenSqlDatabase(const std::string& url, int pool_size,
                                             std::string& error) {
  // The prefix has 7 characters: "sqlite:a.db" opens "a.db", while a bare "sqlite:" falls through
  // to the error. The pool size is not used here.
  if (url.rfind("sqlite:", 0) == 0 && url.size() > 7) {
    return OpenSqliteDatabase(url.substr(7));
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    return OpenPostgresDatabase(url, pool_size);
  }
  error = "the database URL must start with postgresql:// or sqlite:";
  return nullptr;
}

}  // namespace Server
