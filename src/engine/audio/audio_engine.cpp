/*
 * Turns the requests of audio sources into commands for the mixer and keeps a main-thread list of
 * the voices those commands started. Voice operations first call Update, which pumps the device
 * and merges the mixer's latest status, then change the local list and submit a command. Each
 * submit returns a sequence number, and the status reports the last one applied, so a late report
 * cannot undo a newer request. Create puts an engine in the list that Current reads; the
 * destructor takes it out again.
 */
#include "engine/audio/audio_engine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace Engine {
namespace {

constexpr int kOutputRate = 48000;
constexpr int kBufferFrames = 512;

std::vector<AudioEngine*>& LiveEngines() {
  static std::vector<AudioEngine*> engines;
  return engines;
}

}  // namespace

std::unique_ptr<AudioEngine> AudioEngine::Create(AudioBackendKind kind) {
  std::unique_ptr<AudioDevice> device;
  if (kind == AudioBackendKind::Sdl) {
    std::string error;
    device = SdlAudioDevice::Open({kOutputRate, kBufferFrames}, &error);
    if (!device) {
      Log::Warning("audio: " + error + "; using the silent device");
    }
  }
  if (!device) {
    device = std::make_unique<SilentAudioDevice>(kOutputRate);
  }
  return Create(std::move(device));
}

std::unique_ptr<AudioEngine> AudioEngine::Create(std::unique_ptr<AudioDevice> device) {
  if (!device) {
    device = std::make_unique<SilentAudioDevice>(kOutputRate);
  }
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<AudioEngine> engine(new AudioEngine(std::move(device)));
  LiveEngines().push_back(engine.get());
  Log::Info("audio: " + engine->mDevice->Describe());
  return engine;
}

// mMixer is declared before mDevice, so the sample rate is read here before the device pointer is
// moved from. Swapping the two members in the class would break that.
AudioEngine::AudioEngine(std::unique_ptr<AudioDevice> device)
    : mMixer(std::make_unique<AudioMixer>(device->SampleRate())), mDevice(std::move(device)) {
  mStatus.voices.reserve(AudioMixer::kMaxVoices);
  mVoices.reserve(AudioMixer::kMaxVoices);
  // Starting from the current clock keeps the time before the engine existed out of the first
  // Pump.
  mSyncedFrame = Time::frameCount();
  mSyncedTime = Time::unscaledTime();
  mDevice->Start(mMixer.get());
}

AudioEngine::~AudioEngine() {
  // Sources hold a raw pointer to this engine, so they must forget it before it goes; otherwise
  // their destructors would call into a dead object. DetachEngine leaves mSources alone, which
  // keeps this loop valid.
  for (auto& [id, source] : mSources) {
    source->DetachEngine();
  }
  // The device was started with a raw pointer to the mixer, so it stops and goes first.
  mDevice->Stop();
  mDevice.reset();
  mMixer.reset();
  std::erase(LiveEngines(), this);
}

AudioEngine* AudioEngine::Current() {
  auto& engines = LiveEngines();
  return engines.empty() ? nullptr : engines.back();
}

AudioEngine& AudioEngine::Shared() {
  if (AudioEngine* current = Current()) {
    return *current;
  }
  // Built without Create, so it never enters LiveEngines and Current never returns it.
  static std::unique_ptr<AudioEngine> fallback(
      new AudioEngine(std::make_unique<SilentAudioDevice>(kOutputRate)));
  return *fallback;
}

void AudioEngine::Update() {
  const int64_t frame = Time::frameCount();
  const double now = Time::unscaledTime();
  if (frame == mSyncedFrame && now == mSyncedTime) {
    return;
  }
  // A clock that went back belongs to a new world: no time passed.
  const bool clock_reset = frame < mSyncedFrame || now < mSyncedTime;
  // For example, a last sync at 12.5 s followed by a clock of 0.1 s gives 0 elapsed, not -12.4.
  const double elapsed = clock_reset ? 0.0 : now - mSyncedTime;
  mSyncedFrame = frame;
  mSyncedTime = now;

  mDevice->Pump(elapsed);
  if (mMixer->TakeStatus(mStatus)) {
    ApplyStatus();
  }
}

// Merges a mixer status into the local views. If a seek was submitted as request 7 and the status
// has applied only 6, its position predates the seek and is ignored; the first status that has
// applied 7 is taken.
void AudioEngine::ApplyStatus() {
  ++mStamp;
  for (const MixerVoiceStatus& status : mStatus.voices) {
    VoiceView* found = FindVoice(status.voice);
    if (!found) {
      continue;  // stopped here meanwhile
    }
    VoiceView& view = *found;
    // Stamped even when the values are too old to use, since being listed shows that the voice
    // still lives.
    view.stamp = mStamp;
    if (view.seq <= mStatus.applied_seq) {
      view.position = status.position;
      view.paused = status.paused;
    }
  }
  // A voice whose last request was applied and that the mixer no longer
  // lists has ended.
  std::erase_if(mVoices, [&](const VoiceView& view) {
    // The sequence check protects new voices: one started by request 9 is missing from a status
    // that has applied 8, but it has not ended.
    return view.stamp != mStamp && view.seq <= mStatus.applied_seq;
  });
}

// The pointer goes stale once mVoices gains or loses an element.
AudioEngine::VoiceView* AudioEngine::FindVoice(uint32_t voice) {
  auto it = std::find_if(mVoices.begin(), mVoices.end(),
                         [voice](const VoiceView& view) { return view.voice == voice; });
  return it == mVoices.end() ? nullptr : &*it;
}

void AudioEngine::SetMasterVolume(float volume) {
  Update();
  mMaster = std::isnan(volume) ? mMaster : std::clamp(volume, 0.0f, 1.0f);
  MixerCommand command;
  command.kind = MixerCommand::Kind::SetMaster;
  command.volume = mMaster;
  mMixer->Submit(std::move(command));
}

void AudioEngine::StopAll() {
  Update();
  // A status made before the mixer applies this may still list these voices; ApplyStatus skips ids
  // it cannot find.
  mVoices.clear();
  MixerCommand command;
  command.kind = MixerCommand::Kind::StopAll;
  mMixer->Submit(std::move(command));
}

int AudioEngine::VoiceCount() {
  Update();
  return static_cast<int>(mVoices.size());
}

uint32_t AudioEngine::RegisterSource(AudioSource* source) {
  // Id 0 means "not registered" in AudioSource, so the counter skips it when it wraps.
  if (++mNextSource == 0) {
    ++mNextSource;
  }
  mSources[mNextSource] = source;
  return mNextSource;
}

void AudioEngine::UnregisterSource(uint32_t source) {
  // An id that is unknown or already removed sends no command.
  if (mSources.erase(source) > 0) {
    StopSource(source);
  }
}

uint32_t AudioEngine::StartVoice(VoiceStart start) {
  // Syncing first drops ended voices, so they do not count against the limit below.
  Update();
  if (!start.clip) {
    return 0;
  }
  if (mVoices.size() >= static_cast<size_t>(AudioMixer::kMaxVoices)) {
    if (!mWarnedFull) {
      Log::Warning("audio: " + std::to_string(AudioMixer::kMaxVoices) +
                   " voices playing; further sounds are dropped");
      // Never reset, so an engine warns once however many sounds it drops.
      mWarnedFull = true;
    }
    return 0;
  }
  if (++mNextVoice == 0) {
    ++mNextVoice;
  }
  MixerCommand command;
  command.kind = MixerCommand::Kind::Start;
  command.voice = mNextVoice;
  command.source = start.source;
  command.clip = std::move(start.clip);
  command.position = start.position;
  command.loop = start.loop;
  command.volume = start.volume;
  command.pitch = start.pitch;
  command.mute = start.mute;
  command.scale = start.scale;
  const uint64_t seq = mMixer->Submit(std::move(command));
  // The voice counts as alive at its start position at once, before the mixer has seen the
  // command.
  const VoiceView view{mNextVoice, start.source, start.position, seq, mStamp, false};
  if (VoiceView* reused = FindVoice(mNextVoice)) {  // the id wrapped round
    *reused = view;
  } else {
    mVoices.push_back(view);
  }
  return mNextVoice;
}

void AudioEngine::StopVoice(uint32_t voice) {
  Update();
  if (std::erase_if(mVoices, [voice](const VoiceView& view) { return view.voice == voice; }) == 0) {
    return;
  }
  MixerCommand command;
  command.kind = MixerCommand::Kind::Stop;
  command.voice = voice;
  mMixer->Submit(std::move(command));
}

void AudioEngine::StopSource(uint32_t source) {
  Update();
  // The command below is sent even if no view matched.
  std::erase_if(mVoices, [&](const VoiceView& view) { return view.source == source; });
  MixerCommand command;
  command.kind = MixerCommand::Kind::StopSource;
  command.source = source;
  mMixer->Submit(std::move(command));
}

void AudioEngine::SeekVoice(uint32_t voice, double position) {
  Update();
  VoiceView* view = FindVoice(voice);
  if (!view) {
    return;
  }
  MixerCommand command;
  command.kind = MixerCommand::Kind::Seek;
  command.voice = voice;
  command.position = position;
  // Shown at once, so a read in the same frame returns the new position. The range is the caller's
  // duty; AudioSource::Seek clamps it.
  view->position = position;
  view->seq = mMixer->Submit(std::move(command));
}

// Views hold no loop flag, so seq stays as it is and reported positions are still accepted.
void AudioEngine::SetVoiceLoop(uint32_t voice, bool loop) {
  Update();
  if (!FindVoice(voice)) {
    return;
  }
  MixerCommand command;
  command.kind = MixerCommand::Kind::SetLoop;
  command.voice = voice;
  command.loop = loop;
  mMixer->Submit(std::move(command));
}

void AudioEngine::SetSourceParams(uint32_t source, float volume, float pitch, bool mute) {
  Update();  // the change applies from now on, not to time already passed
  MixerCommand command;
  command.kind = MixerCommand::Kind::SetSourceParams;
  command.source = source;
  command.volume = volume;
  command.pitch = pitch;
  command.mute = mute;
  mMixer->Submit(std::move(command));
}

void AudioEngine::PauseSource(uint32_t source, bool paused) {
  Update();
  MixerCommand command;
  command.kind = MixerCommand::Kind::PauseSource;
  command.source = source;
  command.paused = paused;
  const uint64_t seq = mMixer->Submit(std::move(command));
  // One command covers the whole source, so all its voices share one sequence number.
  for (VoiceView& view : mVoices) {
    if (view.source == source) {
      view.paused = paused;
      view.seq = seq;
    }
  }
}

AudioEngine::VoiceState AudioEngine::Voice(uint32_t voice) {
  Update();
  const VoiceView* view = FindVoice(voice);
  // Also the answer for id 0, which StartVoice never gives to a voice.
  if (!view) {
    return {};
  }
  return {true, view->paused, view->position};
}

}  // namespace Engine
