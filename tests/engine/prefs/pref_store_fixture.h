/*
 * Support for tests of Engine::PrefStore: a throwaway directory, whole-file reads and writes, a
 * second SQLite connection to the same file, and a fixture that records engine log messages. A
 * test opens the store through the fixture, changes it, then checks it through Holds or from
 * outside through RawDb. Since the fixture owns the directory, stores and connections that a test
 * creates as locals are gone before the directory is deleted.
 */
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/log.h"
#include "engine/prefs/pref_store.h"

namespace PrefStoreTesting {

namespace fs = std::filesystem;

// A fresh directory under the system temp dir, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    // The process id separates test binaries running in parallel, and the counter separates
    // instances within one process: with id 812 the first two directories are wt_prefs_812_0 and
    // wt_prefs_812_1.
    mPath = fs::temp_directory_path() /
            ("wt_prefs_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // A process id can be reused, so a directory left by a killed run may already bear this name.
    fs::remove_all(mPath);
    fs::create_directories(mPath);
  }
  ~TempDir() {
    std::error_code error;
    // A test may have taken write permission from the directory, and without it remove_all could
    // not delete the entries. The error_code overloads report failures without throwing from the
    // destructor.
    fs::permissions(mPath, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(mPath, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& Path() const { return mPath; }

 private:
  fs::path mPath;
};

inline std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A direct connection to a store file, for setting up and inspecting it
// behind the store's back.
class RawDb {
 public:
  explicit RawDb(const fs::path& file) {
    if (sqlite3_open_v2(file.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      // SQLite hands back a handle even when opening fails, so the message can be read here and
      // the destructor still has to close it.
      ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(mDb);
    }
  }
  ~RawDb() { sqlite3_close(mDb); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(mDb, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (message != nullptr ? message : "?");
    }
    sqlite3_free(message);
  }

  // First column of the first row as text; nullopt when there is no row.
  std::optional<std::string> Text(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(mDb, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(mDb);
      return std::nullopt;
    }
    std::optional<std::string> result;
    if (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      // A SQL NULL becomes an empty string, which keeps it apart from the nullopt for no row.
      // Taking the length from sqlite3_column_bytes keeps text after an embedded NUL.
      result = text != nullptr ? std::string(text, sqlite3_column_bytes(statement, 0)) : "";
    }
    sqlite3_finalize(statement);
    return result;
  }

  // A query without rows yields -999, so it fails the comparison with the expected number instead
  // of throwing; text that is not a number does throw, from std::stoll.
  int64_t Int(const std::string& sql) { return std::stoll(Text(sql).value_or("-999")); }

 private:
  sqlite3* mDb = nullptr;
};

// Captures engine log messages for the lifetime of the fixture.
class PrefStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Log::SetEnabled(true);
    Engine::Log::SetLevel(Engine::LogLevel::Info);
    Engine::Log::SetSink([this](Engine::LogLevel level, std::string_view message) {
      mLogs.push_back({level, std::string(message)});
    });
  }
  // The sink holds a pointer to this fixture, so it must be detached before mLogs is destroyed.
  void TearDown() override { Engine::Log::SetSink({}); }

  fs::path StorePath() const { return mDir.Path() / "prefs.db"; }
  std::unique_ptr<Engine::PrefStore> Open() const {
    return Engine::PrefStore::OpenFile(StorePath());
  }

  int CountLogs(Engine::LogLevel level) const {
    int count = 0;
    for (const auto& [logged_level, message] : mLogs) {
      count += logged_level == level ? 1 : 0;
    }
    return count;
  }
  int Warnings() const { return CountLogs(Engine::LogLevel::Warning); }
  int Errors() const { return CountLogs(Engine::LogLevel::Error); }

  TempDir mDir;
  std::vector<std::pair<Engine::LogLevel, std::string>> mLogs;
};

using Value = std::variant<int32_t, float, std::string>;

// A NaN matches any other NaN. Otherwise the bits decide, so 0.0f and -0.0f differ (0x00000000
// against 0x80000000), although == calls them equal.
inline bool SameFloat(float a, float b) {
  return std::isnan(a) ? std::isnan(b) : std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

inline void Store(Engine::PrefStore& store, const std::string& key, const Value& value) {
  if (const auto* number = std::get_if<int32_t>(&value)) {
    store.SetInt(key, *number);
  } else if (const auto* real = std::get_if<float>(&value)) {
    store.SetFloat(key, *real);
  } else {
    store.SetString(key, std::get<std::string>(value));
  }
}

// Whether `store` holds exactly `value` under `key`, compared bit for bit.
inline ::testing::AssertionResult Holds(const Engine::PrefStore& store, const std::string& key,
                                        const Value& value) {
  if (!store.HasKey(key)) {
    return ::testing::AssertionFailure() << "key missing";
  }
  if (const auto* number = std::get_if<int32_t>(&value)) {
    // Two different defaults tell a stored value from a type mismatch.
    const int32_t got = store.GetInt(key, 17);
    // If the key held another type, an expected 17 would pass the first read, but the second read
    // would return 18 and fail.
    if (got != *number || store.GetInt(key, 18) != *number) {
      return ::testing::AssertionFailure() << "int " << got << " != " << *number;
    }
  } else if (const auto* real = std::get_if<float>(&value)) {
    const float got = store.GetFloat(key, 17.5f);
    if (!SameFloat(got, *real) || !SameFloat(store.GetFloat(key, 18.5f), *real)) {
      return ::testing::AssertionFailure() << "float " << got << " != " << *real;
    }
  } else {
    const std::string& expected = std::get<std::string>(value);
    // The literals are split because a hex escape takes in every hex digit after it: joined, \x01
    // would swallow the d, e and f of default.
    const std::string got = store.GetString(key,
                                            "\x01"
                                            "default");
    if (got != expected || store.GetString(key,
                                           "\x02"
                                           "default") != expected) {
      return ::testing::AssertionFailure()
             << "string of " << got.size() << " bytes != " << expected.size() << " bytes";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace PrefStoreTesting
