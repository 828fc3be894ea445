/*
 * Tests sound synthesis from its smallest parts up to finished songs: noise and oscillators,
 * envelopes and sweeps, filters and echo, then the sequencer and its drums. Most tests render into
 * a plain vector of mono samples and measure it rather than compare it with stored audio. Counting
 * rising zero crossings stands for pitch, and RMS stands for loudness. Rendering is expected to be
 * repeatable, so several tests compare whole buffers for exact equality and change only the seed
 * to get a different result.
 */
#include "engine/audio/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/sequencer.h"

namespace {

using namespace Engine::Synth;

constexpr int kRate = 48000;

std::vector<float> Tone(Wave wave, float hz, float seconds) {
  // One oscillator serves the whole tone, so its phase runs on from sample to sample.
  Oscillator osc(wave);
  std::vector<float> out(static_cast<size_t>(seconds * kRate));
  for (float& s : out) {
    s = osc.Next(hz, kRate);
  }
  return out;
}

// A simple wave rises through zero once per cycle, so the count over one second is its frequency.
// A wave that starts at zero has no negative sample before it, so its first cycle may go
// uncounted; callers allow for that with a tolerance.
int RisingZeroCrossings(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  int count = 0;
  for (size_t i = from + 1; i < to; ++i) {
    count += (s[i - 1] < 0.0f && s[i] >= 0.0f) ? 1 : 0;
  }
  return count;
}

float Rms(const std::vector<float>& s, size_t from = 0) {
  double sum = 0;
  for (size_t i = from; i < s.size(); ++i) {
    sum += s[i] * s[i];
  }
  // Dividing by at least 1 makes an empty range give 0 instead of NaN.
  return static_cast<float>(std::sqrt(sum / std::max<size_t>(s.size() - from, 1)));
}

TEST(SynthNoiseTest, SameSeedSameStreamOtherSeedOtherStream) {
  Noise a(7), b(7), c(8);
  int differ = 0;
  for (int i = 0; i < 1000; ++i) {
    const float x = a.Next();
    ASSERT_EQ(x, b.Next());
    ASSERT_GE(x, -1.0f);
    ASSERT_LT(x, 1.0f);
    differ += x != c.Next() ? 1 : 0;
  }
  // Two unrelated streams may agree now and then by chance, so a few equal values are tolerated.
  EXPECT_GT(differ, 990);
}

class OscillatorTest : public ::testing::TestWithParam<Wave> {};

TEST_P(OscillatorTest, RunsAtItsFrequencyWithinFullScale) {
  const std::vector<float> s = Tone(GetParam(), 440.0f, 1.0f);
  EXPECT_NEAR(RisingZeroCrossings(s), 440, 1);
  float peak = 0;
  for (float x : s) {
    peak = std::max(peak, std::fabs(x));
  }
  // The lower bound catches a wave that is too quiet; the upper one leaves 5 percent for
  // overshoot.
  EXPECT_GT(peak, 0.9f);
  EXPECT_LE(peak, 1.05f);
}

INSTANTIATE_TEST_SUITE_P(Waves, OscillatorTest,
                         ::testing::Values(Wave::Sine, Wave::Square, Wave::Saw, Wave::Triangle));

TEST(SynthTest, LayersAreDeterministicIncludingNoise) {
  const Layer layer = Layer::Of(Wave::Noise).Perc(0.01f, 0.2f).Hz(3000).Lp(2000).Seed(42);
  EXPECT_EQ(RenderLayer(layer, kRate), RenderLayer(layer, kRate));
  Layer other = layer;
  // Seed changes the layer it is called on, which is why it is applied to a copy.
  other.Seed(43);
  EXPECT_NE(RenderLayer(layer, kRate), RenderLayer(other, kRate));
}

TEST(SynthTest, EnvelopeLevelsFollowTheirStages) {
  const Adsr env{0.1f, 0.2f, 0.5f, 0.4f};
  const float gate = 1.0f;
  struct Case {
    float t;
    float level;
  };
  // At 0.05 s the attack is half done, giving 0.5; at 0.3 s the decay has reached the sustain
  // level. At 1.2 s half of the 0.4 s release has passed and the level is 0.125, not the 0.25 of a
  // straight line: the release is curved, here 0.5 * 0.5 squared.
  const Case cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f},   {0.05f, 0.5f}, {0.1f, 1.0f}, {0.3f, 0.5f},
                        {0.9f, 0.5f},  {1.2f, 0.125f}, {1.4f, 0.0f},  {9.0f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(env.Level(c.t, gate), c.level, 1e-5f) << "t=" << c.t;
  }
  // The length is the gate plus the release, 1.0 + 0.4.
  EXPECT_FLOAT_EQ(env.Length(gate), 1.4f);
  // Released during the attack: falls from where it got to.
  EXPECT_NEAR(env.Level(0.05f, 0.05f), 0.5f, 1e-5f);
  // A release that jumped to the sustain level or finished the attack first would not be below 0.5
  // here.
  EXPECT_LT(env.Level(0.1f, 0.05f), 0.5f);
}

TEST(SynthTest, RenderedAttackPeaksAtTheAttackTime) {
  const Layer layer = Layer::Of(Wave::Sine).Hz(1000).Hold(0.3f).Env(0.05f, 0.2f, 0.2f, 0.1f);
  const std::vector<float> s = RenderLayer(layer, kRate);
  size_t peak_at = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (std::fabs(s[i]) > std::fabs(s[peak_at])) {
      peak_at = i;
    }
  }
  // At 1000 Hz the sine reaches an extreme every half millisecond, so the largest sample can only
  // sit near the end of the attack, not exactly on it.
  EXPECT_NEAR(static_cast<float>(peak_at) / kRate, 0.05f, 0.001f);  // within a cycle
  EXPECT_NEAR(std::fabs(s[peak_at]), 1.0f, 0.01f);
  // 0.3 s of hold plus 0.1 s of release.
  EXPECT_EQ(s.size(), static_cast<size_t>(0.4f * kRate));
}

TEST(SynthTest, PitchSweepGlidesBetweenItsEnds) {
  const Sweep sweep{200, 800, 0.5f};
  EXPECT_FLOAT_EQ(sweep.At(0), 200.0f);
  // The square root of 200 * 800 is 400; a linear sweep would give 500 at this point.
  EXPECT_NEAR(sweep.At(0.25f), 400.0f, 0.01f);  // exponential: the geometric mean
  EXPECT_FLOAT_EQ(sweep.At(2.0f), 800.0f);

  // This envelope is flat at full level, so only the sweep shapes the signal.
  const Layer layer = Layer::Of(Wave::Sine).Glide(200, 800, 0.5f).Hold(1.0f).Env(0, 0, 1, 0);
  const std::vector<float> s = RenderLayer(layer, kRate);
  // The pitch is already climbing to about 230 Hz in this window, which makes roughly 10.7 cycles;
  // the tolerance covers that.
  EXPECT_NEAR(RisingZeroCrossings(s, 0, kRate / 20), 10, 1);  // ~200 Hz over 50 ms
  // The glide ends at 0.5 s, so the second half is a steady 800 Hz and holds 400 cycles.
  EXPECT_NEAR(RisingZeroCrossings(s, kRate / 2, kRate), 400, 2);
}

// Gains are linear ratios of output to input level, so 0.1 means a tenth of the amplitude.
struct FilterCase {
  const char* name;
  float hz;
  float min_gain;
  float max_gain;
};

class FilterTest : public ::testing::Test {
 protected:
  template <class Apply>
  void Expect(const FilterCase& c, Apply apply) {
    std::vector<float> s = Tone(Wave::Sine, c.hz, 0.5f);
    const float before = Rms(s);
    apply(s);
    // Only the second half is measured, after the filter has settled; its start-up would otherwise
    // distort the ratio. The input is a steady sine, so its level over the whole tone is a fair
    // reference.
    const float gain = Rms(s, s.size() / 2) / before;
    EXPECT_GE(gain, c.min_gain) << c.name;
    EXPECT_LE(gain, c.max_gain) << c.name;
  }
};

TEST_F(FilterTest, LowHighAndBandPassShapeTheSpectrum) {
  for (const FilterCase& c :
       {FilterCase{"lp pass", 100, 0.9f, 1.01f}, FilterCase{"lp stop", 8000, 0.0f, 0.1f}}) {
    Expect(c, [](std::vector<float>& s) { ApplyLowPass(s, 500, kRate); });
  }
  for (const FilterCase& c :
       {FilterCase{"hp pass", 8000, 0.8f, 1.01f}, FilterCase{"hp stop", 50, 0.0f, 0.15f}}) {
    Expect(c, [](std::vector<float>& s) { ApplyHighPass(s, 2000, kRate); });
  }
  for (const FilterCase& c :
       {FilterCase{"bp centre", 1000, 0.95f, 1.01f}, FilterCase{"bp below", 100, 0.0f, 0.25f},
        FilterCase{"bp above", 10000, 0.0f, 0.25f}}) {
    Expect(c, [](std::vector<float>& s) { ApplyBandPass(s, 1000, 2.0f, kRate); });
  }
}

TEST(SynthTest, EchoRepeatsAtTheDelayWithFeedback) {
  std::vector<float> s(kRate, 0.0f);
  s[0] = 1.0f;
  // A single impulse shows each echo separately: the first returns at full level after 0.25 s, and
  // each later one is half the one before.
  ApplyEcho(s, 0.25f, 0.5f, 1.0f, kRate);
  EXPECT_FLOAT_EQ(s[0], 1.0f);
  EXPECT_FLOAT_EQ(s[kRate / 4], 1.0f);
  EXPECT_FLOAT_EQ(s[kRate / 2], 0.5f);
  EXPECT_FLOAT_EQ(s[3 * kRate / 4], 0.25f);
  EXPECT_FLOAT_EQ(s[kRate / 8], 0.0f);

  std::vector<float> loop(kRate, 0.0f);
  // The impulse at 0.9 s echoes at 1.15 s and 1.40 s, which wrap to 0.15 s and 0.40 s. Four echoes
  // later the 0.15 s spot is hit again at 0.0625, so about 1.067 in all stays under the 1.07
  // limit.
  loop[kRate * 9 / 10] = 1.0f;
  ApplyEcho(loop, 0.25f, 0.5f, 1.0f, kRate, /*circular=*/true);
  // Wrapped past the end; a later echo comes round again (0.5^4 after 1 s).
  EXPECT_GE(loop[kRate * 15 / 100], 1.0f);
  EXPECT_LE(loop[kRate * 15 / 100], 1.07f);
  EXPECT_NEAR(loop[kRate * 40 / 100], 0.5f, 0.04f);
}

Song TestSong(bool loop) {
  Song song;
  song.bpm = 120;
  song.length_beats = 8;
  song.loop = loop;
  Track bass;
  bass.instrument.wave = Wave::Saw;
  bass.instrument.envelope = {0.005f, 0.1f, 0.8f, 0.3f};
  for (int i = 0; i < 8; ++i) {
    bass.Then(i == 7 ? 45 : 33 + (i % 2) * 12, 1.0f);
  }
  Track drums;
  drums.instrument.kind = Instrument::Kind::Drums;
  for (int i = 0; i < 8; ++i) {
    // Kick on even beats, snare on odd ones, with a hat halfway between.
    drums.Note(static_cast<float>(i), 0.5f, i % 2 ? Drum::kSnare : Drum::kKick);
    drums.Note(i + 0.5f, 0.5f, Drum::kClosedHat, 0.6f);
  }
  Track lead;
  lead.echo = 0.5f;
  lead.Note(7.0f, 1.0f, 69);  // the last beat: its release and echo pass the end
  song.tracks = {bass, drums, lead};
  return song;
}

TEST(SequencerTest, LoopingSongIsExactlyItsLengthAndDeterministic) {
  const Song song = TestSong(true);
  const std::vector<float> a = RenderSong(song, kRate);
  // The release and echo of the last beat must not lengthen the buffer, or the loop would drift
  // off the beat.
  EXPECT_EQ(a.size(), static_cast<size_t>(4.0f * kRate));  // 8 beats at 120 bpm
  EXPECT_EQ(a, RenderSong(song, kRate));
  Song reseeded = song;
  reseeded.seed = 99;
  EXPECT_NE(a, RenderSong(reseeded, kRate));
  EXPECT_LE(Peak(a), song.peak + 1e-6f);
  // Together with the bound above, this shows that the song is scaled to its peak setting, not
  // merely kept below it.
  EXPECT_NEAR(Peak(a), song.peak, 1e-4f);
}

TEST(SequencerTest, TailsWrapIntoTheStartOfALoopOnly) {
  Song loop;
  loop.bpm = 120;
  loop.length_beats = 4;
  Track pad;
  pad.instrument.wave = Wave::Sine;
  pad.instrument.envelope = {0.01f, 0.1f, 0.8f, 0.5f};
  // The note sounds from 1.5 s to 2.0 s, exactly the end of the loop, so its 0.5 s release lies
  // wholly past the end.
  pad.Note(3.0f, 1.0f, 69);
  loop.tracks = {pad};
  Song once = loop;
  once.loop = false;

  const std::vector<float> looped = RenderSong(loop, kRate);
  const std::vector<float> single = RenderSong(once, kRate);
  // The window from 10 ms to 200 ms falls inside the wrapped release and before any note of its
  // own, so sound here can only come from the tail.
  const std::vector<float> start_of_loop(looped.begin() + kRate / 100, looped.begin() + kRate / 5);
  const std::vector<float> start_of_single(single.begin() + kRate / 100,
                                           single.begin() + kRate / 5);
  EXPECT_GT(Rms(start_of_loop), 0.1f);
  EXPECT_EQ(Rms(start_of_single), 0.0f);
  EXPECT_EQ(looped.size(), static_cast<size_t>(2 * kRate));
  EXPECT_GT(single.size(), static_cast<size_t>(2.3f * kRate));  // keeps its release
}

TEST(SequencerTest, ANoteHeldAcrossTheLoopPointSoundsThroughIt) {
  Song loop;
  loop.bpm = 120;
  loop.length_beats = 4;
  Track pad;
  pad.instrument.wave = Wave::Sine;
  pad.instrument.envelope = {0.01f, 0.1f, 0.8f, 0.5f};
  pad.Note(2.0f, 4.0f, 69);  // beats 2 to 6: on through the loop point at 4
  loop.tracks = {pad};
  const std::vector<float> s = RenderSong(loop, kRate);
  ASSERT_EQ(s.size(), static_cast<size_t>(2 * kRate));

  // The 5 ms on each side of the loop point are as loud as the held note
  // 50 ms before it: no fade, no dip.
  const size_t span = kRate / 200;
  std::vector<float> seam(s.end() - static_cast<long>(span), s.end());
  seam.insert(seam.end(), s.begin(), s.begin() + static_cast<long>(span));
  const std::vector<float> held(s.end() - static_cast<long>(kRate / 10),
                                s.end() - static_cast<long>(kRate / 20));
  // The level difference in decibels; a fade at either side of the seam would pull it below the
  // half decibel allowed.
  EXPECT_NEAR(20 * std::log10(Rms(seam) / Rms(held)), 0.0, 0.5);
  float steepest = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    steepest = std::max(steepest, std::fabs(s[i] - s[i - 1]));
  }
  // When the loop repeats, the last sample is followed by the first. That step may be no larger
  // than the steepest one inside the signal, or it would click.
  EXPECT_LE(std::fabs(s.front() - s.back()), steepest);
}

TEST(SequencerTest, RefusesAbsurdTempos) {
  Song song = TestSong(true);
  // NaN compares false with every number, so a test such as bpm <= 0 does not catch it; it needs
  // its own case.
  for (float bpm : {0.0f, -120.0f, 10000.0f, std::nanf("")}) {
    song.bpm = bpm;
    EXPECT_TRUE(RenderSong(song, kRate).empty()) << bpm;
  }
}

TEST(SequencerTest, DrumsAreShortAndDistinct) {
  const std::vector<float> kick = RenderDrum(Drum::kKick, 1.0f, 5, kRate);
  const std::vector<float> hat = RenderDrum(Drum::kClosedHat, 1.0f, 5, kRate);
  EXPECT_LT(kick.size(), static_cast<size_t>(0.3f * kRate));
  EXPECT_LT(hat.size(), kick.size());
  // The kick is low (few zero crossings), the hat is bright.
  EXPECT_LT(RisingZeroCrossings(kick) * 1.0f / kick.size(), 0.01f);
  // Crossings per sample, times the rate, give a frequency: 0.1 is 4800 Hz for the hat, against
  // 480 Hz as the ceiling for the kick. The 1.0f factor keeps the division from being done in
  // integers.
  EXPECT_GT(RisingZeroCrossings(hat) * 1.0f / hat.size(), 0.1f);
}

TEST(SynthTest, MakeClipRefusesEmptyOrNonFiniteSamples) {
  EXPECT_EQ(MakeClip("empty", {}, kRate), nullptr);
  EXPECT_EQ(MakeClip("nan", {0.0f, std::nanf("")}, kRate), nullptr);
  auto clip = MakeClip("ok", std::vector<float>(kRate / 2, 0.0f), kRate);
  ASSERT_NE(clip, nullptr);
  // 24000 samples last half a second only if the clip is mono.
  EXPECT_FLOAT_EQ(clip->Length(), 0.5f);
}

}  // namespace
