/*
 * Checks playback of a recorded trace: Get(time) gives the interpolated position, heading and
 * event flag for a moment, or null when there is nothing to show. Tests build a tracer from a
 * hand-made sample list with At and Make and then query it, often with rising times like a game
 * clock. The tracer remembers where the last query landed, so results depend on the order of
 * calls: an event comes out once on entering its segment, and a curve carries on from the last
 * returned position. A test that needs an answer free of that history makes a fresh tracer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "ships/tracer.h"

namespace {

using Engine::Vector3;
using Game::TraceData;
using Game::Tracer;

constexpr float kPi = 3.1415927f;

Tracer Make(const Tracer::SampleList& list) {
  Tracer tracer;
  tracer.SetDatas(list);
  return tracer;
}

TraceData At(float time, Vector3 pos, float ry = 0.0f, int32_t flag = 0) {
  return TraceData{pos, time, ry, flag};
}

void ExpectNear(Vector3 want, Vector3 got) {
  EXPECT_NEAR(want.x, got.x, 1e-4f);
  EXPECT_NEAR(want.y, got.y, 1e-4f);
  EXPECT_NEAR(want.z, got.z, 1e-4f);
}

// Samples at 0, 3, 6 along +x, 10 units apart.
Tracer::SampleList ThreeOnALine() {
  return {At(0, {0, 0, 0}, 0.1f), At(3, {10, 0, 0}, 0.2f, TraceData::RollL),
          At(6, {20, 0, 0}, 0.3f)};
}

TEST(TraceReplay, AtASampleTimeReturnsThatSample) {
  Tracer tracer = Make(ThreeOnALine());
  const TraceData* got = tracer.Get(3.0f);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->pos.x, 10.0f);
  EXPECT_EQ(got->pos.y, 0.0f);
  EXPECT_EQ(got->pos.z, 0.0f);
  EXPECT_FLOAT_EQ(got->ry, 0.2f);
  EXPECT_EQ(got->flag, TraceData::RollL);
}

TEST(TraceReplay, NoneOutsideTheTrace) {
  // The trace covers 0 up to but not including 6, as the last sample here has no flag to report.
  // NaN compares false with every number, so a range check that only rejects "below start" and
  // "past end" would let it through.
  for (float t : {-0.001f, -5.0f, 6.0f, 6.5f, 1e9f, INFINITY, NAN}) {
    Tracer tracer = Make(ThreeOnALine());
    EXPECT_EQ(tracer.Get(t), nullptr) << t;
  }
  Tracer tracer = Make(ThreeOnALine());
  EXPECT_NE(tracer.Get(0.0f), nullptr);
  EXPECT_NE(tracer.Get(5.999f), nullptr);
  EXPECT_EQ(tracer.Get(6.0f), nullptr);
}

TEST(TraceReplay, FewerThanTwoSamplesNeverPlace) {
  // One sample spans no segment; the third list also has just one, since absent entries do not
  // count.
  const std::vector<Tracer::SampleList> lists = {
      {}, {At(0, {1, 2, 3})}, {std::nullopt, At(0, {1, 2, 3}), std::nullopt}};
  for (const auto& list : lists) {
    Tracer tracer = Make(list);
    for (float t : {-1.0f, 0.0f, 1.0f}) {
      EXPECT_EQ(tracer.Get(t), nullptr);
    }
  }
  Tracer absent;
  absent.SetDatas(std::nullopt);
  EXPECT_EQ(absent.Get(0.0f), nullptr);
}

TEST(TraceReplay, EvenStraightFlightStaysOnItsLineToTheEnd) {
  Tracer::SampleList list;
  for (int k = 0; k < 6; ++k) {
    list.push_back(At(3.0f * k, {10.0f * k, 5.0f, -2.0f * k}));
  }
  Tracer tracer = Make(list);
  // 0.375 is exact in binary, so the 40 queries, 8 per segment, do not drift; at t = 4.5 the
  // wanted x is 10 * 4.5 / 3 = 15.
  for (float t = 0.0f; t < 15.0f; t += 0.375f) {
    const TraceData* got = tracer.Get(t);
    ASSERT_NE(got, nullptr) << t;
    ExpectNear({10.0f * t / 3.0f, 5.0f, -2.0f * t / 3.0f}, got->pos);
  }
}

// A recorded flight along a gentle S-curve, 25 units/s forward, sampled every 3 s.
Vector3 CurvedPath(float t) {
  return {40.0f * std::sin(0.05f * t), 3.0f * std::sin(0.3f * t), 25.0f * t};
}

TEST(TraceReplay, TheLastSegmentFollowsTheRecordedPath) {
  struct Case {
    const char* what;
    float last_gap;  // seconds from the last periodic sample to the final one
  };
  for (const Case c : {Case{"full last period", 3.0f}, Case{"short last segment", 0.8f}}) {
    Tracer::SampleList list;
    float end = 0.0f;
    for (float t = 0.0f; t <= 57.0f; t += 3.0f) {
      list.push_back(At(t, CurvedPath(t)));
      end = t;
    }
    end += c.last_gap;
    list.push_back(At(end, CurvedPath(end), 0.0f, TraceData::Dead));

    Tracer tracer = Make(list);
    float worst_last = 0.0f;
    int frames_last = 0;
    for (int frame = 0;; ++frame) {
      const float t = static_cast<float>(frame) / 60.0f;
      const TraceData* got = tracer.Get(t);
      // The flagged last sample makes Get return once more at the end, so a null check alone would
      // let that frame into the measurement.
      if (!got || t >= end) {
        break;
      }
      if (t >= end - c.last_gap) {
        worst_last = std::max(worst_last, Vector3::Distance(got->pos, CurvedPath(t)));
        // Counted so that a last segment without frames cannot pass with a worst distance of 0;
        // 0.8 s at 60 frames per second gives about 48.
        ++frames_last;
      }
    }
    // The curve between samples rounds the path off by a few units, the last segment too (its
    // end tangent once pointed back at the trace's second sample, swinging it hundreds of units
    // away).
    EXPECT_GT(frames_last, 30) << c.what;
    EXPECT_LT(worst_last, 3.0f) << c.what;
  }
}

TEST(TraceReplay, TheLastSamplesEventIsReportedOnceWhenTheClockReachesIt) {
  Tracer::SampleList list = ThreeOnALine();
  list.back()->flag = TraceData::Dead;
  Tracer tracer = Make(list);
  int dead = 0;
  int placed_after_end = 0;
  // 600 frames are 10 s, so the clock runs on for 4 s past the end; frame 360 is exactly 6.0 and
  // should carry the event.
  for (int frame = 0; frame < 600; ++frame) {
    const float t = static_cast<float>(frame) / 60.0f;
    const TraceData* got = tracer.Get(t);
    if (got && got->IsFlag(TraceData::Dead)) {
      ++dead;
      EXPECT_GE(t, 6.0f);
      ExpectNear({20, 0, 0}, got->pos);
      EXPECT_FLOAT_EQ(got->ry, 0.3f);
    } else if (got && t >= 6.0f) {
      ++placed_after_end;
    }
  }
  EXPECT_EQ(dead, 1);
  EXPECT_EQ(placed_after_end, 0);

  // A clock that jumps past the end still gets the event, once.
  Tracer jump = Make(list);
  ASSERT_NE(jump.Get(1.0f), nullptr);
  const TraceData* got = jump.Get(100.0f);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->flag, TraceData::Dead);
  EXPECT_EQ(jump.Get(100.1f), nullptr);
}

TEST(TraceReplay, RewindingLandsInTheRightSegmentAgain) {
  Tracer::SampleList list;
  for (int k = 0; k < 8; ++k) {
    list.push_back(At(3.0f * k, {10.0f * k, 0, 0}, 0.0f, k == 5 ? TraceData::RollR : 0));
  }
  Tracer tracer = Make(list);
  // Lands in the segment from 18 to 21 s, past the flagged sample at 15, so the next query has to
  // go backwards.
  ASSERT_NE(tracer.Get(20.0f), nullptr);
  const TraceData* back = tracer.Get(15.0f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->flag, TraceData::RollR) << "the segment starting at 15 s was entered anew";
  EXPECT_EQ(back->pos.x, 50.0f);
  EXPECT_EQ(tracer.Get(3.0f)->pos.x, 10.0f);
  EXPECT_EQ(tracer.Get(18.0f)->pos.x, 60.0f);
}

TEST(TraceReplay, NewSegmentLeavesAlongTheLastMovement) {
  const Tracer::SampleList list = {At(0, {0, 0, 0}), At(3, {0, 0, 10}), At(6, {10, 0, 10}),
                                   At(9, {20, 0, 10})};
  // First segment at s = 0.5: tA = (0,0,10), tB = (10,0,0) -> (-1.25, 0, 6.25).
  Tracer tracer = Make(list);
  // The curve is a cubic Hermite: at s = 0.5 the end points weigh 0.5 each and the tangents 0.125
  // and -0.125. So z is 0.5 * 10 + 0.125 * 10 = 6.25 and x is -0.125 * 10 = -1.25.
  const TraceData* first = tracer.Get(1.5f);
  ASSERT_NE(first, nullptr);
  ExpectNear({-1.25f, 0, 6.25f}, first->pos);

  // Second segment: tA = normalised(A - (-1.25,0,6.25)) * 10, tB = (10,0,0).
  const float len = std::sqrt(1.25f * 1.25f + 3.75f * 3.75f);
  const Vector3 ta{1.25f / len * 10.0f, 0.0f, 3.75f / len * 10.0f};
  // len is about 3.953, which makes ta about (3.16, 0, 9.49) and the wanted point about (4.15, 0,
  // 11.19). The query at 1.5 s must come before the one at 4.5 s, as its result sets ta.
  const Vector3 want = Vector3{5.0f, 0.0f, 10.0f} + 0.125f * ta - Vector3{1.25f, 0.0f, 0.0f};
  const TraceData* second = tracer.Get(4.5f);
  ASSERT_NE(second, nullptr);
  ExpectNear(want, second->pos);

  // A fresh cursor starts the same segment on its chord instead.
  Tracer fresh = Make(list);
  // With no earlier position both tangents are (10,0,0) and cancel, which leaves the midpoint.
  ExpectNear({5.0f, 0, 10.0f}, fresh.Get(4.5f)->pos);
}

TEST(TraceReplay, StandingStillKeepsTheShipInPlace) {
  // Equal positions give chords of length zero; a tangent divided by that length would be NaN,
  // which EXPECT_NEAR rejects.
  const Tracer::SampleList list = {At(0, {4, 4, 4}), At(3, {4, 4, 4}), At(6, {4, 4, 4}),
                                   At(9, {4, 4, 4})};
  Tracer tracer = Make(list);
  for (float t = 0.0f; t < 9.0f; t += 0.5f) {
    const TraceData* got = tracer.Get(t);
    ASSERT_NE(got, nullptr);
    ExpectNear({4, 4, 4}, got->pos);
  }
}

TEST(TraceReplay, HeadingCrossesPiTheShortWay) {
  struct Case {
    float from, to;
  };
  // The short way is 2 * pi - 6.2, about 0.083, so halfway from 3.1 is 3.1 + 0.042, which is pi.
  // The checks take the absolute value because pi and -pi are the same heading.
  for (const Case c : {Case{3.1f, -3.1f}, Case{-3.1f, 3.1f}}) {
    Tracer tracer = Make({At(0, {0, 0, 0}, c.from), At(2, {0, 0, 1}, c.to), At(4, {0, 0, 2})});
    for (float t : {0.5f, 1.0f, 1.5f}) {
      const TraceData* got = tracer.Get(t);
      ASSERT_NE(got, nullptr);
      // The short way stays within 0.05 rad of +-pi; the long way passes through 0.
      EXPECT_GT(std::fabs(got->ry), 3.0f) << c.from << " -> " << c.to << " at " << t;
    }
    Tracer mid = Make({At(0, {0, 0, 0}, c.from), At(2, {0, 0, 1}, c.to), At(4, {0, 0, 2})});
    EXPECT_NEAR(std::fabs(mid.Get(1.0f)->ry), kPi, 1e-4f);
  }
}

TEST(TraceReplay, HeadingWithoutWrapIsLinear) {
  Tracer tracer = Make({At(0, {0, 0, 0}, -1.0f), At(2, {0, 0, 1}, 2.0f), At(4, {0, 0, 2})});
  // The turn of 3 is less than pi, so nothing wraps: -1 + 0.25 * 3 = -0.25, and at three quarters
  // -1 + 0.75 * 3 = 1.25.
  EXPECT_NEAR(tracer.Get(0.5f)->ry, -0.25f, 1e-6f);
  EXPECT_NEAR(tracer.Get(1.5f)->ry, 1.25f, 1e-6f);
}

TEST(TraceReplay, EachEventIsReportedOnce) {
  Tracer tracer = Make(ThreeOnALine());
  std::vector<int32_t> flags;
  for (float t = 0.0f; t < 6.0f; t += 0.5f) {
    flags.push_back(tracer.Get(t)->flag);
  }
  // Index 6 is t = 3.0, the entry into the flagged segment; the later queries inside it get 0.
  const std::vector<int32_t> want = {0, 0, 0, 0, 0, 0, TraceData::RollL, 0, 0, 0, 0, 0};
  EXPECT_EQ(flags, want);
}

TEST(TraceReplay, RunOfOpenTubeSamplesIsOneEvent) {
  Tracer::SampleList list = {At(0, {0, 0, 0})};
  for (int k = 1; k <= 20; ++k) {
    // Twenty flagged samples 0.1 s apart: the 0.05 s clock enters their segments one after
    // another, yet the whole run may report just once.
    list.push_back(At(0.1f * k, {0, 0, 1.0f * k}, 0.0f, TraceData::OpenTube));
  }
  list.push_back(At(3, {0, 0, 30}));
  list.push_back(At(6, {0, 0, 60}, 0.0f, TraceData::IntoTube));
  list.push_back(At(9, {0, 0, 90}));

  Tracer tracer = Make(list);
  int open = 0;
  int into = 0;
  for (float t = 0.0f; t < 9.0f; t += 0.05f) {
    const TraceData* got = tracer.Get(t);
    ASSERT_NE(got, nullptr) << t;
    open += got->IsFlag(TraceData::OpenTube) ? 1 : 0;
    into += got->IsFlag(TraceData::IntoTube) ? 1 : 0;
  }
  EXPECT_EQ(open, 1);
  EXPECT_EQ(into, 1);
}

TEST(TraceReplay, AbsentSamplesAreSkipped) {
  const Tracer::SampleList plain = {At(0, {0, 0, 0}), At(3, {0, 0, 10}, 0.5f, TraceData::Reverse),
                                    At(6, {10, 0, 10}), At(9, {20, 0, 10})};
  Tracer::SampleList holes = {std::nullopt};
  for (const auto& s : plain) {
    holes.push_back(s);
    holes.push_back(std::nullopt);
  }
  Tracer a = Make(plain);
  Tracer b = Make(holes);
  for (float t = -1.0f; t < 10.0f; t += 0.25f) {
    const TraceData* want = a.Get(t);
    const TraceData* got = b.Get(t);
    // Both must agree on null too, before 0 and from 9 on. Values are compared exactly because
    // absent entries must not change the arithmetic.
    ASSERT_EQ(want == nullptr, got == nullptr) << t;
    if (want) {
      EXPECT_EQ(want->pos.x, got->pos.x);
      EXPECT_EQ(want->pos.z, got->pos.z);
      EXPECT_EQ(want->ry, got->ry);
      EXPECT_EQ(want->flag, got->flag);
    }
  }
  EXPECT_EQ(b.TotalTime(), 9.0f);
}

TEST(TraceReplay, SetDatasRewindsTheCursor) {
  Tracer tracer = Make(ThreeOnALine());
  ASSERT_EQ(tracer.Get(3.0f)->flag, TraceData::RollL);
  tracer.SetDatas(ThreeOnALine());
  // The event was already handed out for this segment; it comes again because SetDatas forgets the
  // old cursor, even for an equal list.
  EXPECT_EQ(tracer.Get(3.0f)->flag, TraceData::RollL);
}

TEST(TraceReplay, TotalTimeIsTheLastSampleTime) {
  EXPECT_EQ(Make(ThreeOnALine()).TotalTime(), 6.0f);
  // The trailing absent entry is passed over, so the result is 4.5.
  EXPECT_EQ(Make({At(0, {}), At(4.5f, {}), std::nullopt}).TotalTime(), 4.5f);
  EXPECT_THROW(Make({}).TotalTime(), std::out_of_range);
  EXPECT_THROW(Make({std::nullopt}).TotalTime(), std::out_of_range);
  Tracer absent;
  absent.SetDatas(std::nullopt);
  EXPECT_THROW(absent.TotalTime(), std::out_of_range);
}

TEST(TraceReplay, ExitIntoTubeLooksAtEverySample) {
  EXPECT_FALSE(Make(ThreeOnALine()).IsExitIntoTube());
  EXPECT_FALSE(Make({std::nullopt, At(0, {}, 0, TraceData::OpenTube)}).IsExitIntoTube());
  EXPECT_TRUE(Make({At(0, {}), At(1, {}, 0, TraceData::IntoTube), At(2, {})}).IsExitIntoTube());
  // Flags are bits, so IntoTube is found even when combined with Dead.
  EXPECT_TRUE(Make({At(0, {}, 0, TraceData::IntoTube | TraceData::Dead)}).IsExitIntoTube());
  Tracer absent;
  absent.SetDatas(std::nullopt);
  EXPECT_FALSE(absent.IsExitIntoTube());
}

}  // namespace
