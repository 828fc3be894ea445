#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Engine {

// Key-value preferences (string, 32-bit integer and float values).
//
// Values live in memory; only Save() writes to disk, in one transaction that
// carries just the keys changed or deleted since the last successful Save.
// A crash before Save loses the unsaved writes and never the file. A store
// that cannot be read is moved aside and replaced by an empty one; a store
// that cannot be written keeps working in memory. No operation throws.
//
// Main thread only. Destroying a store does not save it.
class PrefStore {
 public:
  // Opens (or creates) the store at `file`, creating missing parent
  // directories. Never fails: see the class comment for the fallbacks.
  static std::unique_ptr<PrefStore> OpenFile(const std::filesystem::path& file);
  static std::unique_ptr<PrefStore> OpenInMemory();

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

  // Writes pending changes to disk. Returns false (and logs) when the write
  // failed; the changes then stay pending for the next Save.
  bool Save();

  // The backing file; empty for a store held only in memory.
  const std::filesystem::path& FilePath() const;

 private:
  struct Impl;

  explicit PrefStore(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> mImpl;
};

}  // namespace Engine
