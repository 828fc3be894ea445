#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace Engine::SqliteFile {

// Why a database file could not be used. The rule every store of the game
// follows: only a file the database itself reports as damaged is moved
// aside; any other failure (I/O, full disk, lock, permission, read-only
// directory, out of memory) leaves the file where it is and the caller
// keeps playing from memory and retries later.
enum class Fault {
  None,
  Corrupt,      // SQLite read the file and says it is damaged or not a database
  Unavailable,  // the file may be fine; it cannot be used right now
};

// The fault a failed result code points at. Only SQLITE_CORRUPT and
// SQLITE_NOTADB speak about the file's content.
Fault FaultOf(int result_code);

struct Diagnosis {
  Fault fault = Fault::None;
  std::string detail;  // why, for the log; empty when sound
};

// Runs PRAGMA quick_check on an open connection.
Diagnosis CheckIntegrity(sqlite3* db);

// Opens `file` read-only (never creating or changing anything) and checks
// its integrity. A file that cannot be opened or read is Unavailable.
Diagnosis Examine(const std::filesystem::path& file);

// Moves `file` and its -wal/-journal companions to
// "<name>.corrupt-YYYYmmdd-HHMMSS[-N]" next to it and removes its -shm.
// Returns the new path, or an empty path with `error` set when the
// original path could not be cleared.
std::filesystem::path MoveAside(const std::filesystem::path& file, std::string& error);

// Copies of `file` that MoveAside made, newest first.
std::vector<std::filesystem::path> MovedAsideCopies(const std::filesystem::path& file);

// Renames a moved-aside copy (and its companions) so that it is no longer
// listed by MovedAsideCopies: "<name>.corrupt-..." becomes
// "<name>.<tag>-..." ("restored", "kept"). Returns the new path, or an empty
// path with `error` set when it failed.
std::filesystem::path RetireCopy(const std::filesystem::path& copy, const std::string& tag,
                                 std::string& error);

// Human-readable text of a result code on `db` (or of the code alone).
std::string ErrorText(sqlite3* db, int result_code);

}  // namespace Engine::SqliteFile
