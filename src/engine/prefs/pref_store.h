#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Engine {

// Key-value preferences (string, 32-bit integer and float values).
//
// Values live in memory; only Save() writes to disk, in one transaction that
// carries just the keys changed or deleted since the last successful Save.
// A crash before Save loses the unsaved writes and never the file.
//
// Progress is never thrown away: only a file the database reports as
// corrupt is moved aside (and replaced by an empty store). Any other
// failure to open (I/O, full disk, lock, permission, read-only directory)
// leaves the file alone and the store detached: it plays from memory,
// starting from whatever the file still lets it read, and every Save tries
// the file again. A failed Save keeps its changes for the next one. A
// malformed row is skipped (and logged), the rest of the file is used.
// No operation throws.
//
// Main thread only. Destroying a store does not save it.
class PrefStore {
 public:
  // Opens (or creates) the store at `file`, creating missing parent
  // directories. Never fails: see the class comment for the fallbacks.
  static std::unique_ptr<PrefStore> OpenFile(const std::filesystem::path& file);
  static std::unique_ptr<PrefStore> OpenInMemory();
  // The values of the store file at `file`, read without changing it, in a
  // store held in memory; nullptr when the file cannot be read as a store.
  static std::unique_ptr<PrefStore> ReadCopy(const std::filesystem::path& file);

  ~PrefStore();
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  void SetString(const std::string& key, const std::string& value);
  void SetInt(const std::string& key, int32_t value);
  void SetFloat(const std::string& key, float value);

  // A key that is absent or holds another type reads as `default_value`.
  std::string GetString(const std::string& key, const std::string& default_value = "") const;
  int32_t GetInt(const std::string& key, int32_t default_value = 0) const;
  float GetFloat(const std::string& key, float default_value = 0) const;

  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Replaces every value with those of `source` (saved by the next Save).
  void ReplaceAll(const PrefStore& source);

  std::vector<std::string> Keys() const;

  // Writes pending changes to disk; a detached store first tries its file
  // again. Returns false when nothing could be written; the changes then
  // stay pending for the next Save. Waits up to `lock_wait` for another
  // connection's write lock (none by default: Save runs on the main thread).
  // A failure is logged when it starts or changes, not on every retry.
  bool Save(std::chrono::milliseconds lock_wait = {});

  // The backing file; empty for a store held only in memory (or detached).
  const std::filesystem::path& FilePath() const;
  // Why the last Save did not reach the file; empty while saving works.
  const std::string& Problem() const;
  // The file could not be used; changes are kept in memory until it can.
  bool IsDetached() const;
  // How often a detached store that could not read its file took the
  // file's values on reattaching: readers of the values should read again.
  int ReloadCount() const;

 private:
  struct Impl;

  explicit PrefStore(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> mImpl;
};

}  // namespace Engine
