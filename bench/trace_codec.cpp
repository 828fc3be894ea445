// Trace text codec on a 10-minute flight: one periodic sample every 3 s plus the event samples,
// 250 samples (6254 bytes, 8340 characters).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ships/tracer.h"

namespace {

using Game::TraceData;
using Game::Tracer;

constexpr float kFlightSeconds = 600.0f;
constexpr int kEvents = 50;

Engine::Vector3 PathAt(float t) {
  return {40.0f * std::sin(0.05f * t), 3.0f * std::sin(0.3f * t), 25.0f * t};
}

Tracer::Samples TenMinuteFlight() {
  std::vector<TraceData> list;
  for (float t = 0.0f; t < kFlightSeconds; t += Tracer::kInterval) {
    list.push_back({PathAt(t), t, std::atan2(std::cos(0.05f * t), 1.0f), 0});
  }
  static constexpr int32_t kKinds[] = {TraceData::RollL, TraceData::RollR, TraceData::Reverse,
                                       TraceData::Pitch, TraceData::OpenTube};
  for (int k = 0; k < kEvents; ++k) {
    const float t = 11.7f * static_cast<float>(k) + 1.3f;
    list.push_back({PathAt(t), t, 0.5f, kKinds[k % 5]});
  }
  list.back().flag = TraceData::IntoTube;
  std::stable_sort(list.begin(), list.end(),
                   [](const TraceData& a, const TraceData& b) { return a.time < b.time; });
  return Tracer::SampleList(list.begin(), list.end());
}

void BM_TraceSerialize(benchmark::State& state) {
  Tracer tracer;
  tracer.SetDatas(TenMinuteFlight());
  size_t chars = 0;
  for (auto _ : state) {
    const std::string text = tracer.Serialize();
    chars = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chars));
  state.counters["samples"] = static_cast<double>(tracer.Datas()->size());
}
BENCHMARK(BM_TraceSerialize);

void BM_TraceDeserialize(benchmark::State& state) {
  const std::string text = Tracer::Encode(TenMinuteFlight());
  Tracer tracer;
  for (auto _ : state) {
    tracer.Deserialize(text);
    benchmark::DoNotOptimize(tracer.Datas()->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TraceDeserialize);

void BM_Base64Encode(benchmark::State& state) {
  const std::vector<uint8_t> bytes = Tracer::ToBytes(TenMinuteFlight());
  for (auto _ : state) {
    const std::string text = Tracer::ToBase64(bytes);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Base64Encode);

void BM_Base64Decode(benchmark::State& state) {
  const std::string text = Tracer::Encode(TenMinuteFlight());
  for (auto _ : state) {
    const std::vector<uint8_t> bytes = Tracer::FromBase64(text);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Decode);

// A ghost replays the whole flight once per 60 Hz frame.
void BM_TraceReplayFlight(benchmark::State& state) {
  Tracer tracer;
  for (auto _ : state) {
    tracer.SetDatas(TenMinuteFlight());
    int frames = 0;
    for (float t = 0.0f; tracer.Get(t) != nullptr; t = static_cast<float>(++frames) / 60.0f) {
    }
    benchmark::DoNotOptimize(frames);
  }
}
BENCHMARK(BM_TraceReplayFlight)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
