/*
 * Checks raw samples and wraps them in a shared clip; Create is the way in, since the constructor
 * is private and trusts its arguments.
 */
#include "engine/audio/audio_clip.h"

#include <cmath>
#include <limits>

#include "engine/core/log.h"

namespace Engine {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int sample_rate, int channels,
                                             std::vector<float> samples) {
  // The channel test precedes the modulo and divisions, so they only run with 1 or 2. Five stereo
  // samples leave 5 % 2 = 1 and are refused.
  const char* problem = nullptr;
  if (sample_rate < kMinRate || sample_rate > kMaxRate) {
    problem = "unsupported sample rate";
  } else if (channels != 1 && channels != 2) {
    problem = "channel count must be 1 or 2";
  } else if (samples.empty() || samples.size() % channels != 0) {
    problem = "no whole frame of samples";
  } else if (samples.size() / channels > static_cast<size_t>(std::numeric_limits<int>::max())) {
    problem = "too many frames";
  } else {
    for (float s : samples) {
      if (!std::isfinite(s)) {
        problem = "non-finite sample";
        break;
      }
    }
  }
  if (problem) {
    Log::Error("audio clip '" + name + "': " + problem);
    return nullptr;
  }
  return std::shared_ptr<AudioClip>(
      new AudioClip(std::move(name), sample_rate, channels, std::move(samples)));
}

// mFrames is declared before mData, so the size is read before samples is moved from.
AudioClip::AudioClip(std::string name, int rate, int channels, std::vector<float> samples)
    : mName(std::move(name)),
      mRate(rate),
      mChannels(channels),
      mFrames(static_cast<int>(samples.size() / channels)),
      mData(std::move(samples)) {}

}  // namespace Engine
