/*
 * Computes level figures for sample buffers: peak, RMS, gated loudness, silent gaps, a gain
 * towards a target loudness and the jump at a loop's seam. MeasureLevels checks its input, cuts it
 * to whole frames and then runs the loudness and silence passes, which rely on those checks and
 * fill the same AudioLevels. Loudness goes from filtered samples to power sums per segment, then
 * to overlapping blocks, then through two gates. LoudnessGain builds on MeasureLevels, while
 * MeasureLoopSeam stands alone.
 */
#include "engine/audio/loudness.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace Engine {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBlockOffset = -0.691;  // dB, so that a 1 kHz full-scale sine reads -3.01 LUFS
constexpr double kAbsoluteGate = -70;    // LUFS
constexpr double kRelativeGate = -10;    // LU below the mean of the blocks above the absolute gate

// Second-order filter in transposed direct form II, with a0 already divided out. z1 and z2 carry
// history from sample to sample, so each channel needs its own copy, fed in order.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;

  double Process(double x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// The two stages of the K-weighting filter at `rate`: a high shelf of about
// +4 dB above 1.5 kHz (the head's effect) and a high-pass near 38 Hz. The
// analogue prototypes are mapped through the bilinear transform, which
// reproduces the standard's 48 kHz coefficients.
std::pair<Biquad, Biquad> KWeighting(int rate) {
  Biquad shelf;
  {
    const double f0 = 1681.974450955533;
    const double gain_db = 3.999843853973347;
    const double q = 0.7071752369554196;
    // The tangent pre-warps the corner frequency so that the bilinear transform puts it in the
    // right place at this rate.
    const double k = std::tan(kPi * f0 / rate);
    const double vh = std::pow(10.0, gain_db / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    shelf.b0 = (vh + vb * k / q + k * k) / a0;
    shelf.b1 = 2.0 * (k * k - vh) / a0;
    shelf.b2 = (vh - vb * k / q + k * k) / a0;
    shelf.a1 = 2.0 * (k * k - 1.0) / a0;
    shelf.a2 = (1.0 - k / q + k * k) / a0;
  }
  Biquad high_pass;
  {
    const double f0 = 38.13547087602444;
    const double q = 0.5003270373238773;
    const double k = std::tan(kPi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    // These sum to zero, so a constant offset in the signal is filtered out and adds no loudness
    // once the filter settles.
    high_pass.b0 = 1.0;
    high_pass.b1 = -2.0;
    high_pass.b2 = 1.0;
    high_pass.a1 = 2.0 * (k * k - 1.0) / a0;
    high_pass.a2 = (1.0 - k / q + k * k) / a0;
  }
  return {shelf, high_pass};
}

// A mean square of 0.01 gives -0.691 - 20 = -20.691. Zero has no logarithm and gets the floor.
double BlockLoudness(double mean_square) {
  return mean_square > 0 ? kBlockOffset + 10.0 * std::log10(mean_square) : kSilenceFloorDb;
}

// Sum over the channels of the K-weighted power, per 100 ms segment.
std::vector<double> SegmentPowers(std::span<const float> samples, int channels, int rate,
                                  int64_t segment) {
  const int64_t frames = static_cast<int64_t>(samples.size()) / channels;
  // Rounded up so that a partial last segment gets a slot: 10000 frames in segments of 4800 make 3
  // sums, the last over 400 frames.
  std::vector<double> sums(static_cast<size_t>((frames + segment - 1) / segment), 0.0);
  for (int c = 0; c < channels; ++c) {
    // Fresh filters for each channel, so no history leaks from one into the next.
    auto [shelf, high_pass] = KWeighting(rate);
    for (int64_t i = 0; i < frames; ++i) {
      const double y = high_pass.Process(shelf.Process(samples[i * channels + c]));
      sums[static_cast<size_t>(i / segment)] += y * y;
    }
  }
  return sums;
}

void MeasureLoudness(std::span<const float> samples, int channels, int rate, AudioLevels& out) {
  // At 48000 Hz a segment is 4800 frames and a block 19200. The minimum of 1 avoids dividing by
  // zero at rates below 10.
  const int64_t segment = std::max<int64_t>(rate / 10, 1);
  const int64_t block = 4 * segment;
  const std::vector<double> sums = SegmentPowers(samples, channels, rate, segment);
  const int64_t frames = static_cast<int64_t>(samples.size()) / channels;
  const size_t full = static_cast<size_t>(frames / segment);

  std::vector<double> blocks;  // mean square of each 400 ms block
  // Too short for one block: the power, partial segment included, is still divided by a full
  // block, so the missing part counts as silence. A steady 0.1 s tone thus reads about 6 dB lower
  // than the same tone held for 0.4 s.
  if (full < 4) {
    double total = 0;
    for (double s : sums) {
      total += s;
    }
    blocks.push_back(total / static_cast<double>(block));
  } else {
    // Blocks start one segment apart and share three segments with the next, so 6 full segments
    // give 3 blocks. A partial last segment is left out here.
    for (size_t j = 0; j + 4 <= full; ++j) {
      blocks.push_back((sums[j] + sums[j + 1] + sums[j + 2] + sums[j + 3]) /
                       static_cast<double>(block));
    }
  }

  // Averages power, not decibels, over the blocks louder than the threshold; 0 means that none
  // passed.
  auto gated_mean = [&](double threshold) {
    double total = 0;
    int count = 0;
    for (double z : blocks) {
      if (BlockLoudness(z) > threshold) {
        total += z;
        ++count;
      }
    }
    return count ? total / count : 0.0;
  };
  for (double z : blocks) {
    out.max_momentary_lufs = std::max(out.max_momentary_lufs, BlockLoudness(z));
  }
  const double ungated = gated_mean(kAbsoluteGate);
  if (ungated > 0) {
    // A first mean of -20 LUFS sets the second gate at -30; one of -65 would set -75, so the
    // absolute gate of -70 holds. The loudest block is never below the mean, so some block passes.
    const double relative = std::max(BlockLoudness(ungated) + kRelativeGate, kAbsoluteGate);
    out.integrated_lufs = BlockLoudness(gated_mean(relative));
  }
}

void FindSilences(std::span<const float> samples, int channels, int rate,
                  const LevelOptions& options, AudioLevels& out) {
  const int64_t frames = static_cast<int64_t>(samples.size()) / channels;
  const int64_t window = std::max<int64_t>(rate / 20, 1);
  // Divided by 10, not 20, because it is compared with power: -60 dB becomes 0.000001.
  const double threshold = std::pow(10.0, options.silence_db / 10.0);  // mean square
  int64_t run_start = -1;
  // Ends the current run at frame `end` and records it if long enough; does nothing when no run is
  // open, which run_start = -1 marks.
  auto close_run = [&](int64_t end) {
    if (run_start >= 0) {
      const double length = static_cast<double>(end - run_start) / rate;
      if (length >= options.silence_seconds) {
        out.silences.push_back({static_cast<double>(run_start) / rate, length});
      }
    }
    run_start = -1;
  };
  for (int64_t start = 0; start < frames; start += window) {
    const int64_t end = std::min(start + window, frames);
    double sum = 0;
    for (int64_t i = start * channels; i < end * channels; ++i) {
      sum += static_cast<double>(samples[i]) * samples[i];
    }
    // Divides by the window's own sample count, as the last window may be shorter.
    const bool silent = sum / static_cast<double>((end - start) * channels) < threshold;
    if (silent && run_start < 0) {
      run_start = start;
    } else if (!silent) {
      close_run(start);
    }
  }
  // Silence that lasts to the end of the buffer meets no loud window to close it.
  close_run(frames);
}

}  // namespace

// A ratio of 0.5 gives about -6.02 dB; zero and negative ratios give the floor.
double AmplitudeDb(double ratio) {
  return ratio > 0 ? std::max(20.0 * std::log10(ratio), kSilenceFloorDb) : kSilenceFloorDb;
}

double AudioLevels::PeakDb() const {
  return AmplitudeDb(peak);
}

AudioLevels MeasureLevels(const std::vector<float>& samples, int channels, int rate,
                          const LevelOptions& options) {
  AudioLevels out;
  // Returning here protects the divisions by channels and rate below, and ensures at least one
  // whole frame.
  if (channels < 1 || rate < 1 || samples.size() < static_cast<size_t>(channels)) {
    return out;
  }
  // Drops an incomplete last frame: 7 samples in 2 channels leave 6.
  const size_t usable = samples.size() / channels * channels;
  const std::span<const float> whole(samples.data(), usable);
  out.samples = static_cast<int64_t>(usable);
  out.seconds = static_cast<double>(usable / channels) / rate;

  double sum = 0;
  for (float s : whole) {
    const float magnitude = std::fabs(s);
    out.peak = std::max(out.peak, magnitude);
    out.clipped += magnitude >= kFullScale;
    out.over_knee += magnitude > options.knee;
    sum += static_cast<double>(s) * s;
  }
  out.rms_db = AmplitudeDb(std::sqrt(sum / static_cast<double>(usable)));
  MeasureLoudness(whole, channels, rate, out);
  FindSilences(whole, channels, rate, options, out);
  return out;
}

float LoudnessGain(const std::vector<float>& mono, int rate, double target_lufs, bool loudest_block,
                   float peak_ceiling) {
  std::vector<float> stereo(2 * mono.size());
  for (size_t i = 0; i < mono.size(); ++i) {
    // Loudness sums power over the channels, so the doubled signal reads about 3 dB above the mono
    // one; measuring mono would give too high a gain.
    stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  }
  const AudioLevels levels = MeasureLevels(stereo, 2, rate);
  const double loudness = loudest_block ? levels.max_momentary_lufs : levels.integrated_lufs;
  // Also taken when the gates reject every block, so such a quiet clip is left unchanged instead
  // of being boosted from the floor value.
  if (levels.peak <= 0 || loudness <= kSilenceFloorDb) {
    return 1.0f;
  }
  const double gain = std::pow(10.0, (target_lufs - loudness) / 20.0);
  // With target -16 and loudness -22 the gain is about 1.995, but a peak of 0.8 under a ceiling of
  // 0.9 allows only 1.125.
  return static_cast<float>(std::min(gain, static_cast<double>(peak_ceiling) / levels.peak));
}

LoopSeam MeasureLoopSeam(const std::vector<float>& samples, int channels, int rate) {
  LoopSeam seam;
  if (channels < 1 || rate < 1) {
    return seam;
  }
  const int64_t frames = static_cast<int64_t>(samples.size()) / channels;
  if (frames < 3) {
    return seam;
  }
  auto at = [&](int64_t frame, int c) { return samples[frame * channels + c]; };

  for (int c = 0; c < channels; ++c) {
    // Step and slope are each the largest over all channels, so they may come from different ones.
    seam.step = std::max(seam.step, std::fabs(at(0, c) - at(frames - 1, c)));
    for (int64_t i = 1; i < frames; ++i) {
      seam.normal_slope = std::max(seam.normal_slope, std::fabs(at(i, c) - at(i - 1, c)));
    }
  }
  // With no inner slope each channel is constant, so its step is 0 as well. A step of 0.3 against
  // a slope of 0.1 gives 3, well above kSeamClickRatio.
  seam.step_ratio = seam.normal_slope > 0 ? seam.step / seam.normal_slope : 0.0;

  return seam;
}

}  // namespace Engine
