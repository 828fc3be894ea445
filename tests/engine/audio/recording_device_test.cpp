/*
 * Runs the complete audio engine against a device that passes its output to a callback, which
 * appends the stereo samples to one vector. Tests create sources in the world, advance world and
 * engine together through Frames, and then examine the recording. StartRecording must come before
 * Frames, because it creates the engine that Frames updates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio_test_clips.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "world_fixture.h"

namespace {

using AudioTesting::ConstantClip;
using AudioTesting::RampClip;
using Engine::AudioEngine;
using Engine::AudioSource;
using Engine::GameObject;

constexpr int kRate = 48000;

class RecordingDeviceTest : public Testing::WorldFixture {
 protected:
  // The world goes first, while the engine still exists. The engine must then go before mRecorded,
  // which its callback writes to and which would otherwise be destroyed earlier as the later
  // member.
  void TearDown() override {
    WorldFixture::TearDown();
    mEngine.reset();
  }

  // A fresh engine whose output lands in `mRecorded`.
  void StartRecording() {
    mRecorded.clear();
    // Assignment alone would build the new engine while the old one was still alive; the reset
    // keeps the two from overlapping.
    mEngine.reset();
    mEngine = AudioEngine::Create(std::make_unique<Engine::RecordingAudioDevice>(
        [this](const float* samples, int frames) {
          mRecorded.insert(mRecorded.end(), samples, samples + 2 * frames);
        },
        kRate));
  }

  // Steps the world and then the engine, as the game's frame loop does.
  void Frames(int count, double frame_time = kFrame) {
    for (int i = 0; i < count; ++i) {
      Step(1, frame_time);
      mEngine->Update();
    }
  }

  AudioSource* Speaker(const char* name) {
    auto* source = GameObject::Create(name)->AddComponent<AudioSource>();
    // Sound must start only where a test calls Play or PlayOneShot.
    source->SetPlayOnAwake(false);
    return source;
  }

  int64_t RecordedFrames() const { return static_cast<int64_t>(mRecorded.size()) / 2; }

  std::unique_ptr<AudioEngine> mEngine;
  std::vector<float> mRecorded;
};

TEST_F(RecordingDeviceTest, RecordsTheMixInStepWithTheFrameClock) {
  StartRecording();
  AudioSource* source = Speaker("speaker");
  source->SetClip(ConstantClip(0.25f, kRate / 2));  // half a second
  source->SetVolume(0.5f);
  source->Play();

  Frames(60);  // one second
  ASSERT_NEAR(RecordedFrames(), kRate, 1);
  for (int64_t i = 0; i < kRate / 2; ++i) {
    ASSERT_FLOAT_EQ(mRecorded[2 * i], 0.125f) << i;
    ASSERT_FLOAT_EQ(mRecorded[2 * i + 1], 0.125f) << i;
  }
  for (int64_t i = kRate / 2; i < RecordedFrames(); ++i) {
    ASSERT_EQ(mRecorded[2 * i], 0.0f) << "after the clip ended, frame " << i;
  }
}

TEST_F(RecordingDeviceTest, FrameTimesThatDoNotDivideTheRateLoseNoTime) {
  for (double frame_time : {1.0 / 60.0, 0.0166667, 1.0 / 144.0, 0.05}) {
    SCOPED_TRACE(frame_time);
    StartRecording();
    const int frames = 600;
    Frames(frames, frame_time);
    // At 1/144 s a frame is 333.33 samples long. Dropping the fraction each time would lose 200 of
    // the 200000 samples over 600 frames, so the remainder has to be carried over.
    EXPECT_NEAR(RecordedFrames(), frames * frame_time * kRate, 1.0);
  }
}

TEST_F(RecordingDeviceTest, TheSamePlaysAtTheSameFrameTimesRecordTheSameSamples) {
  auto record = [this] {
    StartRecording();
    AudioSource* music = Speaker("music");
    music->SetClip(RampClip(3001, 1.0f / 4000));
    music->SetLoop(true);
    music->Play();
    AudioSource* effects = Speaker("effects");
    for (int i = 0; i < 40; ++i) {
      // Fires on frames 3, 10, 17, 24, 31 and 38, each time with a longer clip.
      if (i % 7 == 3) {
        effects->PlayOneShot(ConstantClip(0.2f, 1500 + 37 * i), 0.5f);
      }
      if (i == 20) {
        music->SetVolume(0.3f);  // ramps, mid-recording
        music->SetPitch(1.5f);
      }
      Frames(1, 0.0166667);
    }
    return mRecorded;
  };
  const std::vector<float> first = record();
  const std::vector<float> second = record();
  // 40 frames of about 800 samples give some 64000 floats, above the 48000 required.
  ASSERT_GT(first.size(), 2u * kRate / 2);
  EXPECT_EQ(first, second);
  float peak = 0;
  for (float s : first) {
    peak = std::max(peak, std::fabs(s));
  }
  // Two silent recordings would also be equal, so the peak proves that there was something to
  // compare.
  EXPECT_GT(peak, 0.5f) << "the recording holds the sounds";
}

}  // namespace
