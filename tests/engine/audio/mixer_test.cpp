/*
 * Drives the software mixer through its command queue and checks the samples and status that come
 * back. Each test submits commands, calls Render so that the mixer applies them and fills
 * interleaved stereo floats, then reads voice positions with TakeStatus. The fixture shares one
 * mixer and one status object between its helpers, so what a check sees depends on the last render
 * before it. Commands have no visible effect until a render has run, which is why a test renders
 * before it looks at the voice list.
 */
#include "engine/audio/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio_test_clips.h"

namespace {

using AudioTesting::ConstantClip;
using AudioTesting::RampClip;
using Engine::AudioClip;
using Engine::AudioMixer;
using Engine::MixerCommand;
using Engine::MixerStatus;
using Kind = Engine::MixerCommand::Kind;

constexpr int kRate = 48000;

class MixerTest : public ::testing::Test {
 protected:
  // Makes room for the longest voice list the mixer reports. This sets capacity only; the list
  // stays empty until TakeStatus fills it.
  void SetUp() override { mStatus.voices.reserve(AudioMixer::kMaxVoices); }

  // Returns the sequence number Submit gave the command, which can be compared with applied_seq in
  // a later status.
  uint64_t Start(uint32_t voice, std::shared_ptr<AudioClip> clip, float volume = 1, float pitch = 1,
                 bool loop = false, uint32_t source = 1, float scale = 1) {
    MixerCommand c;
    c.kind = Kind::Start;
    c.voice = voice;
    c.source = source;
    c.clip = std::move(clip);
    c.volume = volume;
    c.pitch = pitch;
    c.loop = loop;
    c.scale = scale;
    return mMixer.Submit(std::move(c));
  }
  void Send(Kind kind, uint32_t voice = 0, uint32_t source = 0) {
    MixerCommand c;
    c.kind = kind;
    c.voice = voice;
    c.source = source;
    mMixer.Submit(std::move(c));
  }
  std::vector<float> Render(int frames) {
    // The filler lies far outside the range of real output, so a sample that Render leaves
    // unwritten fails a check instead of passing for silence.
    std::vector<float> out(2 * static_cast<size_t>(frames), -99.0f);
    mMixer.Render(out.data(), frames);
    return out;
  }
  // Renders in device-sized buffers until voice `id` is gone; returns the
  // number of frames in which the output was not silent.
  int AudibleFramesUntilEnd(uint32_t id, int limit = 10 * kRate) {
    int audible = 0;
    // The limit of 480000 frames, or 1875 buffers, keeps a voice that never ends from hanging the
    // test.
    for (int rendered = 0; rendered < limit; rendered += 256) {
      const std::vector<float> out = Render(256);
      for (int i = 0; i < 256; ++i) {
        // Looks at the left sample only and counts nonzero values, so the clip itself must hold no
        // zeros.
        audible += out[2 * i] != 0.0f ? 1 : 0;
      }
      // Tested after the buffer has been counted, so the frames of the voice's last, partly filled
      // buffer are included.
      if (!Listed(id)) {
        break;
      }
    }
    return audible;
  }
  bool Listed(uint32_t id) {
    mMixer.TakeStatus(mStatus);
    for (const auto& v : mStatus.voices) {
      if (v.voice == id) {
        return true;
      }
    }
    return false;
  }
  double Position(uint32_t id) {
    mMixer.TakeStatus(mStatus);
    for (const auto& v : mStatus.voices) {
      if (v.voice == id) {
        return v.position;
      }
    }
    // Real positions start at 0, so -1 can only mean that the voice is not listed.
    return -1;
  }

  AudioMixer mMixer{kRate};
  MixerStatus mStatus;
};

TEST_F(MixerTest, SumsVoicesAndAppliesTheirVolumes) {
  Start(1, ConstantClip(0.25f, 1000));
  Start(2, ConstantClip(0.125f, 1000), 0.5f);
  Start(3, ConstantClip(0.2f, 1000), 1.0f, 1.0f, false, 2, 0.25f);  // one-shot scale

  // The sum is 0.25 + 0.125 * 0.5 + 0.2 * 0.25 = 0.3625, low enough for the soft clip to leave it
  // unchanged.
  const std::vector<float> out = Render(512);
  for (float s : out) {
    ASSERT_FLOAT_EQ(s, 0.25f + 0.0625f + 0.05f);
  }
}

TEST_F(MixerTest, StereoClipKeepsItsChannelsAndMonoGoesToBoth) {
  auto stereo = AudioClip::Create("lr", kRate, 2, {0.1f, -0.2f, 0.1f, -0.2f, 0.1f, -0.2f});
  Start(1, stereo);
  Start(2, ConstantClip(0.05f, 3));
  // Left is 0.1 + 0.05 and right is -0.2 + 0.05. Two frames are rendered from three-frame clips,
  // so neither voice ends inside the buffer.
  const std::vector<float> out = Render(2);
  EXPECT_FLOAT_EQ(out[0], 0.15f);
  EXPECT_FLOAT_EQ(out[1], -0.15f);
}

// The expected length is clip_frames * 48000 / clip_rate / pitch. For example, 4410 frames at
// 44100 Hz last 0.1 s, which is 4800 output frames, or 2400 at pitch 2.
struct DurationCase {
  int clip_rate;
  int clip_frames;
  float pitch;
  int expected_output_frames;
};

class MixerDurationTest : public MixerTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(MixerDurationTest, PitchAndClipRateScaleTheDuration) {
  const DurationCase c = GetParam();
  Start(7, ConstantClip(0.1f, c.clip_frames, c.clip_rate), 1.0f, c.pitch);
  EXPECT_NEAR(AudibleFramesUntilEnd(7), c.expected_output_frames, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, MixerDurationTest,
                         ::testing::Values(DurationCase{48000, 4800, 1.0f, 4800},
                                           DurationCase{48000, 4800, 2.0f, 2400},
                                           DurationCase{48000, 4800, 0.5f, 9600},
                                           DurationCase{24000, 2400, 1.0f, 4800},
                                           DurationCase{44100, 4410, 1.0f, 4800},
                                           DurationCase{44100, 4410, 2.0f, 2400}));

TEST_F(MixerTest, HalfPitchInterpolatesBetweenFrames) {
  // Output frame i reads the clip at position i / 2, so odd frames fall between two samples: frame
  // 3 reads position 1.5 and must give 0.0015.
  Start(1, RampClip(100, 0.001f), 1.0f, 0.5f);
  const std::vector<float> out = Render(20);
  for (int i = 0; i < 20; ++i) {
    EXPECT_NEAR(out[2 * i], 0.0005f * i, 1e-6f) << "frame " << i;
  }
}

TEST_F(MixerTest, LoopingVoiceWrapsItsPositionAndKeepsPlaying) {
  Start(1, RampClip(1000, 0.0001f), 1.0f, 1.0f, /*loop=*/true);
  const std::vector<float> out = Render(2500);
  // 2500 frames through a 1000-frame loop wrap twice and leave the position at 500. The last frame
  // rendered therefore came from clip frame 499, checked below as 0.0499.
  EXPECT_NEAR(Position(1), 500.0, 1e-6);
  EXPECT_NEAR(out[2 * 999], 0.0999f, 1e-6f);
  EXPECT_NEAR(out[2 * 1000], 0.0f, 1e-6f);  // back at the clip's first frame
  EXPECT_NEAR(out[2 * 2499], 0.0499f, 1e-6f);
}

TEST_F(MixerTest, NonLoopingVoiceEndsAndIsNoLongerListed) {
  Start(1, ConstantClip(0.1f, 300));
  const std::vector<float> out = Render(512);
  // Frame 299 is the clip's last one and must still sound in full; silence starts exactly one
  // frame later.
  EXPECT_FLOAT_EQ(out[2 * 299], 0.1f);
  EXPECT_FLOAT_EQ(out[2 * 300], 0.0f);
  EXPECT_FALSE(Listed(1));
}

TEST_F(MixerTest, SoftClipIsIdentityBelowTheKneeAndBoundedAbove) {
  for (float x : {0.0f, 0.3f, -0.5f, AudioMixer::kKnee, -AudioMixer::kKnee}) {
    EXPECT_FLOAT_EQ(AudioMixer::SoftClip(x), x);
  }
  float previous = AudioMixer::kKnee;
  // Only 0.81, 1.053 and about 1.369 fall under the strict check. Larger inputs may round to the
  // same float near 1, so for them the curve only has to not decrease.
  for (float x = 0.81f; x < 50.0f; x *= 1.3f) {
    const float y = AudioMixer::SoftClip(x);
    if (x < 1.5f) {
      EXPECT_GT(y, previous) << x;  // still shaped, not flat
    }
    EXPECT_GE(y, previous) << x;
    EXPECT_LE(y, 1.0f) << x;
    EXPECT_FLOAT_EQ(AudioMixer::SoftClip(-x), -y);
    previous = y;
  }
}

TEST_F(MixerTest, FullScaleVoicesAreLimitedBelowOne) {
  for (uint32_t v = 1; v <= 4; ++v) {
    Start(v, ConstantClip(1.0f, 1000));
  }
  // The four voices sum to 4.0, so every sample must come out of the shaped part of the curve,
  // above the knee but not above 1.
  for (float s : Render(256)) {
    ASSERT_LE(std::fabs(s), 1.0f);
    ASSERT_GT(s, AudioMixer::kKnee);
  }
}

TEST_F(MixerTest, MasterVolumeScalesTheMix) {
  Start(1, ConstantClip(0.5f, 1000));
  MixerCommand master;
  master.kind = Kind::SetMaster;
  master.volume = 0.25f;
  mMixer.Submit(master);
  // The very first sample must already be 0.5 * 0.25, so a master volume sent before the first
  // render takes effect without a ramp.
  EXPECT_FLOAT_EQ(Render(4)[0], 0.125f);
}

TEST_F(MixerTest, StopRampsDownWithoutAJumpAndRemovesTheVoice) {
  Start(1, ConstantClip(0.5f, 48000));
  // Brings the voice to its full 0.5 before the stop, so the fall below is measured from a known
  // level.
  Render(64);
  Send(Kind::Stop, 1);
  const std::vector<float> out = Render(AudioMixer::kRampFrames + 16);
  float previous = 0.5f;
  for (int i = 0; i < AudioMixer::kRampFrames + 16; ++i) {
    // A linear ramp from 0.5 drops by 0.5 / kRampFrames per frame; a larger step would be an
    // audible click.
    EXPECT_LE(previous - out[2 * i], 0.5f / AudioMixer::kRampFrames + 1e-6f);
    previous = out[2 * i];
  }
  EXPECT_FLOAT_EQ(out[2 * (AudioMixer::kRampFrames + 8)], 0.0f);
  EXPECT_FALSE(Listed(1));
}

TEST_F(MixerTest, SourceCommandsReachOnlyThatSourcesVoices) {
  Start(1, ConstantClip(0.2f, 48000), 1, 1, false, /*source=*/1);
  Start(2, ConstantClip(0.1f, 48000), 1, 1, false, /*source=*/2);
  MixerCommand params;
  params.kind = Kind::SetSourceParams;
  params.source = 2;
  params.volume = 1;
  params.pitch = 1;
  params.mute = true;
  mMixer.Submit(params);
  MixerCommand pause;
  pause.kind = Kind::PauseSource;
  pause.source = 1;
  pause.paused = true;
  mMixer.Submit(pause);

  Render(1000);
  EXPECT_DOUBLE_EQ(Position(1), 0.0);     // paused: held
  // No render has run since the call above, so TakeStatus has nothing new here and the check
  // relies on mStatus still holding the previous list.
  EXPECT_DOUBLE_EQ(Position(2), 1000.0);  // muted: still advancing
  // Silence in the mix after a ramp's length shows that the mute and the pause both took hold,
  // since either voice alone would be heard.
  const std::vector<float> out = Render(AudioMixer::kRampFrames + 8);
  EXPECT_FLOAT_EQ(out[2 * (AudioMixer::kRampFrames + 4)], 0.0f);
}

TEST_F(MixerTest, StatusReportsHowFarTheQueueWasApplied) {
  const uint64_t seq = Start(1, ConstantClip(0.1f, 1000));
  EXPECT_FALSE(mMixer.TakeStatus(mStatus));  // nothing rendered yet
  Render(10);
  ASSERT_TRUE(mMixer.TakeStatus(mStatus));
  EXPECT_GE(mStatus.applied_seq, seq);
  EXPECT_EQ(mStatus.rendered_frames, 10u);
  ASSERT_EQ(mStatus.voices.size(), 1u);
  EXPECT_DOUBLE_EQ(mStatus.voices[0].position, 10.0);
  EXPECT_FALSE(mMixer.TakeStatus(mStatus));  // consumed
}

TEST_F(MixerTest, VoicesBeyondTheLimitAreDropped) {
  for (uint32_t v = 1; v <= AudioMixer::kMaxVoices + 5; ++v) {
    Start(v, ConstantClip(0.001f, 1000));
  }
  // One frame is enough to apply the queue, and the 1000-frame clips cannot have ended yet, so the
  // count reflects the limit alone.
  Render(1);
  mMixer.TakeStatus(mStatus);
  EXPECT_EQ(mStatus.voices.size(), static_cast<size_t>(AudioMixer::kMaxVoices));
}

TEST_F(MixerTest, AdvancingWithoutOutputMatchesRendering) {
  AudioMixer silent(kRate);
  for (AudioMixer* m : {&mMixer, &silent}) {
    for (uint32_t v = 1; v <= 3; ++v) {
      MixerCommand c;
      c.kind = Kind::Start;
      c.voice = v;
      // In 7 * 333 = 2331 frames, voice 1 advances 1748.25 and wraps twice in its 700 frames to
      // 348.25. Voice 3 does not loop and moves 2.25 per frame, so it passes its 2100 frames and
      // must vanish from both mixers.
      c.clip = RampClip(700 * v, 0.0001f, v == 2 ? 44100 : kRate);
      c.pitch = 0.75f * v;
      c.loop = v != 3;
      m->Submit(c);
    }
  }
  for (int i = 0; i < 7; ++i) {
    Render(333);
    // A null buffer asks for the same advance with no samples written.
    silent.Render(nullptr, 333);
  }
  MixerStatus other;
  mMixer.TakeStatus(mStatus);
  silent.TakeStatus(other);
  ASSERT_EQ(mStatus.voices.size(), other.voices.size());
  for (const auto& v : mStatus.voices) {
    bool found = false;
    // Matches by voice id, so the two lists may differ in order; the equal sizes checked above
    // rule out extra voices.
    for (const auto& w : other.voices) {
      if (w.voice == v.voice) {
        found = true;
        EXPECT_NEAR(w.position, v.position, 1e-6) << v.voice;
      }
    }
    EXPECT_TRUE(found) << v.voice;
  }
}

TEST(AudioClipTest, RejectsMalformedPcm) {
  struct Case {
    int rate;
    int channels;
    std::vector<float> samples;
  };
  const Case bad[] = {
      {1000, 1, {0.0f}},
      {48000, 3, {0, 0, 0}},
      {48000, 2, {0.0f, 0.0f, 0.0f}},
      {48000, 1, {}},
      {44100, 1, {0.0f, std::nanf("")}},
      {44100, 1, {INFINITY}},
  };
  for (const Case& c : bad) {
    EXPECT_EQ(AudioClip::Create("bad", c.rate, c.channels, c.samples), nullptr);
  }
  auto good = AudioClip::Create("ok", 44100, 2, std::vector<float>(44100 * 2, 0.0f));
  ASSERT_NE(good, nullptr);
  // Samples counts frames, not floats: 88200 stereo floats make 44100, which is one second.
  EXPECT_EQ(good->Samples(), 44100);
  EXPECT_FLOAT_EQ(good->Length(), 1.0f);
}

}  // namespace
