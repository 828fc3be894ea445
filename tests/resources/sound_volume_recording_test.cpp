/*
 * Checks the volume curve on the sound that leaves the mixer, not on the channel's own figures. A
 * recording device collects the engine's output while a test tone, registered as an ordinary clip,
 * plays on one channel at two slider values. The RMS of each recording is then compared with the
 * tone's known RMS scaled by AdjustVolume.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "app_fixture.h"
#include "core/manager.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/asset_store.h"
#include "resources/sound.h"

namespace {

using Type = App::Sound::Manager::Type;

constexpr int kRate = 48000;
constexpr float kToneAmplitude = 0.5f;
constexpr const char* kTone = "test/steady_tone";

// A steady 1 kHz sine, one second long: its RMS is amplitude / sqrt(2).
std::shared_ptr<Engine::AudioClip> SteadyTone() {
  std::vector<float> samples(kRate);
  // 1000 Hz at 48000 samples a second is 48 samples a cycle, so the clip holds 1000 whole cycles.
  for (int i = 0; i < kRate; ++i) {
    samples[i] = kToneAmplitude * std::sin(2.0f * 3.14159265f * 1000.0f * i / kRate);
  }
  return Engine::AudioClip::Create(kTone, kRate, 1, std::move(samples));
}

struct VolumeCase {
  Type channel;
  std::array<float, 3> curve;  // min, mid, max
  float low;                   // slider values
  float high;
};
std::ostream& operator<<(std::ostream& out, const VolumeCase& c) {
  return out << "channel " << static_cast<int>(c.channel) << ", curve (" << c.curve[0] << ", "
             << c.curve[1] << ", " << c.curve[2] << "), " << c.low << " and " << c.high;
}

// The whole application with its output recorded: what a player would hear
// at two settings of one volume slider.
class SoundVolumeRecordingTest : public Testing::AppFixture,
                                 public ::testing::WithParamInterface<VolumeCase> {
 protected:
  void SetUp() override {
    mEngine = Engine::AudioEngine::Create(std::make_unique<Engine::RecordingAudioDevice>(
        [this](const float* samples, int frames) {
          // The output is interleaved stereo, hence two floats per frame.
          mRecorded.insert(mRecorded.end(), samples, samples + 2 * frames);
        },
        kRate));
    AppFixture::SetUp();
    Engine::AssetStore::Instance().RegisterFactory<Engine::AudioClip>(kTone, SteadyTone);
    Sound()->Stop();
    Frames(5);
  }
  void TearDown() override {
    AppFixture::TearDown();
    // Members are destroyed in reverse order, mRecorded before mEngine. Ending the engine here
    // keeps its callback from writing to a vector that is already gone.
    mEngine.reset();
  }

  App::Sound::Manager* Sound() { return App::Manager::Instance()->Sound(); }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      Step();
      mEngine->Update();
    }
  }

  // RMS of the recording while the tone plays at slider value `value`.
  double RecordedRms(App::Sound::Channel* channel, float value) {
    Sound()->Stop();
    Frames(5);  // the stop fades out
    mRecorded.clear();
    channel->SetVolume(value);
    channel->Play(kTone);
    // 30 frames at 60 a second make 0.5 s, enough to fill the window that ends at 0.4 s. They also
    // put more than 0.1 s between the requests of two calls, so the second is not refused as a
    // repetition.
    Frames(30);
    // From 0.1 s to 0.4 s: after the request resolved, before the clip ends.
    double sum = 0;
    // Counted in floats, two per frame: the window runs from 9600 to 38400.
    const size_t from = 2 * kRate / 10;
    const size_t to = 2 * kRate * 4 / 10;
    EXPECT_GE(mRecorded.size(), to);
    // EXPECT_GE does not stop the function, so a short recording must not be read past its end.
    for (size_t i = from; i < std::min(to, mRecorded.size()); ++i) {
      sum += static_cast<double>(mRecorded[i]) * mRecorded[i];
    }
    return std::sqrt(sum / static_cast<double>(to - from));
  }

  std::unique_ptr<Engine::AudioEngine> mEngine;
  std::vector<float> mRecorded;
};

TEST_P(SoundVolumeRecordingTest, RecordingScalesAsTheVolumeCurveSays) {
  const VolumeCase c = GetParam();
  App::Sound::Channel* channel = Sound()->Get(c.channel);
  ASSERT_NE(channel, nullptr);
  channel->mMinMidMax = c.curve;

  const double full = kToneAmplitude / std::sqrt(2.0);
  const double low = RecordedRms(channel, c.low);
  const double high = RecordedRms(channel, c.high);
  EXPECT_NEAR(low, full * channel->AdjustVolume(c.low), 0.005 * full);
  EXPECT_NEAR(high, full * channel->AdjustVolume(c.high), 0.005 * full);
  // A volume of 0 has no level in decibels and would divide by zero. Otherwise the ratio is
  // compared: 0.25 against 1.0 on the curve (0, 0.5, 1) is a factor of 4, about 12 dB.
  if (channel->AdjustVolume(c.low) > 0) {
    const double expected_db =
        20 * std::log10(channel->AdjustVolume(c.high) / channel->AdjustVolume(c.low));
    EXPECT_NEAR(20 * std::log10(high / low), expected_db, 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, SoundVolumeRecordingTest,
                         ::testing::Values(VolumeCase{Type::Bgm, {0, 0.5f, 1}, 0.25f, 1.0f},
                                           VolumeCase{Type::Se, {0, 0.5f, 1}, 0.5f, 0.75f},
                                           VolumeCase{Type::Env, {0, 0.5f, 1}, 0.0f, 0.5f},
                                           VolumeCase{Type::Env, {0, 0.2f, 1}, 0.25f, 0.75f},
                                           VolumeCase{Type::Se, {0.1f, 0.3f, 0.8f}, 0.0f, 0.9f}));

}  // namespace
