/*
 * Times PrefStore::Save against a real file, once when the write succeeds and once when a held
 * lock refuses it. Each benchmark opens its store in a temporary directory named after the process
 * id and changes keys before each Save, so there is something new to write. The inner braces
 * destroy the store before the directory is removed, so that order must stay.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/prefs/pref_store.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStoredKeys = 200;

// Save() after changing range(0) keys of a file store that already holds
// kStoredKeys keys; only the Save is timed.
void BM_SaveAfterSettingKeys(benchmark::State& state) {
  const int changed = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("wt_prefs_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    auto store = Engine::PrefStore::OpenFile(dir / "prefs.db");
    std::vector<std::string> keys;
    for (int i = 0; i < kStoredKeys; ++i) {
      keys.push_back("setting_key_" + std::to_string(i));
      store->SetString(keys.back(), std::string(64, 'v'));
    }
    if (store->FilePath().empty() || !store->Save()) {
      state.SkipWithError("cannot create a file store");
    }

    int32_t round = 0;
    for (auto _ : state) {
      // Setting the keys stays off the clock. The round number is the value, so it differs from
      // the last one: with range(0) = 10, round 3 sets the first ten keys to 3.
      state.PauseTiming();
      for (int i = 0; i < changed; ++i) {
        store->SetInt(keys[static_cast<size_t>(i)], round);
      }
      ++round;
      state.ResumeTiming();
      if (!store->Save()) {
        state.SkipWithError("Save failed");
        // SkipWithError does not leave a range-based loop by itself.
        break;
      }
    }
    state.SetItemsProcessed(state.iterations() * changed);
  }
  fs::remove_all(dir);
}

BENCHMARK(BM_SaveAfterSettingKeys)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// A Save while another connection (a second copy of the game) holds the
// write lock: what one failed attempt costs the main thread.
void BM_SaveBlockedByAHeldLock(benchmark::State& state) {
  const fs::path dir =
      fs::temp_directory_path() / ("wt_prefs_bench_lock_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    auto store = Engine::PrefStore::OpenFile(dir / "prefs.db");
    store->SetInt("volume", 1);
    sqlite3* other = nullptr;
    // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would leave it until the
    // first write.
    if (!store->Save() || sqlite3_open((dir / "prefs.db").c_str(), &other) != SQLITE_OK ||
        sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      state.SkipWithError("cannot set up the lock");
    }
    int32_t round = 0;
    for (auto _ : state) {
      // This SetInt is inside the timed region, unlike the one in the benchmark above.
      store->SetInt("volume", ++round);
      if (store->Save()) {
        state.SkipWithError("the save went through the lock");
        break;
      }
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
  fs::remove_all(dir);
}

BENCHMARK(BM_SaveBlockedByAHeldLock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
