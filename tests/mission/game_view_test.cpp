/*
 * Drives the in-game HUD inside a real scene stack, with no mission running, and checks what its
 * widgets show, hide and call back. HudScene builds the view when the scene manager creates it;
 * the base fixture waits for that, keeps the pointer, and the derived fixtures take one widget out
 * of the view and feed it by hand. The game manager has to exist before the scene change, because
 * the view enters itself, its stage and its pad there. Time moves on by stepped frames, so many
 * expected values depend on how many frames a test has run and how long they were.
 */
#include "mission/game_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/manager.h"
#include "core/time_scale.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/trail_renderer.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "frontend/settings/setting_scene.h"
#include "input/vpad.h"
#include "mission/game_manager.h"
#include "mission/stage_start.h"
#include "mission/stats.h"
#include "mission/to_go_icon.h"
#include "mission/top_score.h"
#include "mission/world_info.h"
#include "persistence/save_manager.h"
#include "resources/text_manager.h"
#include "scene/scene_manager.h"
#include "stage/minimap.h"
#include "stage/stage_manager.h"
#include "support/app_fixture.h"
#include "ui/button.h"
#include "ui/image_base.h"
#include "ui/input_link.h"
#include "ui/press_icon.h"
#include "ui/text_widgets.h"
#include "weapons/bullet_icon.h"
#include "weapons/weapon_services.h"

namespace {

using Game::View;
using ButtonType = View::ButtonType;
using Engine::Vector3;

// A screen holding only the in-game view (no mission runs).
class HudScene : public App::Scene::Base::Scene {
 public:
  static constexpr const char* kTypeName = "Test.Hud";
  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override {
    // A null result stays in mView instead of being used, so the fixture's SetUp reports it with
    // an assertion rather than a crash here.
    mView = View::Create(GetTransform());
    if (mView) {
      mView->Setup();
    }
  }
  // Null until OnCreate has run, so it is read only after the scene change has settled.
  View* mView = nullptr;
};

// The application with a bare game manager (never in game, so it runs no
// timer) and the in-game view on the scene stack.
class GameViewTest : public Testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The portrait shape matters to the goal arrow tests: 540 / 960 = 0.5625 is the ratio they use
    // to get from the view's height to its width.
    Engine::Screen::SetSize(540, 960);
    // Pinned because the tests compare English texts such as "TARGETS 3/8"; those that want
    // Japanese switch the language themselves.
    App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Us);
    App::Scene::Manager::RegisterSceneType<HudScene>();
    // Created before the scene change so that the view finds a manager to enter itself into when
    // OnCreate calls its Setup.
    mManager = Engine::GameObject::Create("GameManager")->AddComponent<Game::Manager>();
    App::Manager::Instance()->Scene()->Change<HudScene>(App::Scene::Layer::Scenes);
    // The change takes frames to complete. Reading the current scene before it has settled could
    // give no scene or another one, which the cast below would turn into null.
    ASSERT_TRUE(WaitIdle());
    auto* scene = dynamic_cast<HudScene*>(
        App::Manager::Instance()->Scene()->GetCurrentScene(App::Scene::Layer::Scenes));
    ASSERT_NE(scene, nullptr);
    mView = scene->mView;
    ASSERT_NE(mView, nullptr);
  }
  void TearDown() override {
    // The link's presses are static and outlive a test. ButtonsDoNothingOutOfControl ends with
    // "RollL" still held, and without this reset the next test would start with that button down.
    App::UI::InputLink::Reset();
    AppFixture::TearDown();
  }

  // Counts the calls of each manoeuvre handler.
  void CountClicks() {
    // The index is captured by value, so handler i adds to counter i whichever button it is called
    // from. A handler wired to the wrong button therefore shows up in the wrong counter.
    for (int i = 0; i < View::kButtonCount; ++i) {
      mView->onClick[i] = [this, i] { ++mClicks[i]; };
    }
  }
  // Calls the pointer methods directly, so no hit test or screen position takes part. Down and up
  // carry the same pointer id, as they do for one finger.
  static void Touch(App::UI::PressIcon* icon, bool down) {
    Engine::PointerEventData event;
    event.pointer_id = 0;
    if (down) {
      icon->OnPointerDown(event);
    } else {
      icon->OnPointerUp(event);
    }
  }

  Game::Manager* mManager = nullptr;
  View* mView = nullptr;
  // Indexed by the ButtonType value. The counts start at zero in each test, since the framework
  // builds a new fixture object for it, but they add up within a test.
  int mClicks[View::kButtonCount] = {};
};

TEST_F(GameViewTest, SetupRegistersTheViewItsStageAndItsPad) {
  EXPECT_EQ(mManager->GameView.Get(), mView);
  ASSERT_NE(mView->mStage, nullptr);
  EXPECT_EQ(mManager->StageMng.Get(), mView->mStage);
  ASSERT_NE(mView->mVPad, nullptr);
  EXPECT_EQ(mManager->VPad.Get(), mView->mVPad);
  EXPECT_EQ(mView->mStage->GetGameObject()->Name(), "Stage");
  ASSERT_NE(mView->mStage->OnMapRoot, nullptr);
  EXPECT_EQ(mView->mStage->OnMapRoot->GetGameObject()->Name(), "MapRoot");
  EXPECT_EQ(mView->mStage->OnMapRoot->Parent(), mView->mStage->GetTransform());
  // Setup leaves the callbacks empty; whoever owns the view assigns them, as CountClicks does for
  // the tests below.
  for (const auto& handler : mView->onClick) {
    EXPECT_FALSE(handler);
  }
  // Every part the other layers reach is there.
  EXPECT_NE(mView->UiRoot(), nullptr);
  EXPECT_NE(mView->FlyText(), nullptr);
  EXPECT_NE(mView->HpGauge(), nullptr);
  EXPECT_NE(mView->GetStageStart(), nullptr);
  EXPECT_NE(mView->GetToGoIcon(), nullptr);
  EXPECT_NE(mView->GetTopScore(), nullptr);
  EXPECT_NE(mView->WorldInfoRoot(), nullptr);
  EXPECT_NE(mView->LockonIcon(), nullptr);
  ASSERT_NE(mView->BulletIconRoot(), nullptr);
  ASSERT_NE(mView->BulletIcon(), nullptr);
  EXPECT_EQ(mView->BulletIcon()->GetTransform()->Parent(), mView->BulletIconRoot());
  ASSERT_NE(mView->Minimap(), nullptr);
  EXPECT_NE(mView->Minimap()->mChipRoot, nullptr);
  EXPECT_EQ(mView->Camera(), nullptr);  // no course loaded

  // The immediate form is used because the checks follow without a frame in between. The stage and
  // the pad go down with the view, and all three of the manager's references must read null rather
  // than dangle.
  Engine::DestroyImmediate(mView->GetGameObject());
  EXPECT_EQ(mManager->GameView.Get(), nullptr);
  EXPECT_EQ(mManager->StageMng.Get(), nullptr);
  EXPECT_EQ(mManager->VPad.Get(), nullptr);
}

TEST_F(GameViewTest, EachPressButtonCallsItsOwnHandlerOncePerPress) {
  CountClicks();
  mView->StartControl();
  for (int i = 0; i < View::kButtonCount; ++i) {
    SCOPED_TRACE(View::ButtonTypeName(static_cast<ButtonType>(i)));
    App::UI::PressIcon* icon = mView->PressIcon(static_cast<ButtonType>(i));
    ASSERT_NE(icon, nullptr);
    // The counters run on through the loop, so differences are compared. For i = 2 the counts go
    // from 1, 1, 0, 0 to 1, 1, 1, 0, and only the third difference is 1. The loop below reads
    // kButtonCount entries, so this list must have that many.
    const int before[4] = {mClicks[0], mClicks[1], mClicks[2], mClicks[3]};
    Touch(icon, true);
    // Three frames with the finger down must still give one call: a press counts when it begins,
    // not for each frame it lasts.
    Step(3);
    Touch(icon, false);
    Step();
    for (int j = 0; j < View::kButtonCount; ++j) {
      EXPECT_EQ(mClicks[j] - before[j], i == j ? 1 : 0) << "button " << j;
    }
  }
}

TEST_F(GameViewTest, InputActionsOfTheSameNamesPressTheButtons) {
  CountClicks();
  mView->StartControl();
  const ButtonType types[] = {ButtonType::RollL, ButtonType::RollR, ButtonType::Pitch,
                              ButtonType::Reverse};
  for (ButtonType type : types) {
    const int i = static_cast<int>(type);
    // The action has the same name as the button, so renaming a ButtonType also changes the input
    // action that presses it. The link only holds the state; frames must be stepped for the view
    // to see it.
    App::UI::InputLink::SetPress(View::ButtonTypeName(type), true);
    Step(5);  // held: one press
    App::UI::InputLink::SetPress(View::ButtonTypeName(type), false);
    Step();
    EXPECT_EQ(mClicks[i], 1) << View::ButtonTypeName(type);
  }
}

TEST_F(GameViewTest, ButtonsDoNothingOutOfControl) {
  CountClicks();
  // Covers the two states without control: before the first StartControl, and after StopControl.
  // The second is tried by touch and by input action, as both paths have to be closed.
  App::UI::PressIcon* roll = mView->PressIcon(ButtonType::RollL);
  Touch(roll, true);
  Touch(roll, false);
  mView->StartControl();
  mView->StopControl();
  Touch(roll, true);
  Touch(roll, false);
  App::UI::InputLink::SetPress("RollL", true);
  Step(2);
  EXPECT_EQ(mClicks[0], 0);
}

TEST_F(GameViewTest, InsideTheTubePitchAndReverseAreGreyAndDead) {
  CountClicks();
  mView->StartControl();
  // Only pitch and reverse are cut off; the rolls keep working, which is why the counts below are
  // 1, 1, 0, 0.
  mView->SetEnableButtonInTube(false);
  for (ButtonType type :
       {ButtonType::RollL, ButtonType::RollR, ButtonType::Pitch, ButtonType::Reverse}) {
    App::UI::PressIcon* icon = mView->PressIcon(type);
    Touch(icon, true);
    Touch(icon, false);
  }
  EXPECT_EQ(mClicks[0], 1);
  EXPECT_EQ(mClicks[1], 1);
  EXPECT_EQ(mClicks[2], 0);
  EXPECT_EQ(mClicks[3], 0);
  const Engine::Color grey = mView->PressIcon(ButtonType::Pitch)->BgImage()->Image()->TintColor();
  EXPECT_FLOAT_EQ(grey.r, 0.5f);
  // The button is darkened, not faded: the colour halves while the alpha stays at 1.
  EXPECT_FLOAT_EQ(grey.a, 1.0f);
  EXPECT_FLOAT_EQ(mView->PressIcon(ButtonType::RollL)->BgImage()->Image()->TintColor().r, 1.0f);

  mView->SetEnableButtonInTube(true);
  // Finger down without a release or a frame, and the count is already 1: the handler runs inside
  // OnPointerDown. The blocked press earlier left nothing behind, or this would give 2.
  Touch(mView->PressIcon(ButtonType::Pitch), true);
  EXPECT_EQ(mClicks[2], 1);
  EXPECT_FLOAT_EQ(mView->PressIcon(ButtonType::Pitch)->BgImage()->Image()->TintColor().r, 1.0f);
}

TEST_F(GameViewTest, SettingsButtonPausesOnTheGamePageOnlyWhileInControl) {
  auto* scenes = App::Manager::Instance()->Scene();
  auto* scale = App::Manager::Instance()->TimeScale();
  // Taken with the HUD already on the layer, as the base for counting the pages opened on top of
  // it.
  const int depth = scenes->LayerNode(App::Scene::Layer::Scenes)->ChildCount();
  mView->StartControl();
  mView->StopControl();
  // Control was started and stopped just before, so this press must change neither the scene nor
  // the time scale.
  mView->mSettingButton->Invoke();
  ASSERT_TRUE(WaitIdle());
  EXPECT_STREQ(scenes->GetCurrentScene(App::Scene::Layer::Scenes)->TypeName(), HudScene::kTypeName);
  EXPECT_FLOAT_EQ(scale->Value(), 1.0f);

  mView->StartControl();
  mView->mSettingButton->Invoke();
  mView->mSettingButton->Invoke();  // a second press before the page is up
  ASSERT_TRUE(WaitIdle());
  auto* page =
      dynamic_cast<App::Scene::Setting::Scene*>(scenes->GetCurrentScene(App::Scene::Layer::Scenes));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Page(), App::Scene::Setting::Type::Game);
  // One more node, although the button was invoked twice: the second press was dropped while the
  // first page was on its way. The HUD's own node stays on the layer beneath the page.
  EXPECT_EQ(scenes->LayerNode(App::Scene::Layer::Scenes)->ChildCount(), depth + 1);
  EXPECT_FLOAT_EQ(scale->Value(), 0.0f);
}

TEST_F(GameViewTest, ControlsTakeTheSavedPadSettings) {
  struct Case {
    bool save;
    bool arrow;
    float sensitivity;
  };
  // The first case saves nothing, so its values are the defaults: arrow off, sensitivity 0.5. The
  // last one turns the arrow off again after the second turned it on, which shows that an explicit
  // false is taken over too.
  const Case cases[] = {{false, false, 0.5f}, {true, true, 0.8f}, {true, false, 0.2f}};
  auto* save = App::Manager::Instance()->Save();
  for (const Case& c : cases) {
    if (c.save) {
      save->Set("setting_control_arrow", c.arrow);
      save->Set("setting_control_sensitivity", c.sensitivity);
    }
    // The settings are read again at each StartControl, so a change made while the view exists
    // takes effect the next time control begins.
    mView->StartControl();
    EXPECT_EQ(mView->mVPad->IsControlArrow(), c.arrow);
    EXPECT_FLOAT_EQ(mView->mVPad->Sensitivity, c.sensitivity);
    EXPECT_TRUE(mView->mVPad->IsVisible());  // no gamepad connected
    mView->StopControl();
  }
  mView->ShowControlUI(false);
  EXPECT_FALSE(mView->mVPad->IsVisible());
}

TEST_F(GameViewTest, TargetCounterShowsTheLocalisedCount) {
  // The counter stays hidden until the first UpdateTargetCount, which both fills it and switches
  // it on.
  EXPECT_FALSE(mView->mTargetCountRoot->GetGameObject()->ActiveInHierarchy());
  mView->UpdateTargetCount(3, 8);
  EXPECT_TRUE(mView->mTargetCountRoot->GetGameObject()->ActiveInHierarchy());
  EXPECT_EQ(mView->TargetCountText()->Text(), "TARGETS 3/8");
  // The view is already built at this point. The label is looked up again at the next update, so
  // that update alone is enough to change the language shown.
  App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Jp);
  mView->UpdateTargetCount(0, 8);
  EXPECT_EQ(mView->TargetCountText()->Text(), "目標 0/8");
  EXPECT_TRUE(mView->mTargetCountAnim->IsPlaying());
}

TEST_F(GameViewTest, HitPointGaugeDrainsToTheShownValue) {
  // Sets the full amount and fills the gauge at once. Later values are shown as a share of it: 5
  // of 10 gives a target of 0.5.
  mView->SetupHp(10);
  App::UI::HpGauge* gauge = mView->HpGauge();
  EXPECT_FLOAT_EQ(gauge->Fill(), 1.0f);
  mView->ShowHp(5);
  EXPECT_FLOAT_EQ(gauge->TargetAmount(), 0.5f);
  // The target jumps at once while the fill follows over time. It is still on its way after 0.25 s
  // and has arrived by 0.55 s.
  StepSeconds(0.25);
  EXPECT_GT(gauge->Fill(), 0.5f);
  EXPECT_LT(gauge->Fill(), 1.0f);
  StepSeconds(0.3);
  EXPECT_FLOAT_EQ(gauge->Fill(), 0.5f);
  // Below zero is clamped: the fill ends at 0, not at -0.3.
  mView->ShowHp(-3);
  StepSeconds(0.6);
  EXPECT_FLOAT_EQ(gauge->Fill(), 0.0f);
}

TEST_F(GameViewTest, FlyTextShowsForItsTimeThenHides) {
  App::UI::FlyText* fly = mView->FlyText();
  ASSERT_FALSE(fly->IsShown());
  // The task is not awaited, so the text runs its course while the test steps frames. The 2.0 is
  // seconds: still shown after about 1.8, gone after about 2.1.
  fly->Setup("#flytext_timeover", 2.0f, "", true).Forget();
  Step();
  EXPECT_TRUE(fly->IsShown());
  EXPECT_EQ(fly->mText->Text(), "TIME OVER");
  StepSeconds(1.8);
  EXPECT_TRUE(fly->IsShown());
  StepSeconds(0.3);
  EXPECT_FALSE(fly->IsShown());
}

// ---------------------------------------------------------------- top score

class TopScoreTest : public GameViewTest {
 protected:
  void SetUp() override {
    GameViewTest::SetUp();
    mTop = mView->GetTopScore();
    ASSERT_NE(mTop, nullptr);
    // The widget is bound to the fixture's own counters, so the tests set scores and times without
    // a mission. As a member, mStats outlives every frame the tests step.
    mTop->Bind(&mStats);
    mTime = mTop->mTextCountup.Get();
  }
  // The time is the fourth counter; the others get -1 here. A frame is stepped before returning
  // because the time display is checked after one, unlike the score texts, which are read straight
  // after Set.
  void SetTime(float t) {
    mStats.Set(-1, -1, -1, t, -1, -1, -1, -1);
    Step();
  }

  Game::Stats mStats;
  Game::TopScore* mTop = nullptr;
  App::UI::TextCountup* mTime = nullptr;
};

TEST_F(TopScoreTest, ScoreAndBestFollowTheCounters) {
  mStats.Set(1200, 5000, -1, -1, -1, -1, -1, -1);
  EXPECT_EQ(mTop->mScore1p->Text(), "1200");
  EXPECT_EQ(mTop->mTopScore->Text(), "5000");
  // 1200 + 4000 = 5200 passes the best of 5000, so the best score rises along with it. No frame is
  // stepped: the texts are renewed inside Set and Add.
  mStats.Add(4000, -1);
  EXPECT_EQ(mTop->mScore1p->Text(), "5200");
  EXPECT_EQ(mTop->mTopScore->Text(), "5200");
}

TEST_F(TopScoreTest, FirstTimeRollsAndLaterSmallerTimesAreShownDirectly) {
  SetTime(9999);
  EXPECT_EQ(mTime->TargetValue(), 9999);
  EXPECT_EQ(mTime->Text(), "9999");
  // The fraction is cut off, not rounded: 180.7 shows 180, where rounding would show 181.
  SetTime(180.7f);
  EXPECT_FALSE(mTime->IsBusy());
  EXPECT_EQ(mTime->Text(), "180");
  SetTime(179.2f);
  EXPECT_EQ(mTime->Text(), "179");
  EXPECT_FALSE(mTop->IsRed());
  EXPECT_EQ(mTop->CountdownTicks(), 0);
}

TEST_F(TopScoreTest, LastTenSecondsTurnRedAndTickOncePerShownSecond) {
  // Gets the first time out of the way, so that the countdown values after it are shown directly,
  // without a count-up in between.
  SetTime(9999);
  const Engine::Color white = mTime->mText->mText->mColor;
  // Steps of a quarter are exact in binary, so the loop lands on 0 exactly. Each shown second is
  // set four times, for example 10.75, 10.5, 10.25 and 10.0 all show 10, and must tick once. The
  // extra SetTime(0) after the loop must not tick again.
  for (float t = 12.5f; t >= 0; t -= 0.25f) {
    SetTime(t);
  }
  SetTime(0);
  EXPECT_TRUE(mTop->IsRed());
  EXPECT_EQ(mTop->CountdownTicks(), 11);  // 10, 9, ... 0
  const Engine::Color red = mTime->mText->mText->mColor;
  EXPECT_EQ(red, Engine::Color(1, 0, 0, 1));
  EXPECT_NE(red, white);
}

TEST_F(TopScoreTest, CountdownEffectsCanBeSwitchedOff) {
  // Colour and sound have separate switches, both off here. With them on, this run from 11 down to
  // 0 would turn red and tick 11 times.
  mTop->IsEnableCountdownRed = false;
  mTop->IsEnableCountdownSE = false;
  SetTime(9999);
  for (float t = 11; t >= 0; t -= 1) {
    SetTime(t);
  }
  EXPECT_FALSE(mTop->IsRed());
  EXPECT_EQ(mTop->CountdownTicks(), 0);
}

TEST_F(TopScoreTest, ElevenSecondsIsNotYetTheCountdown) {
  SetTime(9999);
  SetTime(11.99f);
  // The limit applies to the shown second, not the exact time: 11.0 still shows 11, while 10.99
  // shows 10 and starts the countdown with its first tick.
  SetTime(11.0f);
  EXPECT_FALSE(mTop->IsRed());
  SetTime(10.99f);
  EXPECT_TRUE(mTop->IsRed());
  EXPECT_EQ(mTop->CountdownTicks(), 1);
}

// ---------------------------------------------------------------- mission title

class StageStartTest : public GameViewTest {
 protected:
  // One frame is 0.9765625 ms. Being exact, it adds up in Record without rounding drift over
  // thousands of frames.
  static constexpr double kFrame = 1.0 / 1024;  // about 1 ms, exact in binary
  static constexpr const char* kOn = "<color=white>_</color>";
  // The cursor is blanked by making it transparent, not by taking it away, so the line keeps its
  // width while it blinks.
  static constexpr const char* kOff = "<color=#00000000>_</color>";

  struct Change {
    // Read before the frame's own length is added, so a change made by the first frame is recorded
    // at 0.
    double ms;  // since Show
    int line;   // 0 mission, 1 level, 2 subtitle, 3 title hidden
    std::string text;
  };

  void SetUp() override {
    GameViewTest::SetUp();
    mStart = mView->GetStageStart();
    ASSERT_NE(mStart, nullptr);
    // The hold time in milliseconds, set here so that the hiding check does not depend on the
    // widget's default.
    mStart->mTime = 1500;
  }
  // Runs the title for `ms` in 1 ms frames, recording every change.
  void Record(int stage_id, int level, double ms) {
    // Show runs on as a task while the loop below steps the frames that drive it.
    mStart->Show(stage_id, level).Forget();
    std::string last[3];
    bool showing = mStart->IsShowing();
    for (double t = 0; t < ms; t += kFrame * 1000) {
      Step(1, kFrame);
      const std::string now[3] = {mStart->mMission->Text(), mStart->mLevel->Text(),
                                  mStart->mSubtitle->Text()};
      for (int i = 0; i < 3; ++i) {
        if (now[i] != last[i]) {
          mChanges.push_back({t, i, now[i]});
          last[i] = now[i];
        }
      }
      if (showing && !mStart->IsShowing()) {
        mChanges.push_back({t, 3, ""});
      }
      showing = mStart->IsShowing();
    }
  }
  std::vector<Change> Line(int line) const {
    std::vector<Change> out;
    for (const Change& c : mChanges) {
      if (c.line == line) {
        out.push_back(c);
      }
    }
    return out;
  }
  // The texts a line goes through: cursor blinks, one letter at a time, blinks.
  static std::vector<std::string> Expected(const std::vector<std::string>& letters) {
    // A line of n letters passes through n + 8 texts, 18 for "MISSION 01". Neighbouring texts
    // always differ, which matters because Record notes a text only when it changes.
    std::vector<std::string> out = {kOn, kOff, kOn, kOff};
    std::string typed;
    for (const std::string& l : letters) {
      typed += l;
      out.push_back(typed);
    }
    for (const char* c : {kOn, kOff, kOn, kOff}) {
      out.push_back(typed + c);
    }
    return out;
  }
  // Splits by byte, so it suits ASCII only. A Japanese character takes several bytes in UTF-8,
  // which is why that test lists its letters by hand.
  static std::vector<std::string> Letters(const std::string& ascii) {
    std::vector<std::string> out;
    for (char c : ascii) {
      out.emplace_back(1, c);
    }
    return out;
  }
  // Checks the texts and the waits between them: 50 ms per blink step,
  // 25 ms per letter (within two frames).
  void ExpectTyped(int line, const std::vector<std::string>& letters) {
    const std::vector<Change> changes = Line(line);
    const std::vector<std::string> expected = Expected(letters);
    // Has to stop the check on a mismatch, because the loop below indexes both lists by the
    // expected size.
    ASSERT_EQ(changes.size(), expected.size()) << "line " << line;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(changes[i].text, expected[i]) << "line " << line << " step " << i;
    }
    const size_t n = letters.size();
    for (size_t i = 1; i < changes.size(); ++i) {
      // Step i shows after the wait of step i - 1: a blink, or a letter.
      const bool after_letter = i >= 5 && i <= 4 + n;
      // With 10 letters, steps 0 to 3 blink, 4 to 13 are letters and 14 to 17 blink again. Steps 5
      // to 14 each follow a letter and come after 25 ms; step 4 still follows a blink and comes
      // after 50.
      const double wait = after_letter ? 25 : 50;
      EXPECT_NEAR(changes[i].ms - changes[i - 1].ms, wait, 2.5) << "line " << line << " step " << i;
    }
  }

  Game::StageStart* mStart = nullptr;
  // Record appends without clearing and restarts its clock at 0, so a test should call it once.
  std::vector<Change> mChanges;
};

TEST(StageStartHintTest, TheControlHintSpeaksOfTheSchemeInUse) {
  // Touch and an empty scheme name share one hint, so the touch text is what appears when no
  // scheme is named.
  const std::pair<const char*, const char*> cases[] = {
      {"Gamepad", "#ope_control_pad"},
      {"KeyboardMouse", "#ope_control_keys"},
      {"Touch", "#ope_control"},
      {"", "#ope_control"},
  };
  for (const auto& [scheme, key] : cases) {
    EXPECT_EQ(Game::StageStart::ControlHintKey(scheme), key) << scheme;
  }
}

TEST_F(StageStartTest, TitleTypesOutLineByLineAndHidesAfterItsHoldTime) {
  ASSERT_FALSE(mStart->IsShowing());
  // Long enough for the whole title: the lines take about 650, 600 and 950 ms, and the hold 1500,
  // together some 3700 ms. Stage and level are shown padded to two digits.
  Record(1, 3, 4500);
  ExpectTyped(0, Letters("MISSION 01"));
  ExpectTyped(1, Letters("LEVEL 03"));
  ExpectTyped(2, Letters("BREAK THROUGH THE BELT"));
  const auto mission = Line(0);
  const auto level = Line(1);
  const auto subtitle = Line(2);
  EXPECT_NEAR(mission.front().ms, 0, 2);
  // Each line starts when the previous one's last blink has ended.
  EXPECT_NEAR(level.front().ms - mission.back().ms, 50, 2.5);
  EXPECT_NEAR(subtitle.front().ms - level.back().ms, 50, 2.5);
  // Four opening blinks, ten letters, and three of the four closing waits: 600 ms. The margin is
  // wide because 17 waits lie in between and each may end up to a frame late.
  EXPECT_NEAR(mission.back().ms, 200 + 10 * 25 + 150, 20);
  const auto hidden = Line(3);
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_NEAR(hidden.front().ms - subtitle.back().ms, 50 + 1500, 3);
}

TEST_F(StageStartTest, JapaneseSubtitleIsTypedByCharacter) {
  App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Jp);
  // Enough for the three lines, whose last change comes after about 1.8 s, but not for the hold;
  // hiding is not checked here.
  Record(1, 1, 2000);
  ExpectTyped(2, {"小", "惑", "星", "帯", "を", "突", "破", "せ", "よ"});
}

TEST_F(StageStartTest, DestroyingTheTitleEndsTheSequenceQuietly) {
  mStart->Show(2, 1).Forget();
  // About 293 ms, in the middle of typing the first line, so the widget is destroyed while its
  // task is waiting for the next letter.
  Step(300, kFrame);
  Engine::Destroy(mStart->GetGameObject());
  // Gives a task still holding the destroyed widget some 3.9 s to wake from its short waits and
  // log an error.
  Step(4000, kFrame);
  EXPECT_EQ(LogCount(Engine::LogLevel::Error), 0);
}

// ---------------------------------------------------------------- goal arrow

class ToGoIconTest : public GameViewTest {
 protected:
  void SetUp() override {
    GameViewTest::SetUp();
    // No course is loaded, so the view has no camera of its own and the test supplies one. It
    // stays at the origin looking along +z, which makes a goal at (0, 0, 100) dead ahead.
    auto* cam_go = Engine::GameObject::Create("StageCam");
    mCamera = cam_go->AddComponent<Engine::Camera>();
    mCamera->mFieldOfView = 60;
    mPlayer = Engine::GameObject::Create("Ship")->GetTransform();
    mIcon = mView->GetToGoIcon();
    // With null as the third argument, Tick finds no goal and shows neither the arrow nor the
    // guide, as NoGoalWithoutATube checks. The other tests pass their goal to PointAt.
    mIcon->Setup(mPlayer, mCamera, nullptr);
  }
  // Brings an angle into the range above -180 up to 180, so that equal directions compare equal:
  // 270 becomes -90 and -180 becomes 180. The remainder keeps its sign, hence a correction on both
  // sides.
  static float Normalised(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d > 180) {
      d -= 360;
    }
    if (d <= -180) {
      d += 360;
    }
    return d;
  }

  Engine::Camera* mCamera = nullptr;
  Engine::Transform* mPlayer = nullptr;
  Game::ToGoIcon* mIcon = nullptr;
};

TEST_F(ToGoIconTest, ArrowTurnsTowardTheGoalOnScreen) {
  struct Case {
    const char* name;
    Vector3 goal;
    bool shown;
    float angle;  // 0 = up, 90 = left
  };
  // "Up right" must give -45 although the screen is narrower than it is high: the angle follows
  // true proportions, not fractions of width and height. Goals behind keep their real side,
  // without the mirroring a plain perspective division would bring. One exactly behind has no side
  // at all, and the arrow then points left.
  const Case cases[] = {
      {"ahead", {0, 0, 100}, false, 0},
      {"ahead, slightly off", {3, 2, 100}, false, 0},
      {"right", {100, 0, 100}, true, -90},
      {"left", {-100, 0, 100}, true, 90},
      {"up", {0, 100, 100}, true, 0},
      {"down", {0, -100, 100}, true, 180},
      {"up right", {100, 100, 100}, true, -45},
      {"behind", {0, 0, -100}, true, 90},
      {"behind right", {50, 0, -100}, true, -90},
      {"behind up", {0, 20, -100}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mIcon->PointAt(c.goal, 0.1f), c.shown);
    EXPECT_EQ(mIcon->IsShown(), c.shown);
    if (c.shown) {
      // The difference is normalised, not the angles, so that 180 and -180, or -90 and 270, count
      // as the same direction.
      EXPECT_NEAR(std::abs(Normalised(mIcon->Angle() - c.angle)), 0, 1.0f) << mIcon->Angle();
      const float z = mIcon->mIconRoot->LocalEulerAngles().z;
      EXPECT_NEAR(std::abs(Normalised(z - c.angle)), 0, 1.0f) << z;
    }
  }
}

TEST_F(ToGoIconTest, HideRadiusIsMeasuredInScreenFractions) {
  // 0.2 of the width to the right: squared 0.04.
  const float half_w = std::tan(30 * Engine::Mathf::Deg2Rad) * 100 * (540.0f / 960.0f);
  // 0.4 of the half width is 0.2 of the full width, about 13 units at this depth. The limit passed
  // to PointAt is compared with the square, so 0.04 hides the arrow under 0.1 and shows it over
  // 0.03.
  const Vector3 goal{0.4f * half_w, 0, 100};
  EXPECT_FALSE(mIcon->PointAt(goal, 0.1f));
  EXPECT_TRUE(mIcon->PointAt(goal, 0.03f));
}

TEST_F(ToGoIconTest, NoGoalWithoutATube) {
  mIcon->Tick();
  EXPECT_FALSE(mIcon->IsShown());
  EXPECT_FALSE(mIcon->IsGuideShown());
}

TEST(ToGoGuideTest, LightDashesRunAlongTheLine) {
  // Lit where (2 time - t) mod 1 <= 0.3.
  EXPECT_TRUE(Game::ToGoIcon::GuideLit(0, 0));
  EXPECT_TRUE(Game::ToGoIcon::GuideLit(0, 0.75f));  // -0.75 mod 1 = 0.25
  // -0.5 has to wrap to 0.5, which is dark. A remainder that kept the minus sign would stay below
  // 0.3 and light this point.
  EXPECT_FALSE(Game::ToGoIcon::GuideLit(0, 0.5f));
  // The first argument is the time, the second the place on the line. A quarter unit of time moves
  // the pattern half a line length towards larger t.
  EXPECT_TRUE(Game::ToGoIcon::GuideLit(0.25f, 0.3f));   // 0.2
  EXPECT_FALSE(Game::ToGoIcon::GuideLit(0.25f, 0.1f));  // 0.4
  const Vector3 a{100, 0, 0};
  const Vector3 b{0, 100, 0};
  // The straight midpoint would be (50, 50, 0) with length 70.7; the spherical one is about (70.7,
  // 70.7, 0) and keeps length 100.
  const Vector3 mid = Game::ToGoIcon::GuidePoint(a, b, 0.5f);
  EXPECT_NEAR(mid.Magnitude(), 100, 1e-3f);  // spherical, not straight
  EXPECT_NEAR(mid.x, mid.y, 1e-3f);
}

// ---------------------------------------------------------------- world markers

class WorldInfoTest : public GameViewTest {
 protected:
  static constexpr const char* kMarker = "Test/Marker";

  void SetUp() override {
    GameViewTest::SetUp();
    // The image sits on a child, Root, because hiding a marker switches its root off. The object
    // carrying the component stays active and can show the marker again later.
    Engine::AssetStore::Instance().RegisterTemplate(kMarker, [](Engine::Transform* parent) {
      auto* go = Engine::GameObject::Create<Engine::RectTransform>("Marker", parent);
      auto* root = Engine::GameObject::Create<Engine::RectTransform>("Root", go->GetTransform());
      root->AddComponent<Engine::Image>();
      go->AddComponent<Game::WorldInfo>()->root = root->GetTransform();
      return go;
    });
    mCamera = Engine::GameObject::Create("StageCam")->AddComponent<Engine::Camera>();
    mTarget = Engine::GameObject::Create("Enemy");
  }
  // Zero means no limit for either value: the follower in the last test, made with 0 and 0,
  // neither times out nor hides at 100 units.
  Game::WorldInfo* Make(float time, float distance) {
    Game::WorldInfo::Arg arg;
    arg.prefab_name = kMarker;
    arg.parent = mView->WorldInfoRoot();
    arg.target = mTarget->GetTransform();
    arg.offset = {0, 5, 0};
    arg.time = time;
    arg.distace = distance;
    Game::WorldInfo* info = Game::WorldInfo::Create(arg);
    if (info) {
      // The view has no camera without a course, so each marker is given the test's own before the
      // first frame.
      info->SetCamera(mCamera);
    }
    return info;
  }

  Engine::Camera* mCamera = nullptr;
  Engine::GameObject* mTarget = nullptr;
};

TEST_F(WorldInfoTest, MarkerShowsOnlyInFrontAndWithinItsDistance) {
  Game::WorldInfo* info = Make(0, 150);
  ASSERT_NE(info, nullptr);
  // A new marker stays hidden until a frame has placed it, so it never flashes at a stale
  // position.
  EXPECT_FALSE(info->IsShow());
  struct Case {
    Vector3 pos;
    bool shown;
  };
  // One marker goes through all the cases in turn, so they also check that it comes back after
  // being hidden. The limit of 150 lies between the last two distances, 200 and 140.
  const Case cases[] = {{{0, 0, 100}, true},
                        {{0, 0, -100}, false},
                        {{30, 0, 100}, true},
                        {{0, 0, 200}, false},
                        {{0, 0, 140}, true}};
  for (const Case& c : cases) {
    mTarget->GetTransform()->SetPosition(c.pos);
    Step();
    EXPECT_EQ(info->IsShow(), c.shown) << c.pos.x << " " << c.pos.z;
    EXPECT_EQ(info->root->GetGameObject()->ActiveSelf(), c.shown);
  }
  // Placed over the target: right of the centre when the target is right.
  mTarget->GetTransform()->SetPosition({30, -5, 100});
  Step();
  EXPECT_GT(info->root->LocalPosition().x, 10);
  // The target's height of -5 and the offset of 5 cancel out, putting the marker level with the
  // camera and so at mid-height.
  EXPECT_NEAR(info->root->LocalPosition().y, 0, 1);
}

TEST_F(WorldInfoTest, HudMarkerTemplatesFollowTheirTargetsFromThePool) {
  mTarget->GetTransform()->SetPosition({20, 0, 100});
  for (const char* name : {"TargetIcon", "EnemyIcon", "LockonIcon"}) {
    SCOPED_TRACE(name);
    Game::WorldInfo::Arg arg;
    arg.prefab_name = name;
    arg.parent = mView->WorldInfoRoot();
    arg.target = mTarget->GetTransform();
    Game::WorldInfo* info = Game::WorldInfo::Create(arg);
    ASSERT_NE(info, nullptr);
    info->SetCamera(mCamera);
    EXPECT_EQ(info->GetTransform()->Parent(), mView->WorldInfoRoot());
    ASSERT_NE(info->root, nullptr);
    // Root must be a separate object: if it were the marker's own, hiding it would switch the
    // component off as well.
    EXPECT_NE(info->root.Get(), info->GetTransform());
    ASSERT_FALSE(info->images.empty());
    for (const auto& image : info->images) {
      ASSERT_NE(image, nullptr);
      EXPECT_NE(image->mSprite, nullptr);
    }
    Step();
    EXPECT_TRUE(info->IsShow());
    EXPECT_TRUE(info->root->GetGameObject()->ActiveInHierarchy());
    EXPECT_GT(info->root->LocalPosition().x, 10);  // right of the centre, over the target
    // Back to the pool and out again: the same marker, hidden until placed.
    info->Remove();
    Game::WorldInfo* again = Game::WorldInfo::Create(arg);
    // Remove returns the object to a pool instead of destroying it, so Create hands out the same
    // pointer again. A pointer kept after Remove may therefore come to stand for a newer marker.
    EXPECT_EQ(again, info);
    EXPECT_FALSE(again->IsReleased());
    again->Remove();
  }
}

// The markers that missiles and enemies ask for through the weapons' services are the mission's
// HUD markers: of the asked template, under the view's marker root, hidden beyond the asked
// distance, taken down once.
TEST_F(WorldInfoTest, ServiceMarkersAreHudMarkersOfTheAskedTemplateAndDistance) {
  // ShowMarker is given no parent, so the view has to be found through the manager; this states
  // that condition up front.
  ASSERT_EQ(mManager->GameView.Get(), mView);
  mTarget->GetTransform()->SetPosition({0, 0, 100});
  auto* marker = dynamic_cast<Game::WorldInfo*>(
      Game::Weapons::ShowMarker(kMarker, mTarget->GetTransform(), 150.0f));
  ASSERT_NE(marker, nullptr);
  marker->SetCamera(mCamera);
  EXPECT_EQ(marker->GetTransform()->Parent(), mView->WorldInfoRoot());
  // Tests for a leading "Marker" only, so a suffix added to the name of a copy does no harm.
  EXPECT_EQ(marker->GetGameObject()->Name().rfind("Marker", 0), 0u);
  Step();
  EXPECT_TRUE(marker->IsShow());
  mTarget->GetTransform()->SetPosition({0, 0, 200});
  Step();
  EXPECT_FALSE(marker->IsShow()) << "beyond the asked distance";
  Game::Weapons::RemoveMarker(marker);
  EXPECT_TRUE(marker->IsReleased());
  // Without a target there is nothing to follow, and the caller gets null instead of a marker.
  EXPECT_EQ(Game::Weapons::ShowMarker(kMarker, nullptr), nullptr);
}

TEST_F(WorldInfoTest, MarkerRemovesItselfWhenItsTargetGoesOrItsTimeEnds) {
  mTarget->GetTransform()->SetPosition({0, 0, 100});
  Game::WorldInfo* timed = Make(1.0f, 0);
  Game::WorldInfo* follower = Make(0, 0);
  ASSERT_TRUE(timed && follower);
  // The timed marker has one second: still there at 0.5 s, released by 1.1 s. The follower beside
  // it shows that the release comes from the time limit, not from the target.
  StepSeconds(0.5);
  EXPECT_FALSE(timed->IsReleased());
  StepSeconds(0.6);
  EXPECT_TRUE(timed->IsReleased());
  EXPECT_FALSE(follower->IsReleased());
  EXPECT_TRUE(follower->IsShow());

  Engine::Destroy(mTarget);
  // Two frames leave room for the target to be destroyed and for the marker to notice that it has
  // gone.
  Step(2);
  EXPECT_TRUE(follower->IsReleased());
  follower->Remove();  // a second removal is harmless
  EXPECT_TRUE(follower->IsReleased());
  EXPECT_EQ(LogCount(Engine::LogLevel::Error), 0);
}

}  // namespace
