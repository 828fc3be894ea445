// WAV files handed to the measuring tool are outside input: a damaged one must not crash it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  std::string error;
  const auto wav = Engine::DecodeWav(bytes, &error);
  if (!wav) {
    if (error.empty()) {
      __builtin_trap();  // a refusal always says why
    }
    return 0;
  }
  if (wav->channels < 1 || wav->channels > 8 || wav->samples.size() % wav->channels != 0 ||
      wav->sample_rate < Engine::AudioClip::kMinRate ||
      wav->sample_rate > Engine::AudioClip::kMaxRate || wav->samples.size() > size) {
    __builtin_trap();  // no sample is decoded from fewer than one byte
  }
  for (float s : wav->samples) {
    if (!std::isfinite(s) || s < -1.0f || s > 1.0f) {
      __builtin_trap();
    }
  }
  return 0;
}
