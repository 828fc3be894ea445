#pragma once

#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace AudioTesting {

// A clip holding `value` in every sample.
inline std::shared_ptr<Engine::AudioClip> ConstantClip(float value, int frames, int rate = 48000,
                                                       int channels = 1) {
  return Engine::AudioClip::Create(
      "constant", rate, channels,
      std::vector<float>(static_cast<size_t>(frames) * channels, value));
}

// A clip whose frame i holds i * step (mono).
inline std::shared_ptr<Engine::AudioClip> RampClip(int frames, float step, int rate = 48000) {
  std::vector<float> samples(frames);
  for (int i = 0; i < frames; ++i) {
    samples[i] = static_cast<float>(i) * step;
  }
  return Engine::AudioClip::Create("ramp", rate, 1, std::move(samples));
}

// A clip of `seconds` at 48 kHz, quiet so that sums stay below the clipper.
inline std::shared_ptr<Engine::AudioClip> SecondsClip(float seconds, int rate = 48000) {
  return ConstantClip(0.1f, static_cast<int>(seconds * rate), rate);
}

}  // namespace AudioTesting
