#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Engine {

// Immutable PCM sound: float samples in [-1, 1], interleaved by channel.
// Shared between the sources that play it and the mixer (std::shared_ptr);
// never modified after creation, so the audio thread may read it freely.
class AudioClip {
 public:
  static constexpr int kMinRate = 8000;
  static constexpr int kMaxRate = 192000;

  // Copies nothing: `samples` holds frames * channels values. Returns null
  // (and logs an error) for a rate outside [kMinRate, kMaxRate], a channel
  // count other than 1 or 2, no whole frame, or a non-finite sample.
  static std::shared_ptr<AudioClip> Create(std::string name, int sample_rate, int channels,
                                           std::vector<float> samples);

  const std::string& Name() const { return mName; }
  int Frequency() const { return mRate; }
  int Channels() const { return mChannels; }
  // Number of frames (one sample per channel).
  int Samples() const { return mFrames; }
  // Duration in seconds.
  float Length() const { return static_cast<float>(mFrames) / static_cast<float>(mRate); }
  const std::vector<float>& Data() const { return mData; }
  // Sample of `channel` in `frame`; callers keep both in range.
  float Sample(int frame, int channel = 0) const { return mData[frame * mChannels + channel]; }

 private:
  AudioClip(std::string name, int rate, int channels, std::vector<float> samples);

  std::string mName;
  int mRate;
  int mChannels;
  int mFrames;
  std::vector<float> mData;
};

}  // namespace Engine
