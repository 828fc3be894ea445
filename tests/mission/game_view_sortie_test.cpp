// The in-game view inside a real sortie (course, ship, stage camera),
// drawn headless on EGL: the goal arrow on the tube's gate, the HUD shake,
// and the HUD's pixels. Checked frames are written to /tmp for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/manager.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/egl_offscreen.h"
#include "engine/render/render_backend.h"
#include "engine/render/trail_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "input/touch.h"
#include "input/vpad.h"
#include "mission/game_manager.h"
#include "mission/game_scene.h"
#include "mission/game_view.h"
#include "mission/stage_start.h"
#include "mission/subtitle_text.h"
#include "mission/to_go_icon.h"
#include "mission/top_score.h"
#include "resources/text_manager.h"
#include "scene/scene_manager.h"
#include "ships/player.h"
#include "stage/minimap.h"
#include "stage/stage.h"
#include "stage/stage_camera.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"
#include "support/app_fixture.h"
#include "ui/button.h"
#include "ui/press_icon.h"
#include "ui/text_widgets.h"
#include "ui/tutorial_text.h"
#include "ui/ui_style.h"

namespace {

using Engine::Vector3;
using Game::View;
using Lang = App::Text::Manager::Lang;

class SortieViewTest : public Testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Engine::Screen::SetSize(540, 960);
  }
  void TearDown() override {
    if (mWorld) {
      mWorld->Hooks() = {};
    }
    Game::Manager::Destroy();
    AppFixture::TearDown();
    mBackend.reset();
  }

  // Mission 1, level `level`, from the in-game screen on.
  void StartSortie(Lang lang, int level = 1) {
    App::Manager::Instance()->Text()->SetLang(lang);
    Game::Manager* manager = Game::Manager::Create();
    ASSERT_NE(manager, nullptr);
    manager->Stats().SetStageId(1);
    manager->Stats().StageLevel = level;
    App::Manager::Instance()->Scene()->Change<Game::Scene>(App::Scene::Layer::Scenes);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(StepUntil([] { return Game::Manager::Instance()->IsInGame(); }, 600));
    mView = Game::Manager::Instance()->GameView.Get();
    ASSERT_NE(mView, nullptr);
    ASSERT_NE(mView->Camera(), nullptr);
  }

  bool StartRenderer() {
    std::string error;
    mBackend = Engine::EglOffscreen::Create(Engine::GlApi::Desktop33, &error);
    if (!mBackend) {
      return false;
    }
    Engine::InstallRenderHooks(*mWorld, *mBackend,
                               [this]() -> const std::vector<Engine::UiDrawList>& {
                                 Engine::UiSystem::BuildDrawLists(*mWorld, mLists);
                                 return mLists;
                               });
    return true;
  }
  Engine::Texture Frame(const std::string& name) {
    Step();
    Engine::Texture frame;
    EXPECT_TRUE(mBackend->ReadPixels(frame));
    mBackend->SaveScreenshot("/tmp/wt_hud_" + name + ".png");
    return frame;
  }
  static Engine::Rect RectOf(const Engine::Transform* t) {
    return Engine::UiSystem::ScreenRect(*dynamic_cast<const Engine::RectTransform*>(t));
  }
  static int BrightPixels(const Engine::Texture& t, Engine::Rect r, int threshold = 200) {
    int count = 0;
    for (int y = std::max(0, static_cast<int>(r.y));
         y < std::min(t.height, static_cast<int>(r.YMax())); ++y) {
      for (int x = std::max(0, static_cast<int>(r.x));
           x < std::min(t.width, static_cast<int>(r.XMax())); ++x) {
        const Engine::Color32 c = t.GetPixel(x, y);
        count += c.r > threshold && c.g > threshold && c.b > threshold ? 1 : 0;
      }
    }
    return count;
  }
  // Pixels of `r` with a strong blue channel (the gauge's fill).
  static int BluePixels(const Engine::Texture& t, Engine::Rect r) {
    int count = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.YMax()); ++y) {
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.XMax()); ++x) {
        count += t.GetPixel(x, y).b > 150 ? 1 : 0;
      }
    }
    return count;
  }
  // Pixels of `r` in the cyan accent (blue and green high, red low).
  static int CyanPixels(const Engine::Texture& t, Engine::Rect r) {
    int count = 0;
    for (int y = std::max(0, static_cast<int>(r.y));
         y < std::min(t.height, static_cast<int>(r.YMax())); ++y) {
      for (int x = std::max(0, static_cast<int>(r.x));
           x < std::min(t.width, static_cast<int>(r.XMax())); ++x) {
        const Engine::Color32 c = t.GetPixel(x, y);
        count += c.b > 180 && c.g > 150 && c.r < 140 ? 1 : 0;
      }
    }
    return count;
  }

  View* mView = nullptr;
  std::unique_ptr<Engine::EglOffscreen> mBackend;
  std::vector<Engine::UiDrawList> mLists;
};

TEST_F(SortieViewTest, GoalArrowTakesTheGateWhileTheTubeIsOpenAndHidesInside) {
  StartSortie(Lang::Us);
  Game::Stage::Tube* tube = Game::Stage::Tube::Current();
  ASSERT_NE(tube, nullptr);
  ASSERT_NE(tube->CapRoot(), nullptr);
  Game::ToGoIcon* icon = mView->GetToGoIcon();
  Step();
  EXPECT_FALSE(icon->IsGuideShown());  // closed, and no targets yet

  tube->Preopen();
  Step();
  Engine::Color color;
  float scale = 0;
  float radius = 0;
  bool is_gate = false;
  EXPECT_EQ(icon->Goal(color, scale, radius, is_gate), tube->CapRoot());
  EXPECT_TRUE(is_gate);
  EXPECT_EQ(color, Engine::Color(1, 0.5f, 0, 1));
  EXPECT_EQ(scale, 2.0f);
  EXPECT_TRUE(icon->IsGuideShown());
  EXPECT_EQ(icon->mIconImage->mColor, color);
  // 30 of the 100 segments are lit, wherever the dashes are.
  EXPECT_NEAR(icon->GuideLitPoints(), 30, 1);

  // The gate lies far ahead along +z: the arrow stays hidden while it is
  // near the centre of the view, and points at it otherwise.
  Engine::Camera* cam = mView->Camera();
  const Engine::Vector3 screen = cam->WorldToScreenPoint(tube->CapRoot()->Position());
  const float dx = screen.x / 540 - 0.5f;
  const float dy = screen.y / 960 - 0.5f;
  EXPECT_EQ(icon->IsShown(), !(screen.z > 0 && dx * dx + dy * dy < 0.1f));

  tube->Open();
  Step();
  EXPECT_TRUE(icon->IsGuideShown());
  tube->IntoTube();
  Step();
  EXPECT_FALSE(icon->IsShown());
  EXPECT_FALSE(icon->IsGuideShown());
}

TEST_F(SortieViewTest, HudShakesWithTheCourseAndSettlesBack) {
  StartSortie(Lang::Us);
  auto* hud = dynamic_cast<Engine::RectTransform*>(mView->UiRoot());
  ASSERT_NE(hud, nullptr);
  const Engine::Vector2 base = hud->mAnchoredPosition;
  mView->ShakeUI(2.0f);
  float moved = 0;
  for (int i = 0; i < 10; ++i) {
    Step();
    moved = std::max(moved, (hud->mAnchoredPosition - base).Magnitude());
  }
  EXPECT_GT(moved, 2.0f);
  StepSeconds(3);
  EXPECT_LT((hud->mAnchoredPosition - base).Magnitude(), 0.5f);
}

// The shield gauge spans the ship's own hit points: full at full health, a hit takes its share.
TEST_F(SortieViewTest, ShieldGaugeIsScaledToTheShipsMaximum) {
  StartSortie(Lang::Us);
  Game::Player* ship = Game::Manager::Instance()->Player();
  ASSERT_NE(ship, nullptr);
  App::UI::HpGauge* gauge = mView->HpGauge();
  const float max = ship->mHpMax.Value();
  ASSERT_GT(max, 1.0f);
  EXPECT_FLOAT_EQ(ship->Hp(), max);
  EXPECT_FLOAT_EQ(gauge->mHpMax, max);
  EXPECT_FLOAT_EQ(gauge->Fill(), 1.0f);
  EXPECT_FLOAT_EQ(gauge->TargetAmount(), 1.0f);

  mView->ShowHp(max - 1.0f);
  StepSeconds(1.2);
  EXPECT_NEAR(gauge->Fill(), (max - 1.0f) / max, 1e-4f);
}

// The user's ship centres and turns the minimap, and the course's targets are charted on it.
TEST_F(SortieViewTest, MinimapTurnsWithTheUsersShipAndChartsTheTargets) {
  StartSortie(Lang::Us);
  Game::Stage::Minimap* minimap = mView->Minimap();
  ASSERT_NE(minimap, nullptr);
  Engine::Transform* ship = Game::Manager::Instance()->Player()->GetTransform();
  ASSERT_NE(minimap->RotateStandard.Get(), nullptr);
  EXPECT_TRUE(minimap->RotateStandard->IsChildOf(ship) || minimap->RotateStandard.Get() == ship);
  Step();
  int charted = 0;
  for (Engine::Transform* chip : minimap->mChipRoot->Children()) {
    auto* c = chip->GetGameObject()->GetComponent<Game::Stage::MinimapChip>();
    if (c && c->Target() && c->MapOffset().SqrMagnitude() > 1.0f) {
      ++charted;  // away from the centre: the chip follows its object
    }
  }
  EXPECT_GE(charted, 3);
}

// ---------------------------------------------------------------- lock-on hint

class LockonHintTest : public SortieViewTest {
 protected:
  void SetUp() override {
    SortieViewTest::SetUp();
    App::UI::TutorialText::ClearRepeats();
  }
  void TearDown() override {
    App::UI::TutorialText::ClearRepeats();
    SortieViewTest::TearDown();
  }
  // A point `distance` ahead of the ship, turned by `degrees` towards its
  // right (negative: left) in the ship's own plane.
  Vector3 Around(float distance, float degrees) const {
    const Engine::Transform* ship = mView->mStage->Player()->GetTransform();
    const float rad = degrees * Engine::Mathf::Deg2Rad;
    return ship->Position() +
           (ship->Forward() * std::cos(rad) + ship->Right() * std::sin(rad)) * distance;
  }
  // Chase mode with an idle balloon (the mission title's own message has
  // come and gone): the hint's preconditions.
  void WaitForChaseAndIdleBalloon() {
    // The course's own hint boxes would take the balloon when the ship flies through.
    mView->mStage->GetStage()->GetTransform()->Find("Tutorials")->GetGameObject()->SetActive(false);
    Game::Stage::Camera* camera = mView->mStage->GetStage()->Camera();
    App::UI::TutorialText* balloon = mView->TutorialText();
    Game::StageStart* title = mView->GetStageStart();
    ASSERT_TRUE(StepUntil([&] { return camera->IsControlable() && !title->IsShowing(); }, 1200));
    Step(2);
    ASSERT_TRUE(StepUntil([&] { return !balloon->IsBusy(); }, 1200));
    // The course's own targets may have shown the hint meanwhile.
    App::UI::TutorialText::ClearRepeats();
  }
  Engine::Transform* Roll(View::ButtonType type) const {
    return mView->PressIcon(type)->GetTransform();
  }
};

TEST_F(LockonHintTest, ACourseTutorialTriggerShowsItsHintWhenTheShipFliesIn) {
  StartSortie(Lang::Us);
  Game::Stage::Camera* camera = mView->mStage->GetStage()->Camera();
  ASSERT_TRUE(StepUntil([&] { return camera->IsControlable(); }, 1200));
  const auto triggers = mView->mStage->GetStage()
                            ->GetGameObject()
                            ->GetComponentsInChildren<Game::Stage::TutorialTrigger>();
  ASSERT_EQ(triggers.size(), 2u) << "mission 1 level 1 carries the roll and gate hints";
  Game::Stage::TutorialTrigger* roll = triggers[0];
  ASSERT_EQ(roll->mTutorialArg.text, "#ope_tutorial_roll");
  EXPECT_EQ(roll->FireCount(), 0);

  Engine::Transform* ship = mView->mStage->Player()->GetTransform();
  ship->SetPosition(roll->GetTransform()->Position());
  ASSERT_TRUE(StepUntil([&] { return roll->FireCount() == 1; }, 30));
  // It queues behind the message on show, if any.
  App::UI::TutorialText* balloon = mView->TutorialText();
  ASSERT_TRUE(StepUntil(
      [&] { return balloon->IsBusy() && balloon->CurrentArg().text == "#ope_tutorial_roll"; },
      600));
  EXPECT_EQ(roll->FireCount(), 1) << "a ship of several colliders enters once";
  EXPECT_EQ(balloon->CurrentArg().text, "#ope_tutorial_roll");
  EXPECT_EQ(balloon->CurrentArg().voice_channel, App::Sound::Manager::Type::Env);
  EXPECT_EQ(balloon->mText->Text(), "Roll across enemies to lock on and fire missiles!");
  EXPECT_TRUE(balloon->mArrowRoot->GetGameObject()->ActiveInHierarchy())
      << "an action hint points at the manoeuvre buttons";
}

TEST_F(LockonHintTest, RefusedDuringTheOpeningAndWhileTheBalloonIsBusy) {
  StartSortie(Lang::Us);
  ASSERT_FALSE(mView->mStage->GetStage()->Camera()->IsControlable());
  EXPECT_FALSE(mView->ShowLockonTutorial(Around(100, 0)));

  WaitForChaseAndIdleBalloon();
  Game::SubtitleText::TalkOperator("#ope_control", 1, 3.0f, false);
  Step();
  ASSERT_TRUE(mView->TutorialText()->IsBusy());
  EXPECT_FALSE(mView->ShowLockonTutorial(Around(100, 0)));
}

TEST_F(LockonHintTest, APilotWhoHasRolledIsNotHintedAgain) {
  StartSortie(Lang::Us);
  WaitForChaseAndIdleBalloon();
  Game::Player* ship = Game::Manager::Instance()->Player();
  ASSERT_NE(ship, nullptr);
  ship->StartRolling(1);
  StepSeconds(2.0);
  ASSERT_GT(ship->RollCount(), 0);
  ASSERT_FALSE(mView->TutorialText()->IsBusy());
  EXPECT_FALSE(mView->ShowLockonTutorial(Around(100, 0)));
}

TEST_F(LockonHintTest, OnlyEnemiesNearAndAheadOfTheShipAreHinted) {
  StartSortie(Lang::Us);
  WaitForChaseAndIdleBalloon();
  struct Case {
    const char* name;
    float distance;
    float degrees;
  };
  // cos(45.57) = 0.7; the cone's edge lies between 45 and 46 degrees.
  const Case refused[] = {{"beyond 300", 301, 0},       {"cone edge right", 100, 46},
                          {"cone edge left", 100, -46}, {"abeam", 50, 90},
                          {"behind", 100, 180},         {"on the ship", 0, 0}};
  for (const Case& c : refused) {
    EXPECT_FALSE(mView->ShowLockonTutorial(Around(c.distance, c.degrees))) << c.name;
  }
  EXPECT_FALSE(mView->TutorialText()->IsBusy());

  EXPECT_TRUE(mView->ShowLockonTutorial(Around(299, 45)));
  Step();
  ASSERT_TRUE(mView->TutorialText()->IsBusy());
  const App::UI::TutorialText::Arg& arg = mView->TutorialText()->CurrentArg();
  EXPECT_EQ(arg.text, "#ope_lockon");
  EXPECT_EQ(arg.voice_key, "ope_lockon");
  EXPECT_FLOAT_EQ(arg.release_time, 2.0f);
  EXPECT_FLOAT_EQ(arg.repeat_interval, 10.0f);
  EXPECT_EQ(arg.repeat_count, 10);
  EXPECT_TRUE(arg.is_skipable);
  EXPECT_EQ(mView->TutorialText()->mText->Text(), "Roll to lock on!");
}

TEST_F(LockonHintTest, ArrowPointsAtTheRollButtonOnTheEnemysSide) {
  StartSortie(Lang::Us);
  struct Case {
    float degrees;
    View::ButtonType button;
  };
  const Case cases[] = {{-30, View::ButtonType::RollL}, {30, View::ButtonType::RollR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    WaitForChaseAndIdleBalloon();
    ASSERT_TRUE(mView->ShowLockonTutorial(Around(150, c.degrees)));
    Step();
    App::UI::TutorialText* balloon = mView->TutorialText();
    EXPECT_EQ(balloon->CurrentArg().arrow_t.Get(), Roll(c.button));
    // The arrow stands on that button, on screen.
    ASSERT_NE(balloon->mArrowRoot, nullptr);
    EXPECT_TRUE(balloon->mArrowRoot->GetGameObject()->ActiveInHierarchy());
    const auto* arrow = static_cast<const Engine::RectTransform*>(balloon->mArrowRoot.Get());
    const auto* button = static_cast<const Engine::RectTransform*>(Roll(c.button));
    const Engine::Vector2 at = arrow->ScreenRect().Center();
    const Engine::Vector2 want = button->ScreenRect().Center();
    EXPECT_NEAR(at.x, want.x, 1.0f);
    EXPECT_NEAR(at.y, want.y, 1.0f);
    // Released after its 2 s.
    StepSeconds(2.5);
    EXPECT_FALSE(balloon->IsBusy());
  }
}

TEST_F(LockonHintTest, ATapOnTheBalloonReleasesIt) {
  StartSortie(Lang::Us);
  WaitForChaseAndIdleBalloon();
  ASSERT_TRUE(mView->ShowLockonTutorial(Around(100, 0)));
  Step();
  App::UI::TutorialText* balloon = mView->TutorialText();
  ASSERT_TRUE(balloon->IsBusy());
  ASSERT_NE(balloon->mMask, nullptr);
  ASSERT_TRUE(balloon->mMask->GetGameObject()->ActiveInHierarchy());
  balloon->mMask->Invoke();
  StepSeconds(0.5);
  EXPECT_FALSE(balloon->IsBusy());
  // The next enemy within 10 s is refused by the repeat rule, quietly.
  EXPECT_TRUE(mView->ShowLockonTutorial(Around(100, 0)));
  Step();
  EXPECT_FALSE(balloon->IsBusy());
}

struct ScreenCase {
  int width;
  int height;
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height;
}

class HudLayoutTest : public SortieViewTest, public testing::WithParamInterface<ScreenCase> {
 protected:
  struct Panel {
    const char* name;
    Engine::Rect rect;
  };
  // Every panel of the HUD, where the layout puts it on the present screen.
  std::vector<Panel> Panels() const {
    std::vector<Panel> panels = {
        {"gauge", RectOf(mView->HpGauge()->GetTransform())},
        {"homing", RectOf(mView->BulletIconRoot())},
        {"card", RectOf(mView->GetStageStart()->mTitleRoot->GetTransform())},
        {"balloon", RectOf(mView->TutorialRoot())},
        {"radio", RectOf(mView->SubtitleRoot())},
        {"counter", RectOf(mView->mTargetCountRoot.Get())},
        {"minimap", RectOf(mView->MinimapSlot())},
        {"pad", RectOf(mView->mVPad->GetTransform())},
    };
    // The four manoeuvre buttons as one cluster: their corners overlap diagonally.
    Engine::Rect buttons = RectOf(mView->PressIcon(View::ButtonType::RollL)->GetTransform());
    for (int i = 1; i < View::kButtonCount; ++i) {
      const Engine::Rect r =
          RectOf(mView->PressIcon(static_cast<View::ButtonType>(i))->GetTransform());
      buttons = Engine::Rect::MinMaxRect(std::min(buttons.x, r.x), std::min(buttons.y, r.y),
                                         std::max(buttons.XMax(), r.XMax()),
                                         std::max(buttons.YMax(), r.YMax()));
    }
    panels.push_back({"buttons", buttons});
    return panels;
  }
};

// On every screen shape the HUD leaves the centre of the view (where the chase holds the ship and
// the targets ahead come into view) to the course, keeps its panels on the screen and apart, and
// a landscape screen also keeps the whole lane above the ship clear up to the top bar.
TEST_P(HudLayoutTest, PanelsLeaveTheCentreOfTheViewClear) {
  const ScreenCase screen = GetParam();
  Engine::Screen::SetSize(screen.width, screen.height);
  StartSortie(Lang::Us);
  // The chase has taken over from the opening shot.
  Game::Stage::Camera* chase = Game::Manager::Instance()->StageMng->Camera();
  ASSERT_TRUE(StepUntil([chase] { return chase->IsControlable(); }, 600));
  Step();
  const float w = static_cast<float>(screen.width);
  const float h = static_cast<float>(screen.height);
  const bool landscape = screen.width > screen.height;

  const Engine::Rect bar = RectOf(mView->GetTopScore()->GetTransform());
  EXPECT_NEAR(bar.width, w, 1);
  EXPECT_NEAR(bar.YMax(), h, 1);
  const Engine::Rect centre = Engine::Rect::MinMaxRect(0.3f * w, 0.425f * h, 0.7f * w, 0.575f * h);
  const Engine::Rect lane = Engine::Rect::MinMaxRect(0.3f * w, 0.2f * h, 0.7f * w, bar.y);
  const Engine::Vector3 ship = mView->Camera()->WorldToScreenPoint(
      Game::Manager::Instance()->Player()->GetTransform()->Position());
  EXPECT_TRUE(centre.Contains({ship.x, ship.y})) << ship.x << "," << ship.y;
  EXPECT_TRUE(mView->SafeFrame().Contains({ship.x, ship.y}));

  const std::vector<Panel> panels = Panels();
  for (size_t i = 0; i < panels.size(); ++i) {
    const Panel& panel = panels[i];
    SCOPED_TRACE(panel.name);
    const Engine::Rect& r = panel.rect;
    EXPECT_GT(r.width, 0);
    EXPECT_TRUE(r.x >= -1 && r.y >= -1 && r.XMax() <= w + 1 && r.YMax() <= h + 1);
    EXPECT_FALSE(r.Overlaps(bar));
    EXPECT_FALSE(r.Overlaps(centre));
    if (landscape) {
      EXPECT_FALSE(r.Overlaps(lane));
    }
    for (size_t j = i + 1; j < panels.size(); ++j) {
      EXPECT_FALSE(r.Overlaps(panels[j].rect)) << panels[j].name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, HudLayoutTest,
                         testing::Values(ScreenCase{540, 960}, ScreenCase{1080, 2400},
                                         ScreenCase{960, 540}, ScreenCase{1024, 768},
                                         ScreenCase{2400, 1080}));

// Turning the screen lays the HUD out again, and turning it back restores the portrait column.
TEST_F(SortieViewTest, TurningTheScreenLaysTheHudOutAgain) {
  StartSortie(Lang::Us);
  Step();
  const Engine::Rect portrait_balloon = RectOf(mView->TutorialRoot());
  const Engine::Rect portrait_buttons =
      RectOf(mView->PressIcon(View::ButtonType::RollL)->GetTransform());
  const Engine::Vector2 portrait_drag = mView->mVPad->mTouch->RectMax();

  Engine::Screen::SetSize(960, 540);
  Step();
  const Engine::Rect balloon = RectOf(mView->TutorialRoot());
  EXPECT_LT(balloon.XMax(), 0.3f * 960);
  EXPECT_GT(RectOf(mView->PressIcon(View::ButtonType::RollL)->GetTransform()).x, 0.7f * 960);
  // Drags steer from the left edge to the buttons: the canvas is 960 / 540 * 960 units wide.
  const float half_width = 960.0f / 540 * 960 / 2;
  EXPECT_LT(mView->mVPad->mTouch->RectMin().x, -half_width + 1);
  EXPECT_GT(mView->mVPad->mTouch->RectMax().x, half_width * 0.5f);

  Engine::Screen::SetSize(540, 960);
  Step();
  const Engine::Rect back = RectOf(mView->TutorialRoot());
  EXPECT_NEAR(back.x, portrait_balloon.x, 0.01f);
  EXPECT_NEAR(back.y, portrait_balloon.y, 0.01f);
  EXPECT_NEAR(back.width, portrait_balloon.width, 0.01f);
  EXPECT_NEAR(RectOf(mView->PressIcon(View::ButtonType::RollL)->GetTransform()).x,
              portrait_buttons.x, 0.01f);
  EXPECT_EQ(mView->mVPad->mTouch->RectMax(), portrait_drag);
}

class HudScreenshotTest : public SortieViewTest, public testing::WithParamInterface<Lang> {};

TEST_P(HudScreenshotTest, HudIsDrawnWhereItsLayoutPutsIt) {
  if (!StartRenderer()) {
    GTEST_SKIP() << "no headless EGL";
  }
  const Lang lang = GetParam();
  const std::string tag = lang == Lang::Jp ? "jp" : "us";
  StartSortie(lang);
  mView->UpdateTargetCount(2, 6);
  StepSeconds(0.9);  // the mission title is being typed
  const Engine::Texture title = Frame(tag + "_title");
  StepSeconds(1.5);
  Frame(tag + "_title_done");
  StepSeconds(3.5);  // the title has gone
  ASSERT_FALSE(mView->GetStageStart()->IsShowing());
  mView->ShowHp(0.65f * Game::Manager::Instance()->Player()->mHpMax.Value());
  StepSeconds(1.0);
  const Engine::Texture frame = Frame(tag + "_play");

  // The top bar: deep navy behind the numbers, white digits in it.
  const Engine::Transform* bar = mView->GetTopScore()->GetTransform();
  const Engine::Rect bar_rect = RectOf(bar);
  EXPECT_NEAR(bar_rect.YMax(), 960, 1);
  EXPECT_NEAR(bar_rect.width, 540, 1);
  const Engine::Color32 band =
      frame.GetPixel(static_cast<int>(bar_rect.x + 110), static_cast<int>(bar_rect.YMax() - 6));
  EXPECT_LT(band.r, 60);
  EXPECT_LT(band.g, 70);
  EXPECT_GT(band.b, band.r);
  EXPECT_GT(BrightPixels(frame, RectOf(mView->GetTopScore()->mTextCountup->GetTransform())), 80);
  EXPECT_GT(BrightPixels(frame, RectOf(mView->GetTopScore()->mScore1p->GetTransform())), 20);
  EXPECT_GT(BrightPixels(frame, RectOf(mView->TargetCountText()->GetTransform())), 80);

  // The shield gauge at 65 %: lit on its left, dark past the fill.
  const Engine::Rect gauge = RectOf(mView->HpGauge()->GetTransform());
  const Engine::Rect left{gauge.x + 6, gauge.y + 6, gauge.width * 0.5f, gauge.height - 12};
  const Engine::Rect right{gauge.x + gauge.width * 0.8f, gauge.y + 6, gauge.width * 0.15f,
                           gauge.height - 12};
  EXPECT_GT(BluePixels(frame, left), static_cast<int>(left.width * left.height * 0.8f));
  EXPECT_EQ(BluePixels(frame, right), 0);

  // Four round buttons on the lower right, the pad on the lower left.
  for (int i = 0; i < View::kButtonCount; ++i) {
    const Engine::Rect r =
        RectOf(mView->PressIcon(static_cast<View::ButtonType>(i))->GetTransform());
    EXPECT_GT(r.x, 270) << i;
    EXPECT_LT(r.YMax(), 300) << i;
    EXPECT_GT(CyanPixels(frame, r), 150) << i;    // the rim
    EXPECT_GT(BrightPixels(frame, r), 150) << i;  // the white icon
  }
  const Engine::Rect pad = RectOf(mView->mVPad->GetTransform());
  EXPECT_LT(pad.XMax(), 270);
  EXPECT_GT(CyanPixels(frame, pad), 300);

  // The minimap under the target counter, with the own ship's mark in the
  // middle.
  const Engine::Rect map = RectOf(mView->MinimapSlot());
  EXPECT_GT(map.x, 360);
  const Engine::Rect counter = RectOf(mView->TargetCountText()->GetTransform());
  EXPECT_LT(map.YMax(), counter.y);
  EXPECT_GT(map.YMax(), counter.y - 30);
  const Engine::Rect centre{map.x + map.width * 0.5f - 8, map.y + map.height * 0.5f - 8, 16, 16};
  EXPECT_GT(BrightPixels(frame, centre), 30);

  // The mission title was there while typing and has gone.
  const Engine::Rect title_rect = RectOf(mView->GetStageStart()->mMission->GetTransform());
  EXPECT_GT(CyanPixels(title, title_rect), 100);

  // While the clock runs, the opening card and the operator's balloon leave the minimap, the
  // target counter and the shield gauge uncovered, and both stay above the ship (and the ground
  // targets passing under it) and off the buttons.
  const Engine::Rect card = RectOf(mView->GetStageStart()->mTitleRoot->GetTransform());
  const Engine::Rect balloon = RectOf(mView->TutorialRoot());
  const Engine::Vector3 ship = mView->Camera()->WorldToScreenPoint(
      Game::Manager::Instance()->Player()->GetTransform()->Position());
  ASSERT_TRUE(mView->SafeFrame().Contains({ship.x, ship.y}));
  for (const auto& [name, box] : {std::pair{"card", card}, std::pair{"balloon", balloon}}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(box.Overlaps(map));
    EXPECT_FALSE(box.Overlaps(counter));
    EXPECT_FALSE(box.Overlaps(gauge));
    EXPECT_GT(box.y, ship.y + 40);
    for (int i = 0; i < View::kButtonCount; ++i) {
      EXPECT_FALSE(
          box.Overlaps(RectOf(mView->PressIcon(static_cast<View::ButtonType>(i))->GetTransform())));
    }
  }
  EXPECT_FALSE(card.Overlaps(balloon));

  // The gate is announced: the goal arrow and its guide line; then the
  // game-over banner over everything.
  Game::Stage::Tube::Current()->Preopen();
  mView->FlyText()->Setup("#flytext_gameover", 3.0f, "", true).Forget();
  StepSeconds(0.5);
  const Engine::Texture banner = Frame(tag + "_gate");
  EXPECT_GT(BrightPixels(banner, RectOf(mView->FlyText()->mText->GetTransform())), 300);
}

INSTANTIATE_TEST_SUITE_P(Languages, HudScreenshotTest, testing::Values(Lang::Us, Lang::Jp),
                         [](const testing::TestParamInfo<Lang>& info) {
                           return info.param == Lang::Jp ? std::string("Jp") : std::string("Us");
                         });

}  // namespace
