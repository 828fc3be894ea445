/*
 * Keeps a JSON tree in one SQLite table and serves reads, writes, ordered queries and text appends
 * on it by path; at the end it also picks a backend from a URL. Open connects on first use, checks
 * the file, sets up the schema and prepares the statements that Impl reuses from then on. The data
 * operations call Open first and then run their whole work inside one transaction through InRead
 * or InWrite. ReadAt and WriteAt turn the first two keys of a path into a row and leave deeper
 * levels to TreeOps on the parsed value.
 */
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <string_view>
#include <system_error>

#include "engine/db/db_backends.h"
#include "engine/db/sqlite_file.h"

namespace Engine::Db {
namespace {

namespace fs = std::filesystem;

// Any other value marks a file this code did not create.
constexpr int kSchemaVersion = 1;
// The worker may wait this long for another connection's lock.
constexpr int kBusyTimeoutMs = 2000;

// Rows hold the subtree below "parent/key". A value of a top-level key that
// is not an object is stored with an empty parent.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS nodes(parent TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT "
    "NULL, PRIMARY KEY(parent, key)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS nodes_by_score ON nodes(parent, json_extract(CASE WHEN "
    "json_valid(value) THEN value END, '$.score'), key);"
    "CREATE INDEX IF NOT EXISTS nodes_by_date ON nodes(parent, json_extract(CASE WHEN "
    "json_valid(value) THEN value END, '$.date'), key);";

// The ordered queries. The indexed keys use the index's own expression; any
// other key is bound as a JSON path and scans the parent's rows.
#define WT_ORDER_EXPR(path) "json_extract(CASE WHEN json_valid(value) THEN value END, " path ")"
// The direction is applied to the expression and to the key, so DESC gives exactly the reverse of
// ASC even among equal values. Query relies on that when it fetches the last rows and turns them
// round.
#define WT_ORDER_QUERY(path, dir)                                                             \
  "SELECT key, value FROM nodes WHERE parent = ?1 ORDER BY " WT_ORDER_EXPR(path) " " dir      \
                                                                                 ", key " dir \
                                                                                 " LIMIT ?2"

// Open switches extended result codes on, so the codes seen here may carry detail in their upper
// bits; FaultOf strips it before comparing.
bool IsCorruption(int code) {
  return SqliteFile::FaultOf(code) == SqliteFile::Fault::Corrupt;
}

// sqlite3_close_v2 also accepts a connection that still has unfinalized statements and frees it
// once the last of them is gone.
struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct Finalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

// A failure while opening; `corrupt` when the file itself is damaged.
struct OpenFailure {
  bool corrupt;
  std::string reason;
};

// A column's text, valid until the statement steps again.
std::string_view TextView(sqlite3_stmt* statement, int column) {
  // The text call has to come before sqlite3_column_bytes: it may convert the value, and the byte
  // count then refers to the converted UTF-8 text. A NULL column gives an empty view.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)))
              : std::string_view();
}

// The copying form of TextView, for text that must outlive the current row.
std::string Text(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)))
              : std::string();
}

}  // namespace

// One open connection with its prepared statements. db is declared first and therefore destroyed
// last, after the statements that belong to it are finalized.
struct SqliteBackend::Impl {
  std::unique_ptr<sqlite3, Closer> db;
  Statement begin_read, begin_write, commit, rollback;
  Statement select_row, select_parent, select_all;
  Statement upsert, delete_row, delete_parent, delete_all;
  Statement score_asc, score_desc, date_asc, date_desc, any_asc, any_desc;

  // Takes the connection's latest message, so call it before another SQLite call on the same
  // connection replaces that message. The code is used only when there is no connection.
  Error Fail(int code, const std::string& what) const {
    return Error(
        ErrorKind::Unavailable,
        "database: " + what + ": " + (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(code)));
  }

  Statement Prepare(const char* sql) {
    sqlite3_stmt* raw = nullptr;
    // The persistent flag tells SQLite that the statement will be kept and reused many times. The
    // -1 makes it read the SQL up to its terminating zero.
    const int code =
        sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    if (code != SQLITE_OK) {
      throw Fail(code, "prepare");
    }
    return Statement(raw);
  }

  // Runs a statement without rows and resets it.
  void Run(sqlite3_stmt* statement, const char* what) {
    const int code = sqlite3_step(statement);
    // The reset comes before the error check, so a failed statement is ready for its next use as
    // well. Only the code from the step decides the outcome.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (code != SQLITE_DONE && code != SQLITE_ROW) {
      throw Fail(code, what);
    }
  }

  // SQLITE_TRANSIENT makes SQLite copy the text at once. PutRow depends on it: the string from
  // value.dump() is gone before the statement runs.
  void Bind(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }

  // Steps through the rows of a bound statement, then resets it.
  template <class Fn>
  void Rows(sqlite3_stmt* statement, const char* what, Fn&& on_row) {
    int code;
    // The loop ends on SQLITE_DONE or on an error code, and both pass through the reset below,
    // which ends the read and lets the statement be bound again.
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
      on_row(statement);
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (code != SQLITE_DONE) {
      throw Fail(code, what);
    }
  }

  // The stored value of one row, or null when there is none.
  std::optional<std::string> RowText(const std::string& parent, const std::string& key) {
    // The pair (parent, key) is the primary key, so the callback runs at most once. The optional
    // keeps a missing row apart from a row with empty text.
    std::optional<std::string> text;
    Bind(select_row.get(), 1, parent);
    Bind(select_row.get(), 2, key);
    Rows(select_row.get(), "read", [&text](sqlite3_stmt* s) { text = Text(s, 0); });
    return text;
  }

  // A missing row reads as null, but a row that does not parse throws. WriteAt therefore stops
  // before it could replace an unreadable row with a value built from nothing.
  Json RowValue(const std::string& parent, const std::string& key, const Path& path) {
    const auto text = RowText(parent, key);
    if (!text) {
      return nullptr;
    }
    std::string error;
    auto value = ParseJson(*text, &error);
    if (!value) {
      throw Error(ErrorKind::Invalid, "database: " + path.ToString() + " is unreadable: " + error);
    }
    return std::move(*value);
  }

  // The value of a top-level key: its scalar row, or its children's rows
  // (unreadable ones left out).
  Json TopValue(const std::string& top) {
    // A key has either a scalar row or child rows, since PutTop clears both forms before it writes
    // one. The scalar row is looked up first and ends the search even when its text is unreadable,
    // which gives null.
    if (const auto text = RowText("", top)) {
      auto value = ParseJson(*text);
      return value ? std::move(*value) : Json(nullptr);
    }
    Json object = Json::object();
    // Appending to the underlying container skips the search for an existing key. The primary key
    // already rules out two rows with the same key under one parent.
    auto& members = object.get_ref<Json::object_t&>();  // keys are unique rows
    Bind(select_parent.get(), 1, top);
    Rows(select_parent.get(), "read", [&members](sqlite3_stmt* s) {
      if (auto value = ParseJson(Text(s, 1))) {
        members.emplace_back(Text(s, 0), std::move(*value));
      }
    });
    // No readable child gives null rather than an empty object, so a key without rows reads as
    // absent.
    return object.empty() ? Json(nullptr) : object;
  }

  // Null means removal, so no null is ever stored as a row. Removing a row that does not exist is
  // not an error.
  void PutRow(const std::string& parent, const std::string& key, const Json& value) {
    if (value.is_null()) {
      Bind(delete_row.get(), 1, parent);
      Bind(delete_row.get(), 2, key);
      Run(delete_row.get(), "remove");
      return;
    }
    Bind(upsert.get(), 1, parent);
    Bind(upsert.get(), 2, key);
    Bind(upsert.get(), 3, value.dump());
    Run(upsert.get(), "write");
  }

  // Replaces everything stored for one top-level key. Going from 5 to {"x":1} under "a" deletes
  // the row ("", "a") and writes ("a", "x"). An empty object writes no row at all, so the key
  // disappears.
  void PutTop(const std::string& top, const Json& value) {
    Bind(delete_parent.get(), 1, top);
    Run(delete_parent.get(), "remove");
    PutRow("", top, nullptr);
    if (value.is_object()) {
      for (const auto& [key, child] : value.items()) {
        PutRow(top, key, child);
      }
    } else {
      PutRow("", top, value);
    }
  }

  // Runs `body` in one write transaction.
  template <class Fn>
  void InWrite(Fn&& body) {
    // BEGIN IMMEDIATE takes the write lock up front, so a body that reads and then writes cannot
    // be overtaken by another connection in between. It runs outside the try block because a
    // failed begin leaves nothing to roll back.
    Run(begin_write.get(), "begin");
    try {
      body();
      Run(commit.get(), "commit");
    } catch (...) {
      // The rollback is stepped directly and its result ignored: Run could throw here and hide the
      // error that is being passed on.
      sqlite3_step(rollback.get());
      sqlite3_reset(rollback.get());
      throw;
    }
  }

  template <class Fn>
  auto InRead(Fn&& body) {
    // A read transaction gives all selects in the body the same snapshot. Query needs this, as it
    // first looks for a scalar row and then runs the ordered select.
    Run(begin_read.get(), "begin");
    try {
      // The result is held until the commit has succeeded, so a failing commit throws instead of
      // returning data.
      auto result = body();
      Run(commit.get(), "commit");
      return result;
    } catch (...) {
      sqlite3_step(rollback.get());
      sqlite3_reset(rollback.get());
      throw;
    }
  }

  Json ReadAt(const Path& path) {
    // A path a/b/c reads the row ("a", "b") and takes c from its value, while the path a gathers
    // all rows whose parent is "a". The number passed to TreeOps::Get is how many leading keys the
    // lookup has already used up.
    const auto& keys = path.Keys();
    if (keys.empty()) {
      Json root = Json::object();
      // The rows arrive ordered by parent, so the scalar rows with their empty parent come before
      // the rows of any object. Unreadable values are skipped.
      Rows(select_all.get(), "read", [&root](sqlite3_stmt* s) {
        auto value = ParseJson(Text(s, 2));
        if (!value) {
          return;
        }
        const std::string parent = Text(s, 0);
        if (parent.empty()) {
          root[Text(s, 1)] = std::move(*value);
        } else {
          Json& top = root[parent];
          // The first row of a parent finds a fresh null here and turns it into an object; later
          // rows of that parent append to it.
          if (!top.is_object()) {
            top = Json::object();
          }
          top.get_ref<Json::object_t&>().emplace_back(Text(s, 1), std::move(*value));
        }
      });
      return root.empty() ? Json(nullptr) : root;
    }
    // When the top-level key has a scalar row there is no child row to fetch, so the remaining
    // keys are resolved against the scalar.
    if (keys.size() == 1 || RowText("", keys[0])) {
      return TreeOps::Get(TopValue(keys[0]), keys, 1);
    }
    return TreeOps::Get(RowValue(keys[0], keys[1], path), keys, 2);
  }

  void WriteAt(const Path& path, const Json& value) {
    // Must run inside InWrite, because one call may issue many deletes and inserts that have to
    // take effect together.
    const auto& keys = path.Keys();
    if (keys.empty()) {
      // The table is emptied first, so a root value that does not normalize to an object leaves an
      // empty store.
      Run(delete_all.get(), "remove");
      const Json normal = TreeOps::Normalize(value);
      if (normal.is_object()) {
        for (const auto& [key, child] : normal.items()) {
          PutTop(key, child);
        }
      }
      return;
    }
    if (keys.size() == 1) {
      PutTop(keys[0], TreeOps::Normalize(value));
      return;
    }
    // The key holds a scalar, so the new value cannot go into a child row beside it. The whole
    // top-level value is changed in memory and PutTop swaps the one form for the other.
    if (RowText("", keys[0])) {
      Json top = TopValue(keys[0]);
      TreeOps::Set(top, keys, value, 1);
      PutTop(keys[0], top);
      return;
    }
    // Only the row of the second key is loaded, changed and written back. For a/b/c the siblings
    // of b are not touched, and a row that ends up null is deleted by PutRow.
    Json row = RowValue(keys[0], keys[1], path);
    TreeOps::Set(row, keys, value, 2);
    PutRow(keys[0], keys[1], row);
  }
};

// Only remembers the path; the file is not touched before the first operation or Check.
SqliteBackend::SqliteBackend(fs::path file) : mFile(std::move(file)) {}
// Defined here because the owning pointer to Impl can only be destroyed where Impl is a complete
// type.
SqliteBackend::~SqliteBackend() = default;

// Returns a copy made under the lock, since Open may set the path on another thread. It stays
// empty until this object has moved a file aside.
fs::path SqliteBackend::MovedAside() const {
  std::lock_guard lock(mMovedMutex);
  return mMovedAside;
}

SqliteBackend::Impl& SqliteBackend::Open() {
  // mImpl is set only after every step below has succeeded, so a failed open leaves it null and
  // the next operation starts again from the beginning.
  if (mImpl) {
    return *mImpl;
  }
  // One attempt, and one more after a damaged file was moved aside.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::optional<OpenFailure> failure;
    auto impl = std::make_unique<Impl>();
    {
      // The result of creating the directory is not examined; if the directory is still missing,
      // the open below fails and reports it.
      std::error_code code;
      if (!mFile.parent_path().empty()) {
        fs::create_directories(mFile.parent_path(), code);
      }
      sqlite3* raw = nullptr;
      // One call at a time (the client's worker): the connection needs no mutex of its own.
      const int open_code = sqlite3_open_v2(
          mFile.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
          nullptr);
      // Ownership is taken before the result is checked, because SQLite usually hands out a handle
      // even when opening fails, and that handle must be closed.
      impl->db.reset(raw);
      // Closing checkpoints the -wal into the file; not into a damaged one.
      sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      if (open_code != SQLITE_OK) {
        failure = OpenFailure{IsCorruption(open_code), sqlite3_errstr(open_code)};
      } else {
        sqlite3_busy_timeout(raw, kBusyTimeoutMs);
        sqlite3_extended_result_codes(raw, 1);
        // Checked before anything is written, so a damaged file is moved
        // aside as it was found.
        sqlite3_stmt* check = nullptr;
        // A sound file yields a single row reading "ok"; otherwise the first row names a problem,
        // and only that one is read.
        int code_check = sqlite3_prepare_v2(raw, "PRAGMA quick_check", -1, &check, nullptr);
        if (code_check == SQLITE_OK) {
          code_check = sqlite3_step(check);
        }
        std::string verdict = code_check == SQLITE_ROW ? Text(check, 0) : std::string();
        sqlite3_finalize(check);
        if (code_check != SQLITE_ROW) {
          failure = OpenFailure{IsCorruption(code_check), sqlite3_errmsg(raw)};
        } else if (verdict != "ok") {
          failure = OpenFailure{true, "integrity check: " + verdict};
        }
      }
      if (!failure) {
        sqlite3* db = impl->db.get();
        sqlite3_stmt* version = nullptr;
        // SQLite reports 0 for a file whose version was never set, so a new file passes the test
        // below.
        int v = 0;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr) == SQLITE_OK &&
            sqlite3_step(version) == SQLITE_ROW) {
          v = sqlite3_column_int(version, 0);
        }
        sqlite3_finalize(version);
        if (v != 0 && v != kSchemaVersion) {
          // Thrown directly instead of recorded as a failure, so a file that belongs to something
          // else never reaches the step that moves files aside.
          throw Error(ErrorKind::Unavailable, "database: " + mFile.string() +
                                                  " is not a ranking database (version " +
                                                  std::to_string(v) + ")");
        }
        char* message = nullptr;
        // The version is written last: a setup cut short before that leaves 0, and the IF NOT
        // EXISTS clauses let the next open run it again. WAL lets other connections read during a
        // write. With synchronous=NORMAL a power loss may drop the latest commits but does not
        // damage the file.
        const std::string setup =
            std::string(
                "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA mmap_size=268435456;") +
            kSchema + "PRAGMA user_version=" + std::to_string(kSchemaVersion);
        const int code = sqlite3_exec(db, setup.c_str(), nullptr, nullptr, &message);
        if (code != SQLITE_OK) {
          failure = OpenFailure{IsCorruption(code), message ? message : sqlite3_errstr(code)};
        }
        // The message has been copied into the failure by now. Freeing null is allowed, so success
        // needs no extra case.
        sqlite3_free(message);
      }
      if (!failure) {
        // Statements can only be compiled once the table exists, hence after the setup. A failing
        // Prepare throws and destroys the local impl with all it holds.
        impl->begin_read = impl->Prepare("BEGIN");
        impl->begin_write = impl->Prepare("BEGIN IMMEDIATE");
        impl->commit = impl->Prepare("COMMIT");
        impl->rollback = impl->Prepare("ROLLBACK");
        impl->select_row = impl->Prepare("SELECT value FROM nodes WHERE parent = ?1 AND key = ?2");
        impl->select_parent = impl->Prepare("SELECT key, value FROM nodes WHERE parent = ?1");
        impl->select_all = impl->Prepare("SELECT parent, key, value FROM nodes ORDER BY parent");
        impl->upsert = impl->Prepare(
            "INSERT INTO nodes(parent, key, value) VALUES(?1, ?2, ?3) "
            "ON CONFLICT(parent, key) DO UPDATE SET value = excluded.value");
        impl->delete_row = impl->Prepare("DELETE FROM nodes WHERE parent = ?1 AND key = ?2");
        impl->delete_parent = impl->Prepare("DELETE FROM nodes WHERE parent = ?1");
        impl->delete_all = impl->Prepare("DELETE FROM nodes");
        impl->score_asc = impl->Prepare(WT_ORDER_QUERY("'$.score'", "ASC"));
        impl->score_desc = impl->Prepare(WT_ORDER_QUERY("'$.score'", "DESC"));
        impl->date_asc = impl->Prepare(WT_ORDER_QUERY("'$.date'", "ASC"));
        impl->date_desc = impl->Prepare(WT_ORDER_QUERY("'$.date'", "DESC"));
        impl->any_asc = impl->Prepare(WT_ORDER_QUERY("?3", "ASC"));
        impl->any_desc = impl->Prepare(WT_ORDER_QUERY("?3", "DESC"));
        // The file has passed its check and its setup, so closing may write the log back into it
        // again.
        sqlite3_db_config(impl->db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        mImpl = std::move(impl);
        return *mImpl;
      }
    }
    // The connection is closed before Examine opens the file anew and MoveAside renames it.
    impl.reset();
    // Only a file the database reports as damaged when read without changes
    // is moved aside; anything else (a lock, a full disk) leaves it alone.
    if (!failure->corrupt || attempt > 0 ||
        SqliteFile::Examine(mFile).fault != SqliteFile::Fault::Corrupt) {
      throw Error(ErrorKind::Unavailable,
                  "database: cannot open " + mFile.string() + ": " + failure->reason);
    }
    std::string error;
    const fs::path moved = SqliteFile::MoveAside(mFile, error);
    if (moved.empty()) {
      throw Error(ErrorKind::Unavailable, "database: " + mFile.string() + " is damaged (" +
                                              failure->reason + ") and " + error);
    }
    // The lock covers only the remembered path. The loop then runs once more and creates a new,
    // empty database under the old name.
    std::lock_guard lock(mMovedMutex);
    mMovedAside = moved;
  }
  // The second attempt returns or throws inside the loop, so this only gives the function an end
  // on every path.
  throw Error(ErrorKind::Unavailable, "database: cannot open " + mFile.string());
}

namespace {

// Drops the connection after a damaged-file error, so that the next
// operation opens the file again (and moves it aside).
template <class Fn>
auto Guarded(std::unique_ptr<SqliteBackend::Impl>& impl, Fn&& body) {
  try {
    return body();
  } catch (const Error&) {
    if (impl && IsCorruption(sqlite3_extended_errcode(impl->db.get()))) {
      impl.reset();
    }
    throw;
  }
}

}  // namespace

// Opens the database ahead of the first real operation, so that an open error is thrown here.
void SqliteBackend::Check() {
  Open();
}

Json SqliteBackend::Read(const Path& path) {
  Impl& impl = Open();
  return Guarded(mImpl, [&] { return impl.InRead([&] { return impl.ReadAt(path); }); });
}

void SqliteBackend::Write(const Path& path, const Json& value) {
  Impl& impl = Open();
  Guarded(mImpl, [&] { impl.InWrite([&] { impl.WriteAt(path, value); }); });
}

// A one-key path without a scalar row is answered by SQL with a limit. Any other path is loaded in
// full and ordered by TreeOps.
std::vector<Node> SqliteBackend::Query(const Path& path, const std::string& order_key, int limit,
                                       bool from_last) {
  Impl& impl = Open();
  return Guarded(mImpl, [&] {
    return impl.InRead([&]() -> std::vector<Node> {
      const auto& keys = path.Keys();
      if (keys.size() != 1 || impl.RowText("", keys[0])) {
        return TreeOps::Order(TreeOps::Children(impl.ReadAt(path)), order_key, limit, from_last);
      }
      sqlite3_stmt* statement = nullptr;
      if (order_key == "score") {
        statement = from_last ? impl.score_desc.get() : impl.score_asc.get();
      } else if (order_key == "date") {
        statement = from_last ? impl.date_desc.get() : impl.date_asc.get();
      } else {
        statement = from_last ? impl.any_desc.get() : impl.any_asc.get();
        // The quotes make the key one member name: without them, a.b would mean member b inside a.
        impl.Bind(statement, 3, "$.\"" + order_key + "\"");
      }
      impl.Bind(statement, 1, keys[0]);
      sqlite3_bind_int(statement, 2, limit);
      std::vector<Node> nodes;
      // SQLite treats a negative limit as no limit, while the cast would turn it into a huge size,
      // so the reservation stops at 0.
      nodes.reserve(static_cast<size_t>(std::max(limit, 0)));
      // Each row is read in place, before the statement steps on.
      impl.Rows(statement, "query", [&nodes](sqlite3_stmt* s) {
        // An unreadable row stays in the result as null with its flag false, unlike in TopValue,
        // which leaves it out. The ordering expression is NULL for such a row, and SQLite sorts
        // NULL first in ascending order.
        auto value = ParseJson(TextView(s, 1));
        nodes.push_back(
            Node{Text(s, 0), value ? std::move(*value) : Json(nullptr), value.has_value()});
      });
      // With scores 1 to 5 and a limit of 2, the descending query yields 5, 4 and the reversal
      // returns 4, 5. Callers get ascending order either way.
      if (from_last) {
        std::reverse(nodes.begin(), nodes.end());
      }
      return nodes;
    });
  });
}

void SqliteBackend::Append(const Path& path, const std::string& text) {
  Impl& impl = Open();
  Guarded(mImpl, [&] {
    // The read and the write share one write transaction, so no other connection can change the
    // node in between and have its change overwritten.
    impl.InWrite([&] {
      Json node = impl.ReadAt(path);
      TreeOps::AppendText(node, text);
      impl.WriteAt(path, node);
    });
  });
}

// Returns null with `error` set for a URL it cannot use. Building the SQLite backend does not open
// the file, so a bad path shows only on first use.
std::unique_ptr<Backend> OpenBackend(const std::string& url, std::string& error) {
  if (url == "memory:") {
    return std::make_unique<MemoryBackend>();
  }
  // rfind with position 0 tests for a prefix. The prefix has 7 characters, so "sqlite:data/r.db"
  // leaves "data/r.db".
  if (url.rfind("sqlite:", 0) == 0) {
    const std::string file = url.substr(7);
    if (file.empty()) {
      error = "\"sqlite:\" needs a file path";
      return nullptr;
    }
    return std::make_unique<SqliteBackend>(file);
  }
  if (url.rfind("http://", 0) == 0) {
    const std::string rest = url.substr(7);
    // Only host and port may follow the scheme; a path, query, fragment or user part is refused,
    // and so is a single trailing slash.
    if (rest.empty() || rest.find_first_of("/?#@") != std::string::npos) {
      error = "a ranking server is given as http://HOST:PORT";
      return nullptr;
    }
    return std::make_unique<HttpBackend>(url);
  }
  error = "unknown database URL \"" + url + "\" (sqlite:PATH, memory: or http://HOST:PORT)";
  return nullptr;
}

}  // namespace Engine::Db
