/*
 * Registers an SQLite VFS that forwards to the "unix" VFS and injects failures on the way. Open
 * puts a FaultFile in front of the real file, and SQLite then calls the functions in kMethods,
 * which unwrap it with Real and pass the call on. Read, Write, Open and Delete first ask the live
 * FaultVfs, through gActive, whether to fail. This state is shared by the whole process, so a
 * second instance would overwrite the first one's.
 */
#include "fault_vfs.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// Null once the instance is gone; the hooks test for that, so a file still open then simply
// forwards to the real one.
FaultVfs* gActive = nullptr;
sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs;

// SQLite knows only base, which has to stay the first member so that its sqlite3_file pointer can
// be cast to FaultFile.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;  // allocated right behind this struct
};

sqlite3_file* Real(sqlite3_file* file) {
  return reinterpret_cast<FaultFile*>(file)->real;
}

int Close(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  return real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
}
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  if (gActive != nullptr && gActive->FailReads()) {
    return SQLITE_IOERR_READ;
  }
  return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  sqlite3_file* real = Real(file);
  if (gActive != nullptr) {
    sqlite3_int64 size = 0;
    real->pMethods->xFileSize(real, &size);
    // Only growth is charged. In a file of 4096 bytes, writing 4096 at offset 4096 costs 4096,
    // while rewriting them at offset 0 gives a growth of 0 and passes even with no space left.
    const sqlite3_int64 growth = offset + amount - size;
    // The budget is taken before the real write, all or nothing, so a refused write leaves the
    // file as it was.
    if (growth > 0 && !gActive->Consume(growth)) {
      gActive->CountRefusedWrite();
      return SQLITE_FULL;
    }
  }
  return real->pMethods->xWrite(real, buffer, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  return Real(file)->pMethods->xTruncate(Real(file), size);
}
int Sync(sqlite3_file* file, int flags) {
  return Real(file)->pMethods->xSync(Real(file), flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Real(file)->pMethods->xFileSize(Real(file), size);
}
int Lock(sqlite3_file* file, int level) {
  return Real(file)->pMethods->xLock(Real(file), level);
}
int Unlock(sqlite3_file* file, int level) {
  return Real(file)->pMethods->xUnlock(Real(file), level);
}
int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) {
  return Real(file)->pMethods->xSectorSize(Real(file));
}
int DeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
int ShmMap(sqlite3_file* file, int page, int page_size, int extend, void volatile** out) {
  return Real(file)->pMethods->xShmMap(Real(file), page, page_size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) {
  Real(file)->pMethods->xShmBarrier(Real(file));
}
int ShmUnmap(sqlite3_file* file, int delete_flag) {
  return Real(file)->pMethods->xShmUnmap(Real(file), delete_flag);
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  // No memory-mapped reads: every read goes through Read.
  (void)file;
  (void)offset;
  (void)amount;
  *out = nullptr;
  // SQLITE_OK with a null pointer makes SQLite fall back to xRead.
  return SQLITE_OK;
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer) {
  return Real(file)->pMethods->xUnfetch(Real(file), offset, pointer);
}

const sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* wrapper = reinterpret_cast<FaultFile*>(file);
  wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
  // SQLite calls xClose after a failed open if pMethods is set, so it has to be null for the early
  // return below.
  wrapper->base.pMethods = nullptr;
  if (gActive != nullptr && gActive->ReadOnlyDirectory() && name != nullptr &&
      (flags & SQLITE_OPEN_CREATE) != 0) {
    // Only an open that would create a file is refused. Existing files still open, and so do
    // temporary files, which have no name.
    int exists = 0;
    gReal->xAccess(gReal, name, SQLITE_ACCESS_EXISTS, &exists);
    if (exists == 0) {
      return SQLITE_CANTOPEN;
    }
  }
  const int result = gReal->xOpen(gReal, name, wrapper->real, flags, out_flags);
  // This does not depend on the result: if the real open failed but set its methods, SQLite calls
  // xClose, which has to reach the real file.
  if (wrapper->real->pMethods != nullptr) {
    wrapper->base.pMethods = &kMethods;
  }
  return result;
}

int Delete(sqlite3_vfs*, const char* name, int sync_dir) {
  // This hits the rollback journal too, which SQLite deletes to commit in its DELETE journal mode.
  if (gActive != nullptr && gActive->ReadOnlyDirectory()) {
    return SQLITE_IOERR_DELETE;
  }
  return gReal->xDelete(gReal, name, sync_dir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return gReal->xAccess(gReal, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return gReal->xFullPathname(gReal, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) {
  return gReal->xDlOpen(gReal, name);
}
void DlError(sqlite3_vfs*, int size, char* out) {
  gReal->xDlError(gReal, size, out);
}
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return gReal->xDlSym(gReal, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) {
  gReal->xDlClose(gReal, handle);
}
int Randomness(sqlite3_vfs*, int size, char* out) {
  return gReal->xRandomness(gReal, size, out);
}
int Sleep(sqlite3_vfs*, int microseconds) {
  return gReal->xSleep(gReal, microseconds);
}
int CurrentTime(sqlite3_vfs*, double* out) {
  return gReal->xCurrentTime(gReal, out);
}
int GetLastError(sqlite3_vfs*, int size, char* out) {
  return gReal->xGetLastError != nullptr ? gReal->xGetLastError(gReal, size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return gReal->xCurrentTimeInt64(gReal, out);
}

}  // namespace

FaultVfs::FaultVfs() {
  gReal = sqlite3_vfs_find("unix");
  std::memset(&gVfs, 0, sizeof(gVfs));
  gVfs.iVersion = 2;
  // SQLite allocates this many bytes per file: the wrapper and, right behind it, the real VFS's
  // own file struct, which Open finds at wrapper + 1.
  gVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + gReal->szOsFile;
  gVfs.mxPathname = gReal->mxPathname;
  gVfs.zName = "wt-fault";
  gVfs.xOpen = Open;
  gVfs.xDelete = Delete;
  gVfs.xAccess = Access;
  gVfs.xFullPathname = FullPathname;
  gVfs.xDlOpen = DlOpen;
  gVfs.xDlError = DlError;
  gVfs.xDlSym = DlSym;
  gVfs.xDlClose = DlClose;
  gVfs.xRandomness = Randomness;
  gVfs.xSleep = Sleep;
  gVfs.xCurrentTime = CurrentTime;
  gVfs.xGetLastError = GetLastError;
  gVfs.xCurrentTimeInt64 = CurrentTimeInt64;
  gActive = this;
  sqlite3_vfs_register(&gVfs, 1);
}

FaultVfs::~FaultVfs() {
  sqlite3_vfs_unregister(&gVfs);
  // The real VFS was registered all along; registering it again with 1 makes it the default once
  // more.
  sqlite3_vfs_register(gReal, 1);
  gActive = nullptr;
}

// A negative budget is unlimited and is not reduced. With 100 bytes free, Consume(60) leaves 40;
// Consume(50) is then refused and the 40 remain.
bool FaultVfs::Consume(int64_t bytes) {
  if (mFreeBytes < 0) {
    return true;
  }
  if (bytes > mFreeBytes) {
    return false;
  }
  mFreeBytes -= bytes;
  return true;
}

FaultVfs* FaultVfs::Active() {
  return gActive;
}
