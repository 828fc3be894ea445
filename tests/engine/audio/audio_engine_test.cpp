/*
 * Checks how the audio engine shares play state between the frame loop and a device that renders
 * on its own schedule. The first tests drive a hand-run device: rendering a buffer moves the mixer
 * on, and only the next frame step lets a source see the new position, unless a Play or seek made
 * since then has outdated it. The others cover choosing a backend, falling back to the silent
 * device, which engine is current, stopping all voices and limiting the master volume. Most create
 * their own engine before playing, as sources use the newest live one.
 */
#include "engine/audio/audio_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "audio_test_clips.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "world_fixture.h"

namespace {

using AudioTesting::SecondsClip;
using Engine::AudioBackendKind;
using Engine::AudioEngine;
using Engine::AudioMixer;
using Engine::AudioSource;
using Engine::GameObject;

// A device whose buffers the test renders by hand, like an audio thread
// that runs whenever it likes relative to the frame loop.
class ManualDevice final : public Engine::AudioDevice {
 public:
  AudioBackendKind Kind() const override { return AudioBackendKind::Sdl; }
  int SampleRate() const override { return 48000; }
  int BufferFrames() const override { return 480; }
  double LatencySeconds() const override { return 0.01; }
  std::string Describe() const override { return "manual"; }
  // Writes through the shared pointer, so the test sees the mixer appear when the engine starts
  // the device and turn null when it stops.
  void Start(AudioMixer* mixer) override { *mMixer = mixer; }
  void Stop() override { *mMixer = nullptr; }

  // A shared box around the mixer pointer. The engine takes ownership of the device, so the test
  // keeps a copy of this box to reach the mixer afterwards.
  std::shared_ptr<AudioMixer*> mMixer = std::make_shared<AudioMixer*>(nullptr);
};

// Sets an environment variable for the scope of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : mName(name) {
    if (const char* old = std::getenv(name)) {
      // Copied into a string at once, because the pointer from getenv may no longer be valid after
      // setenv.
      mOld = old;
    }
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    // A variable that was not set before is removed again rather than left empty, since the two
    // can mean different things to whoever reads it.
    if (mOld) {
      setenv(mName.c_str(), mOld->c_str(), 1);
    } else {
      unsetenv(mName.c_str());
    }
  }

 private:
  std::string mName;
  std::optional<std::string> mOld;
};

class AudioEngineTest : public Testing::WorldFixture {
 protected:
  // Play on awake is turned off so that a voice starts only when the test asks for one.
  AudioSource* MakeSource() {
    auto* source = GameObject::Create("speaker")->AddComponent<AudioSource>();
    source->SetPlayOnAwake(false);
    source->SetClip(SecondsClip(2.0f));
    return source;
  }
  // Plays the part of the audio thread: renders into a throwaway stereo buffer, two floats per
  // frame. At 48000 Hz, 4800 frames move playback on by 0.1 s. An engine must have started the
  // device first, or the mixer pointer is still null.
  void RenderDevice(int frames) {
    std::vector<float> out(2 * static_cast<size_t>(frames));
    (*mMixer)->Render(out.data(), frames);
  }

  std::shared_ptr<AudioMixer*> mMixer;
};

TEST_F(AudioEngineTest, APlayIsSeenAtOnceBeforeTheMixerAppliesIt) {
  auto device = std::make_unique<ManualDevice>();
  // Must come before the move in the next line, which leaves the local device pointer empty.
  mMixer = device->mMixer;
  auto engine = AudioEngine::Create(std::move(device));
  AudioSource* source = MakeSource();
  Step();
  engine->Update();  // this frame's sync

  RenderDevice(480);  // a buffer published before the Play below
  source->Play();
  Step();  // the frame's sync takes the status that predates the Play
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_FLOAT_EQ(source->Time(), 0.0f);

  RenderDevice(4800);
  Step();
  EXPECT_TRUE(source->IsPlaying());
  // 4800 / 48000 = 0.1 s. The 480 frames rendered before Play add nothing, or this would read
  // 0.11.
  EXPECT_NEAR(source->Time(), 0.1f, 1e-4f);
}

TEST_F(AudioEngineTest, ASeekIsNotUndoneByAStaleStatus) {
  auto device = std::make_unique<ManualDevice>();
  mMixer = device->mMixer;
  auto engine = AudioEngine::Create(std::move(device));
  AudioSource* source = MakeSource();
  source->Play();
  RenderDevice(4800);
  Step();
  ASSERT_NEAR(source->Time(), 0.1f, 1e-4f);

  // The status waiting here says 0.2 s. If the next sync took it, the seek to 1.5 s would be lost.
  RenderDevice(4800);  // published, not yet taken
  source->SetTime(1.5f);
  Step();
  EXPECT_FLOAT_EQ(source->Time(), 1.5f);

  RenderDevice(4800);
  Step();
  // Counts on from the seek: 1.5 s plus the 0.1 s just rendered.
  EXPECT_NEAR(source->Time(), 1.6f, 1e-4f);
}

// Code within one frame must see a single position however far the mixer has run, so Time() holds
// still until the next step.
TEST_F(AudioEngineTest, PositionsChangeOnlyAtTheFrameSync) {
  auto device = std::make_unique<ManualDevice>();
  mMixer = device->mMixer;
  auto engine = AudioEngine::Create(std::move(device));
  AudioSource* source = MakeSource();
  source->Play();
  RenderDevice(4800);
  Step();
  const float seen = source->Time();
  RenderDevice(4800);  // the audio thread runs on within the frame
  EXPECT_FLOAT_EQ(source->Time(), seen);
  Step();
  EXPECT_GT(source->Time(), seen);
}

TEST_F(AudioEngineTest, SdlWithAMissingDriverFallsBackToSilentWithAWarning) {
  // Set before the engine is created, as SDL reads the variable when it picks its driver.
  ScopedEnv driver("SDL_AUDIODRIVER", "no_such_driver");
  auto engine = AudioEngine::Create(AudioBackendKind::Sdl);
  EXPECT_EQ(engine->Backend(), AudioBackendKind::Silent);
  EXPECT_GE(LogCount(Engine::LogLevel::Warning), 1);
  EXPECT_TRUE(LogContains("using the silent device"));

  AudioSource* source = MakeSource();  // and it still keeps time
  source->Play();
  StepSeconds(0.5);
  EXPECT_NEAR(source->Time(), 0.5f, 0.03f);
}

TEST_F(AudioEngineTest, SdlDummyDriverReportsTheObtainedBuffer) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  auto engine = AudioEngine::Create(AudioBackendKind::Sdl);
  if (engine->Backend() != AudioBackendKind::Sdl) {
    GTEST_SKIP() << "this SDL has no dummy audio driver";
  }
  const auto& device = engine->Device();
  EXPECT_GT(device.SampleRate(), 0);
  EXPECT_GT(device.BufferFrames(), 0);
  // Latency is one buffer of the device actually opened: 480 frames at 48000 Hz would be 0.01 s.
  // The values come from the device because SDL may grant something other than what was asked for.
  EXPECT_DOUBLE_EQ(engine->OutputLatencySeconds(),
                   static_cast<double>(device.BufferFrames()) / device.SampleRate());
  EXPECT_TRUE(LogContains("SDL device"));
}

TEST_F(AudioEngineTest, CurrentIsTheNewestLiveEngine) {
  EXPECT_EQ(AudioEngine::Current(), nullptr);
  auto first = AudioEngine::Create(AudioBackendKind::Silent);
  auto second = AudioEngine::Create(AudioBackendKind::Silent);
  EXPECT_EQ(AudioEngine::Current(), second.get());
  EXPECT_EQ(&AudioEngine::Shared(), second.get());
  second.reset();
  // Destroying the newest engine hands the role back to the older one that is still alive.
  EXPECT_EQ(AudioEngine::Current(), first.get());
  first.reset();
  EXPECT_EQ(AudioEngine::Current(), nullptr);
  // Current() stays null without an engine, while Shared() still supplies a silent one.
  EXPECT_EQ(AudioEngine::Shared().Backend(), AudioBackendKind::Silent);
}

TEST_F(AudioEngineTest, WithoutAnEngineSourcesKeepTimeOnTheSharedSilentOne) {
  AudioSource* source = MakeSource();
  source->Play();
  StepSeconds(0.5);
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_NEAR(source->Time(), 0.5f, 0.03f);
}

TEST_F(AudioEngineTest, StopAllSilencesEverySource) {
  auto engine = AudioEngine::Create(AudioBackendKind::Silent);
  AudioSource* a = MakeSource();
  AudioSource* b = MakeSource();
  a->Play();
  b->PlayOneShot(SecondsClip(1.0f));
  Step();
  engine->StopAll();
  EXPECT_FALSE(a->IsPlaying());
  EXPECT_FALSE(b->IsPlaying());
  // Checked without another step, so the voices must be gone as soon as StopAll returns.
  EXPECT_EQ(engine->VoiceCount(), 0);
}

TEST_F(AudioEngineTest, MasterVolumeIsClamped) {
  auto engine = AudioEngine::Create(AudioBackendKind::Silent);
  engine->SetMasterVolume(2.0f);
  EXPECT_FLOAT_EQ(engine->MasterVolume(), 1.0f);
  engine->SetMasterVolume(-1.0f);
  EXPECT_FLOAT_EQ(engine->MasterVolume(), 0.0f);
}

}  // namespace
