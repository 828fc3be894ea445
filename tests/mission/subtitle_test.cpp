/*
 * Checks the radio messages of a mission, spoken either as an ally's line or in the operator's
 * balloon. The first group drives a bare line widget to pin its priority and timing rules. The
 * second builds the whole in-game view and goes through the static Talk calls, which pick the
 * speaker and fill in the text and voice keys. Time moves only when a test steps the app, so each
 * hold or repeat interval is passed by stepping a little beyond it.
 */
#include "mission/subtitle_text.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"
#include "mission/game_manager.h"
#include "mission/game_view.h"
#include "resources/sound.h"
#include "resources/text_manager.h"
#include "scene/scene_manager.h"
#include "support/app_fixture.h"
#include "ui/text_widgets.h"
#include "ui/tutorial_text.h"
#include "ui/ui_style.h"

namespace {

using Priority = Game::Manager::Subtitle;

// The widget takes and reports priorities as plain numbers, and reports -1 while it is idle.
int P(Priority p) {
  return static_cast<int>(p);
}

// A bare radio line widget with a label, and the text tables in English.
class SubtitleLineTest : public Testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Us);
    auto* go = Engine::GameObject::Create<Engine::RectTransform>("Subtitle");
    auto* line = App::UI::Style::AddStretched("Line", go->GetTransform());
    // No template fills in the widget here, so its object and label are assigned by hand before
    // Setup is called.
    mLine = go->AddComponent<App::UI::SubtitleText>();
    mLine->mActive = line->GetGameObject();
    mLine->mText = App::UI::Style::AddText(line, {20});
    mLine->Setup(App::Sound::Manager::Type::Env);
  }

  bool Send(const std::string& key, Priority priority, int variation_num = 0) {
    // The answer is taken before the frame is stepped, so it is Set's own decision. The step then
    // lets the widget run once before the caller looks at it.
    const bool accepted = mLine->Set(key, "", P(priority), 0, 3, false, variation_num);
    Step();
    return accepted;
  }

  App::UI::SubtitleText* mLine = nullptr;
};

TEST_F(SubtitleLineTest, HigherLineReplacesAndEqualOrLowerIsRefused) {
  struct Case {
    Priority first;
    Priority second;
    bool accepted;
  };
  // A tie keeps the running line, as Low after Low shows. The last two pairs use the same
  // priorities both ways round, which pins NoSHield above Timeup.
  const std::vector<Case> cases = {
      {Priority::Middle, Priority::Low, false},
      {Priority::Low, Priority::Low, false},
      {Priority::Low, Priority::Middle, true},
      {Priority::OpenCore, Priority::MissionClear, true},
      {Priority::NoSHield, Priority::Timeup, false},
      {Priority::Timeup, Priority::NoSHield, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << P(c.first) << " then " << P(c.second));
    // Setup drops the line left by the previous case. Without it a case starting with Low would be
    // refused by the line still showing.
    mLine->Setup(App::Sound::Manager::Type::Env);
    ASSERT_TRUE(Send("ally_dead", c.first));
    EXPECT_EQ(Send("ally_timeup", c.second), c.accepted);
    EXPECT_EQ(mLine->Key(), c.accepted ? "ally_timeup" : "ally_dead");
    EXPECT_EQ(mLine->Priority(), P(c.accepted ? c.second : c.first));
  }
}

TEST_F(SubtitleLineTest, LineHoldsForItsEnglishLengthThenFreesTheWidget) {
  struct Case {
    std::string us;
    double held;    // seconds it is still shown
    double hidden;  // seconds by which it is gone
  };
  // 25 characters give 2.5 s, so the line is checked at 2.4 and 2.6. Five would give 0.5 s, which
  // the minimum raises to 1 s, checked at 0.9 and 1.1.
  const std::vector<Case> cases = {
      {std::string(25, 'x'), 2.4, 2.6},  // 0.1 s per character
      {std::string(5, 'x'), 0.9, 1.1},   // at least 1 s
  };
  auto* text = App::Manager::Instance()->Text();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string key = "test_line" + std::to_string(i);
    // The Japanese text has two characters and would hold for the minimum of 1 s, so the first
    // case would already fail at 2.4 s if the shown language set the time.
    text->AddDirect(key, "ja", c.us);
    // The Japanese text is shown, but the English one sets the hold.
    text->SetLang(App::Text::Manager::Lang::Jp);
    SCOPED_TRACE(key);

    mLine->Setup(App::Sound::Manager::Type::Env);
    ASSERT_TRUE(Send(key, Priority::Middle));
    EXPECT_TRUE(mLine->IsShown());
    EXPECT_EQ(mLine->mText->Text(), "ja");
    StepSeconds(c.held);
    EXPECT_TRUE(mLine->IsShown());
    // The refused line must not lengthen the hold either: the widget still has to be gone at the
    // planned time.
    EXPECT_FALSE(Send(key, Priority::Low));
    StepSeconds(c.hidden - c.held);
    EXPECT_FALSE(mLine->IsShown());
    EXPECT_EQ(mLine->Priority(), -1);
    EXPECT_TRUE(Send(key, Priority::Low)) << "an idle widget takes any line";
  }
}

TEST_F(SubtitleLineTest, NewerLineIsNotHiddenByTheOlderOnesEnd) {
  App::Manager::Instance()->Text()->AddDirect("short_line", "a", "abc");
  // Three characters hold for 1 s and thirty for 3 s. The check comes 1.5 s after the first line
  // began, past its end but well before the second line's end at about 3.5 s.
  App::Manager::Instance()->Text()->AddDirect("long_line", "b", std::string(30, 'y'));
  ASSERT_TRUE(Send("short_line", Priority::Low));
  StepSeconds(0.5);
  ASSERT_TRUE(Send("long_line", Priority::MissionClear));
  StepSeconds(1.0);  // past the short line's hold
  EXPECT_TRUE(mLine->IsShown());
  EXPECT_EQ(mLine->Key(), "long_line");
  EXPECT_EQ(mLine->Priority(), P(Priority::MissionClear));
}

TEST_F(SubtitleLineTest, VariationAppendsOneDigitToTheKey) {
  // A variation count of 4 allows the digits 0 to 3. The match covers the whole key, so a missing
  // digit or a second one fails too.
  const std::regex expected("ally_opening[0-3]");
  for (int i = 0; i < 12; ++i) {
    mLine->Setup(App::Sound::Manager::Type::Env);
    ASSERT_TRUE(Send("ally_opening", Priority::Low, 4));
    EXPECT_TRUE(std::regex_match(mLine->Key(), expected)) << mLine->Key();
  }
}

// A screen holding only the in-game view, as built by its template.
class HudScene : public App::Scene::Base::Scene {
 public:
  static constexpr const char* kTypeName = "Test.RadioHud";
  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override {
    // The tests reach the balloon and the ally line through the static accessors of
    // Game::SubtitleText, not through this pointer.
    mView = Game::View::Create(GetTransform());
    if (mView) {
      mView->Setup();
    }
  }
  Game::View* mView = nullptr;
};

// The in-game view with a bare game manager: no mission, so no ally flies.
class RadioTest : public Testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Repeat counts and intervals are kept outside the widget, so those of an earlier test would
    // otherwise still block a hint here.
    App::UI::TutorialText::ClearRepeats();
    App::Scene::Manager::RegisterSceneType<HudScene>();
    Engine::GameObject::Create("GameManager")->AddComponent<Game::Manager>();
    App::Manager::Instance()->Scene()->Change<HudScene>(App::Scene::Layer::Scenes);
    // The scene change needs frames to finish, and the view's widgets can be fetched only after it
    // has.
    ASSERT_TRUE(WaitIdle());
    mBalloon = Game::SubtitleText::OperatorBalloon();
    mAlly = Game::SubtitleText::AllyLine();
    ASSERT_NE(mBalloon, nullptr);
    ASSERT_NE(mAlly, nullptr);
  }

  App::UI::TutorialText* mBalloon = nullptr;
  Game::SubtitleText* mAlly = nullptr;
};

TEST_F(RadioTest, WithoutAllyOpeningAndTimeupFallBackToTheOperator) {
  struct Case {
    std::string key;
    float release_time;
  };
  for (const Case& c : std::vector<Case>{{"opening", 2.0f}, {"timeup", 10.0f}}) {
    SCOPED_TRACE(c.key);
    // The bare key gets its prefix on the way: "opening" becomes the text "#ope_opening" and the
    // voice "ope_opening". The final 4 adds no digit to the operator's keys.
    Game::SubtitleText::TalkAllyXorOperator(c.key, P(Priority::Low), c.release_time, 4);
    Step(2);
    ASSERT_TRUE(mBalloon->IsBusy());
    const auto& arg = mBalloon->CurrentArg();
    EXPECT_EQ(arg.text, "#ope_" + c.key);
    EXPECT_EQ(arg.voice_key, "ope_" + c.key);
    EXPECT_EQ(arg.voice_channel, App::Sound::Manager::Type::Env);
    EXPECT_FLOAT_EQ(arg.release_time, c.release_time);
    EXPECT_FALSE(arg.is_skipable);
    EXPECT_EQ(mAlly->Priority(), -1) << "no ally line";
    // The balloon must be free before the next key, or the next case could read this line's
    // arguments.
    StepSeconds(c.release_time + 0.5);
    ASSERT_FALSE(mBalloon->IsBusy());
  }
}

TEST_F(RadioTest, WithoutAllyAllyOnlyLinesAreNotSpoken) {
  // Unlike TalkAllyXorOperator, this call does not fall back to the operator. It returns false and
  // leaves both outputs idle.
  EXPECT_FALSE(Game::SubtitleText::TalkAlly("destroy_target_player", P(Priority::Low), 3));
  EXPECT_FALSE(Game::SubtitleText::TalkAlly("target_insight", P(Priority::Low)));
  Step(2);
  EXPECT_FALSE(mBalloon->IsBusy());
  EXPECT_EQ(mAlly->Priority(), -1);
  EXPECT_FALSE(mAlly->IsShown());
}

TEST_F(RadioTest, OperatorLineShowsItsTextAndPlaysItsVoiceOnTheEnvironmentChannel) {
  App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Us);
  // The leading '#' makes the text a key to look up. No voice is named, so the cue is taken from
  // the same key.
  Game::SubtitleText::TalkOperator("#ope_no_shield", P(Priority::NoSHield), 3.0f, false);
  Step(3);
  ASSERT_TRUE(mBalloon->IsBusy());
  EXPECT_EQ(mBalloon->mText->Text(),
            App::Manager::Instance()->Text()->Get("ope_no_shield", App::Text::Manager::Lang::Us));
  EXPECT_EQ(mBalloon->CurrentArg().voice_priority, P(Priority::NoSHield));
  EXPECT_EQ(App::Manager::Instance()->Sound()->ENV()->LastCue(), "ope_no_shield");
}

TEST_F(RadioTest, SwitchOffSilencesSkippableHintsButNotMissionClear) {
  App::UI::TutorialToggle::SetIsOn(false);
  // The last argument marks the line as skippable. Only such lines obey the switch, which is why
  // the mission clear line below passes false.
  Game::SubtitleText::TalkOperator("#ope_control", P(Priority::Middle), 3.0f, true);
  Step(2);
  EXPECT_FALSE(mBalloon->IsBusy());

  Game::SubtitleText::TalkOperator("#ope_mission_clear", P(Priority::MissionClear), 3.0f, false);
  Step(2);
  ASSERT_TRUE(mBalloon->IsBusy());
  EXPECT_EQ(mBalloon->CurrentArg().text, "#ope_mission_clear");
}

TEST_F(RadioTest, BusyBalloonDropsACancellableLine) {
  Game::SubtitleText::TalkOperator("#ope_control", P(Priority::Middle), 3.0f, false);
  Step(2);
  ASSERT_TRUE(mBalloon->IsBusy());
  // The final argument makes the line cancellable, so it is dropped while another is up. Had it
  // been queued, it would be on screen at 3.5 s, just after the first line's 3 s ended.
  Game::SubtitleText::TalkOperator("#ope_destroy_target", P(Priority::Low), 3.0f, false,
                                   "ope_destroy_target", true);
  StepSeconds(3.5);
  EXPECT_FALSE(mBalloon->IsBusy()) << "the dropped line never queued";
}

TEST_F(RadioTest, LockonHintIsLimitedByIntervalAndCount) {
  auto lockon = [] {
    App::UI::TutorialText::Arg arg;
    // The text comes without '#' or prefix. TalkOperator completes it and derives the voice key
    // from it.
    arg.text = "lockon";
    arg.release_time = 2.0f;
    arg.repeat_interval = 10.0f;
    arg.repeat_count = 10;
    Game::SubtitleText::TalkOperator(arg);
  };
  lockon();
  Step(2);
  ASSERT_TRUE(mBalloon->IsBusy());
  EXPECT_EQ(mBalloon->CurrentArg().text, "#ope_lockon");
  EXPECT_EQ(mBalloon->CurrentArg().voice_key, "ope_lockon");
  // The 2 s line is over by now, so the next refusal comes from the 10 s interval and not from a
  // busy balloon.
  StepSeconds(3.0);

  lockon();
  Step(2);
  EXPECT_FALSE(mBalloon->IsBusy()) << "within 10 s";

  // The first showing counts as one. Each round waits out the interval, so nine of the twelve
  // tries succeed and the last three meet the limit of 10. The try refused above must not use up a
  // showing.
  int shown = 1;
  for (int i = 0; i < 12; ++i) {
    StepSeconds(10.1);
    lockon();
    Step(2);
    shown += mBalloon->IsBusy() ? 1 : 0;
  }
  EXPECT_EQ(shown, 10);
}

}  // namespace
