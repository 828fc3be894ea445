/*
 * Tests the sound channels, the component that plays cues on them, and the audio clip pool, all
 * inside a fully built application on a silent audio device. A test makes requests with Play,
 * advances frames with Step or StepSeconds, then reads the channel's last cue, its source and the
 * engine's voice count. The frames in between matter, because a request is resolved after the call
 * and not in it. Volume reloading has its own fixture, which builds the application twice over one
 * save file.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "app/app_root.h"
#include "app_fixture.h"
#include "core/manager.h"
#include "core/time_scale.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/audio_source.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/prefs/pref_store.h"
#include "online/analytics.h"
#include "persistence/save_manager.h"
#include "resources/loader.h"
#include "resources/pool.h"
#include "resources/sound.h"
#include "scene/scene_manager.h"

namespace {

using App::Sound::Channel;
using Type = App::Sound::Manager::Type;

// Play positions and start times are resolved once per frame.
constexpr float kFrameSlack = 1.5f / 60.0f;

App::Sound::Manager* Sound() {
  return App::Manager::Instance()->Sound();
}

float ClipLength(const std::string& addr) {
  auto clip = App::Loader::Manager::Load<Engine::AudioClip>(addr);
  return clip ? clip->Length() : 0.0f;
}

// The whole application on the silent device, with nothing playing. A
// fresh audio engine per test so that voice counts are this test's own.
class SoundChannelsTest : public Testing::AppFixture {
 protected:
  // No title: its music would be on the channels.
  void Configure(App::AppRootOptions& options) override { options.first_scene.clear(); }
  // The engine is created before the application and outlives it in TearDown. The closing Stop and
  // Step clear what start-up may have left on the channels, so voice counts begin at zero.
  void SetUp() override {
    mEngine = Engine::AudioEngine::Create(Engine::AudioBackendKind::Silent);
    AppFixture::SetUp();
    Sound()->Stop();
    Step();
  }
  void TearDown() override {
    AppFixture::TearDown();
    mEngine.reset();
  }

  Channel* BGM() { return Sound()->BGM(); }
  Channel* SE() { return Sound()->SE(); }
  Channel* ENV() { return Sound()->ENV(); }

  std::unique_ptr<Engine::AudioEngine> mEngine;
};

TEST_F(SoundChannelsTest, ManagerHoldsTheThreeChannelsInTypeOrder) {
  ASSERT_NE(BGM(), nullptr);
  ASSERT_NE(SE(), nullptr);
  ASSERT_NE(ENV(), nullptr);
  EXPECT_EQ(Sound()->Get(Type::Bgm), BGM());
  EXPECT_EQ(Sound()->Get(Type::Se), SE());
  EXPECT_EQ(Sound()->Get(Type::Env), ENV());
  EXPECT_FALSE(BGM()->mOneShot);
  EXPECT_TRUE(SE()->mOneShot);
  EXPECT_FALSE(ENV()->mOneShot);
  EXPECT_EQ(App::Manager::Instance()->PoolAudioClip(),
            mRoot->GetComponent<App::Pool::PoolAudioClip>());
  // 7 lies outside the three types, so the lookup has to check its argument instead of indexing
  // with it.
  EXPECT_EQ(Sound()->Get(static_cast<Type>(7)), nullptr);
}

TEST_F(SoundChannelsTest, RequestResolvesInALaterFrame) {
  SE()->Play("SE/decide");
  EXPECT_EQ(SE()->LastCue(), "");
  EXPECT_EQ(mEngine->VoiceCount(), 0);
  Step();
  EXPECT_EQ(SE()->LastCue(), "SE/decide");
  EXPECT_EQ(mEngine->VoiceCount(), 1);
}

struct RepeatCase {
  double gap;  // seconds between the two requests
  int sounds;
};
std::ostream& operator<<(std::ostream& out, const RepeatCase& c) {
  return out << "gap " << c.gap << " s";
}

class SoundRepeatTest : public SoundChannelsTest,
                        public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(SoundRepeatTest, SameEffectWithinATenthOfASecondSoundsOnce) {
  // Slowed down so that the short blip outlasts the gap and overlaps.
  SE()->SetPitch(0.1f);
  // Pitch 0.1 stretches the clip tenfold. For the 0.2 s gap it must last over 0.3 s, so the clip
  // itself needs more than 0.03 s; otherwise the first voice could end early and make two sounds
  // count as one.
  ASSERT_GT(ClipLength("SE/select") / 0.1f, GetParam().gap + 0.1);

  SE()->Play("SE/select");
  StepSeconds(GetParam().gap);
  SE()->Play("SE/select");
  Step(2);
  EXPECT_EQ(mEngine->VoiceCount(), GetParam().sounds);
}

// 0.08 and 0.12 bracket the 0.1 s limit, each a little over one 60 Hz frame away, which leaves
// room for rounding to whole frames.
INSTANTIATE_TEST_SUITE_P(Gaps, SoundRepeatTest,
                         ::testing::Values(RepeatCase{0.0, 1}, RepeatCase{0.05, 1},
                                           RepeatCase{0.08, 1}, RepeatCase{0.12, 2},
                                           RepeatCase{0.2, 2}));

// The second select is refused although decide came in between, so the guard keeps a time per
// address and not just the latest request: three requests, two voices, two histories.
TEST_F(SoundChannelsTest, RepetitionGuardIsPerAddress) {
  SE()->Play("SE/select");
  SE()->Play("SE/decide");
  SE()->Play("SE/select");
  Step();
  EXPECT_EQ(mEngine->VoiceCount(), 2);
  EXPECT_EQ(SE()->Histories().size(), 2u);
}

TEST_F(SoundChannelsTest, RepetitionGuardAppliesToMusicToo) {
  BGM()->Play("Bgm/title", 1, true);
  BGM()->Play("Bgm/result", 1, true);
  Step();
  StepSeconds(0.05);
  BGM()->Play("Bgm/title", 1, true);
  Step();
  EXPECT_EQ(BGM()->CurrentAddress(), "Bgm/result");
  StepSeconds(0.1);
  BGM()->Play("Bgm/title", 1, true);
  Step();
  EXPECT_EQ(BGM()->CurrentAddress(), "Bgm/title");
}

// At scale 0 a delay counted in game time would not end. In real time the 0.5 s delay is still
// running at 0.45 s and over at 0.55 s.
TEST_F(SoundChannelsTest, DelayRunsOnRealTimeWhileGameTimeIsFrozen) {
  App::Manager::Instance()->TimeScale()->Set(App::TimeScale::Type::Scene, 0);
  SE()->Play("SE/decide", 1, false, 0.5f);
  StepSeconds(0.45);
  EXPECT_EQ(SE()->LastCue(), "");
  StepSeconds(0.1);
  EXPECT_EQ(SE()->LastCue(), "SE/decide");
}

// ---- Priorities -----------------------------------------------------------------

struct DeferCase {
  float limit;  // deferral limit of the lower line, seconds
  bool plays;
};
std::ostream& operator<<(std::ostream& out, const DeferCase& c) {
  return out << "limit " << c.limit << " s";
}

class SoundDeferTest : public SoundChannelsTest, public ::testing::WithParamInterface<DeferCase> {
 protected:
  static constexpr const char* kLong = "Bgm/briefing";
  static constexpr const char* kLine = "ope_mission_clear";
};

// A priority-3 line with 4 s left; a priority-2 line waits for it when the
// wait (4 s + 0.1 s) fits within its limit, else it is dropped.
TEST_P(SoundDeferTest, LowerLinePlaysAfterTheCurrentOneOrIsDropped) {
  const float length = ClipLength(kLong);
  ASSERT_GT(length, 5.0f);
  // The arguments after the loop flag are delay, priority, deferral limit and start time. Starting
  // at length - 4, say 56 s into a 60 s clip, leaves the 4 s the cases are built on.
  ENV()->Play(kLong, 1, false, 0, 3, -1, length - 4.0f);
  Step();
  ASSERT_EQ(ENV()->CurrentAddress(), kLong);
  const float requested = Engine::Time::unscaledTime();

  ENV()->Play(kLine, 1, false, 0, 2, GetParam().limit);
  // 4.05 s falls between the end of the long line at 4 s and the start of the next at 4.1 s, so
  // here both outcomes still look the same.
  StepSeconds(4.05);
  EXPECT_FALSE(ENV()->mSource->IsPlaying());  // the long line ended at 4 s
  EXPECT_EQ(ENV()->LastCue(), kLong);

  if (GetParam().plays) {
    ASSERT_TRUE(StepUntil([this] { return ENV()->LastCue() == kLine; }, 120));
    EXPECT_NEAR(Engine::Time::unscaledTime() - requested, 4.1f, kFrameSlack);
    EXPECT_TRUE(ENV()->mSource->IsPlaying());
    EXPECT_EQ(ENV()->CurrentAddress(), kLine);
    EXPECT_EQ(ENV()->LastPriority(), 2);
  } else {
    // Runs well past 4.1 s, so that a line starting late would be caught too.
    StepSeconds(3);
    EXPECT_EQ(ENV()->LastCue(), kLong);
    EXPECT_FALSE(ENV()->mSource->IsPlaying());
  }
}

// The wait to fit is 4.1 s. A limit of 4.2 covers it; 4.0 covers the rest of the current line but
// not the 0.1 s pause, so the line is dropped. With -1 it does not wait at all.
INSTANTIATE_TEST_SUITE_P(Limits, SoundDeferTest,
                         ::testing::Values(DeferCase{10, true}, DeferCase{4.2f, true},
                                           DeferCase{4.0f, false}, DeferCase{3, false},
                                           DeferCase{-1, false}));

struct PriorityCase {
  int current;
  int next;
  bool interrupts;
};
std::ostream& operator<<(std::ostream& out, const PriorityCase& c) {
  return out << "priority " << c.next << " over " << c.current;
}

class SoundPriorityTest : public SoundChannelsTest,
                          public ::testing::WithParamInterface<PriorityCase> {};

TEST_P(SoundPriorityTest, HigherPriorityInterruptsAndEqualOrLowerIsRefused) {
  const PriorityCase c = GetParam();
  ENV()->Play("ope_first", 1, false, 0, c.current);
  Step();
  ASSERT_EQ(ENV()->CurrentAddress(), "ope_first");
  // No deferral limit is passed, so a line that loses is dropped instead of waiting its turn.
  ENV()->Play("ope_second", 1, false, 0, c.next);
  Step();
  ASSERT_TRUE(ENV()->mSource->IsPlaying());
  EXPECT_EQ(ENV()->CurrentAddress(), c.interrupts ? "ope_second" : "ope_first");
  EXPECT_EQ(ENV()->LastPriority(), c.interrupts ? c.next : c.current);
  // One voice either way: an interrupting line replaces the current one and does not mix with it.
  EXPECT_EQ(mEngine->VoiceCount(), 1);
}

// -1 stands for no priority. As the current line it loses to 0, but as a new request it interrupts
// even 3, so it is not simply the lowest step of the scale.
INSTANTIATE_TEST_SUITE_P(Pairs, SoundPriorityTest,
                         ::testing::Values(PriorityCase{2, 3, true}, PriorityCase{3, 3, false},
                                           PriorityCase{3, 2, false}, PriorityCase{-1, 0, true},
                                           PriorityCase{0, 0, false},
                                           // A request without priority never yields to one.
                                           PriorityCase{3, -1, true}));

TEST_F(SoundChannelsTest, PriorityIsForgottenOnceTheLineEnds) {
  ENV()->Play("ope_first", 1, false, 0, 5);
  Step();
  ASSERT_TRUE(StepUntil([this] { return !ENV()->mSource->IsPlaying(); }, 600));
  EXPECT_EQ(ENV()->LastPriority(), 5);  // kept until the next request looks
  // A request that cannot play serves as the probe. Resolving it clears the stale 5 because the
  // source is silent, and since it starts nothing the result is -1, not its own 0.
  ENV()->Play("SE/missing", 1, false, 0, 0);
  Step();
  EXPECT_EQ(ENV()->LastPriority(), -1);
  ENV()->Play("ope_second", 1, false, 0, 0);
  Step();
  EXPECT_EQ(ENV()->CurrentAddress(), "ope_second");
  EXPECT_EQ(ENV()->LastPriority(), 0);
}

// ---- Music ----------------------------------------------------------------------

struct RepeatMusicCase {
  const char* second;
  int priority;
  float position;  // expected play position 0.5 s after the second request
};
std::ostream& operator<<(std::ostream& out, const RepeatMusicCase& c) {
  return out << c.second << " priority " << c.priority;
}

class SoundMusicTest : public SoundChannelsTest,
                       public ::testing::WithParamInterface<RepeatMusicCase> {};

// The second request comes 1.0 s into the tune and the position is read 0.5 s later. An
// undisturbed tune reads 1.5, a restarted or new one 0.5, which tells them apart even when the
// address is the same.
TEST_P(SoundMusicTest, SameMusicRequestedAgainKeepsPlaying) {
  const RepeatMusicCase c = GetParam();
  BGM()->Play("Bgm/stage01", 1, true);
  Step();
  StepSeconds(1.0);
  BGM()->Play(c.second, 1, true, 0, c.priority);
  StepSeconds(0.5);
  EXPECT_EQ(BGM()->CurrentAddress(), c.second);
  EXPECT_TRUE(BGM()->mSource->IsPlaying());
  EXPECT_TRUE(BGM()->mSource->Loop());
  EXPECT_NEAR(BGM()->mSource->Time(), c.position, kFrameSlack);
}

INSTANTIATE_TEST_SUITE_P(Requests, SoundMusicTest,
                         ::testing::Values(RepeatMusicCase{"Bgm/stage01", -1, 1.5f},
                                           RepeatMusicCase{"Bgm/stage02", -1, 0.5f},
                                           // Only requests without priority match by cue.
                                           RepeatMusicCase{"Bgm/stage01", 0, 0.5f}));

TEST_F(SoundChannelsTest, StartTimeSetsThePlayPositionEvenForTheSameClip) {
  BGM()->Play("Bgm/stage01", 1, true);
  Step();
  StepSeconds(1.0);
  BGM()->Play("Bgm/stage01", 1, true, 0, 1, -1, 3.0f);
  Step();
  // A plain restart would read near 0 and an untouched tune near 1.0, so 3.0 shows that the start
  // time was applied.
  EXPECT_NEAR(BGM()->mSource->Time(), 3.0f, kFrameSlack);
}

TEST_F(SoundChannelsTest, MusicPlayedOnceEndsAndLoopedMusicWraps) {
  const float length = ClipLength("Bgm/clear");
  BGM()->Play("Bgm/clear");
  Step();
  StepSeconds(length + 0.1);
  EXPECT_FALSE(BGM()->mSource->IsPlaying());

  const float loop_length = ClipLength("Bgm/title");
  // Started 0.5 s before its end, the tune wraps halfway through the next second: a 30 s tune
  // would go from 29.5 past 30 to 0.5.
  BGM()->Play("Bgm/title", 1, true, 0, -1, -1, loop_length - 0.5f);
  Step();
  StepSeconds(1.0);
  EXPECT_TRUE(BGM()->mSource->IsPlaying());
  EXPECT_NEAR(BGM()->mSource->Time(), 0.5f, 2 * kFrameSlack);
}

// ---- Volume ---------------------------------------------------------------------

struct CurveCase {
  float min, mid, max;
  float value;
  float expected;
};
std::ostream& operator<<(std::ostream& out, const CurveCase& c) {
  return out << "(" << c.min << ", " << c.mid << ", " << c.max << ") at " << c.value;
}

class SoundCurveTest : public SoundChannelsTest, public ::testing::WithParamInterface<CurveCase> {};

// AdjustVolume computes the value and SetVolume applies it to the channel and its source, so one
// expected number is checked in three places. The curve has to be set before either call.
TEST_P(SoundCurveTest, VolumeFollowsTheCurve) {
  const CurveCase c = GetParam();
  for (Channel* channel : {BGM(), SE(), ENV()}) {
    channel->mMinMidMax = {c.min, c.mid, c.max};
    EXPECT_NEAR(channel->AdjustVolume(c.value), c.expected, 1e-6f);
    channel->SetVolume(c.value);
    EXPECT_NEAR(channel->Volume(), c.expected, 1e-6f);
    EXPECT_NEAR(channel->mSource->Volume(), c.expected, 1e-6f);
  }
}

// The curve runs straight from min at 0 to mid at 0.5 and on to max at 1. For (0, 0.2, 1), 0.75 is
// halfway up the second part: 0.2 + 0.5 * 0.8 = 0.6.
INSTANTIATE_TEST_SUITE_P(
    Points, SoundCurveTest,
    ::testing::Values(CurveCase{0, 0.5f, 1, 0, 0}, CurveCase{0, 0.5f, 1, 0.25f, 0.25f},
                      CurveCase{0, 0.5f, 1, 1, 1}, CurveCase{0, 0.2f, 1, 0.25f, 0.1f},
                      CurveCase{0, 0.2f, 1, 0.5f, 0.2f}, CurveCase{0, 0.2f, 1, 0.75f, 0.6f},
                      CurveCase{0.1f, 0.3f, 0.8f, 0, 0.1f}, CurveCase{0.1f, 0.3f, 0.8f, 0.9f, 0.7f},
                      // Slider values outside [0, 1] are clamped.
                      CurveCase{0, 0.2f, 1, 1.5f, 1}, CurveCase{0, 0.2f, 1, -2, 0}));

TEST_F(SoundChannelsTest, NanVolumeIsIgnored) {
  SE()->SetVolume(0.25f);
  // NaN compares false with both bounds, so clamping alone would let it through; it has to be
  // turned away separately, leaving the earlier 0.25.
  SE()->SetVolume(std::nanf(""));
  EXPECT_FLOAT_EQ(SE()->Volume(), 0.25f);
}

// A file-backed save store, so that a second root reads what the first wrote.
class SoundVolumeReloadTest : public Testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // The process id and test name keep parallel runs apart. Ids can recur, so leftovers are
    // removed before use.
    mDir = std::filesystem::temp_directory_path() /
           ("wt_sound_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(mDir);
    BuildRoot();
  }
  void TearDown() override {
    // The world goes before the directory, since the application in it uses the store file there.
    WorldFixture::TearDown();
    std::filesystem::remove_all(mDir);
  }

  // Runs twice in a test, so process-wide state left by the first root is reset before the next is
  // built. Both roots open the same prefs file, which is how saved volumes pass from one to the
  // other.
  void BuildRoot() {
    Engine::Application::ResetForTests();
    App::Scene::SceneUtil::Reset();
    Analytics::SetSinkFile({});
    App::RegisterAllTemplates();
    App::AppRootOptions options;
    options.keep_logging = true;
    options.prefs = Engine::PrefStore::OpenFile(mDir / "prefs.sqlite");
    App::BuildAppRoot(std::move(options));
  }
  void Reload() {
    // Assignment alone would build the new world before destroying the old one, leaving both alive
    // for a moment.
    mWorld.reset();  // the save store flushes as it goes
    mWorld = std::make_unique<Engine::World>();
    BuildRoot();
  }

  std::filesystem::path mDir;
};

TEST_F(SoundVolumeReloadTest, SavedVolumesAreRestoredInTheFirstUpdate) {
  Step();
  for (Type type : {Type::Bgm, Type::Se, Type::Env}) {
    EXPECT_FLOAT_EQ(Sound()->Get(type)->Volume(), 0.5f) << "the default before anything is saved";
  }
  auto* save = App::Manager::Instance()->Save();
  // The three values differ from each other and from the 0.5 default, so a mixed-up key or a
  // failed read shows. The 0 also checks that a saved zero is not taken for nothing saved.
  save->Set("BGM", 0.8f);
  save->Set("SE", 0.25f);
  save->Set("ENV", 0.0f);
  Step();

  Reload();
  EXPECT_FLOAT_EQ(Sound()->BGM()->Volume(), 1.0f);  // not read before the first update
  Step();
  EXPECT_FLOAT_EQ(Sound()->BGM()->Volume(), 0.8f);
  EXPECT_FLOAT_EQ(Sound()->SE()->Volume(), 0.25f);
  EXPECT_FLOAT_EQ(Sound()->ENV()->Volume(), 0.0f);
}

// ---- Stopping -------------------------------------------------------------------

TEST_F(SoundChannelsTest, StopSilencesEveryChannelAndForgetsThePriority) {
  BGM()->Play("Bgm/stage01", 1, true);
  SE()->Play("roll_swish");
  ENV()->Play("ope_first", 1, false, 0, 3);
  Step();
  ASSERT_EQ(mEngine->VoiceCount(), 3);

  // No Step follows before the checks: unlike Play, Stop takes effect within the call.
  Sound()->Stop();
  EXPECT_FALSE(BGM()->mSource->IsPlaying());
  EXPECT_FALSE(SE()->mSource->IsPlaying());
  EXPECT_FALSE(ENV()->mSource->IsPlaying());
  EXPECT_EQ(mEngine->VoiceCount(), 0);

  // Nothing plays any more, so a lower line is no longer refused.
  ENV()->Play("ope_second", 1, false, 0, 1);
  Step();
  EXPECT_EQ(ENV()->CurrentAddress(), "ope_second");
  EXPECT_TRUE(ENV()->mSource->IsPlaying());
}

TEST_F(SoundChannelsTest, ChannelStopLeavesTheOthersPlaying) {
  BGM()->Play("Bgm/stage01", 1, true);
  ENV()->Play("ope_first");
  Step();
  ENV()->Stop();
  EXPECT_FALSE(ENV()->mSource->IsPlaying());
  EXPECT_TRUE(BGM()->mSource->IsPlaying());
}

// ---- Bad input ------------------------------------------------------------------

TEST_F(SoundChannelsTest, UnknownAddressLogsAndLeavesTheChannelAsItWas) {
  BGM()->Play("Bgm/stage01", 1, true);
  Step();
  const int errors = LogCount(Engine::LogLevel::Error);
  for (Channel* channel : {BGM(), SE(), ENV()}) {
    channel->Play("Bgm/no_such_tune", 1, true, 0, 9);
    channel->Play("");
  }
  Step();
  // At least one error per channel; more are accepted, as the second bad request may log too.
  EXPECT_GE(LogCount(Engine::LogLevel::Error), errors + 3);
  EXPECT_TRUE(LogContains("Bgm/no_such_tune"));
  EXPECT_EQ(BGM()->CurrentAddress(), "Bgm/stage01");
  EXPECT_EQ(BGM()->LastCue(), "Bgm/stage01");
  EXPECT_EQ(mEngine->VoiceCount(), 1);
}

// ---- Player ---------------------------------------------------------------------

struct PlayerCase {
  Type type;
  const char* name;
  bool loops;
};
std::ostream& operator<<(std::ostream& out, const PlayerCase& c) {
  return out << c.name;
}

class SoundPlayerTest : public SoundChannelsTest, public ::testing::WithParamInterface<PlayerCase> {
 protected:
  // The fields are filled in after AddComponent, which works because the player uses them when it
  // starts in a later frame, not while being added.
  App::Sound::Player* MakePlayer(Type type, std::vector<std::string> names, float delay = 0) {
    auto* go = Engine::GameObject::Create("speaker");
    auto* player = go->AddComponent<App::Sound::Player>();
    player->mType = type;
    player->mNames = std::move(names);
    player->mDelay = delay;
    return player;
  }
};

TEST_P(SoundPlayerTest, PlaysIndexZeroOnItsChannelWhenItStarts) {
  const PlayerCase c = GetParam();
  MakePlayer(c.type, {c.name, "SE/cancel"});
  // Two frames leave time for the player to start and send its request, and for the channel to
  // resolve it.
  Step(2);
  Channel* channel = Sound()->Get(c.type);
  EXPECT_EQ(channel->LastCue(), c.name);
  EXPECT_TRUE(channel->mSource->IsPlaying());
  if (!channel->mOneShot) {
    EXPECT_EQ(channel->mSource->Loop(), c.loops);
  }
  for (Channel* other : {BGM(), SE(), ENV()}) {
    if (other != channel) {
      EXPECT_EQ(other->LastCue(), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Types, SoundPlayerTest,
                         ::testing::Values(PlayerCase{Type::Se, "lockon", false},
                                           PlayerCase{Type::Env, "ope_ambience", false},
                                           PlayerCase{Type::Bgm, "Bgm/result", true}));

// At scale 0.5 the 0.5 s delay takes 1.0 s of real time: 0.9 s is only 0.45 s of game time, 1.1 s
// is 0.55 s. A delay given to a channel's Play counts real time instead.
TEST_F(SoundPlayerTest, DelayRunsOnGameTime) {
  App::Manager::Instance()->TimeScale()->Set(App::TimeScale::Type::Scene, 0.5f);
  MakePlayer(Type::Se, {"homing"}, 0.5f);
  StepSeconds(0.9);
  EXPECT_EQ(SE()->LastCue(), "");
  StepSeconds(0.2);
  EXPECT_EQ(SE()->LastCue(), "homing");
}

TEST_F(SoundPlayerTest, DisabledOrDestroyedDuringTheDelayPlaysNothing) {
  auto* disabled = MakePlayer(Type::Se, {"homing"}, 0.3f);
  auto* destroyed = MakePlayer(Type::Env, {"ope_gone"}, 0.3f);
  // Lets both players start first, so that the test cancels delays already running.
  Step();
  disabled->SetEnabled(false);
  Engine::Destroy(destroyed->GetGameObject());
  StepSeconds(0.5);
  EXPECT_EQ(SE()->LastCue(), "");
  EXPECT_EQ(ENV()->LastCue(), "");
}

TEST_F(SoundPlayerTest, ReenablingPlaysAgainAndDisablingAnAmbiencePlayerStopsAmbience) {
  auto* ambience = MakePlayer(Type::Env, {"ope_ambience"});
  auto* effect = MakePlayer(Type::Se, {"roll_swish"});
  Step(2);
  ASSERT_TRUE(ENV()->mSource->IsPlaying());
  ASSERT_TRUE(SE()->mSource->IsPlaying());

  // Disabling an effect player lets its sound ring out, while disabling an ambience player stops
  // the ENV channel at once, with no frame in between.
  effect->SetEnabled(false);
  EXPECT_TRUE(SE()->mSource->IsPlaying());
  ambience->SetEnabled(false);
  EXPECT_FALSE(ENV()->mSource->IsPlaying());

  StepSeconds(0.2);  // past the repetition guard
  ambience->SetEnabled(true);
  Step();
  EXPECT_TRUE(ENV()->mSource->IsPlaying());
}

TEST_F(SoundPlayerTest, IndexOutOfRangeWarnsAndPlaysNothing) {
  auto* player = MakePlayer(Type::Se, {});
  // With an empty list, 3 and -1 are out of range, and so is the index 0 that a player uses when
  // it starts; none of them may reach the channel.
  player->Play(3);
  player->Play(-1);
  Step(2);
  EXPECT_EQ(SE()->LastCue(), "");
  EXPECT_TRUE(LogContains("no clip at index"));
}

// ---- Clip pool ------------------------------------------------------------------

TEST_F(SoundChannelsTest, ClipPoolLoadsByAddressAndKeepsOnePoolPerAddress) {
  auto* pools = App::Manager::Instance()->PoolAudioClip();
  auto a = pools->Create("SE/decide", 2);
  // The address alone identifies a pool: the second call gets the existing one and its 99 is
  // ignored, so the first caller settles the size.
  auto b = pools->Create("SE/decide", 99);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->MaxSize(), 2);

  auto clip = a->Get();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->Name(), "SE/decide");
  a->Release(clip);
  const int errors = LogCount(Engine::LogLevel::Error);
  a->Release(clip);  // duplicate releases are caught
  // Taking the clip in twice would let the pool hand the same clip to two users.
  EXPECT_EQ(a->CountInactive(), 1);
  EXPECT_EQ(LogCount(Engine::LogLevel::Error), errors + 1);
  EXPECT_EQ(a->Get(), clip);

  auto missing = pools->Create("SE/missing", 8);
  // Creating a pool for an unknown address succeeds; the failure shows at Get, as null and a log
  // entry.
  EXPECT_EQ(missing->Get(), nullptr);
  EXPECT_TRUE(LogContains("SE/missing"));
}

TEST_F(SoundChannelsTest, ChannelsTakeClipsFromThePool) {
  auto* pools = App::Manager::Instance()->PoolAudioClip();
  // Start-up may have made pools already, so only the growth is compared.
  const size_t before = pools->PoolCount();
  SE()->Play("lockon");
  ENV()->Play("ope_pool_line");
  Step();
  EXPECT_EQ(pools->PoolCount(), before + 2);
  // The size of 1 is ignored for an existing pool, so the 8 is the size the channel asked for.
  EXPECT_EQ(pools->Create("lockon", 1)->MaxSize(), 8);
}

}  // namespace
