/*
 * Checks how a Tracer records a flight: which offered samples Add keeps, what times they get, and
 * how they come back through Serialize and Deserialize. The fixture holds one started tracer and a
 * game clock that moves in quarter seconds, so a test can step the clock, offer samples and then
 * look at Datas() or at the text. An unflagged sample is kept once three seconds have passed since
 * the last stored one, while a flagged one needs no wait.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/util.h"
#include "engine/core/time.h"
#include "ships/tracer.h"
#include "support/world_fixture.h"

namespace {

using Engine::Vector3;
using Game::TraceData;
using Game::Tracer;

// Quarter-second frames keep the game clock exact in binary.
class TracerRecord : public Testing::WorldFixture {
 protected:
  static constexpr double kQuarter = 0.25;

  void SetUp() override {
    WorldFixture::SetUp();
    mTracer.SetStart(true);
    Step(1, kQuarter);  // off zero: a start time of 0 means "not started"
  }
  void TearDown() override {
    // Tracing is a global switch that the last test turns on, so it is put back for whatever runs
    // next.
    App::Util::SetTracing(false);
    WorldFixture::TearDown();
  }

  // Advances the clock to the given game time.
  void StepTo(float time) {
    // Stops at the first frame at or past the target; a target that is a multiple of 0.25 is hit
    // exactly.
    while (Engine::Time::time() < time) {
      Step(1, kQuarter);
    }
  }

  std::vector<float> Times() const {
    std::vector<float> times;
    for (const auto& sample : *mTracer.Datas()) {
      times.push_back(sample->time);
    }
    return times;
  }

  Tracer mTracer;
};

TEST_F(TracerRecord, NothingWhileNotStarted) {
  Tracer idle;
  EXPECT_FALSE(idle.Add({1, 2, 3}, 0.0f, 0));
  EXPECT_FALSE(idle.Add({1, 2, 3}, 0.0f, TraceData::Dead));
  EXPECT_TRUE(idle.Datas()->empty());
}

TEST_F(TracerRecord, StopsStoringAtTheSampleLimitSoTheTraceStillDecodes) {
  for (int32_t k = 0; k < Tracer::kMaxSamples; ++k) {
    // The flag makes each offer count although the clock stands still; unflagged ones would be
    // refused after the first.
    ASSERT_TRUE(mTracer.Add({1, 2, 3}, 0.0f, TraceData::RollL)) << k;
  }
  EXPECT_FALSE(mTracer.Add({1, 2, 3}, 0.0f, TraceData::Dead));
  Tracer ghost;
  ghost.Deserialize(mTracer.Serialize());
  EXPECT_EQ(ghost.Datas()->size(), static_cast<size_t>(Tracer::kMaxSamples));
}

TEST_F(TracerRecord, FirstSampleHasTimeZeroAndKeepsItsValues) {
  StepTo(10.0f);
  ASSERT_TRUE(mTracer.Add({1, 2, 3}, 0.5f, 0));
  StepTo(13.0f);
  ASSERT_TRUE(mTracer.Add({4, 5, 6}, -0.5f, 0));

  const auto& list = *mTracer.Datas();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->time, 0.0f);
  EXPECT_EQ(list[0]->pos.x, 1.0f);
  EXPECT_EQ(list[0]->ry, 0.5f);
  EXPECT_EQ(list[0]->flag, 0);
  // Stored times are relative to the first sample: clock 13 minus clock 10 gives 3.
  EXPECT_EQ(list[1]->time, 3.0f);
  EXPECT_EQ(list[1]->pos.z, 6.0f);
}

TEST_F(TracerRecord, PeriodicSamplesEveryThreeSeconds) {
  // Offered on every frame for 10 s: stored at 0, 3, 6 and 9.
  const float start = Engine::Time::time();
  int stored = 0;
  while (Engine::Time::time() < start + 10.0f) {
    stored += mTracer.Add({Engine::Time::time(), 0, 0}, 0.0f, 0) ? 1 : 0;
    Step(1, kQuarter);
  }
  EXPECT_EQ(stored, 4);
  EXPECT_EQ(Times(), (std::vector<float>{0.0f, 3.0f, 6.0f, 9.0f}));
}

TEST_F(TracerRecord, FlaggedSamplesAreStoredAndRestartThePeriod) {
  const float start = Engine::Time::time();
  ASSERT_TRUE(mTracer.Add({}, 0.0f, 0));  // 0
  StepTo(start + 1.0f);
  EXPECT_FALSE(mTracer.Add({}, 0.0f, 0));
  EXPECT_TRUE(mTracer.Add({}, 0.0f, TraceData::RollL));     // 1
  EXPECT_TRUE(mTracer.Add({}, 0.0f, TraceData::OpenTube));  // 1, same frame
  StepTo(start + 3.0f);
  EXPECT_FALSE(mTracer.Add({}, 0.0f, 0));  // the period restarted at 1
  StepTo(start + 4.0f);
  EXPECT_TRUE(mTracer.Add({}, 0.0f, 0));  // 4

  EXPECT_EQ(Times(), (std::vector<float>{0.0f, 1.0f, 1.0f, 4.0f}));
  EXPECT_EQ((*mTracer.Datas())[1]->flag, TraceData::RollL);
  EXPECT_EQ((*mTracer.Datas())[2]->flag, TraceData::OpenTube);
}

TEST_F(TracerRecord, RecordedFlightSurvivesTheTextForm) {
  const float start = Engine::Time::time();
  while (Engine::Time::time() < start + 20.0f) {
    const float now = Engine::Time::time();
    // 80 offers over 20 s leave 7 samples, at 0, 3 and so on to 18; the flagged one after the
    // loop, at 20, makes 8.
    mTracer.Add({now, 2.0f * now, -now}, 0.01f * now, 0);
    Step(1, kQuarter);
  }
  mTracer.Add({1, 1, 1}, 0.0f, TraceData::IntoTube);

  Tracer ghost;
  ghost.Deserialize(mTracer.Serialize());
  EXPECT_EQ(ghost.TotalTime(), mTracer.TotalTime());
  EXPECT_TRUE(ghost.IsExitIntoTube());
  ASSERT_EQ(ghost.Datas()->size(), mTracer.Datas()->size());
  EXPECT_EQ(ghost.Serialize(), mTracer.Serialize());
}

TEST_F(TracerRecord, SerializeLogsSizeAndBytesPerSample) {
  App::Util::SetTracing(true);
  mTracer.Add({}, 0.0f, 0);
  EXPECT_EQ(mTracer.Serialize().size(), 40u);
  EXPECT_TRUE(LogContains("base64 size:40 bps:40"));

  Tracer empty;
  // Four zero bytes encode to these 8 characters; with no samples the logged average is 0 instead
  // of a division by zero.
  EXPECT_EQ(empty.Serialize(), "AAAAAA==");
  EXPECT_TRUE(LogContains("base64 size:8 bps:0"));

  // Waiting the full period gets both unflagged offers stored, so the average is taken over three
  // samples: 108 / 3 = 36.
  StepTo(Engine::Time::time() + 3.0f);
  mTracer.Add({}, 0.0f, 0);
  StepTo(Engine::Time::time() + 3.0f);
  mTracer.Add({}, 0.0f, 0);
  mTracer.Serialize();  // 79 bytes -> 108 characters
  EXPECT_TRUE(LogContains("base64 size:108 bps:36"));
}

}  // namespace
