/*
 * Checks TimeScale, which keeps one requested speed per layer and applies that of the highest
 * layer set to the engine's clock. The main test replays sequences of Set, Reset and Clear and
 * compares the engine's scale after each step; the others look at stored values, creation and the
 * effect on time. A layer that is not set reads as -1, which cannot clash with a request because
 * negative requests are stored as 0. When no layer is set, the scale is 1.
 */
#include "core/time_scale.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "world_fixture.h"

namespace {

using App::TimeScale;
using Type = App::TimeScale::Type;

class TimeScaleTest : public Testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // The base SetUp must run first, as it prepares the world in which this object is created.
    mScale = Engine::GameObject::Create("App")->AddComponent<TimeScale>();
  }

  TimeScale* mScale = nullptr;
};

// One step of a sequence, so that a case can be written as data with the scale expected right
// after it.
struct Op {
  enum Kind { kSet, kReset, kClear } kind;
  Type type;
  float value;     // for kSet
  float expected;  // engine time scale afterwards
};

struct Sequence {
  const char* name;
  std::vector<Op> ops;
};

Op Set(Type type, float value, float expected) {
  return {Op::kSet, type, value, expected};
}
Op Reset(Type type, float expected) {
  // The 0 only fills the value field, which the replay does not read for a reset.
  return {Op::kReset, type, 0, expected};
}
Op Clear() {
  // A clear concerns every layer, so the type here is a filler that is not read; the expected
  // scale is always 1.
  return {Op::kClear, Type::HitStop, 0, 1};
}

TEST_F(TimeScaleTest, HigherLayersMaskLowerOnesAndReleaseFallsBack) {
  const Sequence sequences[] = {
      {"tutorial under a stopped scene",
       {Set(Type::Scene, 0, 0), Set(Type::Tutorial, 0.3f, 0), Reset(Type::Scene, 0.3f),
        Reset(Type::Tutorial, 1)}},
      {"negative clamps to zero", {Set(Type::HitStop, -2, 0)}},
      {"zero on a higher layer still masks", {Set(Type::Command, 0, 0), Set(Type::HitStop, 1, 0)}},
      {"release of a masked layer keeps the higher value",
       {Set(Type::Command, 2, 2), Set(Type::DebugSpeed, 0.5f, 2), Reset(Type::DebugSpeed, 2),
        Reset(Type::Command, 1)}},
      {"fallback takes the highest lower layer",
       {Set(Type::HitStop, 0.1f, 0.1f), Set(Type::Tutorial, 0.2f, 0.2f),
        Set(Type::DebugSpeed, 3, 3), Reset(Type::DebugSpeed, 0.2f), Reset(Type::Tutorial, 0.1f),
        Reset(Type::HitStop, 1)}},
      {"fallback skips unset layers",
       {Set(Type::HitStop, 0, 0), Set(Type::Command, 0.25f, 0.25f), Reset(Type::Command, 0)}},
      {"a layer set again takes its new value",
       {Set(Type::Scene, 0, 0), Set(Type::Scene, 0.7f, 0.7f)}},
      {"a lower layer set after release applies",
       {Set(Type::Scene, 0, 0), Reset(Type::Scene, 1), Set(Type::Tutorial, 0.5f, 0.5f)}},
      {"clear unmasks every layer",
       {Set(Type::Command, 0, 0), Set(Type::Tutorial, 0.5f, 0), Clear(),
        Set(Type::HitStop, 0.4f, 0.4f), Reset(Type::HitStop, 1)}},
  };
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    // All sequences share one component, so layers left set by the previous one would mask the
    // next.
    mScale->Clear();
    for (size_t i = 0; i < s.ops.size(); ++i) {
      const Op& op = s.ops[i];
      switch (op.kind) {
        case Op::kSet:
          mScale->Set(op.type, op.value);
          break;
        case Op::kReset:
          mScale->Reset(op.type);
          break;
        case Op::kClear:
          mScale->Clear();
          break;
      }
      EXPECT_FLOAT_EQ(Engine::Time::timeScale(), op.expected) << "after step " << i;
      // Value must report what the engine uses, also when the last call touched a masked layer.
      EXPECT_FLOAT_EQ(mScale->Value(), Engine::Time::timeScale());
    }
  }
}

TEST_F(TimeScaleTest, NegativeValueIsStoredAsZero) {
  mScale->Set(Type::HitStop, -2);
  EXPECT_FLOAT_EQ(mScale->Get(Type::HitStop), 0);
  EXPECT_FLOAT_EQ(Engine::Time::timeScale(), 0);
}

TEST_F(TimeScaleTest, MaskedSetIsStillRemembered) {
  mScale->Set(Type::Scene, 0);
  // The lower layer does not change the scale now, but its value is kept so that it can take over
  // once Scene is released.
  mScale->Set(Type::HitStop, 0.6f);
  EXPECT_FLOAT_EQ(mScale->Get(Type::HitStop), 0.6f);
  EXPECT_FLOAT_EQ(Engine::Time::timeScale(), 0);
}

TEST_F(TimeScaleTest, ResetOfUnsetTypeWithNothingSetRestoresNormalSpeed) {
  // Changes the engine directly, behind the component's back, so the test can see that Reset
  // writes the scale even when the layer was not set.
  Engine::Time::SetTimeScale(0.5f);
  mScale->Reset(Type::Tutorial);
  EXPECT_FLOAT_EQ(Engine::Time::timeScale(), 1);
  EXPECT_FLOAT_EQ(mScale->Get(Type::Tutorial), -1);
}

TEST_F(TimeScaleTest, CreationClearsEveryLayer) {
  Engine::Time::SetTimeScale(0.25f);
  // A second component is needed because the fixture's own was created before the scale was
  // changed.
  auto* fresh = Engine::GameObject::Create("Other")->AddComponent<TimeScale>();
  EXPECT_FLOAT_EQ(Engine::Time::timeScale(), 1);
  for (int i = 0; i < static_cast<int>(Type::Max); ++i) {
    EXPECT_FLOAT_EQ(fresh->Get(static_cast<Type>(i)), -1) << "type " << i;
  }
}

TEST_F(TimeScaleTest, ClearForgetsEveryLayer) {
  for (int i = 0; i < static_cast<int>(Type::Max); ++i) {
    mScale->Set(static_cast<Type>(i), 0.5f);
  }
  mScale->Clear();
  EXPECT_FLOAT_EQ(Engine::Time::timeScale(), 1);
  for (int i = 0; i < static_cast<int>(Type::Max); ++i) {
    EXPECT_FLOAT_EQ(mScale->Get(static_cast<Type>(i)), -1) << "type " << i;
  }
}

TEST_F(TimeScaleTest, StoppedScaleStopsGameTimeButNotUnscaledTime) {
  mScale->Set(Type::Scene, 0);
  const float game = Engine::Time::time();
  const float unscaled = Engine::Time::unscaledTime();
  // Unscaled time has to move on while game time stays exactly where it was; the margin of 0.1
  // seconds allows for whole frames.
  StepSeconds(1.0);
  EXPECT_FLOAT_EQ(Engine::Time::time(), game);
  EXPECT_GT(Engine::Time::unscaledTime(), unscaled + 0.9f);

  mScale->Reset(Type::Scene);
  StepSeconds(1.0);
  EXPECT_GT(Engine::Time::time(), game + 0.9f);
}

}  // namespace
