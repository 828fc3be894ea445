/*
 * Tells damaged SQLite files from ones that are merely unusable at the moment, and renames damaged
 * ones together with their companion files. Examine opens a file read-only and passes the
 * connection to CheckIntegrity, which sorts failures through FaultOf. MoveAside finds a free
 * time-stamped name and hands the renaming to MoveWithSidecars. The tag in that name links the
 * rest: MovedAsideCopies finds copies by it, and RetireCopy replaces it so that a copy drops out
 * of the list.
 */
#include "engine/db/sqlite_file.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <utility>

namespace Engine::SqliteFile {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCorruptTag = ".corrupt-";

// Companion files SQLite keeps next to a database. -wal and -journal hold
// committed or rolled-back content and travel with the database; -shm is an
// index rebuilt on demand.
constexpr const char* kContentSidecars[] = {"-wal", "-journal"};
constexpr const char* kIndexSidecar = "-shm";

// symlink_status does not follow links, so a dangling link also counts as taken and is not
// replaced by a rename.
bool IsTaken(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

fs::path WithSuffix(const fs::path& path, const char* suffix) {
  fs::path result = path;
  // Appends without a path separator: "a.db" and "-wal" give "a.db-wal", where the slash operator
  // would give a child path.
  result += suffix;
  return result;
}

// A name is free only if its sidecar names are free too. Otherwise a leftover -wal could be
// overwritten or end up beside a database it does not belong to.
bool IsTakenWithSidecars(const fs::path& candidate) {
  bool taken = IsTaken(candidate);
  for (const char* sidecar : kContentSidecars) {
    taken = taken || IsTaken(WithSuffix(candidate, sidecar));
  }
  return taken;
}

// "<name>.corrupt-YYYYmmdd-HHMMSS" (local time) next to `file`, with "-N"
// appended when that name or one of its sidecars is taken.
fs::path QuarantinePath(const fs::path& file) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);

  const std::string base = file.filename().string() + kCorruptTag + stamp;
  // Tries the plain name, then "-1" up to "-9999". The empty path after that is what MoveAside
  // reports as having no free name.
  for (int counter = 0; counter < 10000; ++counter) {
    const std::string name = counter == 0 ? base : base + "-" + std::to_string(counter);
    const fs::path candidate = file.parent_path() / name;
    if (!IsTakenWithSidecars(candidate)) {
      return candidate;
    }
  }
  return {};
}

// Moves `from` and its content sidecars to `to`; a sidecar that cannot be
// moved is removed, since a stale -wal would be replayed into a new file.
bool MoveWithSidecars(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code code;
  // The database goes first: if this rename fails, the sidecars are still in place and the set
  // stays complete.
  fs::rename(from, to, code);
  if (code) {
    error = "could not move it aside: " + code.message();
    return false;
  }
  for (const char* sidecar : kContentSidecars) {
    const fs::path old_sidecar = WithSuffix(from, sidecar);
    if (!IsTaken(old_sidecar)) {
      continue;
    }
    fs::rename(old_sidecar, WithSuffix(to, sidecar), code);
    if (code) {
      // The removal overwrites the code from the failed rename. The check below therefore fires
      // only if the sidecar could be neither moved nor removed.
      fs::remove(old_sidecar, code);
    }
    if (code) {
      error = "moved it to " + to.string() + " but could not clear " + old_sidecar.string() + ": " +
              code.message();
      return false;
    }
  }
  // The result is ignored, as a missing index file is normal and SQLite can build a new one.
  fs::remove(WithSuffix(from, kIndexSidecar), code);
  return true;
}

}  // namespace

Fault FaultOf(int result_code) {
  // The low byte holds the primary code and the higher bits only add detail: the extended code 267
  // masks to 11, which is SQLITE_CORRUPT.
  switch (result_code & 0xff) {
    case SQLITE_OK:
      return Fault::None;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Fault::Corrupt;
    default:
      return Fault::Unavailable;
  }
}

std::string ErrorText(sqlite3* db, int result_code) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : nullptr;
  // The connection's message describes its latest error only. If that has another code than the
  // one asked about, the general text for the code is used.
  if (message == nullptr || (db != nullptr && sqlite3_errcode(db) != result_code)) {
    message = sqlite3_errstr(result_code);
  }
  return message != nullptr ? message : "unknown error";
}

Diagnosis CheckIntegrity(sqlite3* db) {
  sqlite3_stmt* check = nullptr;
  // A first row other than "ok" means damage. If no row comes back, the code decides, so a locked
  // file ends up as Unavailable and not as Corrupt.
  int result_code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
  if (result_code == SQLITE_OK) {
    result_code = sqlite3_step(check);
  }
  Diagnosis diagnosis;
  if (result_code == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    const std::string verdict = text != nullptr ? text : "";
    if (verdict != "ok") {
      diagnosis = {Fault::Corrupt, "integrity check failed: " + verdict};
    }
  } else {
    diagnosis = {FaultOf(result_code), "cannot read: " + ErrorText(db, result_code)};
  }
  // Finalized last, because the row's text belongs to the statement and has to be copied out
  // before.
  sqlite3_finalize(check);
  return diagnosis;
}

Diagnosis Examine(const fs::path& file) {
  sqlite3* db = nullptr;
  // Without the create flag a missing file is an open error instead of a new empty database.
  const int open_code = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  Diagnosis diagnosis;
  if (open_code != SQLITE_OK) {
    diagnosis = {FaultOf(open_code), "cannot open: " + ErrorText(db, open_code)};
  } else {
    diagnosis = CheckIntegrity(db);
  }
  // Runs after a failed open too, since a handle may exist even then; closing null does nothing.
  sqlite3_close_v2(db);
  return diagnosis;
}

fs::path MoveAside(const fs::path& file, std::string& error) {
  const fs::path target = QuarantinePath(file);
  if (target.empty()) {
    error = "no free name to move it to";
    return {};
  }
  return MoveWithSidecars(file, target, error) ? target : fs::path();
}

std::vector<fs::path> MovedAsideCopies(const fs::path& file) {
  const std::string prefix = file.filename().string() + kCorruptTag;
  std::vector<fs::path> copies;
  std::error_code error;
  // A bare file name has no parent path, so the current directory is searched.
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // An unreadable or missing directory sets the error and ends the loop, which leaves the list as
  // far as it got.
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The sidecars of a copy start with the same prefix, so they are sorted out by their endings.
    const bool sidecar =
        name.ends_with("-wal") || name.ends_with("-journal") || name.ends_with(kIndexSidecar);
    if (name.starts_with(prefix) && !sidecar) {
      copies.push_back(it->path());
    }
  }
  // Newest first: by stamp, then by the "-N" counter of copies made within one second.
  const auto order = [&prefix](const fs::path& copy) {
    const std::string rest = copy.filename().string().substr(prefix.size());
    // The stamp has one dash of its own, so the second dash starts the counter. In
    // "YYYYmmdd-HHMMSS-2" it sits at index 15, giving the 15-character stamp and counter 2;
    // without it the counter is 0.
    const size_t dash = rest.find('-', rest.find('-') + 1);
    const std::string stamp = rest.substr(0, dash);
    const int counter = dash == std::string::npos ? 0 : std::atoi(rest.c_str() + dash + 1);
    return std::pair(stamp, counter);
  };
  // The stamps have a fixed width, so comparing them as text follows the time. Counters compare as
  // numbers, which puts 10 ahead of 9.
  std::sort(copies.begin(), copies.end(),
            [&order](const fs::path& a, const fs::path& b) { return order(a) > order(b); });
  return copies;
}

fs::path RetireCopy(const fs::path& copy, const std::string& tag, std::string& error) {
  std::string name = copy.filename().string();
  // Searches from the end, because the database's own name might contain the tag as well.
  const size_t at = name.rfind(kCorruptTag);
  if (at == std::string::npos) {
    error = copy.string() + " is not a moved-aside copy";
    return {};
  }
  // With the tag "kept", "r.db.corrupt-STAMP" becomes "r.db.kept-STAMP", which no longer has the
  // prefix MovedAsideCopies looks for.
  name.replace(at, std::char_traits<char>::length(kCorruptTag), "." + tag + "-");
  fs::path target = copy.parent_path() / name;
  for (int counter = 1; IsTakenWithSidecars(target) && counter < 10000; ++counter) {
    target = copy.parent_path() / (name + "-" + std::to_string(counter));
  }
  return MoveWithSidecars(copy, target, error) ? target : fs::path();
}

}  // namespace Engine::SqliteFile
