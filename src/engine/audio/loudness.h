#pragma once

#include <cstdint>
#include <vector>

namespace Engine {

// Measures a buffer of float samples (interleaved by channel) the way game
// audio is checked: peak and clipping, RMS, and loudness after ITU-R
// BS.1770-4 (K-weighting, 400 ms blocks overlapping by 75 %, an absolute
// gate at -70 LUFS and a relative gate 10 LU below the ungated mean; every
// channel weighted 1, as for stereo). A buffer shorter than one block is
// measured as one block padded with silence, the way a meter shows a short
// sound.
struct AudioLevels {
  struct Gap {
    double start = 0;   // seconds
    double length = 0;  // seconds
  };

  double seconds = 0;
  float peak = 0;                 // largest magnitude
  int64_t clipped = 0;            // samples at full scale (|x| >= kFullScale)
  int64_t over_knee = 0;          // samples above `knee`: where the mixer's soft clip acts
  int64_t samples = 0;            // every channel's samples
  double rms_db = -200;           // dBFS, every channel's samples together
  double integrated_lufs = -200;  // -200 when every block is gated out
  double max_momentary_lufs = -200;
  std::vector<Gap> silences;  // stretches below the silence threshold

  double PeakDb() const;
  double OverKneeShare() const { return samples ? static_cast<double>(over_knee) / samples : 0; }
};

struct LevelOptions {
  float knee = 0.8f;             // see AudioMixer::kKnee
  double silence_db = -60;       // a 50 ms window below this (dBFS RMS) is silent...
  double silence_seconds = 0.5;  // ...and a run of them at least this long is a gap
};

// A sample this close to 1 is counted as clipped: a 16-bit file would hold
// it at its largest code.
inline constexpr float kFullScale = 32767.0f / 32768.0f;
// The floor reported for silence, in dB.
inline constexpr double kSilenceFloorDb = -200;

AudioLevels MeasureLevels(const std::vector<float>& samples, int channels, int rate,
                          const LevelOptions& options = {});

// How a looping sound joins its end to its start: the jump between its last
// and first frame against the steepest jump inside it (a ratio above
// kSeamClickRatio is a step no part of the sound makes: a click).
struct LoopSeam {
  float step = 0;          // largest |first - last| over the channels
  float normal_slope = 0;  // largest |x[i+1] - x[i]| inside
  double step_ratio = 0;   // step / normal_slope
};

// 1 % above the steepest inner step, for rounding.
inline constexpr double kSeamClickRatio = 1.01;

LoopSeam MeasureLoopSeam(const std::vector<float>& samples, int channels, int rate);

// The gain that brings a mono clip, as the mixer plays it (the same on both
// sides), to `target_lufs`: its integrated loudness, or with `loudest_block`
// its largest momentary loudness (for short sounds, whose level is their
// loudest moment). Lowered where needed so that the peak stays at or below
// `peak_ceiling`. 1 for silence.
float LoudnessGain(const std::vector<float>& mono, int rate, double target_lufs, bool loudest_block,
                   float peak_ceiling);

// Decibels of a linear amplitude ratio, floored at kSilenceFloorDb.
double AmplitudeDb(double ratio);

}  // namespace Engine
