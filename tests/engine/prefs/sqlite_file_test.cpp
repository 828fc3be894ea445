/*
 * Checks how Engine::SqliteFile sorts a database file into no fault, corrupt or unavailable, and
 * how it lists and renames copies that were moved aside. The parameterized test builds something
 * at StorePath, may arm a failure in a FaultVfs, then examines the path and compares the bytes
 * before and after. The plain tests pass result codes and file names straight in, without
 * examining a file.
 */
#include "engine/db/sqlite_file.h"

#include <functional>

#include "fault_vfs.h"
#include "pref_store_fixture.h"

namespace PrefStoreTesting {
namespace {

using Engine::SqliteFile::Fault;

struct ExamineCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  // Null injects nothing. It runs after make, so a healthy database is written in full before its
  // reads start to fail.
  std::function<void(FaultVfs&)> fault;
  Fault expected;
};

class SqliteFileExamineTest : public PrefStoreTest,
                              public ::testing::WithParamInterface<ExamineCase> {};

// Only what SQLite reads and reports decides "corrupt"; a file that cannot
// be read for any other reason is merely unavailable.
TEST_P(SqliteFileExamineTest, ClassifiesTheFile) {
  GetParam().make(StorePath());
  // Stays empty for the missing path and the directory. If examining created a non-empty file at a
  // missing path, the comparison at the end would report it.
  const std::string before = fs::is_regular_file(StorePath()) ? ReadBytes(StorePath()) : "";
  FaultVfs vfs;
  if (GetParam().fault) {
    GetParam().fault(vfs);
  }

  const Engine::SqliteFile::Diagnosis diagnosis = Engine::SqliteFile::Examine(StorePath());

  EXPECT_EQ(diagnosis.fault, GetParam().expected) << diagnosis.detail;
  // The detail text has to be empty exactly when there is no fault.
  EXPECT_EQ(diagnosis.detail.empty(), GetParam().expected == Fault::None) << diagnosis.detail;
  if (fs::is_regular_file(StorePath())) {
    EXPECT_EQ(ReadBytes(StorePath()), before) << "examining changed the file";
  }
}

void Healthy(const fs::path& file) {
  RawDb db(file);
  db.Exec("CREATE TABLE t(x); INSERT INTO t VALUES(1);");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SqliteFileExamineTest,
    ::testing::Values(ExamineCase{"healthy", Healthy, nullptr, Fault::None},
                      ExamineCase{"garbage",
                                  [](const fs::path& f) { WriteBytes(f, std::string(5000, 'x')); },
                                  nullptr, Fault::Corrupt},
                      ExamineCase{"missing", [](const fs::path&) {}, nullptr, Fault::Unavailable},
                      ExamineCase{"directory", [](const fs::path& f) { fs::create_directories(f); },
                                  nullptr, Fault::Unavailable},
                      ExamineCase{"io_error", Healthy,
                                  [](FaultVfs& vfs) { vfs.SetFailReads(true); },
                                  Fault::Unavailable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SqliteFileTest, ResultCodesNameOnlyCorruptionAsCorrupt) {
  EXPECT_EQ(Engine::SqliteFile::FaultOf(SQLITE_OK), Fault::None);
  // SQLITE_CORRUPT_INDEX is an extended code, 11 | (3 << 8) = 779, so comparing with the primary
  // code 11 alone would miss it.
  for (int code : {SQLITE_CORRUPT, SQLITE_NOTADB, SQLITE_CORRUPT_INDEX}) {
    EXPECT_EQ(Engine::SqliteFile::FaultOf(code), Fault::Corrupt) << code;
  }
  for (int code : {SQLITE_IOERR, SQLITE_IOERR_READ, SQLITE_FULL, SQLITE_BUSY, SQLITE_LOCKED,
                   SQLITE_PERM, SQLITE_READONLY, SQLITE_CANTOPEN, SQLITE_NOMEM}) {
    EXPECT_EQ(Engine::SqliteFile::FaultOf(code), Fault::Unavailable) << code;
  }
}

TEST_F(PrefStoreTest, MovedAsideCopiesAreListedNewestFirstAndCanBeRetired) {
  const fs::path dir = mDir.Path();
  // Each file's content is its own name, which later proves which file was renamed. The -wal
  // sidecar, the other database's copy and the live file must not be listed as copies.
  for (const char* name :
       {"prefs.db.corrupt-20251231-235959", "prefs.db.corrupt-20260101-000000-10",
        "prefs.db.corrupt-20260101-000000", "prefs.db.corrupt-20260101-000000-2",
        "prefs.db.corrupt-20260101-000000-2-wal", "other.db.corrupt-20270101-000000", "prefs.db"}) {
    WriteBytes(dir / name, name);
  }

  const auto copies = Engine::SqliteFile::MovedAsideCopies(StorePath());

  // Equal timestamps are ordered by the number of the suffix, so 10 comes before 2, which plain
  // text order would not give; no suffix counts as the oldest.
  const std::vector<fs::path> expected = {
      dir / "prefs.db.corrupt-20260101-000000-10", dir / "prefs.db.corrupt-20260101-000000-2",
      dir / "prefs.db.corrupt-20260101-000000", dir / "prefs.db.corrupt-20251231-235959"};
  EXPECT_EQ(copies, expected);

  std::string error;
  EXPECT_EQ(Engine::SqliteFile::RetireCopy(expected[1], "restored", error),
            dir / "prefs.db.restored-20260101-000000-2")
      << error;
  // The timestamp and suffix survive the renaming, and the -wal sidecar moves along with its
  // database.
  EXPECT_EQ(ReadBytes(dir / "prefs.db.restored-20260101-000000-2"),
            "prefs.db.corrupt-20260101-000000-2");
  EXPECT_EQ(ReadBytes(dir / "prefs.db.restored-20260101-000000-2-wal"),
            "prefs.db.corrupt-20260101-000000-2-wal");
  // Four copies were listed; the retired one no longer carries the corrupt tag.
  EXPECT_EQ(Engine::SqliteFile::MovedAsideCopies(StorePath()).size(), 3u);
}

}  // namespace
}  // namespace PrefStoreTesting
