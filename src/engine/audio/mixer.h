#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Engine {

class AudioClip;

// A request from the main thread to the mixer, applied at the start of the
// next render. Positions are in frames of the voice's clip.
struct MixerCommand {
  enum class Kind : uint8_t {
    Start,            // voice, source, clip, position, loop, volume, pitch, mute, scale
    Stop,             // voice (fades out over a few milliseconds)
    StopSource,       // every voice of `source`
    StopAll,          //
    Seek,             // voice, position
    SetLoop,          // voice, loop
    SetSourceParams,  // source, volume, pitch, mute: every voice of the source
    PauseSource,      // source, paused
    SetMaster,        // volume
  };

  Kind kind = Kind::Stop;
  uint32_t voice = 0;
  uint32_t source = 0;
  std::shared_ptr<const AudioClip> clip;
  double position = 0;
  float volume = 1;
  float pitch = 1;
  float scale = 1;  // one-shot volume scale, fixed for the voice's life
  bool loop = false;
  bool mute = false;
  bool paused = false;
  uint64_t seq = 0;  // set by Submit
};

struct MixerVoiceStatus {
  uint32_t voice = 0;
  double position = 0;  // clip frames
  bool paused = false;
};

// What the mixer reports after each render: the voices still sounding and
// how far the command queue has been applied.
struct MixerStatus {
  uint64_t applied_seq = 0;  // every command with seq <= applied_seq took effect
  uint64_t rendered_frames = 0;
  std::vector<MixerVoiceStatus> voices;
};

// Software mixer: sums every voice into float stereo at the output rate,
// resampling linearly for pitch and clip rate, with per-voice gain, a master
// volume and a soft clipper.
//
// Threads: Submit and TakeStatus belong to the main thread, Render to the
// render thread (the device callback, or the main thread for the silent
// device). They meet only in brief critical sections that swap
// preallocated buffers; Render never blocks (it retries next buffer when
// the lock is busy) and never allocates while fewer than kMaxVoices voices
// play. Clips of ended voices are handed back to the main thread to be
// released there, so the render thread never frees memory.
class AudioMixer {
 public:
  static constexpr int kMaxVoices = 128;
  // Soft clipping starts above this level; the output never exceeds 1.
  static constexpr float kKnee = 0.8f;
  // Gain changes and stops ramp over this many output frames (5 ms at 48 kHz).
  static constexpr int kRampFrames = 240;

  explicit AudioMixer(int output_rate);
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  int OutputRate() const { return mRate; }

  // Main thread. Returns the command's sequence number.
  uint64_t Submit(MixerCommand command);
  // Swaps in the newest published status (keep `status` alive between
  // calls: its buffers go back to the render thread). False when nothing
  // new was rendered since the last call. Also frees clips of ended voices.
  bool TakeStatus(MixerStatus& status);

  // Render thread. Overwrites `out` with `frames` interleaved stereo
  // frames. A null `out` advances every voice by `frames` without computing
  // samples (the silent device). Commands are applied first.
  void Render(float* out, int frames);

  // Any thread: output frames rendered so far.
  uint64_t RenderedFrames() const { return mRendered.load(std::memory_order_relaxed); }

  // Identity below kKnee, then a tanh knee approaching 1.
  static float SoftClip(float x);

 private:
  struct Voice {
    std::shared_ptr<const AudioClip> clip;
    uint32_t id = 0;
    uint32_t source = 0;
    double position = 0;
    double step = 1;  // clip frames per output frame
    float volume = 1;
    float scale = 1;
    float gain = 0;    // current
    float target = 0;  // wanted
    bool mute = false;
    bool loop = false;
    bool paused = false;
    bool stopping = false;
    bool ended = false;
  };

  void ApplyCommands();
  void Apply(MixerCommand& command);
  void StartVoice(MixerCommand& command);
  void SetParams(Voice& voice, float volume, float pitch, bool mute) const;
  void MixVoice(Voice& voice, float* out, int frames) const;
  void AdvanceVoice(Voice& voice, int frames) const;
  void RemoveEnded();
  void Retire(std::shared_ptr<const AudioClip> clip);
  void Publish();

  const int mRate;

  // Shared, guarded by mLock.
  std::mutex mLock;
  std::vector<MixerCommand> mInbox;
  MixerStatus mPublished;
  bool mHasNewStatus = false;
  std::vector<std::shared_ptr<const AudioClip>> mRetiredShared;

  // Main thread only.
  uint64_t mLastSeq = 0;
  std::vector<std::shared_ptr<const AudioClip>> mRetiredMain;

  // Render thread only.
  std::vector<MixerCommand> mWork;
  std::vector<Voice> mVoices;
  MixerStatus mBack;
  std::vector<std::shared_ptr<const AudioClip>> mRetiredLocal;
  uint64_t mAppliedSeq = 0;
  float mMaster = 1;

  std::atomic<uint64_t> mRendered{0};
};

}  // namespace Engine
