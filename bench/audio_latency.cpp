// Measures the audio output path: the SDL device's obtained buffer, how
// often SDL calls the mixer, and how long a play request takes to reach a
// rendered buffer. Without a sound card it falls back to SDL's dummy driver
// (or set SDL_AUDIODRIVER=dummy|disk yourself).
//
//   bench_audio_latency [seconds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/mixer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Tries the driver SDL picks by itself first. A failure falls back to the dummy driver only when
// SDL_AUDIODRIVER is unset; a driver the user named is not replaced, so its failure comes back as
// null and main exits with 1.
std::unique_ptr<Engine::SdlAudioDevice> OpenDevice() {
  std::string error;
  auto device = Engine::SdlAudioDevice::Open({}, &error);
  if (device || std::getenv("SDL_AUDIODRIVER")) {
    if (!device) {
      std::printf("could not open an audio device: %s\n", error.c_str());
    }
    return device;
  }
  std::printf("no sound card (%s); using SDL's dummy driver\n", error.c_str());
  // Has to be set before the second Open, since SDL reads the variable when it starts its audio
  // subsystem.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  device = Engine::SdlAudioDevice::Open({}, &error);
  if (!device) {
    std::printf("could not open the dummy device either: %s\n", error.c_str());
  }
  return device;
}

struct Summary {
  double mean = 0;
  double min = 0;
  double max = 0;
};

// Takes the values by copy, so sorting leaves the caller's list in its order. An empty list gives
// all zeros, which the printed lines then show.
Summary Summarise(std::vector<double> values) {
  Summary s;
  if (values.empty()) {
    return s;
  }
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double v : values) {
    sum += v;
  }
  s.mean = sum / values.size();
  s.min = values.front();
  s.max = values.back();
  return s;
}

// Time between successive buffers, seen as jumps of the rendered-frame count.
Summary CallbackPeriods(const Engine::AudioMixer& mixer, double seconds, double* frames_per_s) {
  // Polls the counter about every 100 us, so each period is only as exact as that sleep, and two
  // buffers rendered between two polls count as one longer period. For scale, a 512-frame buffer
  // at 48000 Hz lasts 10.67 ms.
  std::vector<double> periods;
  const auto start = Clock::now();
  uint64_t last_frames = mixer.RenderedFrames();
  const uint64_t first_frames = last_frames;
  auto last_change = start;
  while (Ms(Clock::now() - start) < seconds * 1000.0) {
    const uint64_t frames = mixer.RenderedFrames();
    if (frames != last_frames) {
      const auto now = Clock::now();
      periods.push_back(Ms(now - last_change));
      last_change = now;
      last_frames = frames;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  *frames_per_s = (last_frames - first_frames) / seconds;
  if (!periods.empty()) {
    periods.erase(periods.begin());  // the first one started mid-period
  }
  return Summarise(periods);
}

// From Submit to the status that shows the command applied: the wait for
// the next callback plus its render.
Summary RequestToRender(Engine::AudioMixer& mixer, int trials) {
  // 480 mono samples at 48000 Hz are 10 ms of sound.
  auto clip = Engine::AudioClip::Create("blip", 48000, 1, std::vector<float>(480, 0.1f));
  Engine::MixerStatus status;
  status.voices.reserve(Engine::AudioMixer::kMaxVoices);
  std::vector<double> delays;
  for (int i = 0; i < trials; ++i) {
    Engine::MixerCommand start;
    start.kind = Engine::MixerCommand::Kind::Start;
    start.voice = static_cast<uint32_t>(i + 1);
    start.clip = clip;
    const auto sent = Clock::now();
    const uint64_t seq = mixer.Submit(start);
    while (true) {
      mixer.TakeStatus(status);
      // Tested with >= because the status gives the latest command applied, not a list of them.
      if (status.applied_seq >= seq) {
        break;
      }
      // Gives up if the callback has stalled. The delays gathered so far are dropped and the
      // summary is all zeros.
      if (Ms(Clock::now() - sent) > 1000) {
        std::printf("no buffer rendered within 1 s\n");
        return {};
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    delays.push_back(Ms(Clock::now() - sent));
    // Desynchronise the next request from the callback.
    std::this_thread::sleep_for(std::chrono::microseconds(1700 * (i % 7)));
  }
  return Summarise(delays);
}

}  // namespace

int main(int argc, char** argv) {
  // At least 0.2 s; atof turns text that is no number into 0, which also ends up as 0.2.
  const double seconds = argc > 1 ? std::max(0.2, std::atof(argv[1])) : 2.0;
  // The disk driver writes what it plays to a file, so its output goes to /dev/null unless the
  // user chose one. This must come before the device is opened.
  if (const char* driver = std::getenv("SDL_AUDIODRIVER");
      driver && std::string(driver) == "disk" && !std::getenv("SDL_DISKAUDIOFILE")) {
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  }
  auto device = OpenDevice();
  if (!device) {
    return 1;
  }
  // The mixer runs at the rate the device reports.
  Engine::AudioMixer mixer(device->SampleRate());
  device->Start(&mixer);

  std::printf("device: %s\n", device->Describe().c_str());
  std::printf("buffer latency (buffer / rate): %.2f ms\n", 1000.0 * device->LatencySeconds());

  double frames_per_s = 0;
  const Summary period = CallbackPeriods(mixer, seconds, &frames_per_s);
  std::printf("callback period: mean %.2f ms, min %.2f, max %.2f (%.0f frames/s rendered)\n",
              period.mean, period.min, period.max, frames_per_s);

  const Summary request = RequestToRender(mixer, 40);
  std::printf("request -> rendered buffer: mean %.2f ms, min %.2f, max %.2f\n", request.mean,
              request.min, request.max);
  // A request that took 6 ms to render, with a buffer of 10.67 ms, is estimated at 16.67 ms.
  std::printf(
      "estimated output latency (request -> rendered + one buffer playing out): "
      "mean %.2f ms, worst %.2f ms, plus the sound system's own buffering\n",
      request.mean + 1000.0 * device->LatencySeconds(),
      request.max + 1000.0 * device->LatencySeconds());
  // Locals are destroyed in reverse order, so the mixer goes before the device that was given its
  // pointer. Stopping first keeps the callback from outliving the mixer.
  device->Stop();
  return 0;
}
