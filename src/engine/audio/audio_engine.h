#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/mixer.h"

namespace Engine {

class AudioClip;
class AudioSource;

// The process's audio output: one mixer fed by every AudioSource, and the
// device it plays on. One engine per process: the application creates it
// (AudioEngine::Create) and keeps it for the whole run; sources of every
// world play on it. Sources made while no engine exists play on a
// process-wide silent engine, so game logic that watches play positions
// behaves the same in tests.
//
// Main thread only. The main-thread view of each voice (playing, paused,
// position) changes only at a sync with the mixer, which happens once per
// frame: at the first call into the engine in a frame, or at Update, which
// the frame loop calls after LateUpdate. Between syncs the view changes only
// by the main thread's own requests, so it stays consistent within a frame.
class AudioEngine {
 public:
  // Sdl opens the default output device (float32 stereo, 48 kHz, 512-frame
  // buffer); when it cannot, logs a warning and uses the silent device.
  static std::unique_ptr<AudioEngine> Create(AudioBackendKind kind);
  static std::unique_ptr<AudioEngine> Create(std::unique_ptr<AudioDevice> device);

  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  // The newest live engine made by Create, or null.
  static AudioEngine* Current();
  // Current(), or the process-wide silent engine.
  static AudioEngine& Shared();

  // Syncs with the mixer (at most once per frame) and, for the silent
  // device, renders the time passed since the previous sync.
  void Update();

  AudioBackendKind Backend() const { return mDevice->Kind(); }
  const AudioDevice& Device() const { return *mDevice; }
  int OutputRate() const { return mMixer->OutputRate(); }
  // Seconds of mixed audio buffered ahead of the sound system.
  double OutputLatencySeconds() const { return mDevice->LatencySeconds(); }

  float MasterVolume() const { return mMaster; }
  void SetMasterVolume(float volume);  // clamped to [0, 1]
  void StopAll();

  // Voices playing or paused, as of the last sync.
  int VoiceCount();

 private:
  friend class AudioSource;

  struct VoiceStart {
    uint32_t source = 0;
    std::shared_ptr<const AudioClip> clip;
    double position = 0;  // clip frames
    bool loop = false;
    float volume = 1;
    float pitch = 1;
    bool mute = false;
    float scale = 1;
  };
  struct VoiceView {
    uint32_t voice = 0;
    uint32_t source = 0;
    double position = 0;  // clip frames
    uint64_t seq = 0;     // last request that set position or pause state
    uint64_t stamp = 0;   // last sync that saw the voice in the mixer
    bool paused = false;
  };
  struct VoiceState {
    bool alive = false;
    bool paused = false;
    double position = 0;  // clip frames
  };

  explicit AudioEngine(std::unique_ptr<AudioDevice> device);

  uint32_t RegisterSource(AudioSource* source);
  void UnregisterSource(uint32_t source);
  // Returns the voice id, or 0 when the voice limit is reached.
  uint32_t StartVoice(VoiceStart start);
  void StopVoice(uint32_t voice);
  void StopSource(uint32_t source);
  void SeekVoice(uint32_t voice, double position);
  void SetVoiceLoop(uint32_t voice, bool loop);
  void SetSourceParams(uint32_t source, float volume, float pitch, bool mute);
  void PauseSource(uint32_t source, bool paused);
  VoiceState Voice(uint32_t voice);

  void ApplyStatus();
  VoiceView* FindVoice(uint32_t voice);

  std::unique_ptr<AudioMixer> mMixer;
  std::unique_ptr<AudioDevice> mDevice;
  MixerStatus mStatus;
  std::vector<VoiceView> mVoices;  // at most kMaxVoices, reserved: starting one allocates nothing
  std::unordered_map<uint32_t, AudioSource*> mSources;
  uint32_t mNextVoice = 0;
  uint32_t mNextSource = 0;
  uint64_t mStamp = 0;
  int64_t mSyncedFrame = -1;
  double mSyncedTime = 0;
  float mMaster = 1;
  bool mWarnedFull = false;
};

}  // namespace Engine
