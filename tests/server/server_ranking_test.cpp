// The game's ranking service on the server's listings: records come without their traces, and
// the trace of a record picked to fly is read on its own.
#include <gtest/gtest.h>

#include <random>

#include "app/app_root.h"
#include "app_fixture.h"
#include "core/manager.h"
#include "engine/db/db_backends.h"
#include "mission/game_manager.h"
#include "online/auth.h"
#include "online/ranking.h"
#include "persistence/save_manager.h"
#include "server_fixture.h"
#include "ships/ally.h"
#include "task_await.h"

namespace Testing {
namespace {

class ServerRankingTest : public AppFixture {
 protected:
  void SetUp() override {
    std::random_device random;
    mDir =
        std::filesystem::temp_directory_path() / ("wt_server_ranking_" + std::to_string(random()));
    std::filesystem::create_directories(mDir);
    ASSERT_NO_FATAL_FAILURE(mServer.Start("sqlite:" + (mDir / "ranking.db").string()));

    AppFixture::SetUp();
    mRanking = App::Manager::Instance()->Ranking();
    ASSERT_TRUE(StepUntilSettled(*mWorld, [this] { return mRanking->IsSignedInOnce(); }));
    ASSERT_FALSE(Auth::IsError());
  }
  void TearDown() override {
    AppFixture::TearDown();
    StopServer();
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
  }
  void Configure(App::AppRootOptions& options) override {
    options.db = std::make_unique<Engine::Db::HttpBackend>(mServer.Url());
    options.first_scene.clear();
  }
  void StopServer() { mServer.Stop(); }
  // Another player's record, written with an account of its own.
  void StoreOthersRecord(const std::string& name, int score, const std::string& trace) {
    httplib::Client client("127.0.0.1", mServer.Port());
    auto created = client.Post("/v1/accounts", "{}", "application/json");
    ASSERT_TRUE(created && created->status == 201);
    auto issued = client.Post("/v1/token", created->body, "application/json");
    ASSERT_TRUE(issued && issued->status == 200);
    mOtherId = ServerJson::parse(created->body)["uid"];
    const std::string token = ServerJson::parse(issued->body)["token"];
    auto put =
        client.Put("/v1/tree/ranking0/" + mOtherId, {{"Authorization", "Bearer " + token}},
                   ServerFixture::Record(mOtherId, name, score, &trace).dump(), "application/json");
    ASSERT_TRUE(put && put->status == 200) << (put ? put->body : "no answer");
  }
  const Ranking::Data* Listed(const std::string& id) {
    for (const Ranking::Data& d : mRanking->Datas()) {
      if (d.id == id) {
        return &d;
      }
    }
    return nullptr;
  }

  std::filesystem::path mDir;
  InProcessServer mServer;
  Ranking* mRanking = nullptr;
  std::string mOtherId;
};

TEST_F(ServerRankingTest, ListedRecordsComeWithoutTracesAndAPickedOneReadsItsOwn) {
  const std::vector<Game::TraceData> flight = ServerFixture::Flight();
  const std::string others_trace = ServerFixture::Trace(flight);
  StoreOthersRecord("Other", 500, others_trace);
  std::vector<Game::TraceData> own_flight = flight;
  own_flight.resize(6);
  const std::string own_trace = ServerFixture::Trace(own_flight);
  Ranking::Data* my = mRanking->MyData();
  ASSERT_NE(my, nullptr);
  my->trace = own_trace;
  AwaitTask(*mWorld, my->SetData("Me", 300, -1, -1, -1, true));
  ASSERT_FALSE(my->id.empty());

  mRanking->SetDirty(true);
  AwaitTask(*mWorld, mRanking->Get(10, false));
  const Ranking::Data* other = Listed(mOtherId);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->name, "Other");
  EXPECT_TRUE(other->IsTraceLeftOut());
  EXPECT_FLOAT_EQ(other->trace_time.value_or(-1), flight.back().time);
  ASSERT_NE(Listed(my->id), nullptr);
  EXPECT_TRUE(Listed(my->id)->IsTraceLeftOut());
  // The player's own record took the listed one's fields but kept its flight, here and saved.
  EXPECT_EQ(my->trace, own_trace);
  EXPECT_NE(App::Manager::Instance()->Save()->GetString(Ranking::mSaveKey, "").find(own_trace),
            std::string::npos);

  // Picked to fly: the trace is read, and the ally flies the recorded flight.
  const auto& find = Game::Manager::GetRecordFinder();
  ASSERT_TRUE(find);
  ASSERT_TRUE(find(mOtherId));
  EXPECT_TRUE(find(mOtherId)->trace_left_out);
  EXPECT_TRUE(AwaitTask(*mWorld, mRanking->LoadTraces({mOtherId, "nobody"})));
  const auto record = find(mOtherId);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->trace, others_trace);
  std::string error;
  const std::unique_ptr<Game::Tracer> tracer = Game::Ally::LoadTrace(record->trace, &error);
  ASSERT_TRUE(tracer) << error;
  EXPECT_FLOAT_EQ(tracer->TotalTime(), flight.back().time);

  // With the server gone a trace cannot be read: the record stays listed without it.
  StopServer();
  EXPECT_FALSE(AwaitTask(*mWorld, mRanking->LoadTraces({my->id})));
  EXPECT_TRUE(Listed(my->id)->IsTraceLeftOut());
}

}  // namespace
}  // namespace Testing
