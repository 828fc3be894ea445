#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"

namespace Engine {

class AudioClip;
class AudioEngine;

// Plays clips through the process's AudioEngine. One clip at a time through
// Play (replaced by the next Play), plus any number of overlapping one-shots.
// Volume, pitch and mute apply to everything the source plays, at once.
//
// Play positions are in seconds of the clip's own time (a pitch of 2 moves
// them twice as fast). Disabling the source stops it; destroying it stops
// it for good. PlayOnAwake plays the clip at Start and again whenever the
// source is re-enabled (builders assign the clip after adding the source).
class AudioSource : public Behaviour {
 public:
  static constexpr float kMinPitch = 0.01f;
  static constexpr float kMaxPitch = 8.0f;

  AudioSource() = default;
  ~AudioSource() override;

  const std::shared_ptr<AudioClip>& Clip() const { return mClip; }
  // A different clip stops the current one and rewinds to the start.
  void SetClip(std::shared_ptr<AudioClip> clip);
  float Volume() const { return mVolume; }
  void SetVolume(float volume);  // clamped to [0, 1]; NaN is ignored
  float Pitch() const { return mPitch; }
  void SetPitch(float pitch);  // playback rate, clamped to [kMinPitch, kMaxPitch]
  bool Loop() const { return mLoop; }
  void SetLoop(bool loop);
  bool Mute() const { return mMute; }
  void SetMute(bool mute);  // silences but keeps playing
  bool PlayOnAwake() const { return mPlayOnAwake; }
  void SetPlayOnAwake(bool play) { mPlayOnAwake = play; }

  // Starts the clip from the position set by SetTime since the last
  // Play/Stop (else from the start), replacing what Play started before, and
  // resumes a paused source. Without a clip nothing plays. A disabled source
  // does not play (a warning is logged).
  void Play();
  // Stops the clip and the one-shots and rewinds to the start.
  void Stop();
  void Pause();
  void UnPause();
  // Plays `clip` once over whatever plays, at the source's volume times
  // `volume_scale` (clamped to [0, 4]).
  void PlayOneShot(std::shared_ptr<AudioClip> clip, float volume_scale = 1);

  // Whether the clip or a one-shot is sounding (false while paused).
  bool IsPlaying() const;
  bool IsPaused() const;
  // Play position of the clip in seconds (0 when stopped or finished).
  float Time() const;
  // Seeks while playing, else sets where the next Play starts; clamped
  // into the clip.
  void SetTime(float seconds);
  int TimeSamples() const;
  void SetTimeSamples(int samples);

 protected:
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class AudioEngine;

  AudioEngine* Output() const;
  void DetachEngine();
  void PushParams();
  void StopVoices();
  // Play position of the clip's voice in clip frames (also while paused),
  // or -1 when no such voice lives (never started, stopped or finished).
  double VoicePosition() const;
  void Seek(double frames);

  std::shared_ptr<AudioClip> mClip;
  float mVolume = 1;
  float mPitch = 1;
  bool mLoop = false;
  bool mMute = false;
  bool mPlayOnAwake = true;
  bool mPaused = false;
  bool mStarted = false;
  double mStartFrames = 0;  // where the next Play starts, in clip frames

  mutable AudioEngine* mEngine = nullptr;  // set on first use
  mutable uint32_t mSourceId = 0;
  mutable uint32_t mVoice = 0;  // voice started by Play; 0 = none
  mutable std::vector<uint32_t> mOneShots;
};

}  // namespace Engine
