#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/db/db_backends.h"

namespace {

namespace fs = std::filesystem;
using Engine::Json;

constexpr int kRecords = 100000;

Json Record(int i, const std::string& trace) {
  return Json{{"id", "id" + std::to_string(i)},
              {"name", "Pilot" + std::to_string(i % 997)},
              {"score", (i * 7919) % 1000003},
              {"player_id", i % 8},
              {"mission_id", 0},
              {"achieve", i % 100},
              {"date", 638000000000000LL + i},
              {"cost_lv", 3},
              {"vulcan_lv", 4},
              {"homing_lv", 5},
              {"shield_lv", 6},
              {"defeat", i % 40},
              {"good", i % 13},
              {"trace", trace}};
}

// A file with kRecords records of one tree (built once per process).
struct RankingFile {
  fs::path dir;
  std::string trace;
  std::unique_ptr<Engine::Db::SqliteBackend> backend;

  explicit RankingFile(size_t trace_chars)
      : dir(fs::temp_directory_path() / ("wt_ranking_bench_" + std::to_string(::getpid()) + "_" +
                                         std::to_string(trace_chars))),
        trace(trace_chars, 'A') {
    fs::remove_all(dir);
    backend = std::make_unique<Engine::Db::SqliteBackend>(dir / "ranking.sqlite");
    // Appended to the object's member list directly: keyed inserts into an
    // ordered object search it linearly.
    Json tree = Json::object();
    auto& members = tree.get_ref<Json::object_t&>();
    members.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      members.emplace_back("id" + std::to_string(i), Record(i, trace));
    }
    backend->Write(*Engine::Db::Path::Parse("ranking0"), tree);
  }
  ~RankingFile() {
    backend.reset();
    fs::remove_all(dir);
  }
};

// Records with 4 KiB traces (about a two-minute flight).
RankingFile& File() {
  static RankingFile file(4096);
  return file;
}

// Records without traces: the index walk and row reads alone.
RankingFile& BareFile() {
  static RankingFile file(0);
  return file;
}

// The ranking's fetch: the best 50 of 100,000 records by score.
void BM_Top50Of100kByScore(benchmark::State& state) {
  auto& file = File();
  const auto path = *Engine::Db::Path::Parse("ranking0");
  for (auto _ : state) {
    auto nodes = file.backend->Query(path, "score", 50, true);
    if (nodes.size() != 50) {
      state.SkipWithError("query returned the wrong count");
    }
    benchmark::DoNotOptimize(nodes);
  }
}
BENCHMARK(BM_Top50Of100kByScore)->Unit(benchmark::kMicrosecond);

void BM_Top50Of100kByScoreNoTraces(benchmark::State& state) {
  auto& file = BareFile();
  const auto path = *Engine::Db::Path::Parse("ranking0");
  for (auto _ : state) {
    benchmark::DoNotOptimize(file.backend->Query(path, "score", 50, true));
  }
}
BENCHMARK(BM_Top50Of100kByScoreNoTraces)->Unit(benchmark::kMicrosecond);

// The latest 50 by date, the other indexed order.
void BM_Latest50Of100kByDate(benchmark::State& state) {
  auto& file = File();
  const auto path = *Engine::Db::Path::Parse("ranking0");
  for (auto _ : state) {
    benchmark::DoNotOptimize(file.backend->Query(path, "date", 50, true));
  }
}
BENCHMARK(BM_Latest50Of100kByDate)->Unit(benchmark::kMicrosecond);

// The end of a sortie: one whole record (with its trace) replaced, committed.
void BM_WholeRecordWrite(benchmark::State& state) {
  auto& file = File();
  const auto path = *Engine::Db::Path::Parse("ranking0/id4242");
  int round = 0;
  for (auto _ : state) {
    Json record = Record(4242, file.trace);
    record["score"] = ++round;
    file.backend->Write(path, record);
  }
}
BENCHMARK(BM_WholeRecordWrite)->Unit(benchmark::kMicrosecond);

// One field of a record (a rename).
void BM_FieldWrite(benchmark::State& state) {
  auto& file = File();
  const auto path = *Engine::Db::Path::Parse("ranking0/id4242/name");
  int round = 0;
  for (auto _ : state) {
    file.backend->Write(path, "Name" + std::to_string(++round));
  }
}
BENCHMARK(BM_FieldWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
