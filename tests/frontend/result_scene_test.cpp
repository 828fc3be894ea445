/*
 * Takes a real sortie to its end and checks the screens that follow: the result screen over the
 * in-game scene, the wait and the fly-by measured in game time, and then the debriefing. The
 * fixture loads the mission and steps frames until the camera can be controlled; a test then
 * clears the mission, or loses the ship first, and steps on. Outcomes are read from the scene
 * layer, the camera, the tube and the analytics events. Those events go to a temporary file, which
 * has to be set before the mission starts so that the tests can parse it back.
 */
#include "frontend/result/result_scene.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/manager.h"
#include "core/time_scale.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "frontend/common/front_widgets.h"
#include "frontend/debriefing/debriefing_scene.h"
#include "input/vpad.h"
#include "mission/game_manager.h"
#include "mission/game_scene.h"
#include "mission/game_view.h"
#include "online/analytics.h"
#include "resources/text_manager.h"
#include "scene/scene_manager.h"
#include "stage/stage.h"
#include "stage/stage_camera.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"
#include "support/app_fixture.h"
#include "ui/text_widgets.h"
#include "ui/tutorial_text.h"

namespace {

namespace fs = std::filesystem;
using Layer = App::Scene::Layer;

// A sortie of mission 1 in chase mode, cleared on demand.
class ResultSceneTest : public Testing::AppFixture {
 protected:
  // The stage id and level are chosen before the scene change. View, stage camera and tube are
  // fetched only after WaitIdle, because they belong to the loaded mission, and each is checked
  // here so that the tests can use the raw pointers without asking again.
  void SetUp() override {
    AppFixture::SetUp();
    Engine::Screen::SetSize(540, 960);
    App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Us);
    mSink = fs::temp_directory_path() /
            ("wt_result_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl");
    // A rerun can get the same name, and lines left from it would be counted by Events(), so the
    // test starts with no file.
    fs::remove(mSink);
    Analytics::SetSinkFile(mSink);

    mManager = Game::Manager::Create();
    ASSERT_NE(mManager, nullptr);
    mManager->Stats().SetStageId(1);
    mManager->Stats().StageLevel = 1;
    Scenes()->Change<Game::Scene>(Layer::Scenes);
    ASSERT_TRUE(WaitIdle());
    mView = mManager->GameView.Get();
    ASSERT_NE(mView, nullptr);
    mCamera = mManager->StageMng->GetStage()->Camera();
    ASSERT_NE(mCamera, nullptr);
    mTube = Game::Stage::Tube::Current();
    ASSERT_NE(mTube, nullptr);
    // Allows up to 600 frames for the camera to come under control, so that a test begins in
    // normal flight.
    ASSERT_TRUE(StepUntil([this] { return mCamera->IsControlable(); }, 600));
  }
  // The sink is taken off the file before the file is deleted, and the mission goes before the
  // application that the base fixture shuts down.
  void TearDown() override {
    Analytics::SetSinkFile({});
    fs::remove(mSink);
    Game::Manager::Destroy();
    AppFixture::TearDown();
  }

  static App::Scene::Manager* Scenes() { return App::Manager::Instance()->Scene(); }
  // Null when another kind of scene, or none, is on top, so the result doubles as the test for the
  // result screen being there.
  static Scenes::Result::Scene* ResultOnTop() {
    return dynamic_cast<Scenes::Result::Scene*>(Scenes()->GetCurrentScene(Layer::Scenes));
  }
  // Clears the mission and waits for the result screen's sequence to start.
  void Clear() {
    mManager->OnClear();
    ASSERT_TRUE(StepUntil([] { return ResultOnTop() && ResultOnTop()->IsSequenceStarted(); }, 60));
  }
  // Reads the file from its start on each call, so the list covers the test so far. Parsing runs
  // without exceptions: a broken or half-written line becomes a discarded value, which is not an
  // object and is skipped.
  std::vector<nlohmann::json> Events(const std::string& name) const {
    std::vector<nlohmann::json> out;
    std::ifstream in(mSink);
    for (std::string line; std::getline(in, line);) {
      nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
      if (event.is_object() && event.value("name", "") == name) {
        out.push_back(event);
      }
    }
    return out;
  }

  Game::Manager* mManager = nullptr;
  Game::View* mView = nullptr;
  Game::Stage::Camera* mCamera = nullptr;
  Game::Stage::Tube* mTube = nullptr;
  fs::path mSink;
};

TEST_F(ResultSceneTest, ClearDuringTheSortieAddsTheResultOverTheHiddenHud) {
  ASSERT_TRUE(mView->UiRoot()->GetGameObject()->ActiveInHierarchy());
  // Taken before the clear, since frames pass until the result screen starts; the tolerance of 1.0
  // below absorbs that time.
  const float remaining = mManager->Stats().Time();
  Clear();
  EXPECT_EQ(mManager->CurrentState(), Game::Manager::State::Clear);
  Scenes::Result::Scene* result = ResultOnTop();
  ASSERT_NE(result, nullptr);
  // Added over the in-game screen, which stays below it.
  const auto& stack = Scenes()->LayerNode(Layer::Scenes)->Children();
  // Guards the unsigned size() - 2 below, which would wrap round on a shorter list. With two
  // entries, index 0 is the sortie and index 1 the result.
  ASSERT_GE(stack.size(), 2u);
  EXPECT_NE(stack[stack.size() - 2]->GetGameObject()->GetComponent<Game::Scene>(), nullptr);
  EXPECT_FALSE(mView->UiRoot()->GetGameObject()->ActiveInHierarchy());
  // The fly text stays active while the HUD root is off, so it must not be moved under that root.
  EXPECT_TRUE(mView->FlyText()->GetGameObject()->ActiveInHierarchy());
  ASSERT_NE(result->GetView(), nullptr);
  EXPECT_EQ(result->GetView()->GetGameObject()->GetComponentInChildren<App::UI::TextBase>()->Text(),
            "MISSION COMPLETE");

  const auto starts = Events("game_result_start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].value("parameter", ""), "time");
  EXPECT_NEAR(starts[0].value("value", 0.0), remaining, 1.0);
  EXPECT_TRUE(Events("game_result_end").empty());

  // A second clear, or one after the mission ended, adds nothing.
  mManager->OnClear();
  Step(3);
  EXPECT_EQ(Scenes()->LayerNode(Layer::Scenes)->ChildCount(), static_cast<int>(stack.size()));
}

// The loss comes first, so the clear that follows must be ignored. The ten frames give a wrongly
// added result screen time to show up.
TEST_F(ResultSceneTest, NoResultAfterTheShipWasLost) {
  mManager->OnDead(0, false);
  mManager->OnClear();
  Step(10);
  EXPECT_EQ(ResultOnTop(), nullptr);
  EXPECT_TRUE(Events("game_result_start").empty());
}

// The bounds lie 0.1 s on either side of 3 / scale: 3.0 s at scale 1, 6.0 s at scale 0.5.
struct WaitCase {
  float scale;
  double before;  // unscaled seconds after the clear: still waiting
  double after;   // the tube's result and the fly-by have started
};

class ResultWaitTest : public ResultSceneTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(ResultWaitTest, FlyByStartsAfterThreeSecondsOfGameTime) {
  const WaitCase c = GetParam();
  // Set before the clear, so that the whole wait runs at this scale.
  App::Manager::Instance()->TimeScale()->Set(App::TimeScale::Type::Command, c.scale);
  // The tube is put through its states by direct calls, in the order a flight would bring them, so
  // that the clear finds it in the core.
  mTube->Preopen();
  mTube->Open();
  mTube->IntoTube();
  mTube->IntoCore();
  Clear();
  // One frame is held back as a margin for the frame in which the sequence started. For the first
  // case the checks fall at 2.9 s and 3.1 s, each less one frame.
  StepSeconds(c.before - kFrame);
  EXPECT_TRUE(mTube->IsCore());
  EXPECT_FALSE(mCamera->IsResult());
  EXPECT_TRUE(mView->mVPad->mVisibleRoot->ActiveSelf());
  StepSeconds(c.after - c.before);
  EXPECT_TRUE(mTube->IsResult());
  EXPECT_TRUE(mCamera->IsResult());
  EXPECT_FALSE(mView->mVPad->mVisibleRoot->ActiveSelf());  // the tube's result hid the pad
  App::Manager::Instance()->TimeScale()->Reset(App::TimeScale::Type::Command);
}

// At half speed the same 3 s of game time take 6 s.
INSTANTIATE_TEST_SUITE_P(TimeScales, ResultWaitTest,
                         testing::Values(WaitCase{1.0f, 2.9, 3.1}, WaitCase{0.5f, 5.9, 6.1}),
                         [](const testing::TestParamInfo<WaitCase>& info) {
                           return info.param.scale == 1.0f ? std::string("Normal")
                                                           : std::string("Half");
                         });

TEST_F(ResultSceneTest, ClosesOnlyAfterTheFlyByEndsThenTheDebriefingFollows) {
  Clear();
  ASSERT_TRUE(StepUntil([this] { return mCamera->IsResult(); }, 400));
  // A frozen game clock holds the fly-by as long as it likes.
  App::Manager::Instance()->TimeScale()->Set(App::TimeScale::Type::Command, 0);
  // These ten seconds are unscaled. They far exceed the wait for the fly-by, so a screen timed by
  // the real clock would have closed.
  StepSeconds(10);
  EXPECT_TRUE(mCamera->IsResult());
  EXPECT_NE(ResultOnTop(), nullptr);
  EXPECT_TRUE(Events("game_result_end").empty());
  App::Manager::Instance()->TimeScale()->Reset(App::TimeScale::Type::Command);

  // Every frame of the fly-by keeps the screen; it leaves right after.
  int frames_after_fly_by = -1;
  ASSERT_TRUE(StepUntil(
      [&] {
        if (mCamera->IsResult()) {
          EXPECT_NE(ResultOnTop(), nullptr);
        } else {
          // Counting starts at -1, so the first check without the fly-by gives 0. A final value of
          // 0 means the screen was already gone at that check; -1 would mean it left while the
          // fly-by still ran.
          ++frames_after_fly_by;
        }
        return ResultOnTop() == nullptr;
      },
      600));
  EXPECT_GE(frames_after_fly_by, 0);
  EXPECT_LT(frames_after_fly_by, 60);
  EXPECT_EQ(Events("game_result_end").size(), 1u);

  // The in-game screen then adds the debriefing over itself; the mission's world stays.
  ASSERT_TRUE(StepUntil(
      [] {
        return dynamic_cast<Scenes::DeBriefing::Scene*>(Scenes()->GetCurrentScene(Layer::Scenes)) &&
               !Scenes()->IsBusy();
      },
      600));
  // The manager has to outlive the result screen, since the debriefing is shown over the same
  // mission.
  EXPECT_NE(Game::Manager::Instance(), nullptr);
}

// The debriefing shows over the ended sortie's view: its hint gets a balloon of its own in its
// place, and the in-game balloon (a band laid out for the flight's screen) stays where it was.
TEST_F(ResultSceneTest, TheDebriefingsHintHasABalloonOfItsOwn) {
  Clear();
  ASSERT_TRUE(StepUntil(
      [] {
        return dynamic_cast<Scenes::DeBriefing::Scene*>(Scenes()->GetCurrentScene(Layer::Scenes)) &&
               !Scenes()->IsBusy();
      },
      2000));
  App::UI::TutorialText* in_game = mView->TutorialText();
  ASSERT_NE(in_game, nullptr);
  // Remembered before the hint is requested, to show afterwards that the in-game balloon was not
  // moved to the debriefing.
  Engine::Transform* in_game_parent = in_game->GetTransform()->Parent();
  auto* debriefing =
      dynamic_cast<Scenes::DeBriefing::Scene*>(Scenes()->GetCurrentScene(Layer::Scenes));
  Engine::Transform* place = debriefing->GetView()->mTutorialRoot.Get();
  Scenes::Common::TalkOperator("good", place, nullptr);
  App::UI::TutorialText* shown = nullptr;
  ASSERT_TRUE(StepUntil(
      [&] {
        for (auto* balloon :
             place->GetGameObject()->GetComponentsInChildren<App::UI::TutorialText>(true)) {
          // The balloon is recognised by its text and searched for only below the debriefing's own
          // place, so the in-game one cannot be found by mistake unless it was moved there.
          if (balloon->CurrentArg().text.find("good") != std::string::npos) {
            shown = balloon;
          }
        }
        return shown != nullptr;
      },
      120));
  EXPECT_NE(shown, in_game);
  EXPECT_EQ(in_game->GetTransform()->Parent(), in_game_parent);
  // Two frames for the layout to settle before the text area is measured against the 540 by 960
  // screen.
  Step(2);
  const Engine::Rect rect =
      Engine::UiSystem::ScreenRect(*dynamic_cast<Engine::RectTransform*>(shown->mTextRoot.Get()));
  EXPECT_GT(rect.width, 300);
  EXPECT_GT(rect.height, 60);
}

}  // namespace
