#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Engine {

class AudioMixer;

enum class AudioBackendKind { Sdl, Silent, Recording };

// Where the mixer's output goes. A device pulls buffers from the mixer on
// its own thread (SDL) or renders on the main thread from the frame clock
// (silent).
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;

  virtual AudioBackendKind Kind() const = 0;
  virtual int SampleRate() const = 0;
  // Frames per device buffer; 0 when nothing is buffered.
  virtual int BufferFrames() const = 0;
  // Seconds from a sample being mixed to it being handed to the sound
  // system; what the sound system adds after that is not known here.
  virtual double LatencySeconds() const = 0;
  virtual std::string Describe() const = 0;

  // Begins pulling from `mixer`; Stop ends that before the mixer goes away.
  virtual void Start(AudioMixer* mixer) = 0;
  virtual void Stop() = 0;
  // Main thread, once per frame, with the seconds since the previous call.
  virtual void Pump(double seconds) { (void)seconds; }
};

// A device driven by the game clock on the main thread: every Pump renders
// the output frames due since the previous one, so play positions, loops and
// clip ends move in step with the frame time (a fixed frame time gives the
// same frames on every run).
class ClockedAudioDevice : public AudioDevice {
 public:
  explicit ClockedAudioDevice(int sample_rate);

  int SampleRate() const override { return mRate; }
  int BufferFrames() const override { return 0; }
  double LatencySeconds() const override { return 0; }

  void Start(AudioMixer* mixer) override { mMixer = mixer; }
  void Stop() override { mMixer = nullptr; }
  void Pump(double seconds) override;

 protected:
  // Renders `frames` (possibly 0: the mixer still applies its commands).
  virtual void Render(AudioMixer& mixer, int64_t frames) = 0;

 private:
  int mRate;
  double mCarry = 0;  // fraction of a frame not yet rendered
  AudioMixer* mMixer = nullptr;
};

// No output: the mixer only advances its voices (tests, headless runs,
// --mute).
class SilentAudioDevice final : public ClockedAudioDevice {
 public:
  explicit SilentAudioDevice(int sample_rate = 48000) : ClockedAudioDevice(sample_rate) {}

  AudioBackendKind Kind() const override { return AudioBackendKind::Silent; }
  std::string Describe() const override;

 protected:
  void Render(AudioMixer& mixer, int64_t frames) override;
};

// Mixes every frame's samples and hands them to a sink (a WAV file in
// --record-audio runs).
class RecordingAudioDevice final : public ClockedAudioDevice {
 public:
  // Receives `frames` interleaved float stereo frames.
  using Sink = std::function<void(const float* samples, int frames)>;

  explicit RecordingAudioDevice(Sink sink, int sample_rate = 48000);

  AudioBackendKind Kind() const override { return AudioBackendKind::Recording; }
  std::string Describe() const override;

 protected:
  void Render(AudioMixer& mixer, int64_t frames) override;

 private:
  static constexpr int kChunkFrames = 1024;

  Sink mSink;
  std::vector<float> mBuffer;
};

// An SDL2 playback device: float32 stereo, mixed in SDL's callback thread.
class SdlAudioDevice final : public AudioDevice {
 public:
  struct Options {
    int sample_rate = 48000;
    int buffer_frames = 512;
  };

  // Null, with the reason in `error`, when SDL audio cannot start or no
  // output device opens. SDL_AUDIODRIVER picks the driver ("dummy" and
  // "disk" work without a sound card).
  static std::unique_ptr<SdlAudioDevice> Open(const Options& options, std::string* error);
  ~SdlAudioDevice() override;

  AudioBackendKind Kind() const override { return AudioBackendKind::Sdl; }
  int SampleRate() const override { return mRate; }
  int BufferFrames() const override { return mFrames; }
  double LatencySeconds() const override;
  std::string Describe() const override;
  const std::string& DriverName() const { return mDriver; }

  void Start(AudioMixer* mixer) override;
  void Stop() override;

  // Called by SDL on its audio thread.
  void FillBuffer(float* out, int frames);

 private:
  SdlAudioDevice(uint32_t device, int rate, int frames, std::string driver);

  uint32_t mDevice;
  int mRate;
  int mFrames;
  std::string mDriver;
  std::atomic<AudioMixer*> mMixer{nullptr};
};

}  // namespace Engine
