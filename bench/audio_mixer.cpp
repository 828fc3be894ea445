// Audio costs: mixing voices for one device buffer, and synthesising the
// game's sound bank (per clip and whole).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"
#include "resources/sound_bank.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBufferFrames = 512;

// Two seconds of a quiet sine, interleaved. Dividing i by channels gives the frame index, so both
// channels of a stereo clip hold the same sample: at 48000 Hz stereo, samples 6 and 7 are both
// frame 3.
std::shared_ptr<Engine::AudioClip> ToneClip(int rate, int channels, float hz) {
  std::vector<float> samples(static_cast<size_t>(rate) * 2 * channels);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = 0.05f * std::sin(6.2831853f * hz * static_cast<float>(i / channels) / rate);
  }
  return Engine::AudioClip::Create("tone", rate, channels, std::move(samples));
}

// `voices` looping voices of mixed rates, channel counts and pitches.
void BM_MixVoicesOneBuffer(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  Engine::AudioMixer mixer(kRate);
  for (int v = 0; v < voices; ++v) {
    Engine::MixerCommand start;
    start.kind = Engine::MixerCommand::Kind::Start;
    start.voice = static_cast<uint32_t>(v + 1);
    start.source = 1;
    // Odd voices are 44100 Hz and need resampling to the mixer's rate; every third voice is
    // stereo. Voice 0 is 48000 Hz stereo at 220 Hz, voice 1 is 44100 Hz mono at 260 Hz. Pitch
    // grows by 0.02 a voice and passes 1.0 at voice 10.
    start.clip = ToneClip(v % 2 ? 44100 : 48000, v % 3 ? 1 : 2, 220.0f + 40.0f * v);
    start.pitch = 0.8f + 0.02f * v;
    // A clip lasts 2 s, under 190 buffers at pitch 1, so without looping the voices would end
    // while being measured.
    start.loop = true;
    mixer.Submit(start);
  }
  // Two floats a frame for stereo output: 1024 for 512 frames.
  std::vector<float> out(2 * kBufferFrames);
  Engine::MixerStatus status;
  status.voices.reserve(Engine::AudioMixer::kMaxVoices);
  for (auto _ : state) {
    mixer.Render(out.data(), kBufferFrames);
    benchmark::DoNotOptimize(out.data());
    mixer.TakeStatus(status);
  }
  // Share of the buffer's real-time budget one render takes is
  // time per iteration / (512 / 48000 s = 10.67 ms).
  state.SetItemsProcessed(state.iterations() * kBufferFrames);
}
BENCHMARK(BM_MixVoicesOneBuffer)->Arg(1)->Arg(8)->Arg(32)->Arg(128);

// The callback runs each factory at once, so an iteration synthesises every clip it is handed. The
// counter is overwritten each time and so shows the length of one bank, not of all iterations.
void BM_SoundBankWhole(benchmark::State& state) {
  for (auto _ : state) {
    double seconds = 0;
    App::SoundBank::RegisterAll(
        [&](const std::string&, App::SoundBank::ClipFactory make) { seconds += make()->Length(); });
    benchmark::DoNotOptimize(seconds);
    state.counters["audio_s"] = seconds;
  }
}
BENCHMARK(BM_SoundBankWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each iteration asks for a new line name, so the figure is not that of one name repeated.
void BM_VoiceChirp(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(App::SoundBank::MakeVoiceChirp("line_" + std::to_string(n++)));
  }
}
BENCHMARK(BM_VoiceChirp)->Unit(benchmark::kMillisecond);

// One benchmark per address: "BM_SoundBankClip/<address>".
void RegisterClipBenchmarks() {
  for (const std::string& address : App::SoundBank::Addresses()) {
    // The address is captured by copy because the lambda runs from RunSpecifiedBenchmarks, long
    // after this loop has ended.
    benchmark::RegisterBenchmark(("BM_SoundBankClip/" + address).c_str(),
                                 [address](benchmark::State& state) {
                                   // Resolved outside the timed loop, so only the synthesis is
                                   // measured.
                                   const auto make = App::SoundBank::Resolve(address);
                                   for (auto _ : state) {
                                     auto clip = make();
                                     state.counters["audio_s"] = clip->Length();
                                     benchmark::DoNotOptimize(clip);
                                   }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Registered before the run starts, so that --benchmark_filter can select single clips too.
  RegisterClipBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
