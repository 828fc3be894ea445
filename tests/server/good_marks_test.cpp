// Two players on one ranking, each with a save store of their own: B flies
// with A's record and marks it good on the debriefing; A's next title lists
// B and A's record counts the mark, once. The ranking is a database file
// both games open, or the ranking server both games speak to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app_root.h"
#include "app_fixture.h"
#include "core/manager.h"
#include "engine/db/db_backends.h"
#include "engine/db/db_client.h"
#include "engine/prefs/pref_store.h"
#include "frontend/debriefing/debriefing_scene.h"
#include "frontend/title/title_scene.h"
#include "mission/game_manager.h"
#include "online/auth.h"
#include "online/ranking.h"
#include "persistence/save_manager.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"
#include "server/store.h"
#include "server_fixture.h"
#include "task_await.h"
#include "ui/button.h"

namespace {

namespace fs = std::filesystem;
using Layer = App::Scene::Layer;

enum class Shared { DatabaseFile, Server };

class GoodMarksTest : public Testing::AppFixture, public ::testing::WithParamInterface<Shared> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      c = c == '/' ? '_' : c;
    }
    mDir = fs::temp_directory_path() / ("wt_good_marks_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(mDir);
    fs::create_directories(mDir);
    if (GetParam() == Shared::Server) {
      ASSERT_NO_FATAL_FAILURE(mServer.Start(ServerUrl()));
    }
    AppFixture::SetUp();
  }
  void TearDown() override {
    Game::Manager::Destroy();
    AppFixture::TearDown();
    mWorld.reset();
    mServer.Stop();
    fs::remove_all(mDir);
  }
  void Configure(App::AppRootOptions& options) override {
    options.prefs = Engine::PrefStore::OpenFile(mDir / mPlayer / "prefs.sqlite");
    if (GetParam() == Shared::Server) {
      options.db = std::make_unique<Engine::Db::HttpBackend>(mServer.Url());
    } else {
      options.db = std::make_unique<Engine::Db::SqliteBackend>(mDir / "ranking.sqlite");
    }
  }
  std::string ServerUrl() const { return "sqlite:" + (mDir / "server.sqlite").string(); }
  // Whether `id` has a mark waiting. Over the server only the owner may read
  // its marks, so the test reads the server's tables as the owner.
  bool MarkWaits(const std::string& id) {
    if (GetParam() == Shared::DatabaseFile) {
      return Exists("GoodList/" + id);
    }
    std::string error;
    auto db = Server::OpenSqlDatabase(ServerUrl(), 1, error);
    return db && !Server::Store(std::move(db)).ReadGood(id, {id}).empty();
  }
  // The game started again with `player`'s save store, signed in.
  void PlayAs(const char* player) {
    App::Manager::Instance()->Save()->Flush();
    mPlayer = player;
    Auth::ResetForTests();
    Restart();
    ASSERT_TRUE(WaitSignedIn());
    ASSERT_FALSE(Auth::IsError());
  }
  Ranking* Service() const { return App::Manager::Instance()->Ranking(); }
  App::Scene::Base::Scene* Top() const {
    return App::Manager::Instance()->Scene()->GetCurrentScene(Layer::Scenes);
  }
  template <class T>
  auto Await(Engine::Task<T> task) {
    return Testing::AwaitTask(*mWorld, std::move(task));
  }
  Engine::Json Stored(const std::string& path) {
    return Await(Service()->Client()->Child(path).GetValue()).Value();
  }
  bool Exists(const std::string& path) {
    return Await(Service()->Client()->Child(path).GetValue()).Exists();
  }
  // The good-mark dialog over the title, once the title has asked the database.
  App::Scene::CommonDialog::Scene* GoodDialog() {
    Testing::StepUntilSettled(*mWorld, [this] {
      return dynamic_cast<App::Scene::CommonDialog::Scene*>(Top()) != nullptr;
    });
    return dynamic_cast<App::Scene::CommonDialog::Scene*>(Top());
  }

  fs::path mDir;
  std::string mPlayer = "a";
  Testing::InProcessServer mServer;
};

TEST_P(GoodMarksTest, BsMarkFromTheDebriefingReachesAsTitleOnce) {
  // A flies first: their record is in the shared ranking.
  ASSERT_TRUE(WaitSignedIn());
  const std::string a_id = Auth::Token();
  ASSERT_FALSE(a_id.empty());
  Await(Service()->MyData()->SetData("Ann", 900, 1, 1, -1, true));
  ASSERT_EQ(Service()->MyData()->id, a_id);

  // B, a second account: A's record is a candidate, flown with and marked good.
  PlayAs("b");
  ASSERT_NE(Auth::Token(), a_id);
  Await(Service()->MyData()->SetData("Bob", 500, 2, 1, -1, true));
  Await(Service()->Get(-1, false));
  Game::Manager* manager = Game::Manager::Create();
  ASSERT_NE(manager, nullptr);
  manager->Stats().SetStageId(1);
  manager->Stats().StageLevel = 1;
  Game::AllyData ally;
  ally.mId = a_id;
  manager->AllyDatas = {ally};
  App::Manager::Instance()->Scene()->Add<Scenes::DeBriefing::Scene>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  auto* debriefing = dynamic_cast<Scenes::DeBriefing::Scene*>(Top());
  ASSERT_NE(debriefing, nullptr);
  ASSERT_EQ(debriefing->GetView()->mAllyViews.size(), 1u);
  Scenes::DeBriefing::AllyView* card = debriefing->GetView()->mAllyViews[0].Get();
  EXPECT_EQ(card->ArgValue().mName, "Ann");
  card->mButton->Invoke();
  card->mButton->Invoke();  // one mark per card
  ASSERT_TRUE(Testing::StepUntilSettled(
      *mWorld, [this, &a_id] { return MarkWaits(a_id); }, 200));
  Game::Manager::Destroy();

  // A's next start: the title lists B, and A's record counts the mark.
  PlayAs("a");
  ASSERT_EQ(Auth::Token(), a_id);
  App::Scene::CommonDialog::Scene* dialog = GoodDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetArg()->mDescText, Scenes::Title::Scene::GoodListText({"Bob"}));
  ASSERT_TRUE(Testing::StepUntilSettled(*mWorld, [this] { return !Service()->IsBusy(); }));
  EXPECT_EQ(Service()->MyData()->good, 1);
  EXPECT_EQ(Stored("ranking0/" + a_id + "/good"), 1);
  EXPECT_FALSE(Exists("GoodList/" + a_id));
  dialog->OnClick(0);
  ASSERT_TRUE(WaitIdle());

  // Collected once: the start after that finds no mark and keeps the count.
  PlayAs("a");
  EXPECT_TRUE(Await(Service()->GetGood()).empty());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dynamic_cast<App::Scene::CommonDialog::Scene*>(Top()), nullptr);
  EXPECT_EQ(Service()->MyData()->good, 1);
  EXPECT_EQ(Stored("ranking0/" + a_id + "/good"), 1);
}

INSTANTIATE_TEST_SUITE_P(Rankings, GoodMarksTest,
                         ::testing::Values(Shared::DatabaseFile, Shared::Server),
                         [](const auto& info) {
                           return info.param == Shared::Server ? "Server" : "DatabaseFile";
                         });

}  // namespace
