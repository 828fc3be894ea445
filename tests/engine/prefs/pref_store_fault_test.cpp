// Failures that leave a healthy store file in place: a full disk, a
// read-only directory, an I/O error, a held lock, malformed rows, a newer
// file. None of them may move the file aside or lose what it holds.
#include <chrono>
#include <functional>
#include <thread>

#include "fault_vfs.h"
#include "pref_store_fixture.h"

namespace PrefStoreTesting {
namespace {

using Engine::PrefStore;

// Gives each test a healthy file on disk before a fault is switched on.
class PrefStoreFaultTest : public PrefStoreTest {
 protected:
  // The store is closed when this method ends, so tests start from a saved file with two known
  // keys and no open connection from here.
  void SetUp() override {
    PrefStoreTest::SetUp();
    auto store = Open();
    store->SetString("User", "progress");
    store->SetInt("volume", 7);
    ASSERT_TRUE(store->Save());
  }

  // Looks for the marker in file names directly inside the test directory, without entering
  // subfolders.
  bool NothingMovedAside() const {
    for (const auto& entry : fs::directory_iterator(mDir.Path())) {
      if (entry.path().filename().string().find(".corrupt-") != std::string::npos) {
        return false;
      }
    }
    return true;
  }

  // A fresh look at the file, without faults.
  std::unique_ptr<PrefStore> Reopen() const { return Open(); }
};

TEST_F(PrefStoreFaultTest, FullDiskKeepsChangesUntilSpaceIsBack) {
  // Declared before the store, so it is destroyed after it and the store does not outlive the file
  // layer it may use.
  FaultVfs vfs;
  vfs.SetFreeBytes(0);
  auto store = Open();
  ASSERT_EQ(store->GetString("User"), "progress");
  // Far larger than the old value, so the save needs new space. The read just before shows that a
  // full disk does not stop the file from being opened.
  store->SetString("User", std::string(20000, 'p'));

  EXPECT_FALSE(store->Save());
  EXPECT_FALSE(store->Save());
  EXPECT_GT(vfs.RefusedWrites(), 0);
  EXPECT_EQ(Errors(), 1) << "the failure is logged when it starts, not on every retry";
  EXPECT_FALSE(store->Problem().empty());
  // The failed saves must leave the new value in memory, or there would be nothing to write once
  // space is back.
  EXPECT_EQ(store->GetString("User"), std::string(20000, 'p'));

  // Lifts the limit. The same store must now save without being told again what changed, and drop
  // its reported problem.
  vfs.SetFreeBytes(-1);
  EXPECT_TRUE(store->Save());
  EXPECT_TRUE(store->Problem().empty());
  EXPECT_TRUE(NothingMovedAside());
  EXPECT_EQ(Reopen()->GetString("User"), std::string(20000, 'p'));
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores, as googletest requires.
struct OpenFault {
  const char* name;
  std::function<void(FaultVfs&)> apply;
};

class PrefStoreOpenFaultTest : public PrefStoreFaultTest,
                               public ::testing::WithParamInterface<OpenFault> {};

// Opening a healthy file fails; the file stays where it is, the game plays
// from memory, and the first Save after the fault is gone uses the file:
// what the file held is never replaced by a session that could not read it.
TEST_P(PrefStoreOpenFaultTest, KeepsTheFileAndUsesItOnceItCanBeUsed) {
  // The bytes are taken before the fault applies, so later comparisons catch even a small write to
  // the file.
  const std::string original = ReadBytes(StorePath());
  FaultVfs vfs;
  GetParam().apply(vfs);
  // Messages from SetUp must not count towards the single warning expected from this open.
  mLogs.clear();

  auto store = Open();

  EXPECT_TRUE(store->IsDetached());
  EXPECT_EQ(Warnings(), 1);
  EXPECT_FALSE(store->Problem().empty());
  EXPECT_EQ(ReadBytes(StorePath()), original);
  EXPECT_TRUE(NothingMovedAside());
  // A key the file lacks. It must survive in memory through the failed save and be merged in when
  // the file is usable again.
  store->SetInt("session", 1);
  EXPECT_FALSE(store->Save());
  EXPECT_EQ(ReadBytes(StorePath()), original);

  // Lifts the three kinds of fault, whichever the parameter set, so one body serves all cases.
  vfs.SetFreeBytes(-1);
  vfs.SetReadOnlyDirectory(false);
  vfs.SetFailReads(false);
  // This save does two jobs: it attaches to the file, taking in its values, and then writes the
  // session's own key.
  EXPECT_TRUE(store->Save());
  EXPECT_FALSE(store->IsDetached());
  EXPECT_EQ(store->GetString("User"), "progress");
  EXPECT_EQ(store->GetInt("volume"), 7);
  EXPECT_EQ(store->GetInt("session"), 1);

  auto reopened = Reopen();
  EXPECT_EQ(reopened->GetString("User"), "progress");
  EXPECT_EQ(reopened->GetInt("session"), 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, PrefStoreOpenFaultTest,
                         ::testing::Values(OpenFault{"io_error",
                                                     [](FaultVfs& vfs) { vfs.SetFailReads(true); }},
                                           OpenFault{"read_only_directory",
                                                     [](FaultVfs& vfs) {
                                                       // Both faults are needed together for this case: no
                                                       // new files in the directory and no room to write.
                                                       vfs.SetReadOnlyDirectory(true);
                                                       vfs.SetFreeBytes(0);
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers a key that exists on both sides. The file's value wins over the one written while
// detached, and the reload count tells the caller that values have changed underneath.
TEST_F(PrefStoreFaultTest, UnreadableFileTakesTheFilesValuesOnReattach) {
  FaultVfs vfs;
  vfs.SetFailReads(true);
  auto store = Open();
  ASSERT_TRUE(store->IsDetached());
  EXPECT_FALSE(store->HasKey("User")) << "nothing could be read";
  store->SetString("User", "fresh start");  // what a new session writes

  vfs.SetFailReads(false);
  EXPECT_TRUE(store->Save());
  EXPECT_EQ(store->ReloadCount(), 1);
  EXPECT_EQ(store->GetString("User"), "progress");
  EXPECT_EQ(Reopen()->GetString("User"), "progress");
}

TEST_F(PrefStoreFaultTest, NewStoreInReadOnlyDirectoryIsCreatedLater) {
  // The folder exists but the file does not, so there are no older values to protect and the
  // pending one can simply be written later.
  const fs::path file = mDir.Path() / "sub" / "other.db";
  fs::create_directories(file.parent_path());
  FaultVfs vfs;
  vfs.SetReadOnlyDirectory(true);
  auto store = PrefStore::OpenFile(file);
  ASSERT_TRUE(store->IsDetached());
  store->SetInt("x", 5);
  EXPECT_FALSE(store->Save());

  vfs.SetReadOnlyDirectory(false);
  EXPECT_TRUE(store->Save());
  EXPECT_EQ(PrefStore::OpenFile(file)->GetInt("x"), 5);
}

// A second copy of the game holding the write lock: the save fails at once
// (no waiting on the main thread), keeps its changes, and lands later.
TEST_F(PrefStoreFaultTest, HeldLockDelaysTheSaveWithoutLosingIt) {
  auto store = Open();
  RawDb other(StorePath());
  // In SQLite this takes the write lock at once, without changing data, and holds it until the
  // commit.
  other.Exec("BEGIN IMMEDIATE");
  // The clear is a pending change too. After the failed save it must be repeated together with the
  // new key, and in that order, or the key would be wiped.
  store->DeleteAll();
  store->SetInt("after_clear", 1);

  EXPECT_FALSE(store->Save());
  EXPECT_EQ(Errors(), 1);
  EXPECT_NE(store->Problem().find("locked"), std::string::npos) << store->Problem();

  other.Exec("COMMIT");
  EXPECT_TRUE(store->Save());
  auto reopened = Reopen();
  EXPECT_FALSE(reopened->HasKey("User")) << "the clear reached the file";
  EXPECT_EQ(reopened->GetInt("after_clear"), 1);
}

TEST_F(PrefStoreFaultTest, SaveCanWaitForALockToBeReleased) {
  auto store = Open();
  store->SetInt("volume", 9);
  // The connection is used by the helper thread until join; this thread leaves it alone in
  // between.
  auto other = std::make_unique<RawDb>(StorePath());
  other->Exec("BEGIN IMMEDIATE");
  std::thread release([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    other->Exec("COMMIT");
  });

  // The timeout is an upper limit: the lock is free after about 100 ms, and the save should then
  // go through well before 5000.
  const bool saved = store->Save(std::chrono::milliseconds(5000));
  // Joined before the checks, so a failed expectation cannot leave the thread running with a
  // reference to a dead local.
  release.join();

  EXPECT_TRUE(saved);
  EXPECT_EQ(Reopen()->GetInt("volume"), 9);
}

TEST_F(PrefStoreFaultTest, FileFromANewerVersionIsKept) {
  {
    // The inner scope closes this connection before the bytes are read, so the snapshot already
    // holds the raised version number.
    RawDb raw(StorePath());
    raw.Exec("PRAGMA user_version = 2");
  }
  const std::string original = ReadBytes(StorePath());

  auto store = Open();

  EXPECT_TRUE(store->IsDetached());
  EXPECT_NE(store->Problem().find("newer"), std::string::npos) << store->Problem();
  // Even with a change pending, Save must refuse to write, since the layout of a newer file is not
  // known to this code.
  store->SetInt("x", 1);
  EXPECT_FALSE(store->Save());
  EXPECT_EQ(ReadBytes(StorePath()), original);
  EXPECT_TRUE(NothingMovedAside());
}

// The row text is pasted into an INSERT as it stands, so it must be valid SQL. The rows share the
// key 'bad', which the test looks up.
struct BadRow {
  const char* name;
  const char* row;  // key, type, value as SQL
};

class PrefStoreMalformedRowTest : public PrefStoreFaultTest,
                                  public ::testing::WithParamInterface<BadRow> {};

TEST_P(PrefStoreMalformedRowTest, IsSkippedAndTheRestIsKept) {
  {
    RawDb raw(StorePath());
    // Written past the store's own checks, which would not produce such a row.
    raw.Exec(std::string("INSERT INTO prefs VALUES(") + GetParam().row + ")");
  }
  mLogs.clear();

  auto store = Open();

  EXPECT_FALSE(store->IsDetached());
  EXPECT_EQ(store->FilePath(), StorePath());
  EXPECT_TRUE(NothingMovedAside());
  EXPECT_EQ(store->GetString("User"), "progress");
  EXPECT_EQ(store->GetInt("volume"), 7);
  EXPECT_FALSE(store->HasKey("bad"));
  // Stops the test if the count is wrong, so that the first log entry is there to be read.
  ASSERT_EQ(Warnings(), 1);
  EXPECT_NE(mLogs[0].second.find("malformed"), std::string::npos) << mLogs[0].second;

  // Writing the key replaces the bad row.
  store->SetInt("bad", 3);
  // A clean reopen without warnings proves that the bad row was replaced in the file and not
  // merely hidden by a second one.
  ASSERT_TRUE(store->Save());
  mLogs.clear();
  EXPECT_EQ(Reopen()->GetInt("bad"), 3);
  EXPECT_EQ(Warnings(), 0);
}

// The cases pair a type code with a value of another kind, use an unknown code, or go out of
// range: 4294967296 is 2^32, which does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(Rows, PrefStoreMalformedRowTest,
                         ::testing::Values(BadRow{"text_in_an_int", "'bad', 1, 'five'"},
                                           BadRow{"unknown_type_code", "'bad', 9, 5"},
                                           BadRow{"int_too_large", "'bad', 1, 4294967296"},
                                           BadRow{"int_in_a_string", "'bad', 3, 5"},
                                           BadRow{"text_in_a_float", "'bad', 2, 'x'"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace PrefStoreTesting
