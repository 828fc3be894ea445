// Trace text codec on a 10-minute flight: one periodic sample every 3 s plus the event samples,
// 250 samples (6254 bytes, 8340 characters); and on outside input at and beyond the size limit:
// the heap peak of decoding (counted by the replaced global allocator below), the refusal of a
// 100 MB text of 1-byte samples, and replay time against the sample count.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ships/tracer.h"

// Live and peak heap bytes, for the decoders' memory counters.
namespace {
std::atomic<size_t> gLive{0};
std::atomic<size_t> gPeak{0};

void* Counted(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p) {
    const size_t live = gLive.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    size_t peak = gPeak.load();
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
  }
  return p;
}
void Uncounted(void* p) {
  if (p) {
    gLive.fetch_sub(malloc_usable_size(p));
    std::free(p);
  }
}
}  // namespace

void* operator new(size_t size) {
  if (void* p = Counted(size)) {
    return p;
  }
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Counted(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Counted(size);
}
void operator delete(void* p) noexcept {
  Uncounted(p);
}
void operator delete[](void* p) noexcept {
  Uncounted(p);
}
void operator delete(void* p, size_t) noexcept {
  Uncounted(p);
}
void operator delete[](void* p, size_t) noexcept {
  Uncounted(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Uncounted(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Uncounted(p);
}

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

// Heap bytes allocated at most above the level before `run`, while it ran.
template <class F>
size_t PeakDuring(F&& run) {
  const size_t before = gLive.load();
  gPeak.store(before);
  run();
  return gPeak.load() - before;
}

std::string OneByteSamples(int32_t count) {
  std::vector<uint8_t> bytes(4 + static_cast<size_t>(count), 0);  // member count 0 each
  for (int k = 0; k < 4; ++k) {
    bytes[static_cast<size_t>(k)] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * k));
  }
  return Tracer::ToBase64(bytes);
}

Tracer::SampleList StraightFlight(int32_t count) {
  Tracer::SampleList list;
  list.reserve(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    const float t = Tracer::kInterval * static_cast<float>(k);
    list.push_back(TraceData{PathAt(t), t, 0.0f, 0});
  }
  return list;
}

// The largest texts the limit lets through: 1-byte samples (the most samples per character)
// and full samples (the longest text).
void BM_TraceDecodeAtTheLimit(benchmark::State& state) {
  const bool full = state.range(0) != 0;
  const std::string text = full ? Tracer::Encode(StraightFlight(Tracer::kMaxSamples))
                                : OneByteSamples(Tracer::kMaxSamples);
  size_t peak = 0;
  for (auto _ : state) {
    peak = std::max(peak, PeakDuring([&] {
                      Tracer tracer;
                      tracer.Deserialize(text);
                      benchmark::DoNotOptimize(tracer.Datas()->data());
                    }));
  }
  state.SetLabel(full ? "full samples" : "1-byte samples");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["text_bytes"] = static_cast<double>(text.size());
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.counters["peak_per_text_byte"] =
      static_cast<double>(peak) / static_cast<double>(text.size());
}
BENCHMARK(BM_TraceDecodeAtTheLimit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 100 MB text of 1-byte samples, as an outsider could post it: refused before decoding.
void BM_TraceRefuseHugeText(benchmark::State& state) {
  const std::string text(100'000'000, 'A');
  size_t peak = 0;
  for (auto _ : state) {
    peak = std::max(peak, PeakDuring([&] {
                      Tracer tracer;
                      try {
                        tracer.Deserialize(text);
                      } catch (const Game::TraceFormatError&) {
                      }
                    }));
  }
  state.counters["text_bytes"] = static_cast<double>(text.size());
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
}
BENCHMARK(BM_TraceRefuseHugeText);

// A ghost replaying a whole flight at 60 Hz: the time per sample stays flat as the trace grows.
void BM_TraceReplayBySamples(benchmark::State& state) {
  const Tracer::SampleList list = StraightFlight(static_cast<int32_t>(state.range(0)));
  Tracer tracer;
  int64_t frames = 0;
  for (auto _ : state) {
    tracer.SetDatas(list);
    int n = 0;
    for (float t = 0.0f; tracer.Get(t) != nullptr; t = static_cast<float>(++n) / 60.0f) {
    }
    frames += n;
  }
  state.SetComplexityN(state.range(0));
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TraceReplayBySamples)
    ->RangeMultiplier(4)
    ->Range(256, 16384)
    ->Arg(Tracer::kMaxSamples)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
