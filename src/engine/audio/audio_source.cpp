/*
 * Maps one component's playback state onto voices of an AudioEngine. The source binds to an engine
 * only when something is first played; until then setters just store values, and StartVoice
 * carries them along later. After that, parameter changes go to the engine at once, and voice ids
 * are checked against it whenever state is read, which is how a sound that ended by itself is
 * noticed. Const queries may therefore clear mVoice or shrink mOneShots.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace Engine {
namespace {

constexpr float kMaxOneShotScale = 4.0f;

}  // namespace

AudioSource::~AudioSource() {
  if (mEngine) {
    mEngine->UnregisterSource(mSourceId);
  }
}

AudioEngine* AudioSource::Output() const {
  // The binding lasts until DetachEngine, so an engine created later is not picked up by a source
  // already bound to another.
  if (!mEngine) {
    mEngine = &AudioEngine::Shared();
    mSourceId = mEngine->RegisterSource(const_cast<AudioSource*>(this));
  }
  return mEngine;
}

// Called from the engine's destructor while it walks its sources, so this must not call back into
// the engine. The clip and start position stay, and the next Play binds anew.
void AudioSource::DetachEngine() {
  mEngine = nullptr;
  mSourceId = 0;
  mVoice = 0;
  mOneShots.clear();
  mPaused = false;
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  if (clip == mClip) {
    return;
  }
  // Only the clip's voice stops; one-shots play on.
  if (mEngine && mVoice) {
    mEngine->StopVoice(mVoice);
  }
  mVoice = 0;
  // A start position set for the old clip means nothing in the new one.
  mStartFrames = 0;
  mClip = std::move(clip);
}

void AudioSource::SetVolume(float volume) {
  // std::clamp would pass NaN through, as its comparisons with NaN are false.
  if (std::isnan(volume)) {
    return;
  }
  mVolume = std::clamp(volume, 0.0f, 1.0f);
  PushParams();
}

void AudioSource::SetPitch(float pitch) {
  if (std::isnan(pitch)) {
    return;
  }
  mPitch = std::clamp(pitch, kMinPitch, kMaxPitch);
  PushParams();
}

void AudioSource::SetLoop(bool loop) {
  mLoop = loop;
  if (mEngine && mVoice) {
    mEngine->SetVoiceLoop(mVoice, loop);
  }
}

void AudioSource::SetMute(bool mute) {
  mMute = mute;
  PushParams();
}

void AudioSource::PushParams() {
  if (mEngine) {
    mEngine->SetSourceParams(mSourceId, mVolume, mPitch, mMute);
  }
}

void AudioSource::Play() {
  if (!IsActiveAndEnabled()) {
    const GameObject* go = GetGameObject();
    Log::Warning("cannot play a disabled audio source" + (go ? " on " + go->Name() : ""));
    return;
  }
  AudioEngine* engine = Output();
  if (mVoice) {
    engine->StopVoice(mVoice);
    mVoice = 0;
  }
  // Pausing covers the whole source, so this resumes paused one-shots too, and does so even when
  // there is no clip to start.
  if (mPaused) {
    engine->PauseSource(mSourceId, false);
    mPaused = false;
  }
  // The start position serves one Play only; a second Play begins at 0 unless SetTime is called in
  // between.
  const double start = std::exchange(mStartFrames, 0.0);
  if (!mClip) {
    return;
  }
  // Gives 0 when the voice limit is reached, and the source then reads as not playing.
  mVoice = engine->StartVoice({mSourceId, mClip, start, mLoop, mVolume, mPitch, mMute, 1.0f});
}

void AudioSource::Stop() {
  StopVoices();
  mStartFrames = 0;
}

// Leaves mStartFrames alone, so a position set while stopped survives disabling the source; Stop
// clears it as well.
void AudioSource::StopVoices() {
  if (mEngine) {
    mEngine->StopSource(mSourceId);
  }
  mVoice = 0;
  mOneShots.clear();
  mPaused = false;
}

void AudioSource::Pause() {
  if (mEngine && !mPaused) {
    mEngine->PauseSource(mSourceId, true);
    mPaused = true;
  }
}

void AudioSource::UnPause() {
  if (mEngine && mPaused) {
    mEngine->PauseSource(mSourceId, false);
    mPaused = false;
  }
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volume_scale) {
  if (!clip) {
    return;
  }
  if (!IsActiveAndEnabled()) {
    const GameObject* go = GetGameObject();
    Log::Warning("cannot play a disabled audio source" + (go ? " on " + go->Name() : ""));
    return;
  }
  // NaN becomes 0, so the one-shot runs silently instead of passing NaN to the mixer.
  const float scale =
      std::isnan(volume_scale) ? 0.0f : std::clamp(volume_scale, 0.0f, kMaxOneShotScale);
  AudioEngine* engine = Output();
  const uint32_t voice =
      engine->StartVoice({mSourceId, std::move(clip), 0.0, false, mVolume, mPitch, mMute, scale});
  if (voice) {
    // Dropping ended ids on each new one-shot keeps the list from growing when nobody asks
    // IsPlaying.
    std::erase_if(mOneShots, [&](uint32_t v) { return !engine->Voice(v).alive; });
    mOneShots.push_back(voice);
  }
}

bool AudioSource::IsPlaying() const {
  if (!mEngine) {
    return false;
  }
  if (VoicePosition() >= 0 && !mPaused) {
    return true;
  }
  std::erase_if(mOneShots, [&](uint32_t v) { return !mEngine->Voice(v).alive; });
  return !mOneShots.empty() && !mPaused;
}

bool AudioSource::IsPaused() const {
  if (!mPaused || !mEngine) {
    return false;
  }
  std::erase_if(mOneShots, [&](uint32_t v) { return !mEngine->Voice(v).alive; });
  return VoicePosition() >= 0 || !mOneShots.empty();
}

double AudioSource::VoicePosition() const {
  if (!mEngine || !mVoice) {
    return -1;
  }
  const auto state = mEngine->Voice(mVoice);
  if (!state.alive) {
    // Forgetting the id also keeps it from matching a later voice once the engine's ids wrap
    // round.
    mVoice = 0;  // finished on its own
    return -1;
  }
  return state.position;
}

float AudioSource::Time() const {
  if (!mClip) {
    return 0;
  }
  const double position = VoicePosition();
  // After a clip finishes this is 0, because Play emptied mStartFrames. A position of 22050 frames
  // at 44100 Hz gives 0.5 s.
  const double frames = position >= 0 ? position : mStartFrames;
  return static_cast<float>(frames / mClip->Frequency());
}

int AudioSource::TimeSamples() const {
  if (!mClip) {
    return 0;
  }
  const double position = VoicePosition();
  return static_cast<int>(position >= 0 ? position : mStartFrames);
}

void AudioSource::SetTime(float seconds) {
  if (mClip && !std::isnan(seconds)) {
    Seek(static_cast<double>(seconds) * mClip->Frequency());
  }
}

void AudioSource::SetTimeSamples(int samples) {
  if (mClip) {
    Seek(samples);
  }
}

// Needs a clip, which both callers check. The last valid position is the last frame: in a clip of
// 44100 frames, 50000 becomes 44099.
void AudioSource::Seek(double frames) {
  frames = std::clamp(frames, 0.0, static_cast<double>(mClip->Samples() - 1));
  if (VoicePosition() >= 0) {
    mEngine->SeekVoice(mVoice, frames);
  } else {
    mStartFrames = frames;
  }
}

void AudioSource::OnEnable() {
  // Before Start has run this leaves playing to Start; later it restarts the clip on each enable.
  if (mPlayOnAwake && mClip && mStarted && !IsPlaying()) {
    Play();
  }
}

void AudioSource::Start() {
  mStarted = true;
  // A sound that other code began before Start is not cut off and restarted.
  if (mPlayOnAwake && mClip && !IsPlaying()) {
    Play();
  }
}

void AudioSource::OnDisable() {
  StopVoices();
}

void AudioSource::OnDestroy() {
  if (mEngine) {
    // Unregistering stops the voices and needs mSourceId, so it comes before DetachEngine clears
    // the id. The destructor then finds no engine and does nothing.
    mEngine->UnregisterSource(mSourceId);
    DetachEngine();
  }
}

}  // namespace Engine
