/*
 * Drives an AudioMixer from one of two clocks. The clocked devices turn the seconds given to Pump
 * into whole frames and render them on the calling thread, either discarding the output or passing
 * it to a sink. The SDL device is pulled from SDL's audio thread through SdlCallback and
 * FillBuffer, with an atomic mixer pointer as the link between threads. Call Start before
 * expecting sound, and Stop before the mixer is destroyed.
 */
#include "engine/audio/audio_device.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/audio/mixer.h"

namespace Engine {
namespace {

void SdlCallback(void* user, Uint8* stream, int bytes) {
  // A stereo float frame is 8 bytes, so 4096 bytes are 512 frames.
  const int frames = bytes / static_cast<int>(2 * sizeof(float));
  static_cast<SdlAudioDevice*>(user)->FillBuffer(reinterpret_cast<float*>(stream), frames);
}

}  // namespace

// ---- Clocked ------------------------------------------------------------------

ClockedAudioDevice::ClockedAudioDevice(int sample_rate) : mRate(std::max(sample_rate, 1)) {}

void ClockedAudioDevice::Pump(double seconds) {
  if (!mMixer) {
    return;
  }
  // Whole frames only; the fraction left over joins the next frame's time.
  mCarry += seconds > 0 ? seconds * mRate : 0.0;
  // At 48000 Hz, 0.0101 s is 484.8 frames: 484 are rendered and 0.8 carried, so the next equal
  // step reaches 485.6 and renders 485.
  const double whole = std::floor(mCarry);
  mCarry -= whole;
  // The cap keeps the count within int, to which the silent device narrows it.
  Render(*mMixer, static_cast<int64_t>(std::min(whole, 1e9)));
}

// ---- Silent -------------------------------------------------------------------

std::string SilentAudioDevice::Describe() const {
  return "silent device, " + std::to_string(SampleRate()) + " Hz";
}

void SilentAudioDevice::Render(AudioMixer& mixer, int64_t frames) {
  mixer.Render(nullptr, static_cast<int>(frames));
}

// ---- Recording ----------------------------------------------------------------

RecordingAudioDevice::RecordingAudioDevice(Sink sink, int sample_rate)
    : ClockedAudioDevice(sample_rate), mSink(std::move(sink)), mBuffer(2 * kChunkFrames) {}

std::string RecordingAudioDevice::Describe() const {
  return "recording device, " + std::to_string(SampleRate()) + " Hz";
}

void RecordingAudioDevice::Render(AudioMixer& mixer, int64_t frames) {
  // The body runs once even for 0 frames, so the mixer still gets its call. 2500 frames go out as
  // 1024, 1024 and 452.
  do {
    const int chunk = static_cast<int>(std::min<int64_t>(frames, kChunkFrames));
    mixer.Render(mBuffer.data(), chunk);
    if (mSink && chunk > 0) {
      mSink(mBuffer.data(), chunk);
    }
    frames -= chunk;
  } while (frames > 0);
}

// ---- SDL ----------------------------------------------------------------------

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(const Options& options, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) {
      *error = what + ": " + SDL_GetError();
    }
    return nullptr;
  };
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return fail("SDL audio did not start");
  }

  // Constructed before opening because SDL needs its address; it owns no
  // SDL device (and its destructor releases nothing) until the open succeeds.
  const char* driver = SDL_GetCurrentAudioDriver();
  std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice(0, 0, 0, driver ? driver : "?"));
  SDL_AudioSpec want{};
  want.freq = std::clamp(options.sample_rate, 8000, 192000);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(std::clamp(options.buffer_frames, 64, 8192));
  want.callback = SdlCallback;
  want.userdata = device.get();
  SDL_AudioSpec have{};
  // Only rate and buffer size may differ from the request; the format stays float stereo, which
  // FillBuffer relies on.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (id == 0) {
    fail("no audio output device opened");  // records SDL's reason before the quit
    // Balances the init above; the destructor skips this because mDevice is still 0.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  device->mDevice = id;
  // The rate and buffer size actually granted replace the requested ones, so latency is worked out
  // from real values.
  device->mRate = have.freq;
  device->mFrames = have.samples;
  // SDL opens devices paused, so no callback runs until Start.
  return device;
}

SdlAudioDevice::SdlAudioDevice(uint32_t device, int rate, int frames, std::string driver)
    : mDevice(device), mRate(rate), mFrames(frames), mDriver(std::move(driver)) {}

SdlAudioDevice::~SdlAudioDevice() {
  if (mDevice != 0) {
    SDL_CloseAudioDevice(mDevice);  // waits for a running callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

double SdlAudioDevice::LatencySeconds() const {
  // 512 frames at 48000 Hz give about 0.0107 s.
  return mRate > 0 ? static_cast<double>(mFrames) / mRate : 0.0;
}

std::string SdlAudioDevice::Describe() const {
  char text[160];
  std::snprintf(text, sizeof(text), "SDL device (driver %s), %d Hz, %d-frame buffer (%.1f ms)",
                mDriver.c_str(), mRate, mFrames, 1000.0 * LatencySeconds());
  return text;
}

void SdlAudioDevice::Start(AudioMixer* mixer) {
  // Stored before unpausing, so the first callback already finds the mixer.
  mMixer.store(mixer);
  SDL_PauseAudioDevice(mDevice, 0);
}

void SdlAudioDevice::Stop() {
  // Taking the lock waits out a callback in progress, so once Stop returns the mixer is no longer
  // in use here.
  SDL_LockAudioDevice(mDevice);  // no callback runs past this point
  mMixer.store(nullptr);
  SDL_UnlockAudioDevice(mDevice);
  SDL_PauseAudioDevice(mDevice, 1);
}

void SdlAudioDevice::FillBuffer(float* out, int frames) {
  AudioMixer* mixer = mMixer.load(std::memory_order_acquire);
  if (!mixer) {
    // The callback must fill the buffer itself, so silence is written when no mixer is set. The
    // max keeps a negative count from becoming a huge size_t.
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(std::max(frames, 0)));
    return;
  }
  mixer->Render(out, frames);
}

}  // namespace Engine
