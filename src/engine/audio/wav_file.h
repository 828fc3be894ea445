#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Engine {

// Writes a WAV file of 32-bit float samples, interleaved by channel, as it
// goes: the header's sizes are patched in by Close (and by the destructor).
// A file stops growing at the format's 4 GiB limit; the samples past it are
// counted as lost.
class WavWriter {
 public:
  // Null, with the reason in `error`, when the file cannot be created or the
  // rate (AudioClip's range) or channel count (1 or 2) is not supported.
  static std::unique_ptr<WavWriter> Create(const std::filesystem::path& path, int sample_rate,
                                           int channels, std::string* error);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Appends `frames` frames of Channels() samples each. False once a write
  // has failed (the reason is in Error()); later writes are dropped.
  bool Write(const float* samples, int64_t frames);
  // Completes the header and closes the file. False when any write failed.
  bool Close();

  int SampleRate() const { return mRate; }
  int Channels() const { return mChannels; }
  int64_t FramesWritten() const { return mFrames; }
  double Seconds() const { return static_cast<double>(mFrames) / mRate; }
  const std::string& Error() const { return mError; }

 private:
  WavWriter(std::FILE* file, int rate, int channels);
  bool WriteHeader();

  std::FILE* mFile;
  int mRate;
  int mChannels;
  int64_t mFrames = 0;
  std::string mError;
};

// A decoded WAV file: samples as floats in [-1, 1], interleaved by channel.
struct WavData {
  int sample_rate = 0;
  int channels = 0;
  std::vector<float> samples;

  int64_t Frames() const {
    return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0;
  }
  double Seconds() const {
    return sample_rate > 0 ? static_cast<double>(Frames()) / sample_rate : 0;
  }
};

// Decodes a RIFF WAVE of PCM (8, 16, 24 or 32 bits) or IEEE float (32 or
// 64 bits) samples, 1 to 8 channels. Outside input: any malformed, truncated
// or unsupported file (or one of more than 2^28 samples) gives nullopt and
// the reason in `error`; a data chunk larger than the bytes present is read
// as far as it goes.
std::optional<WavData> DecodeWav(const std::vector<uint8_t>& bytes, std::string* error);
std::optional<WavData> ReadWav(const std::filesystem::path& path, std::string* error);

}  // namespace Engine
