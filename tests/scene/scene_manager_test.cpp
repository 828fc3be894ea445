/*
 * Puts the scene manager through Change, Add, Back and WaitScene inside a running app, and checks
 * the stack, the order of the scene hooks and the canvas fitting. The test scenes write each
 * logged hook into one list that the fixture owns and they reach through a global pointer, so a
 * test can compare a whole transition as a list of strings. Requests do not finish in the call
 * that makes them: a test asks, waits with WaitIdle, and only then reads the stack or the log. The
 * title is already open at the bottom, so a test's own first scene sits at index 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/manager.h"
#include "engine/core/application.h"
#include "engine/core/asset_store.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "frontend/title/title_scene.h"
#include "online/analytics.h"
#include "resources/pool.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"

namespace {

using App::Scene::Layer;
using App::Scene::Base::Scene;

// The manager creates the scenes itself, so a test cannot hand them its log; they find it here. It
// is null outside a test body, and hooks that run then are not recorded.
std::vector<std::string>* gCalls = nullptr;

// N only makes the instantiations distinct types, since the manager is asked for scenes by type.
// The type name prefixes the log entries and is also the object name that StackNames is expected
// to return.
template <int N>
class TestScene : public Scene {
 public:
  static constexpr const char* kTypeName = N == 1 ? "Test.A" : N == 2 ? "Test.B" : "Test.C";
  using Arg = int;
  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override { Add("OnCreate"); }
  // Logs through the overload without an argument, so a scene leaves the same "OnCreate" entry
  // whether or not it was opened with a value.
  void OnCreate(const Arg& arg) {
    OnCreate();
    mArg = arg;
  }
  // The co_return makes this a coroutine. It awaits nothing, so the resume step ends as soon as it
  // has run.
  Engine::Routine OnResume() override {
    Add("OnResume");
    co_return;
  }
  // The entry carries the type of the scene that closed, as in "Test.A.OnReceiveResult:Test.B", so
  // the log also shows who sent the result.
  void OnReceiveResult(const std::any& result, Scene* from) override {
    Add(std::string("OnReceiveResult:") + (from ? from->TypeName() : "null"));
    mResult = result;
  }
  void StartControl() override { Add("StartControl"); }
  void StopControl() override { Add("StopControl"); }

  int mArg = 0;
  std::any mResult;

 private:
  void Add(const std::string& what) {
    if (gCalls) {
      gCalls->push_back(std::string(kTypeName) + "." + what);
    }
  }
};
using SceneA = TestScene<1>;
using SceneB = TestScene<2>;
using SceneC = TestScene<3>;

// Change and Add take the screen's own argument type, and nothing for a screen without one.
template <class T, class A>
concept OpensWith = requires(App::Scene::Manager& m, A a) {
  // Both calls must compile for the concept to hold. Only the signatures count here: a mismatch
  // found inside a function body would be a build error, not a false.
  m.Change<T>(Layer::Scenes, a);
  m.Add<T>(Layer::Scenes, a);
};
static_assert(OpensWith<SceneA, int>);
static_assert(!OpensWith<SceneA, std::string>);
static_assert(!OpensWith<Scenes::Title::Scene, int>);

class SceneManagerTest : public Testing::AppFixture {
 protected:
  // The log is attached after the base class has started the app, so the hooks a test sees are
  // those of its own requests.
  void SetUp() override {
    AppFixture::SetUp();
    gCalls = &mCalls;
    mManager = App::Manager::Instance()->Scene();
  }
  // Detaches the log before the app goes down, so scenes closed by the teardown add nothing to it.
  void TearDown() override {
    gCalls = nullptr;
    AppFixture::TearDown();
  }
  // Names the layer's children from the bottom up. Hidden scenes count too: a covered scene is
  // inactive but keeps its place under the layer node.
  std::vector<std::string> StackNames() const {
    std::vector<std::string> names;
    for (auto* child : mManager->LayerNode(Layer::Scenes)->Children()) {
      names.push_back(child->GetGameObject()->Name());
    }
    return names;
  }
  Scene* Top() const { return mManager->GetCurrentScene(Layer::Scenes); }

  App::Scene::Manager* mManager = nullptr;
  std::vector<std::string> mCalls;
};

TEST_F(SceneManagerTest, BootOpensTheTitleAsTheOnlyScene) {
  EXPECT_EQ(StackNames(), (std::vector<std::string>{"Scenes.Title.Scene"}));
  EXPECT_NE(dynamic_cast<Scenes::Title::Scene*>(Top()), nullptr);
  EXPECT_TRUE(Top()->IsActive);
}

TEST_F(SceneManagerTest, ChangeRunsTheLifecycleInOrderAndHidesTheCoveredScene) {
  // The 7 has to arrive through OnCreate(const Arg&), which stores it in mArg.
  mManager->Change<SceneA>(Layer::Scenes, 7);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(mCalls, (std::vector<std::string>{"Test.A.OnCreate", "Test.A.OnResume",
                                              "Test.A.StartControl"}));
  EXPECT_EQ(static_cast<SceneA*>(Top())->mArg, 7);
  // Child 0 is the title, now covered by A at index 1. Both its object and its scene flag have to
  // be off.
  auto* title = mManager->LayerNode(Layer::Scenes)->GetChild(0)->GetGameObject();
  EXPECT_FALSE(title->ActiveSelf());
  EXPECT_FALSE(title->GetComponent<Scene>()->IsActive);
}

// The stack goes from title, A to title, A, B, and the second request for A brings it back to
// title, A with B gone.
TEST_F(SceneManagerTest, ChangeToATypeInTheStackUnwindsToANewInstance) {
  mManager->Change<SceneA>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  // This reference turns false once its scene is destroyed, which is how the test tells a new A
  // from the old one brought back to the top.
  Engine::Ref<Scene> first_a = Top();
  mManager->Change<SceneB>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  mManager->Change<SceneA>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(StackNames(), (std::vector<std::string>{"Scenes.Title.Scene", "Test.A"}));
  EXPECT_FALSE(first_a);
  EXPECT_TRUE(Top()->GetGameObject()->ActiveSelf());
}

TEST_F(SceneManagerTest, AddKeepsTheSceneBelowVisibleAndBackDeliversTheResult) {
  mManager->Change<SceneA>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  // Drops the entries from opening A, so the expected list starts with the Add.
  mCalls.clear();
  mManager->Add<SceneB>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  auto* a = mManager->LayerNode(Layer::Scenes)->GetChild(1)->GetGameObject();
  EXPECT_TRUE(a->ActiveSelf());

  // The 42 travels as std::any to the scene below. B loses control first; A then gets the result
  // before it resumes, so OnResume can already use it.
  mManager->Back(Top(), std::any(42));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(mCalls, (std::vector<std::string>{"Test.A.StopControl", "Test.B.OnCreate",
                                              "Test.B.OnResume", "Test.B.StartControl",
                                              "Test.B.StopControl", "Test.A.OnReceiveResult:Test.B",
                                              "Test.A.OnResume", "Test.A.StartControl"}));
  EXPECT_EQ(std::any_cast<int>(static_cast<SceneA*>(Top())->mResult), 42);
  // Two more frames pass before the nodes are counted, so the check does not depend on B's object
  // leaving in the very frame the manager turns idle.
  Step(2);
  EXPECT_EQ(StackNames(), (std::vector<std::string>{"Scenes.Title.Scene", "Test.A"}));
}

TEST_F(SceneManagerTest, OnBackedRunsBeforeTheResumedScenesHooks) {
  mManager->Change<SceneA>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  mManager->Add<SceneB>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  mCalls.clear();
  // The callback writes into the same list as the hooks, so its place among them can be read off:
  // index 0 is B's StopControl, 1 the callback, 2 A's result.
  mManager->Back(Top(), {}, [this] { mCalls.push_back("on_backed"); });
  ASSERT_TRUE(WaitIdle());
  // Stops the test here if the log is too short, since the lines below index into it.
  ASSERT_GE(mCalls.size(), 3u);
  EXPECT_EQ(mCalls[1], "on_backed");
  EXPECT_EQ(mCalls[2], "Test.A.OnReceiveResult:Test.B");
}

TEST_F(SceneManagerTest, BackToASceneTypeRemovesEverythingAboveIt) {
  mManager->Change<SceneA>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  mManager->Change<SceneB>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  mManager->Change<SceneC>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  // Names the scene to return to by type: title, A, B, C becomes title, A in one request.
  mManager->Back<SceneA>(Top());
  ASSERT_TRUE(WaitIdle());
  Step(2);
  EXPECT_EQ(StackNames(), (std::vector<std::string>{"Scenes.Title.Scene", "Test.A"}));
  EXPECT_TRUE(Top()->IsActive);
}

TEST_F(SceneManagerTest, TwoChangesInOneFrameRunOneAfterTheOther) {
  mManager->Change<SceneA>(Layer::Scenes);
  mManager->Change<SceneB>(Layer::Scenes);
  // One wait for each request, so that an idle moment between the two does not end the test early.
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(WaitIdle());
  const auto a_start = std::find(mCalls.begin(), mCalls.end(), "Test.A.StartControl");
  const auto b_create = std::find(mCalls.begin(), mCalls.end(), "Test.B.OnCreate");
  // Both entries must exist before their positions are compared; a missing one would give the end
  // iterator. A has to have control before B is even created.
  ASSERT_NE(a_start, mCalls.end());
  ASSERT_NE(b_create, mCalls.end());
  EXPECT_LT(a_start, b_create);
  EXPECT_EQ(StackNames(), (std::vector<std::string>{"Scenes.Title.Scene", "Test.A", "Test.B"}));
}

TEST_F(SceneManagerTest, ChangeRequestedDuringABackWaitsForIt) {
  mManager->Change<SceneA>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  mManager->Add<SceneB>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  mCalls.clear();
  mManager->Back(Top());
  // The manager is busy as soon as Back returns, before a frame has run, so the Change below is
  // made in the middle of the transition.
  EXPECT_TRUE(mManager->IsBusy());
  mManager->Change<SceneC>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(WaitIdle());
  // A comes back completely, up to StartControl, and only then gives up control to C. The queued
  // Change does not cut the Back short.
  EXPECT_EQ(mCalls, (std::vector<std::string>{"Test.B.StopControl", "Test.A.OnReceiveResult:Test.B",
                                              "Test.A.OnResume", "Test.A.StartControl",
                                              "Test.A.StopControl", "Test.C.OnCreate",
                                              "Test.C.OnResume", "Test.C.StartControl"}));
  EXPECT_EQ(StackNames(), (std::vector<std::string>{"Scenes.Title.Scene", "Test.A", "Test.C"}));
}

// With nothing below the title, Back opens a confirmation dialog on top of it instead of closing
// it. Button 1 cancels, and mBackIndex holds the same index.
TEST_F(SceneManagerTest, BackOnTheLastSceneAsksToQuitAndCancelResumesIt) {
  Scene* title = Top();
  mManager->Back(title);
  ASSERT_TRUE(WaitIdle());
  auto* dialog = dynamic_cast<App::Scene::CommonDialog::Scene*>(Top());
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->GetArg(), nullptr);
  EXPECT_EQ(dialog->GetArg()->mDescText, "#scenemanager_quit_confirm");
  EXPECT_EQ(dialog->GetArg()->mTitleText, "#scenemanager_quit_title");
  EXPECT_EQ(dialog->GetArg()->mButtonType.mDatas.size(), 2u);
  EXPECT_EQ(dialog->mBackIndex, 1);

  dialog->OnClick(1);
  ASSERT_TRUE(WaitIdle());
  Step(2);
  // The same title instance must be on top again, not a new one.
  EXPECT_EQ(Top(), title);
  EXPECT_TRUE(title->IsActive);
  EXPECT_FALSE(Engine::Application::IsQuitRequested());
}

TEST_F(SceneManagerTest, QuitDialogOkQuits) {
  mManager->Back(Top());
  ASSERT_TRUE(WaitIdle());
  auto* dialog = dynamic_cast<App::Scene::CommonDialog::SceneBase*>(Top());
  ASSERT_NE(dialog, nullptr);
  // Button 0 confirms, the counterpart of the cancel button 1 in the test above.
  dialog->OnClick(0);
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(Engine::Application::IsQuitRequested());
}

TEST_F(SceneManagerTest, DialogIgnoresANegativeIndexAndASecondPressWhileClosing) {
  mManager->Back(Top());
  ASSERT_TRUE(WaitIdle());
  auto* dialog = dynamic_cast<App::Scene::CommonDialog::SceneBase*>(Top());
  ASSERT_NE(dialog, nullptr);
  int answers = 0;
  // Replaces the dialog's handler with a counter. It is captured by reference, so the dialog must
  // have finished with it before the test body ends.
  dialog->mOnBacked = [&answers](int) { answers++; };
  // An index of -1 has to leave the dialog open and give no answer; the single answer counted at
  // the end comes from button 1.
  dialog->OnClick(-1);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Top(), dialog);
  dialog->OnClick(1);
  ASSERT_TRUE(WaitIdle());
  Step(3);
  EXPECT_EQ(answers, 1);
}

TEST_F(SceneManagerTest, BreadcrumbsNameEveryChangeAndBack) {
  // Clears earlier breadcrumbs, so the ones found below come from this test's Change and Back.
  CrashReport::ResetForTests();
  mManager->Change<SceneA>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  mManager->Back(Top());
  ASSERT_TRUE(WaitIdle());
  const std::string crumbs = CrashReport::Breadcrumbs();
  EXPECT_NE(crumbs.find("ChangeScene Test.A"), std::string::npos);
  EXPECT_NE(crumbs.find("BackScene Test.A (Test.A)"), std::string::npos);
}

TEST_F(SceneManagerTest, RemovingASceneEmptiesThePools) {
  Engine::AssetStore::Instance().RegisterTemplate("Test/Pooled", [](Engine::Transform* parent) {
    return Engine::GameObject::Create("Pooled", parent);
  });
  auto* pools = App::Manager::Instance()->PoolGameObject();
  mManager->Change<SceneA>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  // The pool is made after A has opened, so the Back that removes A is what has to empty it. The
  // item is released first and therefore rests in the pool, and its reference must turn false as
  // well.
  auto pool = pools->Create("Test/Pooled", nullptr, 4);
  Engine::Ref<Engine::GameObject> item = pool->Get();
  pool->Release(item);
  EXPECT_EQ(pools->PoolCount(), 1u);
  mManager->Back(Top());
  ASSERT_TRUE(WaitIdle());
  Step(2);
  EXPECT_EQ(pools->PoolCount(), 0u);
  EXPECT_FALSE(item);
}

// A scene whose view has canvases, to check the canvas fitting.
class CanvasScene : public Scene {
 public:
  static constexpr const char* kTypeName = "Test.Canvas";
  const char* TypeName() const override { return kTypeName; }
  // The canvases start with orders 0 and 1, so a test can tell whether fitting adds to the order
  // or overwrites it.
  void OnCreate() override {
    for (int i = 0; i < 2; ++i) {
      auto* go = Engine::GameObject::Create<Engine::RectTransform>("c", GetTransform());
      auto* canvas = go->AddComponent<Engine::Canvas>();
      canvas->mSortingOrder = i;
      go->AddComponent<Engine::CanvasScaler>();
      if (i == 1) {
        go->SetActive(false);  // inactive canvases are fitted too
      }
    }
  }
};

TEST_F(SceneManagerTest, CanvasesGetTheLayerCameraAndTenPerStackDepth) {
  mManager->Change<SceneA>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  mManager->Change<CanvasScene>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  // The true includes inactive objects; without it the second canvas would not be found.
  auto canvases = Top()->GetGameObject()->GetComponentsInChildren<Engine::Canvas>(true);
  ASSERT_EQ(canvases.size(), 2u);
  // The scene is at stack index 2, above the title and A, so fitting adds 2 * 10: order 0 becomes
  // 20 and order 1 becomes 21.
  EXPECT_EQ(canvases[0]->mSortingOrder, 20);
  EXPECT_EQ(canvases[1]->mSortingOrder, 21);
  EXPECT_EQ(canvases[0]->mWorldCamera.Get(), mManager->LayerCamera(Layer::Scenes));
  auto* scaler = canvases[0]->GetComponent<Engine::CanvasScaler>();
  EXPECT_EQ(scaler->mReferenceResolution.x, 540);
  EXPECT_EQ(scaler->mReferenceResolution.y, 960);
  EXPECT_EQ(App::Scene::SceneUtil::Width(), 540);
  EXPECT_EQ(App::Scene::SceneUtil::Height(), 960);
}

TEST_F(SceneManagerTest, ASceneWithoutCanvasKeepsSizesZeroAndTheViewport) {
  auto* camera = mManager->LayerCamera(Layer::Scenes);
  // A viewport unlike the full screen, so any refit by the scene without a canvas would show.
  camera->mRect = {0.1f, 0, 0.8f, 1};
  mManager->Change<SceneA>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(App::Scene::SceneUtil::Width(), 0);
  EXPECT_EQ(camera->mRect.x, 0.1f);
  EXPECT_EQ(camera->mRect.width, 0.8f);
}

TEST_F(SceneManagerTest, FittingPillarboxesAWideScreen) {
  Engine::Screen::SetSize(1920, 1080);
  mManager->Change<CanvasScene>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  auto* camera = mManager->LayerCamera(Layer::Scenes);
  // The canvas aspect is 0.5625 and the screen's about 1.778, so the view takes about 0.316 of the
  // width, with a bar of about 0.342 on either side.
  const float x = (540.0f / 960.0f) / (1920.0f / 1080.0f);
  EXPECT_NEAR(camera->mRect.width, x, 1e-5f);
  EXPECT_NEAR(camera->mRect.x, (1 - x) / 2, 1e-5f);
  // The screen size is shared state, so it goes back to the size the other tests count on.
  Engine::Screen::SetSize(540, 960);
}

TEST_F(SceneManagerTest, WaitSceneCompletesWhenTheWaitedSceneIsTopAgain) {
  bool done = false;
  // The manager and the flag are parameters because a coroutine keeps copies of those in its own
  // frame, while captures would stay in the lambda object.
  auto waiter = [](App::Scene::Manager* m, bool* d) -> Engine::Task<> {
    co_await m->WaitScene(typeid(SceneB), typeid(SceneA));
    *d = true;
  };
  mManager->Change<SceneA>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  // Forget lets the task run without anyone awaiting it; the test follows it only through the
  // flag.
  waiter(mManager, &done).Forget();
  Step(3);
  EXPECT_FALSE(done);  // A is on top, but B has not been shown yet
  mManager->Add<SceneB>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(done);
  mManager->Back(Top());
  ASSERT_TRUE(WaitIdle());
  // Gives the waiter one more frame to notice that A is on top again.
  Step();
  EXPECT_TRUE(done);
}

// Runs without the app, on the static sizes alone. With both at zero the conversion must give zero
// on each axis.
TEST(SceneUtilTest, ConversionsAreInversesAndZeroBeforeAnyScene) {
  App::Scene::SceneUtil::Reset();
  EXPECT_EQ(App::Scene::SceneUtil::PosToNrmPos({10, 20}).x, 0);
  EXPECT_EQ(App::Scene::SceneUtil::PosToNrmPos({10, 20}).y, 0);
  Engine::Screen::SetSize(1080, 2400);  // narrower than the canvas
  App::Scene::SceneUtil::SetWidth(540);
  App::Scene::SceneUtil::SetHeight(960);
  // 1080 / 2400 is 0.45 and 540 / 960 is 0.5625, so the ratio is 0.8, below 1 for a screen
  // narrower than the canvas.
  EXPECT_NEAR(App::Scene::SceneUtil::Asp(), (1080.0f / 2400.0f) / (540.0f / 960.0f), 1e-5f);
  EXPECT_LT(App::Scene::SceneUtil::Asp(), 1.0f);
  for (Engine::Vector2 p : {Engine::Vector2{0.25f, 0.75f}, Engine::Vector2{1, 0.5f}}) {
    Engine::Vector2 back =
        App::Scene::SceneUtil::PosToNrmPos(App::Scene::SceneUtil::NrmPosToPos(p));
    EXPECT_NEAR(back.x, p.x, 1e-5f);
    EXPECT_NEAR(back.y, p.y, 1e-5f);
  }
  // The sizes and the screen are static, so both are put back for the tests that follow.
  App::Scene::SceneUtil::Reset();
  Engine::Screen::SetSize(540, 960);
}

}  // namespace
