// Ally ghosts: a recorded flight replayed as a fighting wingman.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/manager.h"
#include "debug/command.h"
#include "debug/debug_ui.h"
#include "engine/render/trail_renderer.h"
#include "nlohmann/json.hpp"
#include "ships/ally.h"
#include "weapons/weapon_fixture.h"

namespace {

using Engine::Vector3;
using Game::Ally;
using Game::TraceData;
using Phase = Game::Stage::Tube::Phase;

// The two tube events placed in the traces: a ghost waits at OpenTube unless the tube is open, and
// counts as inside from IntoTube on.
constexpr int32_t kOpen = TraceData::OpenTube;
constexpr int32_t kInto = TraceData::IntoTube;

TraceData At(float t, Vector3 pos, int32_t flag = 0, float ry = 0.0f) {
  TraceData s;
  s.time = t;
  s.pos = pos;
  s.flag = flag;
  s.ry = ry;
  return s;
}

// A straight flight along +z at 100 units per second, with events at the given times.
std::string Straight(float total, std::vector<std::pair<float, int32_t>> events = {}) {
  Game::Tracer::SampleList list;
  // Samples lie at 0, at each multiple of 3 s below `total`, at the events and at `total`.
  // Straight(7, {{4, kOpen}}) gives 0, 3, 4, 6 and 7 s.
  std::vector<std::pair<float, int32_t>> all = {{0.0f, 0}};
  for (float t = 3.0f; t < total; t += 3.0f) {
    all.push_back({t, 0});
  }
  all.insert(all.end(), events.begin(), events.end());
  all.push_back({total, 0});
  // Ordered by time alone. An event at 6 s shares its time and position with the regular sample
  // there, and either of the two may come first.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [t, flag] : all) {
    // Events sit on the same line as the other samples, so they do not bend the path, and z / 100
    // gives the replay time: the gate at 4 s is at z = 400.
    list.emplace_back(At(t, {0.0f, 0.0f, 100.0f * t}, flag));
  }
  return Game::Tracer::Encode(list);
}

class AllyTest : public Testing::WeaponFixture {
 protected:
  // A ghost of ship 0 replaying `trace` from `start`.
  Ally* MakeAlly(const std::string& trace, float start = 0.0f) {
    // Call MakeMission first when the ghost has to hang under the map root; without a mission its
    // parent is null.
    Ally* ally = Ally::Create(0, mGame ? mGame->MapRoot() : nullptr, {});
    // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded here
    // and the callers assert on the returned pointer.
    EXPECT_NE(ally, nullptr);
    if (!ally) {
      return nullptr;
    }
    std::string error;
    Ally::Arg arg;
    arg.mAllyDataId = "ghost-1";
    arg.mName = "Bakemi";
    arg.mStartTime = start;
    arg.mShieldLevel = 1;
    arg.mVulcanLevel = 1;
    arg.mHomingLevel = 1;
    // A refused trace comes back as null with the reason in `error`, which the next line prints.
    arg.mTracer = Ally::LoadTrace(trace, &error);
    EXPECT_TRUE(arg.mTracer) << error;
    ally->Setup(std::move(arg));
    // Counts the death callbacks, so that a test can demand exactly one per ghost.
    ally->onDead = [this](Ally&) { ++mDeaths; };
    return ally;
  }

  void SetUp() override {
    WeaponFixture::SetUp();
    Game::RegisterShipTemplates();
  }
  // The other suites of this binary make their own ship: no "Player99" is left behind.
  void TearDown() override {
    // The asset store is a singleton and outlives the fixture, so the template is overwritten with
    // one that yields no object.
    Engine::AssetStore::Instance().RegisterTemplate(
        "Player99", [](Engine::Transform*) -> Engine::GameObject* { return nullptr; });
    WeaponFixture::TearDown();
  }

  int mDeaths = 0;
};

struct UnsafeCase {
  const char* name;
  std::string text;
};

class AllyTraceTest : public AllyTest, public ::testing::WithParamInterface<UnsafeCase> {};

// Needs no mission: LoadTrace is static and refuses the text before a ghost exists. It must also
// give a reason, not just null.
TEST_P(AllyTraceTest, UnsafeTracesPlaceNoGhost) {
  std::string error;
  EXPECT_EQ(Ally::LoadTrace(GetParam().text, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// One sample is too few for a flight, as the OneSample case shows, so the numeric cases pair a
// good first sample with a bad second one.
std::string Two(TraceData a, TraceData b) {
  return Game::Tracer::Encode(Game::Tracer::SampleList{a, b});
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The cases fall into three groups: text that does not decode, lists with fewer than two present
// samples, and samples whose numbers are not finite or far too large. An absent entry does not
// count, so a list of length two can still be too short.
INSTANTIATE_TEST_SUITE_P(
    Cases, AllyTraceTest,
    ::testing::Values(
        UnsafeCase{"NotBase64", "not a trace!"},
        UnsafeCase{"CutShort", Straight(6.0f).substr(0, 20)},
        UnsafeCase{"AbsentList", Game::Tracer::Encode(std::nullopt)},
        UnsafeCase{"NoSamples", Game::Tracer::Encode(Game::Tracer::SampleList{})},
        UnsafeCase{"OneSample", Game::Tracer::Encode(Game::Tracer::SampleList{At(0, {})})},
        UnsafeCase{"OnePresentOneAbsent",
                   Game::Tracer::Encode(Game::Tracer::SampleList{At(0, {}), std::nullopt})},
        UnsafeCase{"NaNPosition", Two(At(0, {}), At(3, {0, kNaN, 0}))},
        UnsafeCase{"InfiniteTime", Two(At(0, {}), At(kInf, {0, 0, 10}))},
        UnsafeCase{"NaNHeading", Two(At(0, {}), At(3, {0, 0, 10}, 0, kNaN))},
        UnsafeCase{"AbsurdCoordinates", Two(At(0, {}), At(3, {0, 0, 3.0e7f}))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AllyTest, SetupGivesTheGhostItsRecordAndPlacesItAtItsStart) {
  MakeMission(true);
  Ally* ally = MakeAlly(Straight(9.0f), 0.4f);
  ASSERT_NE(ally, nullptr);
  EXPECT_TRUE(ally->AllyTypeValue().IsAlly());
  EXPECT_FLOAT_EQ(ally->Hp(), Ally::kHp);
  EXPECT_EQ(ally->UniqId(), "ghost-1");
  EXPECT_EQ(ally->mAllyDataId, "ghost-1");
  EXPECT_TRUE(ally->Is("ghost-1"));
  EXPECT_FLOAT_EQ(ally->CurrentTime(), 0.4f);
  // 0.4 s at 100 units per second is z = 40. No step has run yet, so Setup itself must have placed
  // the ghost.
  EXPECT_NEAR(ally->GetTransform()->Position().z, 40.0f, 1e-3f);
  EXPECT_GT(ally->HomingStock(), 0);
}

// The replay tool's positions for `trace` at t = 0, step, 2 step, ...
std::vector<Vector3> ToolReplay(const std::string& trace, double step) {
  const std::filesystem::path tool =
      std::filesystem::path(WT_GAME_BINARY).parent_path() / "wingtrace-trace";
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's input.
  const std::filesystem::path input =
      std::filesystem::temp_directory_path() / ("ally_trace_" + std::to_string(::getpid()));
  // The temporary stream is destroyed at the end of this statement, so the text is flushed and
  // closed before the tool opens the file.
  std::ofstream(input) << trace;
  // std::to_string prints six decimals, enough for the 0.02 s physics step. The redirection is
  // carried out by the shell that popen starts.
  const std::string command =
      tool.string() + " replay --step " + std::to_string(step) + " < " + input.string();
  std::vector<Vector3> out;
  // If no process can be started the result is empty, which the caller catches by checking the
  // number of positions.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    return out;
  }
  std::string text;
  char buf[4096];
  size_t n = 0;
  // The output is collected to its end before parsing, since a line may be split across two reads.
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) {
    text.append(buf, n);
  }
  ::pclose(pipe);
  std::filesystem::remove(input);
  size_t at = 0;
  while (at < text.size()) {
    // The last line may lack a newline: `end` is then npos, substr cuts the oversized count to
    // what is left, and `at` moves to the end of the text to stop the loop.
    const size_t end = text.find('\n', at);
    const auto line = nlohmann::json::parse(text.substr(at, end - at));
    const auto& p = line["pos"];
    out.push_back({p[0].get<float>(), p[1].get<float>(), p[2].get<float>()});
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

TEST_F(AllyTest, GhostFollowsItsTraceLikeTheReplayTool) {
  // A climbing, turning flight with a roll and a reverse; no enemies anywhere. The sample
  // times lie between physics steps: a clock landing a rounding error before a sample would
  // pick a different start tangent there than one landing on it, in the tool as in the game.
  Game::Tracer::SampleList list = {
      At(0.0f, {0, 50, 0}),      At(1.23f, {20, 55, 110}, TraceData::RollR),
      At(3.01f, {90, 80, 260}),  At(4.17f, {150, 95, 330}, TraceData::Reverse),
      At(6.05f, {110, 90, 180}), At(9.0f, {-60, 120, 120}),
  };
  const std::string trace = Game::Tracer::Encode(list);
  // Sampled at the physics step, so entry k is where the ghost should be after k calls of
  // StepFixed.
  const std::vector<Vector3> expected = ToolReplay(trace, kDt);
  // 9 s at 0.02 s per step give about 450 positions. The bound mainly catches a tool that is
  // absent or broke off early, which would leave the loop little to compare.
  ASSERT_GT(expected.size(), 400u) << "the replay tool gave no positions";

  MakeMission(true);
  Ally* ally = MakeAlly(trace);
  ASSERT_NE(ally, nullptr);
  // The Ref turns false once the ghost is destroyed, so the loop condition can test it where the
  // raw pointer would dangle.
  Engine::Ref<Ally> ghost(ally);
  float worst = 0.0f;
  // Entry 0 is the position at t = 0, before any step, so the comparison starts at 1.
  size_t k = 1;
  for (; k < expected.size() && ghost && !ghost->IsGhostDead(); ++k) {
    StepFixed();
    // A dead ghost falls as a wreck and no longer follows the trace, so its position must not
    // enter the comparison.
    if (ghost->IsGhostDead()) {
      break;
    }
    const float d = (ghost->GetTransform()->Position() - expected[k]).Magnitude();
    worst = std::max(worst, d);
  }
  // The replay may end up to two steps before the tool's list does, which allows for rounding in
  // the clock at the last sample.
  EXPECT_GE(k, expected.size() - 2) << "the ghost ended early";
  EXPECT_LT(worst, 0.5f);
}

TEST_F(AllyTest, WaitsFrozenAtTheGateUntilTheTubeStartsOpening) {
  MakeMission(true);
  Ally* ally = MakeAlly(Straight(12.0f, {{4.0f, kOpen}, {6.0f, kInto}}));
  ASSERT_NE(ally, nullptr);
  ASSERT_TRUE(StepUntil([ally] { return ally->IsWaitOpenTube(); }, 400, kDt));
  StepFixed();
  const float time = ally->CurrentTime();
  const Vector3 pos = ally->GetTransform()->Position();
  // A step covers 2 units, so the ghost may stop slightly past the gate; 3 units allow for one
  // step of overshoot.
  EXPECT_NEAR(pos.z, 400.0f, 3.0f) << "held at the recorded gate";
  StepFixed(100);
  // Two seconds of steps and an exact comparison: the clock has to stand still, not just run
  // slowly.
  EXPECT_FLOAT_EQ(ally->CurrentTime(), time);
  EXPECT_TRUE(ally->GetTransform()->Position() == pos);

  mTube->Preopen();
  StepFixed(20);
  EXPECT_FLOAT_EQ(ally->CurrentTime(), time) << "pre-opening still holds the ghost";
  mTube->Open();
  StepFixed(10);
  EXPECT_FALSE(ally->IsWaitOpenTube());
  // All ten steps count, so the hold must end in the first step after Open(). One lost step would
  // be off by 0.02 s, far beyond the tolerance.
  EXPECT_NEAR(ally->CurrentTime(), time + 10 * kDt, 1e-3f);
  EXPECT_GT(ally->GetTransform()->Position().z, pos.z);
}

TEST_F(AllyTest, DrawnTraceIsColouredByTheTubeEventsAndLeavesTheReplayAlone) {
  MakeMission(true);
  // The screen and the option have to be on before the ghost is made, because the lines are looked
  // up right after MakeAlly with no step in between.
  App::DebugUI::Screen()->SetEnabled(true);
  ASSERT_EQ(App::Command::RunLine("DrawAllyTrace true"), "[DrawAllyTrace] = true");
  Ally* ally = MakeAlly(Straight(12.0f, {{4.0f, kOpen}, {6.0f, kInto}}));
  ASSERT_NE(ally, nullptr);
  std::vector<Engine::LineRenderer*> lines;
  // The lines are searched for from the ghost's parent, and the name filter leaves out other line
  // renderers under the same root.
  for (auto* line : ally->GetTransform()
                        ->Parent()
                        ->GetGameObject()
                        ->GetComponentsInChildren<Engine::LineRenderer>()) {
    if (line->GetGameObject()->Name() == "DebugLine") {
      lines.push_back(line);
    }
  }
  ASSERT_EQ(lines.size(), 11u) << "one line per second up to the last sample at 12 s";
  EXPECT_EQ(lines.front()->mStartColor, Engine::Color::White());
  EXPECT_GT(lines.front()->mPositions[1].z, lines.front()->mPositions[0].z) << "along +z";
  // The colour changes at the events: white before the gate at 4 s, blue between 4 and 6 s, red
  // after the tube is entered at 6 s.
  EXPECT_EQ(lines[4]->mStartColor, Engine::Color(0, 0, 1, 1)) << "blue from the gate";
  EXPECT_EQ(lines.back()->mStartColor, Engine::Color(1, 0, 0, 1)) << "red from the tube";
  EXPECT_FLOAT_EQ(lines.front()->mStartWidth, 5.0f);

  // The ghost still sees its gate event and says so on the debug text.
  ASSERT_TRUE(StepUntil([ally] { return ally->IsWaitOpenTube(); }, 400, kDt));
  StepFixed();
  const auto text = App::DebugUI::Screen()->Lines();
  EXPECT_NE(std::find(text.begin(), text.end(), "Wait Open Tube"), text.end());
  // The renderers are destroyed during the next steps, so the pointers in `lines` must not be used
  // afterwards; the Ref tells whether the first one is gone.
  Engine::Ref<Engine::LineRenderer> first(lines.front());
  StepSeconds(10.5);
  EXPECT_FALSE(first) << "the lines last 10 s";
}

TEST_F(AllyTest, OpenTubeWithoutIntoTubeWaitsNeverHurriesAndEndsAtTheTraceEnd) {
  MakeMission(true);
  Ally* ally = MakeAlly(Straight(7.0f, {{4.0f, kOpen}}));
  ASSERT_NE(ally, nullptr);
  Engine::Ref<Ally> ghost(ally);
  ASSERT_TRUE(StepUntil([ally] { return ally->IsWaitOpenTube(); }, 400, kDt));
  EXPECT_TRUE(ally->IsIntoTube()) << "counts as in the tube: it never reaches it";
  // This phase lies beyond the opening, so it also releases the waiting ghost. The clock is read
  // only after it, so that just the ten steps below are measured.
  ToPhase(Phase::IntoTube);
  ally->SpeedUpToGate();
  // The call has no effect, because a ghost that counts as inside the tube is not hurried.
  EXPECT_FLOAT_EQ(ally->TimeScale(), 1.0f);
  const float before = ally->CurrentTime();
  StepFixed(10);
  EXPECT_NEAR(ally->CurrentTime(), before + 10 * kDt, 1e-3f);

  ASSERT_TRUE(StepUntil([ally] { return ally->IsGhostDead(); }, 400, kDt));
  EXPECT_EQ(ally->EndCause(), Ally::End::TraceEnd);
  EXPECT_NEAR(ally->CurrentTime(), 7.0f, 0.05f);
  StepFixed();
  // Checked a step after the death: the callback must have come once and must not repeat.
  EXPECT_EQ(mDeaths, 1);
}

TEST_F(AllyTest, UserEnteringTheTubeHurriesTheGhostFourTimesUntilItsNextEvent) {
  MakeMission(true);
  // The tube is opened beforehand so that the gate event at 8 s ends the hurry without also
  // stopping the ghost.
  ToPhase(Phase::Opened);
  Ally* ally = MakeAlly(Straight(15.0f, {{8.0f, kOpen}, {9.0f, kInto}}));
  ASSERT_NE(ally, nullptr);
  StepFixed(50);  // 1 s on the course
  ally->SpeedUpToGate();
  EXPECT_FLOAT_EQ(ally->TimeScale(), Ally::kSpeedUpScale);
  float prev = ally->CurrentTime();
  StepFixed();
  // Four times 0.02 s, so one step advances the replay by 0.08 s.
  EXPECT_NEAR(ally->CurrentTime() - prev, 4 * kDt, 1e-4f);

  // 4x up to its OpenTube sample at 8 s: (8 - 1.02) / 0.08 steps, then 1x again.
  ASSERT_TRUE(StepUntil([ally] { return ally->CurrentTime() >= 8.0f; }, 200, kDt));
  EXPECT_FLOAT_EQ(ally->TimeScale(), 1.0f);
  // The last hurried step may cross the sample by up to its own length, so the clock can read
  // anything from 8 to just under 8.08 s.
  EXPECT_LT(ally->CurrentTime(), 8.0f + 4 * kDt);
  prev = ally->CurrentTime();
  StepFixed(2);  // the tube is open: no wait
  EXPECT_NEAR(ally->CurrentTime() - prev, 2 * kDt, 1e-4f);
  EXPECT_FALSE(ally->IsIntoTube());

  // Hurried again before its IntoTube sample, it slows at that sample and stays at 1x.
  ally->SpeedUpToGate();
  ASSERT_TRUE(StepUntil([ally] { return ally->IsIntoTube(); }, 200, kDt));
  EXPECT_FLOAT_EQ(ally->TimeScale(), 1.0f);
  ally->SpeedUpToGate();
  EXPECT_FLOAT_EQ(ally->TimeScale(), 1.0f) << "inside the tube it no longer hurries";
}

TEST_F(AllyTest, ReplayPausesWhileTheStageCameraIsNotControllable) {
  MakeMission(true, true);
  Game::Stage::Camera* camera = mStageMng->Camera();
  ASSERT_NE(camera, nullptr);
  // A start other than 0 tells a paused clock from one that was reset.
  Ally* ally = MakeAlly(Straight(30.0f), 0.25f);
  ASSERT_NE(ally, nullptr);
  const Vector3 start = ally->GetTransform()->Position();
  StepFixed(20);
  ASSERT_FALSE(camera->IsControlable()) << "the opening shot runs first";
  EXPECT_FLOAT_EQ(ally->CurrentTime(), 0.25f);
  EXPECT_TRUE(ally->GetTransform()->Position() == start);

  ASSERT_TRUE(StepUntil([camera] { return camera->IsControlable(); }, 400, kDt));
  StepFixed(10);
  // Only a lower bound: the ghost may already have moved in the step that freed the camera, and
  // asking for nine of the ten steps leaves room for rounding.
  EXPECT_GT(ally->CurrentTime(), 0.25f + 9 * kDt);
}

TEST_F(AllyTest, ReplayedRollLocksOnAnEnemyPresentNowAndFiresAHomingMissile) {
  MakeMission(true);
  Ally* ally = MakeAlly(Straight(9.0f, {{1.0f, TraceData::RollR}}));
  ASSERT_NE(ally, nullptr);
  std::vector<Game::BulletBase*> missiles;
  ally->mHomingShooter->onShot = [&missiles](const Game::FiredShot& s) {
    missiles.push_back(s.bullet);
  };
  // With recharging out of the way, the drop in stock equals the number of missiles fired.
  ally->mAllyBulletChargeNextTime = 1.0e9f;  // no recharge during the test
  const int stock = ally->HomingStock();
  // Where the ghost flies a little after its recorded roll; nothing was there when it flew.
  Game::EnemyBase* enemy =
      MakeCombatant<Game::EnemyBase>(Game::Layer::kEnemy, {0.0f, 0.0f, 160.0f}, 1.0e6f);
  enemy->mLockonPos = enemy->GetTransform();

  // 45 steps reach 0.9 s, before the roll at 1 s, and the ten that follow reach 1.1 s, just after
  // it. The pair shows that the roll comes neither early nor late.
  StepFixed(45);
  EXPECT_FALSE(ally->IsRolling());
  EXPECT_TRUE(missiles.empty());
  StepFixed(10);
  EXPECT_TRUE(ally->IsRolling()) << "the roll replays at its recorded time";
  ASSERT_TRUE(StepUntil([&missiles] { return !missiles.empty(); }, 30, kDt));
  // Has to stop the test on an empty list, since front() below would be undefined.
  ASSERT_EQ(ally->mLockedEnemies.size(), 1u);
  EXPECT_EQ(ally->mLockedEnemies.front().Get(), enemy);
  EXPECT_EQ(ally->HomingStock(), stock - 1);
}

// Remembers who hit it last.
class ShotLog : public Game::EnemyBase {
 public:
  Game::Base* mLastShooter = nullptr;
  int mHits = 0;

 protected:
  // The base handler runs first so that the hit still costs hit points, which the Hp check in the
  // test relies on.
  void OnDamage(Game::Base* shot_from, float dam) override {
    Game::EnemyBase::OnDamage(shot_from, dam);
    mLastShooter = shot_from;
    ++mHits;
  }
};

TEST_F(AllyTest, ReplayedGhostsGunsHitAnEnemyAhead) {
  MakeMission(true);  // the user's ship's guns are silent
  Ally* ally = MakeAlly(Straight(9.0f));
  ASSERT_NE(ally, nullptr);
  // A million hit points keep the target alive through the hits, so it can still be queried after
  // them.
  auto* enemy = MakeCombatant<ShotLog>(Game::Layer::kEnemy, {0.0f, 0.0f, 220.0f}, 1.0e6f);
  ASSERT_TRUE(StepUntil([enemy] { return enemy->mHits > 0; }, 120, kDt))
      << "the ghost's bullets reach it";
  // The credit has to go to the ghost itself, not to the user's ship or to null.
  EXPECT_EQ(enemy->mLastShooter, ally);
  EXPECT_LT(enemy->Hp(), 1.0e6f);
  EXPECT_GT(ally->GetFigures().shots, 0);
}

TEST_F(AllyTest, HardToKillWithAFlashAfterEachHit) {
  MakeMission(true);
  Ally* ally = MakeAlly(Straight(30.0f));
  ASSERT_NE(ally, nullptr);
  EXPECT_FALSE(ally->Damage(10.0f, nullptr, false));
  EXPECT_FLOAT_EQ(ally->Hp(), Ally::kHp - 10.0f);
  // No step lies between the two hits, so this one falls into the flash of the first. Of the three
  // hits in this test only the first and third count, which gives kHp - 20 at the end.
  ally->Damage(10.0f, nullptr, false);
  EXPECT_FLOAT_EQ(ally->Hp(), Ally::kHp - 10.0f) << "hits during the flash count nothing";
  StepSeconds(1.3, kDt);  // the flash blinks out its last interval
  ally->Damage(10.0f, nullptr, false);
  EXPECT_FLOAT_EQ(ally->Hp(), Ally::kHp - 20.0f);
  EXPECT_FALSE(ally->IsGhostDead());
}

// `last_flag` goes on the sample at 5 s, and `end_time` is the replay time at which the clock must
// stop.
struct EndCase {
  const char* name;
  int32_t last_flag;
  float shot_at;  // > 0: shot down by enemy fire at this replay time
  Ally::End end;
  float end_time;
};

class AllyEndTest : public AllyTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(AllyEndTest, EndsWithAFiveSecondFallingWreck) {
  const EndCase& c = GetParam();
  MakeMission(true);
  Game::Tracer::SampleList list = {At(0, {0, 0, 0}), At(3, {0, 0, 300}),
                                   At(5, {0, 0, 500}, c.last_flag)};
  Ally* ally = MakeAlly(Game::Tracer::Encode(list));
  ASSERT_NE(ally, nullptr);
  Engine::Ref<Ally> ghost(ally);
  if (c.shot_at > 0) {
    ASSERT_TRUE(StepUntil([ally, &c] { return ally->CurrentTime() >= c.shot_at; }, 400, kDt));
    // One hit for the full hit points: splitting it up would fail, because the flash after the
    // first part swallows the rest.
    ally->Damage(Ally::kHp, nullptr, false);
  }
  ASSERT_TRUE(StepUntil([ally] { return ally->IsGhostDead(); }, 400, kDt));
  EXPECT_EQ(ally->EndCause(), c.end);
  EXPECT_NEAR(ally->CurrentTime(), c.end_time, 0.05f);
  const float time = ally->CurrentTime();
  const Vector3 at_death = ally->GetTransform()->Position();

  // 4.8 s here and 0.4 s below bracket the 5 s fall: the wreck must still exist after 4.8 s and be
  // gone after 5.2 s.
  StepSeconds(4.8, kDt);
  ASSERT_TRUE(ghost) << "the wreck falls for 5 s";
  EXPECT_FLOAT_EQ(ally->CurrentTime(), time) << "the replay stopped";
  const Vector3 fallen = ally->GetTransform()->Position();
  // 48 units in 4.8 s is an average fall of 10 units per second.
  EXPECT_NEAR(fallen.y - at_death.y, -48.0f, 4.0f);
  // A fall of at most 52 units cannot make up 90 alone, so the wreck must also drift more than 70
  // units horizontally.
  EXPECT_GT((fallen - at_death).Magnitude(), 90.0f);
  EXPECT_EQ(mDeaths, 1);
  StepSeconds(0.4, kDt);
  // From here on `ally` dangles, and only the Ref may be used.
  EXPECT_FALSE(ghost) << "then it explodes and is gone";
}

// The first two cases end at the same sample and differ only in its flag, which decides between
// TraceEnd and Dead. ShotDown ends at 2 s, well before the trace does.
INSTANTIATE_TEST_SUITE_P(Ends, AllyEndTest,
                         ::testing::Values(EndCase{"TraceEnd", 0, 0.0f, Ally::End::TraceEnd, 5.0f},
                                           EndCase{"RecordedDeath", TraceData::Dead, 0.0f,
                                                   Ally::End::Dead, 5.0f},
                                           EndCase{"ShotDown", 0, 2.0f, Ally::End::ShotDown, 2.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
