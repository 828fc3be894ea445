/*
 * Keeps typed preferences in a hash map and mirrors them to an SQLite file, with changes tracked
 * so that a save writes only what differs. Opening a file goes through Attach and Connect, which
 * check it, load its rows into mValues and prepare the write statements. Setters and deletes touch
 * only memory and record keys in mDirty, mDeleted or mClearAll; Save turns those records into one
 * transaction and clears them only once it has committed. When the file cannot be used, the same
 * object runs without a database handle, and Save first goes through Reattach, which merges memory
 * and file before writing.
 */
#include "engine/prefs/pref_store.h"

#include <sqlite3.h>

#include <ctime>
#include <limits>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "engine/core/log.h"
#include "engine/db/sqlite_file.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;

// Bumped whenever the table layout changes; any other value is a foreign file.
constexpr int kSchemaVersion = 1;

// Malformed rows named one by one in the log; the rest are only counted.
constexpr int kMaxRowsNamed = 5;

// Stored in the `type` column. Never renumber: files on disk carry them.
enum class ValueType : int { Int = 1, Float = 2, String = 3 };

using Value = std::variant<int32_t, float, std::string>;

void LogStoreWarning(const std::string& message) {
  Log::Warning("PrefStore: " + message);
}
void LogStoreError(const std::string& message) {
  Log::Error("PrefStore: " + message);
}

// sqlite3_close_v2 accepts a null handle, and with statements still open it defers the real close
// until they are finalized.
struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

using SqliteFile::ErrorText;
using SqliteFile::Fault;

// On failure `raw` stays null, so the returned Statement is empty and the caller has to look at
// `result_code`. The persistent flag tells SQLite that the statement may be kept for a long time.
Statement Prepare(sqlite3* db, const char* sql, int& result_code) {
  sqlite3_stmt* raw = nullptr;
  result_code = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  return Statement(raw);
}

// Runs a statement that returns no rows, then resets it for reuse.
int RunToEnd(sqlite3_stmt* statement) {
  int result_code = sqlite3_step(statement);
  while (result_code == SQLITE_ROW) {
    result_code = sqlite3_step(statement);
  }
  // The reset ends the statement's execution so that it can be bound again. Its return value only
  // repeats the error already held in `result_code`. Clearing the bindings also drops the pointers
  // BindText left in the statement.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return result_code == SQLITE_DONE ? SQLITE_OK : result_code;
}

std::string ColumnString(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  // The byte count must be asked for after the text, because fetching the text may convert the
  // value and change its length. Using the count keeps zero bytes inside a string.
  const int bytes = sqlite3_column_bytes(statement, column);
  return text != nullptr ? std::string(text, static_cast<size_t>(bytes)) : std::string();
}

// Decodes one stored value; nullopt when the row does not match its type code.
std::optional<Value> DecodeValue(int64_t type_code, sqlite3_stmt* statement, int column) {
  // The storage class is read before any column getter, since a getter may convert the value and
  // make a later answer meaningless.
  const int storage = sqlite3_column_type(statement, column);
  switch (static_cast<ValueType>(type_code)) {
    case ValueType::Int: {
      const sqlite3_int64 number = sqlite3_column_int64(statement, column);
      // The range is checked on the 64-bit number before narrowing: 2147483648 is rejected instead
      // of wrapping to a negative int.
      if (storage != SQLITE_INTEGER || number < std::numeric_limits<int32_t>::min() ||
          number > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
      }
      return Value(static_cast<int32_t>(number));
    }
    case ValueType::Float:
      // SQLite stores a bound NaN as NULL.
      if (storage == SQLITE_NULL) {
        return Value(std::numeric_limits<float>::quiet_NaN());
      }
      // The `value` column has no declared type, so SQLite leaves the storage class as it was
      // bound: 2.0 stays a float and does not become the integer 2. An integer here therefore
      // means that the row does not fit its type code.
      if (storage != SQLITE_FLOAT) {
        return std::nullopt;
      }
      return Value(static_cast<float>(sqlite3_column_double(statement, column)));
    case ValueType::String:
      if (storage != SQLITE_TEXT) {
        return std::nullopt;
      }
      return Value(ColumnString(statement, column));
  }
  // Reached for type codes outside the enum, which makes the row count as malformed.
  return std::nullopt;
}

// SQLITE_STATIC makes SQLite keep the pointer without copying, so `text` must stay alive and
// unchanged until the statement has run and its bindings are cleared. The keys and values bound by
// WriteChanges live in the Impl's containers for that long.
int BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC,
                             SQLITE_UTF8);
}

// Writes the type code and the value as a pair, matching what DecodeValue expects. A float widens
// to double exactly, so casting it back on load gives the same number.
int BindValue(sqlite3_stmt* statement, int type_index, int value_index, const Value& value) {
  if (const auto* number = std::get_if<int32_t>(&value)) {
    const int result_code = sqlite3_bind_int(statement, type_index, int(ValueType::Int));
    return result_code != SQLITE_OK ? result_code
                                    : sqlite3_bind_int(statement, value_index, *number);
  }
  if (const auto* real = std::get_if<float>(&value)) {
    const int result_code = sqlite3_bind_int(statement, type_index, int(ValueType::Float));
    return result_code != SQLITE_OK ? result_code
                                    : sqlite3_bind_double(statement, value_index, *real);
  }
  const int result_code = sqlite3_bind_int(statement, type_index, int(ValueType::String));
  return result_code != SQLITE_OK ? result_code
                                  : BindText(statement, value_index, std::get<std::string>(value));
}

bool IsTaken(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link at the path also counts as taken.
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

// Has three states. Attached: mDb and mPath are set. Memory only: there is no mDb and
// mDetachedFrom is empty. Detached: there is no mDb, but mDetachedFrom names the file to retry.
// Save tells them apart by these members.
struct PrefStore::Impl {
  enum class Access { ReadWrite, ReadOnly };

  // Outcome of opening a database file.
  struct Connection {
    std::unique_ptr<Impl> impl;
    bool read_only = false;
    // Success is judged by this field and not by `impl`: the single steps of Connect return a
    // Connection without an `impl` even when they succeed.
    Fault fault = Fault::None;
    std::string reason;
  };

  // Outcome of trying to use a file for writing. Without `impl` the file
  // could not be used; `snapshot` then holds what could still be read.
  struct Attachment {
    std::unique_ptr<Impl> impl;
    std::unique_ptr<Impl> snapshot;
    std::string reason;
  };

  static Connection Connect(const fs::path& file, Access access);
  static Attachment Attach(const fs::path& file);

  Connection Fail(Fault fault, std::string reason) {
    return Connection{nullptr, false, fault, std::move(reason)};
  }
  // The error text is fetched here while the connection is still open, because Connect destroys
  // the Impl when it returns a failure.
  Connection Fail(int result_code, const std::string& what) {
    return Fail(SqliteFile::FaultOf(result_code), what + ": " + ErrorText(mDb.get(), result_code));
  }

  Connection Validate(bool& is_new);
  Connection CheckTable();
  Connection CreateSchema();
  Connection UseWriteAheadLog();
  Connection PrepareWrites();
  Connection LoadRows();

  // mClearAll counts on its own, so a DeleteAll followed by no new values still reaches the file.
  bool HasPendingChanges() const { return mClearAll || !mDirty.empty() || !mDeleted.empty(); }
  void ClearPending();
  void MarkSet(const std::string& key, Value value);
  bool WritePending(std::string& error);
  int WriteChanges();
  bool Reattach();
  void ReportFailure(const std::string& problem);

  // Declared first so it is closed after the statements are finalized.
  DbHandle mDb;
  // Set by Connect as its last step, so it stays empty in memory-only and detached stores.
  fs::path mPath;
  std::unordered_map<std::string, Value> mValues;
  // Each key in here is also in mValues; WriteChanges relies on that when it looks the value up.
  std::unordered_set<std::string> mDirty;    // set since the last Save
  std::unordered_set<std::string> mDeleted;  // deleted since the last Save, never also dirty
  bool mClearAll = false;                    // DeleteAll since the last Save
  // These statements are prepared only on a writable connection and stay null otherwise, so
  // WritePending needs an attached store.
  Statement mBegin;
  Statement mCommit;
  Statement mRollback;
  Statement mUpsert;
  Statement mDeleteOne;
  Statement mDeleteEvery;

  // A store whose file could not be used keeps its changes in memory and
  // tries the file again on every Save.
  fs::path mDetachedFrom;
  bool mHoldsFileValues = false;  // detached: mValues started from the file's content
  std::string mProblem;           // why the last Save did not reach the file
  int mReloads = 0;
};

// Opens and checks a file step by step; each step runs only if the ones before it left no fault.
// Read-only access can load values but skips everything that writes. On success the Impl holds the
// file's values with nothing pending.
PrefStore::Impl::Connection PrefStore::Impl::Connect(const fs::path& file, Access access) {
  auto impl = std::make_unique<Impl>();
  sqlite3* raw = nullptr;
  const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY
                                               : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const int open_code = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  // The handle is taken over before the result is checked, because sqlite3_open_v2 usually returns
  // one even on failure. It has to be closed, and Fail reads the error text from it.
  impl->mDb.reset(raw);
  if (open_code != SQLITE_OK) {
    return impl->Fail(open_code, "cannot open");
  }
  // No waiting for another connection's lock: Save runs on the main thread
  // and a failed Save is retried later.
  sqlite3_busy_timeout(impl->mDb.get(), 0);
  // SQLite may open a write-protected file read-only although read-write was requested, so the
  // mode is asked for afterwards.
  const bool read_only = sqlite3_db_readonly(impl->mDb.get(), "main") == 1;
  const bool writable = access == Access::ReadWrite && !read_only;

  // Nothing is written before the file has been checked, so a bad file is
  // moved aside exactly as it was found. Closing a connection normally
  // checkpoints and deletes the -wal file, which must travel with a bad file.
  sqlite3_db_config(impl->mDb.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  bool is_new = false;
  Connection step = impl->Validate(is_new);
  // A new file has no prefs table to read yet. For an existing one the rows are loaded before the
  // first write, so that damage found while reading still leaves the file untouched.
  if (step.fault == Fault::None && !is_new) {
    step = impl->LoadRows();
  }
  if (step.fault == Fault::None && is_new && access == Access::ReadWrite && read_only) {
    step = impl->Fail(Fault::Unavailable, "new store is read-only");
  }
  if (step.fault == Fault::None && writable) {
    step = impl->UseWriteAheadLog();
  }
  if (step.fault == Fault::None && is_new && writable) {
    step = impl->CreateSchema();
  }
  // This must follow CreateSchema, since statements that name the prefs table cannot be prepared
  // before the table exists.
  if (step.fault == Fault::None && writable) {
    step = impl->PrepareWrites();
  }
  if (step.fault != Fault::None) {
    return step;
  }
  // The file has passed every check, so closing may checkpoint and tidy up the -wal file again.
  // The failure return above skips this on purpose.
  sqlite3_db_config(impl->mDb.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  impl->mPath = file;
  return Connection{std::move(impl), read_only, Fault::None, {}};
}

// Tries to get a writable Impl for `file`. It falls back to a readable snapshot, and replaces the
// file only after a second, read-only look has confirmed corruption.
PrefStore::Impl::Attachment PrefStore::Impl::Attach(const fs::path& file) {
  const std::string name = file.string();
  std::error_code error;
  if (file.has_parent_path()) {
    fs::create_directories(file.parent_path(), error);
    if (error) {
      return {nullptr, nullptr, "cannot create the directory of " + name + ": " + error.message()};
    }
  }
  // Sampled before Connect, which may itself create the file; afterwards a failed creation could
  // not be told from an existing file that fails to open.
  const bool existed = IsTaken(file);
  Connection first = Connect(file, Access::ReadWrite);
  if (first.fault == Fault::None && !first.read_only) {
    return {std::move(first.impl), nullptr, {}};
  }
  if (first.fault == Fault::None) {
    return {nullptr, std::move(first.impl), name + " is read-only"};
  }
  if (!existed) {
    return {nullptr, nullptr, "cannot create " + name + " (" + first.reason + ")"};
  }

  // Only what the database reports about the file, read without changing
  // it, decides that it is corrupt; every other failure leaves it alone.
  Connection examined = Connect(file, Access::ReadOnly);
  // `examined.impl` is set when the file reads well but could not be prepared for writing, and
  // null when it could not be read either. The caller gets a snapshot only in the first case.
  if (examined.fault != Fault::Corrupt) {
    return {nullptr, std::move(examined.impl), "cannot use " + name + " (" + first.reason + ")"};
  }
  std::string move_error;
  const fs::path moved = SqliteFile::MoveAside(file, move_error);
  if (moved.empty()) {
    return {nullptr, nullptr, name + " is corrupt (" + examined.reason + ") and " + move_error};
  }
  Connection fresh = Connect(file, Access::ReadWrite);
  if (fresh.fault != Fault::None || fresh.read_only) {
    return {nullptr, nullptr,
            name + " was corrupt (" + examined.reason + ") and moved to " + moved.string() +
                "; cannot start a new store (" + fresh.reason + ")"};
  }
  LogStoreWarning(name + " was corrupt (" + examined.reason + "); moved to " + moved.string() +
                  " and started an empty store");
  return {std::move(fresh.impl), nullptr, {}};
}

// Sorts a file into new, usable, too new or corrupt without writing to it. `is_new` is meaningful
// only when no fault is returned.
PrefStore::Impl::Connection PrefStore::Impl::Validate(bool& is_new) {
  const SqliteFile::Diagnosis integrity = SqliteFile::CheckIntegrity(mDb.get());
  if (integrity.fault != Fault::None) {
    return Fail(integrity.fault, integrity.detail);
  }

  int result_code = SQLITE_OK;
  Statement version = Prepare(mDb.get(), "PRAGMA user_version", result_code);
  if (result_code != SQLITE_OK || (result_code = sqlite3_step(version.get())) != SQLITE_ROW) {
    return Fail(result_code, "cannot read schema version");
  }
  const int64_t user_version = sqlite3_column_int64(version.get(), 0);
  version.reset();

  // The escape makes the underscore literal, so only SQLite's own names such as sqlite_sequence
  // are left out. Without it a table called sqlitexy would be ignored and its file taken for an
  // empty one.
  Statement objects = Prepare(
      mDb.get(), "SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
      result_code);
  if (result_code != SQLITE_OK || (result_code = sqlite3_step(objects.get())) != SQLITE_ROW) {
    return Fail(result_code, "cannot read schema");
  }
  const int64_t object_count = sqlite3_column_int64(objects.get(), 0);
  objects.reset();

  // Both conditions are needed: version 0 is also what a database made by another program usually
  // reports. With version 0 and one table the file is not new and ends up below as corrupt, while
  // version 2 is kept as too new and version 1 goes on to CheckTable.
  is_new = user_version == 0 && object_count == 0;
  if (is_new) {
    return {};
  }
  if (user_version > kSchemaVersion) {
    // Written by a newer build: keep it for that build.
    return Fail(Fault::Unavailable,
                "written by a newer version (schema " + std::to_string(user_version) + ")");
  }
  if (user_version != kSchemaVersion) {
    return Fail(Fault::Corrupt, "unknown schema version " + std::to_string(user_version));
  }
  return CheckTable();
}

PrefStore::Impl::Connection PrefStore::Impl::CheckTable() {
  int result_code = SQLITE_OK;
  Statement columns = Prepare(
      mDb.get(), "SELECT name, pk FROM pragma_table_info('prefs') ORDER BY cid", result_code);
  if (result_code != SQLITE_OK) {
    return Fail(result_code, "cannot read schema");
  }
  // The number is the column's place in the primary key counted from 1, with 0 for columns outside
  // it. Declared column types are not compared.
  const std::pair<const char*, int> expected[] = {{"key", 1}, {"type", 0}, {"value", 0}};
  size_t count = 0;
  while ((result_code = sqlite3_step(columns.get())) == SQLITE_ROW) {
    // The count is tested first so that a fourth column is reported as a wrong layout instead of
    // reading past the end of `expected`.
    if (count >= std::size(expected) || ColumnString(columns.get(), 0) != expected[count].first ||
        sqlite3_column_int(columns.get(), 1) != expected[count].second) {
      return Fail(Fault::Corrupt, "unexpected layout of table prefs");
    }
    ++count;
  }
  if (result_code != SQLITE_DONE) {
    return Fail(result_code, "cannot read schema");
  }
  if (count != std::size(expected)) {
    return Fail(Fault::Corrupt, "table prefs missing or incomplete");
  }
  return {};
}

PrefStore::Impl::Connection PrefStore::Impl::UseWriteAheadLog() {
  // WAL: a crash mid-Save leaves the previous commit intact, and readers never
  // block the writer. synchronous=NORMAL: in WAL mode a commit is then
  // durable across an application crash and the file cannot be corrupted by
  // a power loss (the last commits may roll back); FULL would add an fsync to
  // every Save, which runs on the main thread up to once per frame.
  const char* pragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
  // The journal mode is stored in the file, but the synchronous setting belongs to the connection,
  // so this runs on each writable open.
  const int result_code = sqlite3_exec(mDb.get(), pragmas, nullptr, nullptr, nullptr);
  if (result_code != SQLITE_OK) {
    return Fail(result_code, "cannot set journal mode");
  }
  return {};
}

PrefStore::Impl::Connection PrefStore::Impl::CreateSchema() {
  // The table and the version number are committed together. If this is interrupted, neither is
  // there, and the next Validate sees a new file again rather than an unknown layout. `value` may
  // be null because NaN is stored that way.
  const std::string sql =
      "BEGIN IMMEDIATE;"
      "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);"
      "PRAGMA user_version=" +
      std::to_string(kSchemaVersion) + ";COMMIT;";
  const int result_code = sqlite3_exec(mDb.get(), sql.c_str(), nullptr, nullptr, nullptr);
  if (result_code != SQLITE_OK) {
    // The failure is built before the rollback, which would replace the connection's error
    // message. The rollback's own result is ignored, as no transaction is open if BEGIN was what
    // failed.
    Connection failure = Fail(result_code, "cannot create table");
    sqlite3_exec(mDb.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    return failure;
  }
  return {};
}

PrefStore::Impl::Connection PrefStore::Impl::LoadRows() {
  int result_code = SQLITE_OK;
  Statement rows = Prepare(mDb.get(), "SELECT key, type, value FROM prefs", result_code);
  if (result_code != SQLITE_OK) {
    return Fail(result_code, "cannot read table prefs");
  }
  // A malformed row costs only its own key: it is skipped and left in the
  // file until that key is written again.
  int skipped = 0;
  while ((result_code = sqlite3_step(rows.get())) == SQLITE_ROW) {
    // Asked before ColumnString, which would turn a numeric key into text and hide that the row is
    // malformed.
    const bool text_key = sqlite3_column_type(rows.get(), 0) == SQLITE_TEXT;
    std::string key = ColumnString(rows.get(), 0);
    std::optional<Value> value =
        text_key ? DecodeValue(sqlite3_column_int64(rows.get(), 1), rows.get(), 2) : std::nullopt;
    if (!value) {
      if (++skipped <= kMaxRowsNamed) {
        LogStoreWarning("skipped a malformed row (key \"" + key + "\", type " +
                        ColumnString(rows.get(), 1) + ") in " + mPath.string());
      }
      continue;
    }
    mValues.insert_or_assign(std::move(key), std::move(*value));
  }
  // With 7 bad rows, five have been named and this gives the total of 7; with 5 or fewer there is
  // nothing to add.
  if (skipped > kMaxRowsNamed) {
    LogStoreWarning("skipped " + std::to_string(skipped) + " malformed rows in all");
  }
  if (result_code != SQLITE_DONE) {
    // A partly read table must not pass for the whole content, so the rows read so far are
    // dropped.
    mValues.clear();
    return Fail(result_code, "cannot read table prefs");
  }
  return {};
}

PrefStore::Impl::Connection PrefStore::Impl::PrepareWrites() {
  // Preparing everything at open time makes a problem show up in Connect instead of in the first
  // Save, and lets each Save reuse the statements.
  const std::pair<Statement*, const char*> statements[] = {
      {&mBegin, "BEGIN IMMEDIATE"},
      {&mCommit, "COMMIT"},
      {&mRollback, "ROLLBACK"},
      {&mUpsert, "INSERT OR REPLACE INTO prefs(key, type, value) VALUES(?1, ?2, ?3)"},
      {&mDeleteOne, "DELETE FROM prefs WHERE key = ?1"},
      {&mDeleteEvery, "DELETE FROM prefs"},
  };
  for (const auto& [statement, sql] : statements) {
    int result_code = SQLITE_OK;
    *statement = Prepare(mDb.get(), sql, result_code);
    if (result_code != SQLITE_OK) {
      return Fail(result_code, "cannot prepare statements");
    }
  }
  return {};
}

void PrefStore::Impl::ClearPending() {
  mDirty.clear();
  mDeleted.clear();
  mClearAll = false;
}

// The three updates keep a key out of mDeleted while it is in mDirty. Setting an unchanged value
// still marks the key as dirty.
void PrefStore::Impl::MarkSet(const std::string& key, Value value) {
  mValues.insert_or_assign(key, std::move(value));
  mDeleted.erase(key);
  mDirty.insert(key);
}

bool PrefStore::Impl::WritePending(std::string& error) {
  // BEGIN IMMEDIATE takes the write lock at once, so a lock held by another connection fails here,
  // before any row has changed.
  int result_code = RunToEnd(mBegin.get());
  if (result_code != SQLITE_OK) {
    error = ErrorText(mDb.get(), result_code);
    return false;
  }
  result_code = WriteChanges();
  if (result_code == SQLITE_OK) {
    result_code = RunToEnd(mCommit.get());
  }
  if (result_code != SQLITE_OK) {
    error = ErrorText(mDb.get(), result_code);
    // Some errors make SQLite roll back by itself, and a second rollback would then fail.
    // Autocommit being off shows that the transaction is still open, for example after a COMMIT
    // that found the file busy. The error text was fetched first because the rollback may
    // overwrite it.
    if (sqlite3_get_autocommit(mDb.get()) == 0) {
      RunToEnd(mRollback.get());
    }
    return false;
  }
  return true;
}

// The order matters: after DeleteAll and then SetInt("a", 1), the table is emptied first and "a"
// is inserted afterwards. The other way round the new value would be lost. The pending sets are
// left alone so that a failed transaction can be repeated.
int PrefStore::Impl::WriteChanges() {
  if (mClearAll) {
    const int result_code = RunToEnd(mDeleteEvery.get());
    if (result_code != SQLITE_OK) {
      return result_code;
    }
  }
  for (const std::string& key : mDeleted) {
    int result_code = BindText(mDeleteOne.get(), 1, key);
    if (result_code == SQLITE_OK) {
      result_code = RunToEnd(mDeleteOne.get());
    }
    if (result_code != SQLITE_OK) {
      // If binding failed, RunToEnd did not run and its clean-up is missing, so pointers to the
      // strings could remain in the statement.
      sqlite3_clear_bindings(mDeleteOne.get());
      return result_code;
    }
  }
  for (const std::string& key : mDirty) {
    int result_code = BindText(mUpsert.get(), 1, key);
    if (result_code == SQLITE_OK) {
      result_code = BindValue(mUpsert.get(), 2, 3, mValues.at(key));
    }
    if (result_code == SQLITE_OK) {
      result_code = RunToEnd(mUpsert.get());
    }
    if (result_code != SQLITE_OK) {
      sqlite3_clear_bindings(mUpsert.get());
      return result_code;
    }
  }
  return SQLITE_OK;
}

// Runs at the start of each Save of a detached store. On success this object becomes an attached
// store whose pending sets describe the merged result; the calling Save then writes them.
bool PrefStore::Impl::Reattach() {
  Attachment attached = Attach(mDetachedFrom);
  if (!attached.impl) {
    ReportFailure(attached.reason);
    return false;
  }
  Impl& file = *attached.impl;
  if (mHoldsFileValues) {
    // This session started from the file's content and carries it on: the
    // file is made to hold exactly what the session holds.
    for (const auto& [key, value] : file.mValues) {
      // Comparing with the file finds the session's deletions without using mDeleted. With {a:1,
      // b:2} in the file and {a:5, c:3} in memory, b is deleted and a and c are written.
      if (!mValues.contains(key)) {
        file.mDeleted.insert(key);
      }
    }
    file.mValues = std::move(mValues);
    for (const auto& [key, value] : file.mValues) {
      file.mDirty.insert(key);
    }
  } else {
    // This session never saw the file: what the file holds wins, and only
    // keys it lacks are carried over.
    for (auto& [key, value] : mValues) {
      // With {a:1} in the file and {a:5, c:3} in memory, a stays 1 and only c becomes dirty.
      // Deletions made while detached are not carried over.
      if (!file.mValues.contains(key)) {
        file.MarkSet(key, std::move(value));
      }
    }
    ++mReloads;
  }
  file.mProblem = std::move(mProblem);
  // The assignment below replaces each member, so the counter has to be handed to the new Impl
  // first. The empty mDetachedFrom that comes with the new Impl is what ends the detached state.
  file.mReloads = mReloads;
  *this = std::move(file);
  LogStoreWarning(mPath.string() + " can be used again");
  return true;
}

void PrefStore::Impl::ReportFailure(const std::string& problem) {
  // Logged when it starts or changes, not on every retry.
  if (problem != mProblem) {
    LogStoreError(problem);
  }
  mProblem = problem;
}

std::unique_ptr<PrefStore> PrefStore::OpenInMemory() {
  return std::unique_ptr<PrefStore>(new PrefStore(std::make_unique<Impl>()));
}

std::unique_ptr<PrefStore> PrefStore::OpenFile(const fs::path& file) {
  if (file.empty()) {
    LogStoreWarning("no store file given; preferences are kept in memory only");
    return OpenInMemory();
  }
  Impl::Attachment attached = Impl::Attach(file);
  if (attached.impl) {
    return std::unique_ptr<PrefStore>(new PrefStore(std::move(attached.impl)));
  }
  auto impl = std::make_unique<Impl>();
  impl->mDetachedFrom = file;
  if (attached.snapshot) {
    impl->mValues = std::move(attached.snapshot->mValues);
    impl->mHoldsFileValues = true;
  }
  // Remembered here so that a retry in Save that fails for the same reason finds the text
  // unchanged and logs nothing.
  impl->mProblem = attached.reason;
  LogStoreWarning(attached.reason +
                  (impl->mHoldsFileValues ? "; its values are used, changes are kept in memory"
                                          : "; playing from memory") +
                  " and saving will be retried");
  return std::unique_ptr<PrefStore>(new PrefStore(std::move(impl)));
}

std::unique_ptr<PrefStore> PrefStore::ReadCopy(const fs::path& file) {
  Impl::Connection copy = Impl::Connect(file, Impl::Access::ReadOnly);
  if (copy.fault != Fault::None) {
    return nullptr;
  }
  auto store = OpenInMemory();
  // The values are moved in without MarkSet, so the copy starts with nothing pending. The
  // connection closes with `copy`. An empty database gives an empty store and not nullptr.
  store->mImpl->mValues = std::move(copy.impl->mValues);
  return store;
}

PrefStore::PrefStore(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the complete Impl type, which the header
// only declares.
PrefStore::~PrefStore() = default;

void PrefStore::SetString(const std::string& key, const std::string& value) {
  mImpl->MarkSet(key, Value(value));
}

void PrefStore::SetInt(const std::string& key, int32_t value) {
  mImpl->MarkSet(key, Value(value));
}

void PrefStore::SetFloat(const std::string& key, float value) {
  mImpl->MarkSet(key, Value(value));
}

std::string PrefStore::GetString(const std::string& key, const std::string& default_value) const {
  const auto found = mImpl->mValues.find(key);
  const auto* text =
      found != mImpl->mValues.end() ? std::get_if<std::string>(&found->second) : nullptr;
  return text != nullptr ? *text : default_value;
}

int32_t PrefStore::GetInt(const std::string& key, int32_t default_value) const {
  const auto found = mImpl->mValues.find(key);
  const auto* number =
      found != mImpl->mValues.end() ? std::get_if<int32_t>(&found->second) : nullptr;
  return number != nullptr ? *number : default_value;
}

float PrefStore::GetFloat(const std::string& key, float default_value) const {
  const auto found = mImpl->mValues.find(key);
  const auto* real = found != mImpl->mValues.end() ? std::get_if<float>(&found->second) : nullptr;
  return real != nullptr ? *real : default_value;
}

// True for a value of any type, so a getter for a different type can still return its default for
// this key.
bool PrefStore::HasKey(const std::string& key) const {
  return mImpl->mValues.contains(key);
}

// The order is that of the hash map and therefore unspecified; callers that need a stable order
// must sort.
std::vector<std::string> PrefStore::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(mImpl->mValues.size());
  for (const auto& [key, value] : mImpl->mValues) {
    keys.push_back(key);
  }
  return keys;
}

void PrefStore::DeleteKey(const std::string& key) {
  // mValues mirrors the file plus pending changes, so an absent key is
  // absent on disk too.
  if (mImpl->mValues.erase(key) == 0) {
    return;
  }
  mImpl->mDirty.erase(key);
  // The key may never have been saved, as when it is set and deleted between two saves; the DELETE
  // then simply matches no row.
  mImpl->mDeleted.insert(key);
}

void PrefStore::DeleteAll() {
  mImpl->mValues.clear();
  mImpl->ClearPending();
  // Must come after ClearPending, which resets this flag.
  mImpl->mClearAll = true;
}

// `source` has to be a different store, because DeleteAll empties this one before the values are
// copied.
void PrefStore::ReplaceAll(const PrefStore& source) {
  DeleteAll();
  for (const auto& [key, value] : source.mImpl->mValues) {
    mImpl->MarkSet(key, value);
  }
}

bool PrefStore::Save(std::chrono::milliseconds lock_wait) {
  // Reattach runs before the busy timeout is raised, so `lock_wait` covers only the write
  // transaction and not the reopening of the file.
  if (!mImpl->mDetachedFrom.empty() && !mImpl->Reattach()) {
    return false;
  }
  if (!mImpl->HasPendingChanges()) {
    return true;
  }
  // Detached stores have been handled above, so a missing handle means a memory-only store. Its
  // pending records are dropped to keep them from growing.
  if (mImpl->mDb == nullptr) {
    mImpl->ClearPending();
    return true;
  }
  if (lock_wait.count() > 0) {
    sqlite3_busy_timeout(mImpl->mDb.get(), static_cast<int>(lock_wait.count()));
  }
  std::string error;
  const bool written = mImpl->WritePending(error);
  // The timeout goes back to 0 whether or not the write succeeded, so that one waiting Save does
  // not make later ones wait.
  if (lock_wait.count() > 0) {
    sqlite3_busy_timeout(mImpl->mDb.get(), 0);
  }
  if (!written) {
    mImpl->ReportFailure("saving " + mImpl->mPath.string() + " failed: " + error);
    return false;
  }
  if (!mImpl->mProblem.empty()) {
    LogStoreWarning("saved " + mImpl->mPath.string() + " again");
    mImpl->mProblem.clear();
  }
  mImpl->ClearPending();
  return true;
}

// The reference stays valid for the life of the store, since Reattach assigns into the existing
// Impl, but the path it shows can change from empty to the file's during Save.
const fs::path& PrefStore::FilePath() const {
  return mImpl->mPath;
}

const std::string& PrefStore::Problem() const {
  return mImpl->mProblem;
}

bool PrefStore::IsDetached() const {
  return !mImpl->mDetachedFrom.empty();
}

int PrefStore::ReloadCount() const {
  return mImpl->mReloads;
}

}  // namespace Engine
