/*
 * Checks what a source reports and how many voices it holds while it plays, loops, pauses, seeks,
 * changes pitch or is disabled and destroyed. A silent engine stands in for the sound card, so
 * stepping the world's frames is what moves playback on, and positions are compared within a frame
 * or so. The clip has a single voice that a new Play replaces, while one-shots add voices of their
 * own; the engine's voice count shows both.
 */
#include "engine/audio/audio_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "audio_test_clips.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "world_fixture.h"

namespace {

using AudioTesting::SecondsClip;
using Engine::AudioBackendKind;
using Engine::AudioEngine;
using Engine::AudioSource;
using Engine::GameObject;

// Frame tolerance for play positions, in seconds.
constexpr float kFrameSlack = 1.5f / 60.0f;

class AudioSourceTest : public Testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // Created before the source, so that the source plays on this engine and VoiceCount() sees its
    // voices.
    mEngine = AudioEngine::Create(AudioBackendKind::Silent);
    mObject = GameObject::Create("speaker");
    mSource = mObject->AddComponent<AudioSource>();
    mSource->SetPlayOnAwake(false);
  }
  void TearDown() override {
    // The world goes first, so sources are torn down while the engine they play on is still there.
    WorldFixture::TearDown();
    mEngine.reset();
  }

  std::unique_ptr<AudioEngine> mEngine;
  GameObject* mObject = nullptr;
  AudioSource* mSource = nullptr;
};

TEST_F(AudioSourceTest, PlayPositionAdvancesWithTheFrameClock) {
  mSource->SetClip(SecondsClip(2.0f));
  mSource->Play();
  EXPECT_TRUE(mSource->IsPlaying());
  EXPECT_FLOAT_EQ(mSource->Time(), 0.0f);

  StepSeconds(0.5);
  EXPECT_TRUE(mSource->IsPlaying());
  EXPECT_NEAR(mSource->Time(), 0.5f, kFrameSlack);
  // 0.5 s at 48000 Hz is 24000 samples, and the slack of 0.025 s allows 1200 either way.
  EXPECT_NEAR(mSource->TimeSamples(), 24000, kFrameSlack * 48000);

  StepSeconds(1.0, 1.0 / 20.0);  // a slower frame rate changes nothing
  EXPECT_NEAR(mSource->Time(), 1.5f, kFrameSlack);
}

// The expected length is in real time: clip seconds divided by pitch, so 0.8 s at pitch 1.25 ends
// after 0.64 s. The clip's own sample rate must not change it.
struct EndCase {
  float clip_seconds;
  int clip_rate;
  float pitch;
  float expected_seconds;
};

class AudioSourceEndTest : public AudioSourceTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(AudioSourceEndTest, NonLoopingClipStopsAtItsEnd) {
  const EndCase c = GetParam();
  mSource->SetClip(SecondsClip(c.clip_seconds, c.clip_rate));
  mSource->SetPitch(c.pitch);
  mSource->Play();

  // Stops just short of the end, then steps across it, so ending too early and ending too late
  // both fail.
  StepSeconds(c.expected_seconds - kFrameSlack);
  EXPECT_TRUE(mSource->IsPlaying());
  // Time() counts clip seconds, not real ones. At pitch 2 a clip due to end at 0.5 s is checked
  // after 0.475 s and should read 0.95; the slack grows with the pitch as well.
  EXPECT_NEAR(mSource->Time(), (c.expected_seconds - kFrameSlack) * c.pitch, kFrameSlack * c.pitch);
  StepSeconds(2 * kFrameSlack);
  EXPECT_FALSE(mSource->IsPlaying());
  EXPECT_FLOAT_EQ(mSource->Time(), 0.0f);
  EXPECT_EQ(mEngine->VoiceCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioSourceEndTest,
                         ::testing::Values(EndCase{1.0f, 48000, 1.0f, 1.0f},
                                           EndCase{1.0f, 48000, 2.0f, 0.5f},
                                           EndCase{1.0f, 48000, 0.5f, 2.0f},
                                           EndCase{0.8f, 44100, 1.0f, 0.8f},
                                           EndCase{0.8f, 22050, 1.25f, 0.64f}));

TEST_F(AudioSourceTest, LoopingClipWrapsItsPlayPosition) {
  mSource->SetClip(SecondsClip(1.0f));
  mSource->SetLoop(true);
  mSource->Play();
  StepSeconds(2.25);
  EXPECT_TRUE(mSource->IsPlaying());
  // 2.25 s into a 1 s loop is two full passes and 0.25 s of the third.
  EXPECT_NEAR(mSource->Time(), 0.25f, kFrameSlack);

  mSource->SetLoop(false);  // finishes the current pass
  // Brings the pass to about 0.95 s, still inside the clip; the 0.1 s after that crosses the end,
  // where it now stops instead of wrapping.
  StepSeconds(0.7);
  EXPECT_TRUE(mSource->IsPlaying());
  StepSeconds(0.1);
  EXPECT_FALSE(mSource->IsPlaying());
}

// The clip ends at 0.25 s, the first shot at 1.0 s and the second, started at 0.5 s, at 1.5 s. The
// checks fall at 0.5, 1.1 and 1.6 s, so two, one and then no voices remain.
TEST_F(AudioSourceTest, OneShotsOverlapEachOtherAndTheClip) {
  auto shot = SecondsClip(1.0f);
  mSource->SetClip(SecondsClip(0.25f));
  mSource->Play();
  mSource->PlayOneShot(shot);
  StepSeconds(0.5);
  mSource->PlayOneShot(shot, 0.5f);
  EXPECT_EQ(mEngine->VoiceCount(), 2);  // the clip ended, both shots play

  StepSeconds(0.6);  // the first shot ended at 1.0 s
  EXPECT_EQ(mEngine->VoiceCount(), 1);
  // The clip is long over, yet a one-shot still sounding is enough for the source to count as
  // playing.
  EXPECT_TRUE(mSource->IsPlaying());
  StepSeconds(0.5);
  EXPECT_FALSE(mSource->IsPlaying());
  EXPECT_EQ(mEngine->VoiceCount(), 0);
}

TEST_F(AudioSourceTest, PlayReplacesTheClipButNotOneShots) {
  mSource->SetClip(SecondsClip(2.0f));
  mSource->PlayOneShot(SecondsClip(2.0f));
  mSource->Play();
  StepSeconds(0.5);
  mSource->Play();
  // One voice for the one-shot and one for the clip; a third would mean the first Play had not
  // been replaced.
  EXPECT_EQ(mEngine->VoiceCount(), 2);
  StepSeconds(0.25);
  EXPECT_NEAR(mSource->Time(), 0.25f, kFrameSlack);  // restarted
}

TEST_F(AudioSourceTest, StopEndsEverythingAndRewinds) {
  mSource->SetClip(SecondsClip(2.0f));
  mSource->Play();
  mSource->PlayOneShot(SecondsClip(2.0f));
  StepSeconds(0.5);
  mSource->Stop();
  // Read before any step, so Stop must show in the source's own state at once.
  EXPECT_FALSE(mSource->IsPlaying());
  EXPECT_FLOAT_EQ(mSource->Time(), 0.0f);
  Step();
  EXPECT_EQ(mEngine->VoiceCount(), 0);

  mSource->Play();
  StepSeconds(0.25);
  EXPECT_NEAR(mSource->Time(), 0.25f, kFrameSlack);
}

TEST_F(AudioSourceTest, SetTimeSeeksOrSetsTheNextStart) {
  mSource->SetClip(SecondsClip(2.0f));
  // With nothing playing, the position is kept and the next Play starts from it.
  mSource->SetTime(1.5f);
  EXPECT_FLOAT_EQ(mSource->Time(), 1.5f);
  mSource->Play();
  StepSeconds(0.25);
  EXPECT_NEAR(mSource->Time(), 1.75f, kFrameSlack);

  // While playing, the same call moves the running voice, and time goes on from there: 0.5 + 0.25
  // = 0.75.
  mSource->SetTime(0.5f);
  EXPECT_FLOAT_EQ(mSource->Time(), 0.5f);
  StepSeconds(0.25);
  EXPECT_NEAR(mSource->Time(), 0.75f, kFrameSlack);

  // A time past the end lands strictly below the clip's 2 s length, and a negative one lands on 0.
  mSource->SetTime(99.0f);  // clamped into the clip
  EXPECT_LT(mSource->Time(), 2.0f);
  mSource->SetTime(-3.0f);
  EXPECT_FLOAT_EQ(mSource->Time(), 0.0f);
}

TEST_F(AudioSourceTest, PauseHoldsThePositionUntilUnPause) {
  mSource->SetClip(SecondsClip(2.0f));
  mSource->Play();
  StepSeconds(0.5);
  mSource->Pause();
  // Taken after Pause, as this is the value that must not move during the following second.
  const float held = mSource->Time();
  StepSeconds(1.0);
  EXPECT_FALSE(mSource->IsPlaying());
  EXPECT_TRUE(mSource->IsPaused());
  EXPECT_FLOAT_EQ(mSource->Time(), held);

  mSource->UnPause();
  StepSeconds(0.25);
  EXPECT_TRUE(mSource->IsPlaying());
  EXPECT_NEAR(mSource->Time(), held + 0.25f, kFrameSlack);
}

// Uses a looping clip and a 5 s one-shot, neither of which could end by itself within these two
// steps.
TEST_F(AudioSourceTest, DestroyedSourceStopsItsVoices) {
  mSource->SetClip(SecondsClip(5.0f));
  mSource->SetLoop(true);
  mSource->Play();
  mSource->PlayOneShot(SecondsClip(5.0f));
  Step();
  ASSERT_EQ(mEngine->VoiceCount(), 2);

  Engine::Destroy(mObject);
  Step();
  EXPECT_EQ(mEngine->VoiceCount(), 0);
}

TEST_F(AudioSourceTest, DisablingStopsAndADisabledSourceRefusesToPlay) {
  mSource->SetClip(SecondsClip(5.0f));
  mSource->Play();
  mSource->SetEnabled(false);
  EXPECT_FALSE(mSource->IsPlaying());
  // No step lies between disabling and this check, so the voices must be dropped at once.
  EXPECT_EQ(mEngine->VoiceCount(), 0);

  // The refused call starts no voice and leaves a log message instead.
  mSource->Play();
  EXPECT_FALSE(mSource->IsPlaying());
  EXPECT_TRUE(LogContains("cannot play a disabled audio source"));
}

TEST_F(AudioSourceTest, PlayOnAwakePlaysAtStartAndOnReEnable) {
  auto* source = GameObject::Create("ambience")->AddComponent<AudioSource>();
  source->SetClip(SecondsClip(5.0f));  // assigned after AddComponent, as builders do
  auto* quiet = GameObject::Create("quiet")->AddComponent<AudioSource>();
  quiet->SetPlayOnAwake(false);
  quiet->SetClip(SecondsClip(5.0f));
  // Play on awake takes effect in this step and not in AddComponent, which is why a clip set
  // afterwards is still picked up.
  Step();
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_FALSE(quiet->IsPlaying());

  source->SetEnabled(false);
  source->SetEnabled(true);
  // Enabling again starts the clip without a step in between, and from the beginning.
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_FLOAT_EQ(source->Time(), 0.0f);
}

TEST_F(AudioSourceTest, ChangingTheClipStopsTheOldOne) {
  mSource->SetClip(SecondsClip(5.0f));
  mSource->Play();
  StepSeconds(0.5);
  // Stops and rewinds the old clip but does not start the new one; that takes another Play.
  mSource->SetClip(SecondsClip(3.0f));
  EXPECT_FALSE(mSource->IsPlaying());
  EXPECT_FLOAT_EQ(mSource->Time(), 0.0f);
  mSource->SetClip(nullptr);
  mSource->Play();  // nothing to play: no error, no sound
  EXPECT_FALSE(mSource->IsPlaying());
}

TEST_F(AudioSourceTest, SettersClampAndIgnoreNaN) {
  mSource->SetVolume(3.0f);
  EXPECT_FLOAT_EQ(mSource->Volume(), 1.0f);
  mSource->SetVolume(-1.0f);
  EXPECT_FLOAT_EQ(mSource->Volume(), 0.0f);
  mSource->SetVolume(0.4f);
  // NaN fails every comparison, so a plain clamp would let it through. The setter has to keep the
  // last good value, here 0.4.
  mSource->SetVolume(std::nanf(""));
  EXPECT_FLOAT_EQ(mSource->Volume(), 0.4f);

  mSource->SetPitch(0.0f);
  EXPECT_FLOAT_EQ(mSource->Pitch(), AudioSource::kMinPitch);
  mSource->SetPitch(100.0f);
  EXPECT_FLOAT_EQ(mSource->Pitch(), AudioSource::kMaxPitch);
  mSource->SetPitch(std::nanf(""));
  EXPECT_FLOAT_EQ(mSource->Pitch(), AudioSource::kMaxPitch);
}

TEST_F(AudioSourceTest, PitchChangeWhilePlayingTakesEffectFromNow) {
  mSource->SetClip(SecondsClip(4.0f));
  mSource->Play();
  StepSeconds(0.5);
  mSource->SetPitch(2.0f);
  StepSeconds(0.5);
  // 0.5 s at pitch 1 plus 0.5 s at pitch 2 gives 1.5 s. Applying the new pitch to the time already
  // played would give 2.0. The slack is doubled because a frame now covers twice as much of the
  // clip.
  EXPECT_NEAR(mSource->Time(), 1.5f, 2 * kFrameSlack);
}

TEST_F(AudioSourceTest, SourceOutlivingTheEngineIsSafe) {
  mSource->SetClip(SecondsClip(2.0f));
  mSource->Play();
  // The engine goes while a voice is playing. The source must then report that it is not playing,
  // and still accept the calls below.
  mEngine.reset();
  EXPECT_FALSE(mSource->IsPlaying());
  mSource->Stop();
  mSource->SetVolume(0.5f);
  mSource->Play();  // plays on the process-wide silent engine
  StepSeconds(0.25);
  EXPECT_TRUE(mSource->IsPlaying());
  // Counts from zero, so this is a fresh start and not the voice that ended with the old engine.
  EXPECT_NEAR(mSource->Time(), 0.25f, kFrameSlack);
}

}  // namespace
