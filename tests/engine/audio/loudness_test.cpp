#include "engine/audio/loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Interleaved stereo; `left`/`right` say which sides carry the tone.
struct Tone {
  double hz = 997;
  double amplitude = 1;
  double seconds = 1;
  bool left = true;
  bool right = true;
};

void AppendTone(std::vector<float>& out, const Tone& tone, int rate = 48000) {
  const auto frames = static_cast<int64_t>(tone.seconds * rate);
  for (int64_t i = 0; i < frames; ++i) {
    const auto s = static_cast<float>(tone.amplitude * std::sin(2 * kPi * tone.hz * i / rate));
    out.push_back(tone.left ? s : 0.0f);
    out.push_back(tone.right ? s : 0.0f);
  }
}

std::vector<float> Stereo(const Tone& tone, int rate = 48000) {
  std::vector<float> out;
  AppendTone(out, tone, rate);
  return out;
}

TEST(LoudnessTest, KWeightedLoudnessOfSinesMatchesTheReferenceLevels) {
  // A full-scale 997 Hz sine in one channel reads -3.01 LUFS; against it the
  // filter lifts 10 kHz by 3.35 dB and cuts 20 Hz by 13.97 dB.
  const struct {
    Tone tone;
    int rate;
    double lufs;
    double tolerance;
  } cases[] = {
      {{997, 1, 5, true, false}, 48000, -3.01, 0.05},
      {{997, 1, 5, true, true}, 48000, 0.0, 0.05},
      {{997, 0.1, 5, true, true}, 48000, -20.0, 0.05},
      {{997, 1, 5, true, false}, 44100, -3.01, 0.05},
      {{10000, 1, 5, true, false}, 48000, -3.01 + 3.35, 0.1},
      {{20, 1, 5, true, false}, 48000, -3.01 - 13.97, 0.3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tone.hz << " Hz at " << c.rate);
    const auto l = Engine::MeasureLevels(Stereo(c.tone, c.rate), 2, c.rate);
    EXPECT_NEAR(l.integrated_lufs, c.lufs, c.tolerance);
    EXPECT_NEAR(l.max_momentary_lufs, c.lufs, c.tolerance + 0.05);
  }
}

TEST(LoudnessTest, SilenceAndQuietPassagesAreGatedOutOfTheIntegratedFigure) {
  std::vector<float> tone_then_silence;
  AppendTone(tone_then_silence, {997, 0.1, 5});
  AppendTone(tone_then_silence, {997, 0, 10});
  // Only the three blocks that straddle the end of the tone pull it down.
  EXPECT_NEAR(Engine::MeasureLevels(tone_then_silence, 2, 48000).integrated_lufs, -20.0, 0.2)
      << "absolute gate";

  // 25 dB below the loud part is below the relative gate: it does not pull
  // the figure down, though it lasts four times as long.
  std::vector<float> loud_then_quiet;
  AppendTone(loud_then_quiet, {997, 0.1, 5});
  AppendTone(loud_then_quiet, {997, 0.1 * std::pow(10.0, -25 / 20.0), 20});
  const auto gated = Engine::MeasureLevels(loud_then_quiet, 2, 48000);
  EXPECT_NEAR(gated.integrated_lufs, -20.0, 0.2) << "relative gate";
  EXPECT_LT(gated.rms_db, -23.0) << "the plain RMS does count the quiet part";

  EXPECT_EQ(Engine::MeasureLevels(Stereo({997, 0, 2}), 2, 48000).integrated_lufs,
            Engine::kSilenceFloorDb);
}

TEST(LoudnessTest, ASoundShorterThanABlockIsMeasuredInOneBlockOfSilence) {
  // 0.1 s in a 0.4 s block: a quarter of the power, 6 dB down.
  const auto l = Engine::MeasureLevels(Stereo({997, 0.1, 0.1}), 2, 48000);
  EXPECT_NEAR(l.max_momentary_lufs, -20.0 - 6.02, 0.1);
  EXPECT_NEAR(l.seconds, 0.1, 1e-9);
}

TEST(LoudnessTest, CountsPeakClippedSamplesAndSamplesInTheSoftClip) {
  const std::vector<float> samples = {0.1f, -0.5f, 0.85f, -0.9f, 1.0f, -1.0f, 0.79f, 0.0f};
  const auto l = Engine::MeasureLevels(samples, 2, 48000);
  EXPECT_FLOAT_EQ(l.peak, 1.0f);
  EXPECT_EQ(l.clipped, 2);
  EXPECT_EQ(l.over_knee, 4);  // 0.85, 0.9 and both full-scale samples
  EXPECT_EQ(l.samples, 8);
  EXPECT_DOUBLE_EQ(l.OverKneeShare(), 0.5);
  EXPECT_NEAR(l.PeakDb(), 0.0, 1e-9);
  // RMS of every channel's samples together.
  double sum = 0;
  for (float s : samples) {
    sum += s * s;
  }
  EXPECT_NEAR(l.rms_db, 20 * std::log10(std::sqrt(sum / 8)), 1e-6);
}

TEST(LoudnessTest, FindsSilenceGapsOfAtLeastTheMinimumLength) {
  std::vector<float> s;
  AppendTone(s, {440, 0.5, 1});
  AppendTone(s, {440, 0, 1.0});  // a gap
  AppendTone(s, {440, 0.5, 1});
  AppendTone(s, {440, 0, 0.3});  // too short to count
  AppendTone(s, {440, 0.5, 1});
  AppendTone(s, {440, 0.0001, 0.8});  // -86 dBFS: silent at the end
  const auto l = Engine::MeasureLevels(s, 2, 48000);
  ASSERT_EQ(l.silences.size(), 2u);
  EXPECT_NEAR(l.silences[0].start, 1.0, 0.05);
  EXPECT_NEAR(l.silences[0].length, 1.0, 0.05);
  EXPECT_NEAR(l.silences[1].start, 4.3, 0.05);
  EXPECT_NEAR(l.silences[1].length, 0.8, 0.05);
}

TEST(LoudnessTest, LoudnessGainReachesTheTargetUnlessThePeakCeilingHoldsItBack) {
  auto mono = [](double amplitude, double seconds) {
    std::vector<float> out;
    for (int64_t i = 0; i < static_cast<int64_t>(seconds * 48000); ++i) {
      out.push_back(static_cast<float>(amplitude * std::sin(2 * kPi * 997 * i / 48000.0)));
    }
    return out;
  };
  // A 0.1 sine on both sides reads -20 LUFS; as a 0.1 s blip its loudest
  // block reads 6 dB less.
  const struct {
    const char* name;
    std::vector<float> clip;
    double target;
    bool loudest_block;
    float ceiling;
    float gain;
  } cases[] = {
      {"6 dB up", mono(0.1, 3), -14, false, 1.0f, 1.995f},
      {"10 dB down", mono(0.1, 3), -30, false, 1.0f, 0.3162f},
      {"held at the ceiling", mono(0.1, 3), -14, false, 0.15f, 1.5f},
      {"short sound by its loudest block", mono(0.1, 0.1), -20, true, 1.0f, 2.003f},
      {"silence stays", mono(0, 1), -14, false, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(Engine::LoudnessGain(c.clip, 48000, c.target, c.loudest_block, c.ceiling), c.gain,
                0.01f);
  }
}

TEST(LoudnessTest, LoopSeamShowsAJumpAtTheLoopPoint) {
  const int rate = 48000;
  // 440 Hz over a whole number of periods (0.5 s = 220 periods): seamless.
  const auto whole = Stereo({440, 0.5, 0.5});
  const auto seamless = Engine::MeasureLoopSeam(whole, 2, rate);
  EXPECT_LE(seamless.step_ratio, Engine::kSeamClickRatio);
  EXPECT_GT(seamless.normal_slope, 0.02f);

  // Cut a quarter period short: the loop jumps from the trough to zero.
  auto cut = whole;
  cut.resize(cut.size() - 2 * (rate / 440 / 4));
  const auto click = Engine::MeasureLoopSeam(cut, 2, rate);
  EXPECT_GT(click.step_ratio, 5.0);
  EXPECT_NEAR(click.step, 0.5f, 0.01f);
}

}  // namespace
