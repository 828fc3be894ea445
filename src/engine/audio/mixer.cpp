/*
 * Plays voices on command and sums them into interleaved stereo. Submit numbers a command and
 * queues it in mInbox. The next Render that gets the lock swaps out the whole batch and applies
 * it, then mixes or advances the voices, removes the ended ones and publishes a status that
 * TakeStatus swaps to the main thread. Clips of ended voices travel the other way round the same
 * lock, from mRetiredLocal through mRetiredShared to mRetiredMain. Buffers are swapped rather than
 * copied, so their capacity moves with them.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/audio_clip.h"

namespace Engine {
namespace {

// Both command buffers get this capacity because they trade places. A larger burst makes push_back
// grow the inbox in Submit, on the main thread.
constexpr size_t kQueueCapacity = 256;
constexpr size_t kRetiredCapacity = 2 * AudioMixer::kMaxVoices;
// Largest gain change per output frame. A fade from 1 to 0 takes 240 frames, one from 0.5 takes
// 120.
constexpr float kRampStep = 1.0f / AudioMixer::kRampFrames;

// Wraps or clamps `position` into the clip; false when a non-looping voice
// has run past its end.
bool KeepInClip(double& position, int frames, bool loop) {
  if (position < frames) {
    return true;
  }
  if (loop) {
    // fmod rather than one subtraction, because a seek or a silent advance can pass several loops:
    // 250 in a 100-frame clip becomes 50. It keeps the sign, so callers clamp negative positions
    // first.
    position = std::fmod(position, static_cast<double>(frames));
    return true;
  }
  // The position stays past the end here. Starts and seeks then move it to the last frame, while
  // mixing marks the voice as ended.
  return false;
}

}  // namespace

AudioMixer::AudioMixer(int output_rate) : mRate(std::max(output_rate, 1)) {
  mInbox.reserve(kQueueCapacity);
  mWork.reserve(kQueueCapacity);
  mVoices.reserve(kMaxVoices);
  mBack.voices.reserve(kMaxVoices);
  mPublished.voices.reserve(kMaxVoices);
  mRetiredShared.reserve(kRetiredCapacity);
  mRetiredLocal.reserve(kRetiredCapacity);
  mRetiredMain.reserve(kRetiredCapacity);
}

AudioMixer::~AudioMixer() = default;

uint64_t AudioMixer::Submit(MixerCommand command) {
  // Numbers start at 1, so an applied_seq of 0 means that nothing has been applied yet. The
  // counter belongs to the main thread and needs no lock.
  command.seq = ++mLastSeq;
  std::lock_guard<std::mutex> lock(mLock);
  mInbox.push_back(std::move(command));
  return mLastSeq;
}

bool AudioMixer::TakeStatus(MixerStatus& status) {
  bool fresh = false;
  {
    std::lock_guard<std::mutex> lock(mLock);
    if (mHasNewStatus) {
      // The flag guards this swap: repeating it without a new publish would hand back the older
      // status the caller gave away last time.
      std::swap(status, mPublished);
      mHasNewStatus = false;
      fresh = true;
    }
    // mRetiredMain is empty after the clear of the previous call, so this leaves mRetiredShared
    // empty, which Publish waits for before handing over more clips.
    std::swap(mRetiredMain, mRetiredShared);
  }
  mRetiredMain.clear();  // the clips are released here, on the main thread
  return fresh;
}

float AudioMixer::SoftClip(float x) {
  const float magnitude = std::fabs(x);
  if (magnitude <= kKnee) {
    return x;
  }
  // The curve meets the straight part at the knee with slope 1, so there is no audible corner. An
  // input of 1.0 gives 0.8 + 0.2 * tanh(1), about 0.952.
  constexpr float kRoom = 1.0f - kKnee;
  const float shaped = kKnee + kRoom * std::tanh((magnitude - kKnee) / kRoom);
  return std::copysign(shaped, x);
}

void AudioMixer::Render(float* out, int frames) {
  frames = std::max(frames, 0);
  ApplyCommands();

  if (out) {
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    for (Voice& voice : mVoices) {
      if (!voice.paused) {
        MixVoice(voice, out, frames);
      }
    }
    for (int i = 0; i < 2 * frames; ++i) {
      // The master volume scales the sum before clipping, so turning it down also reduces the
      // distortion of a loud mix.
      out[i] = SoftClip(out[i] * mMaster);
    }
  } else {
    for (Voice& voice : mVoices) {
      if (!voice.paused) {
        AdvanceVoice(voice, frames);
      }
    }
  }
  // Must run before Publish, which filters out stopping voices but does not look at `ended`.
  RemoveEnded();

  mRendered.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
  Publish();
}

void AudioMixer::ApplyCommands() {
  {
    std::unique_lock<std::mutex> lock(mLock, std::try_to_lock);
    if (!lock.owns_lock()) {
      return;  // the main thread is mid-Submit; take the batch next buffer
    }
    // mWork was cleared after the last batch, so the main thread gets back an empty buffer with
    // its capacity intact.
    std::swap(mInbox, mWork);
  }
  for (MixerCommand& command : mWork) {
    Apply(command);
    mAppliedSeq = std::max(mAppliedSeq, command.seq);
  }
  mWork.clear();
}

void AudioMixer::Apply(MixerCommand& c) {
  using Kind = MixerCommand::Kind;
  // A stop just aims the gain at 0. MixVoice ends the voice once the ramp gets there.
  auto stop = [](Voice& v) {
    v.stopping = true;
    v.target = 0;
  };
  switch (c.kind) {
    case Kind::Start:
      StartVoice(c);
      break;
    case Kind::Stop:
      for (Voice& v : mVoices) {
        if (v.id == c.voice) {
          stop(v);
        }
      }
      break;
    case Kind::StopSource:
      for (Voice& v : mVoices) {
        if (v.source == c.source) {
          stop(v);
        }
      }
      break;
    case Kind::StopAll:
      for (Voice& v : mVoices) {
        stop(v);
      }
      break;
    case Kind::Seek:
      for (Voice& v : mVoices) {
        if (v.id == c.voice && !v.stopping) {
          v.position = std::max(c.position, 0.0);
          if (!KeepInClip(v.position, v.clip->Samples(), v.loop)) {
            // A seek past the end of a non-looping clip lands on its last frame, so the voice
            // finishes by the normal path.
            v.position = v.clip->Samples() - 1;
          }
        }
      }
      break;
    case Kind::SetLoop:
      for (Voice& v : mVoices) {
        if (v.id == c.voice) {
          v.loop = c.loop;
        }
      }
      break;
    case Kind::SetSourceParams:
      for (Voice& v : mVoices) {
        // Stopping voices are skipped because SetParams would overwrite their zero target and
        // bring them back.
        if (v.source == c.source && !v.stopping) {
          SetParams(v, c.volume, c.pitch, c.mute);
        }
      }
      break;
    case Kind::PauseSource:
      for (Voice& v : mVoices) {
        if (v.source == c.source) {
          v.paused = c.paused;
        }
      }
      break;
    case Kind::SetMaster:
      mMaster = std::clamp(c.volume, 0.0f, 1.0f);
      break;
  }
}

void AudioMixer::StartVoice(MixerCommand& c) {
  if (!c.clip || mVoices.size() >= static_cast<size_t>(kMaxVoices)) {
    Retire(std::move(c.clip));  // dropped: the main thread sees the voice end
    return;
  }
  Voice v;
  v.clip = std::move(c.clip);
  v.id = c.voice;
  v.source = c.source;
  v.loop = c.loop;
  v.scale = std::max(c.scale, 0.0f);
  v.position = std::max(c.position, 0.0);
  if (!KeepInClip(v.position, v.clip->Samples(), v.loop)) {
    v.position = v.clip->Samples() - 1;
  }
  // Needs v.clip and v.scale to be set already: the step comes from the clip's rate and the target
  // from the scale.
  SetParams(v, c.volume, c.pitch, c.mute);
  v.gain = v.target;  // a start needs no ramp: clips begin at their own level
  mVoices.push_back(std::move(v));
}

void AudioMixer::SetParams(Voice& v, float volume, float pitch, bool mute) const {
  v.volume = std::clamp(volume, 0.0f, 1.0f);
  v.mute = mute;
  v.target = mute ? 0.0f : v.volume * v.scale;
  // A 44100 Hz clip on a 48000 Hz output at pitch 1 steps 0.91875 clip frames per output frame.
  // The floor on pitch keeps the step above zero, so a voice that does not loop still reaches its
  // end.
  const double rate_ratio = static_cast<double>(v.clip->Frequency()) / mRate;
  v.step = std::max(static_cast<double>(pitch), 1e-3) * rate_ratio;
}

void AudioMixer::MixVoice(Voice& v, float* out, int frames) const {
  const float* data = v.clip->Data().data();
  const int length = v.clip->Samples();
  const bool stereo = v.clip->Channels() == 2;
  double position = v.position;
  float gain = v.gain;

  for (int i = 0; i < frames; ++i) {
    if (gain != v.target) {
      // The last step is just the remaining difference, so a stopping voice arrives at exactly 0
      // and passes the test below.
      gain += std::clamp(v.target - gain, -kRampStep, kRampStep);
    }
    if (v.stopping && gain <= 0.0f) {
      v.ended = true;
      break;
    }

    // Linear interpolation between this frame and the next (the first one
    // when looping, silence after the end otherwise).
    const int i0 = static_cast<int>(position);
    const float frac = static_cast<float>(position - i0);
    int i1 = i0 + 1;
    const bool has_next = i1 < length || v.loop;
    // The index wraps even when has_next is false, so it stays inside the clip. At position 99.25
    // of a 100-frame loop the result is 75% of frame 99 and 25% of frame 0.
    if (i1 >= length) {
      i1 = 0;
    }
    if (stereo) {
      const float l0 = data[2 * i0], r0 = data[2 * i0 + 1];
      const float l1 = has_next ? data[2 * i1] : 0.0f;
      const float r1 = has_next ? data[2 * i1 + 1] : 0.0f;
      out[2 * i] += (l0 + (l1 - l0) * frac) * gain;
      out[2 * i + 1] += (r0 + (r1 - r0) * frac) * gain;
    } else {
      const float s0 = data[i0];
      const float s1 = has_next ? data[i1] : 0.0f;
      const float s = (s0 + (s1 - s0) * frac) * gain;
      out[2 * i] += s;
      out[2 * i + 1] += s;
    }

    position += v.step;
    if (!KeepInClip(position, length, v.loop)) {
      v.ended = true;
      break;
    }
  }
  v.position = position;
  v.gain = gain;
}

void AudioMixer::AdvanceVoice(Voice& v, int frames) const {
  if (v.stopping) {
    v.ended = true;  // nothing to fade when nothing is heard
    return;
  }
  // No samples are produced, so the gain can jump to its target without a click.
  v.gain = v.target;
  v.position += v.step * frames;
  if (!KeepInClip(v.position, v.clip->Samples(), v.loop)) {
    v.ended = true;
  }
}

void AudioMixer::RemoveEnded() {
  for (size_t i = 0; i < mVoices.size();) {
    if (mVoices[i].ended) {
      Retire(std::move(mVoices[i].clip));
      // The last voice fills the gap, so the index must stay put to have that voice checked too.
      // The order of voices is not kept.
      mVoices[i] = std::move(mVoices.back());
      mVoices.pop_back();
    } else {
      ++i;
    }
  }
}

void AudioMixer::Retire(std::shared_ptr<const AudioClip> clip) {
  // Checking capacity() keeps push_back from reallocating on the render thread.
  if (clip && mRetiredLocal.size() < mRetiredLocal.capacity()) {
    mRetiredLocal.push_back(std::move(clip));
  }
  // Otherwise (main thread not collecting) the clip is released here.
}

void AudioMixer::Publish() {
  mBack.voices.clear();
  for (const Voice& v : mVoices) {
    // A stopped voice leaves the status as soon as the stop is applied, even while its fade is
    // still sounding.
    if (!v.stopping) {
      mBack.voices.push_back({v.id, v.position, v.paused});
    }
  }
  mBack.applied_seq = mAppliedSeq;
  mBack.rendered_frames = RenderedFrames();

  std::unique_lock<std::mutex> lock(mLock, std::try_to_lock);
  if (!lock.owns_lock()) {
    return;  // the next render publishes again
  }
  std::swap(mBack, mPublished);
  mHasNewStatus = true;
  // Swapping while the main thread still has clips to collect would bring those back to the render
  // thread. Until then they gather in mRetiredLocal.
  if (mRetiredShared.empty()) {
    std::swap(mRetiredShared, mRetiredLocal);
  }
}

}  // namespace Engine
