#pragma once

#include <cstdint>

// Makes SQLite's file layer fail like a nearly full disk or a read-only
// directory, for as long as an instance lives. It wraps the default file
// system and becomes the default itself, so code under test needs no hook.
// One instance at a time; main thread only.
class FaultVfs {
 public:
  FaultVfs();
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // Bytes the files may still grow by in total; a write beyond that fails
  // with SQLITE_FULL. Negative: unlimited.
  void SetFreeBytes(int64_t bytes) { mFreeBytes = bytes; }
  // New files cannot be created and files cannot be deleted, as in a
  // directory without write permission (which root would ignore).
  void SetReadOnlyDirectory(bool on) { mReadOnlyDirectory = on; }
  // Every read fails with SQLITE_IOERR_READ.
  void SetFailReads(bool on) { mFailReads = on; }

  int64_t FreeBytes() const { return mFreeBytes; }
  bool ReadOnlyDirectory() const { return mReadOnlyDirectory; }
  bool FailReads() const { return mFailReads; }
  // Writes refused so far.
  int RefusedWrites() const { return mRefusedWrites; }
  void CountRefusedWrite() { ++mRefusedWrites; }
  bool Consume(int64_t bytes);

  static FaultVfs* Active();

 private:
  int64_t mFreeBytes = -1;
  bool mReadOnlyDirectory = false;
  bool mFailReads = false;
  int mRefusedWrites = 0;
};
