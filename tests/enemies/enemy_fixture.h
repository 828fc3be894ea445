/*
 * Puts enemies into a live mission whose course and ship are built in code, not loaded from
 * assets. MakeMission registers those templates, sets up the stage and stores pointers to the
 * tube, enemy manager and player. A test must call it before Spawn, SpawnAs or MovePlayer, which
 * rely on those objects. Analytics go to a file from SetUp to TearDown, and AnalyticsValues reads
 * it back.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/layers.h"
#include "core/manager.h"
#include "enemies/enemy_base.h"
#include "enemies/enemy_core.h"
#include "enemies/enemy_fighters.h"
#include "enemies/enemy_ground.h"
#include "enemies/enemy_manager.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "mission/game_manager.h"
#include "mission/game_view.h"
#include "online/analytics.h"
#include "scene/scene_manager.h"
#include "ships/player.h"
#include "ships/ship_fixture.h"
#include "stage/stage.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"

namespace Testing {

// The application with a mission: game manager, stage manager (optionally the in-game view's),
// a bare course with a tube and an enemy manager, and the user's ship. Analytics go to a file
// the test reads.
class EnemyFixture : public ShipAppFixture {
 protected:
  // These numbers form the template addresses and are passed to the stage manager again, so both
  // uses must agree or the templates are not found.
  static constexpr int kMission = 97;
  static constexpr int kShip = 97;

  void SetUp() override {
    ShipAppFixture::SetUp();
    // The process id and test name keep parallel runs and successive tests apart. A leftover file
    // is removed because its old lines would be read as events of this test.
    mSink = std::filesystem::temp_directory_path() /
            ("wt_enemies_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl");
    std::filesystem::remove(mSink);
    Analytics::SetSinkFile(mSink);
  }

  void TearDown() override {
    // The sink is moved off the file before the file is deleted, so the teardown that follows does
    // not write to it.
    Analytics::SetSinkFile({});
    std::filesystem::remove(mSink);
    ShipAppFixture::TearDown();
  }

  // Returns void because the ASSERT macros need it. A failed assert leaves just this method, so
  // the test body goes on and may find some pointers still null.
  void MakeMission(bool with_view = false) {
    // The boot's title screen ends any mission it finds; let it open first.
    Step();
    auto* scenes = App::Manager::Instance()->Scene();
    ASSERT_TRUE(StepUntil([scenes] { return !scenes->IsBusy() && !scenes->IsBackPending(); }, 600));

    auto& store = Engine::AssetStore::Instance();
    // Registration has to come before the stage manager's Setup, which asks for these addresses.
    // The lambda links the enemy manager and tube to the stage by hand, as a prefab would.
    store.RegisterTemplate(Game::Stage::Manager::CourseAddress(kMission, 1),
                           [](Engine::Transform* parent) {
                             auto* go = Engine::GameObject::Create("Course", parent);
                             auto* stage = go->AddComponent<Game::Stage::Stage>();
                             stage->mEnemyManager = go->AddComponent<Game::EnemyManager>();
                             auto* tube = Engine::GameObject::Create("Tube", go->GetTransform());
                             stage->mTube = tube->AddComponent<Game::Stage::Tube>();
                             return go;
                           });
    store.RegisterTemplate(Game::Stage::Manager::ShipAddress(kShip), [](Engine::Transform* parent) {
      auto* go = Engine::GameObject::Create("Ship", parent);
      go->SetLayer(Game::Layer::kPlayer);
      // A kinematic body is not pushed by forces or collisions, so the ship stays where a test
      // puts it.
      go->AddComponent<Engine::Rigidbody>()->SetIsKinematic(true);
      go->AddComponent<Engine::SphereCollider>()->SetRadius(1.4f);
      go->AddComponent<Game::Player>();
      return go;
    });

    auto* go = Engine::GameObject::Create("Game");
    mGame = go->AddComponent<Game::Manager>();
    // The stage manager has two sources: the in-game view provides it on the game manager, or a
    // bare one is added and linked here. The code below treats both alike.
    if (with_view) {
      mView = Game::View::Create(Engine::GameObject::Create("Screen")->GetTransform());
      ASSERT_NE(mView, nullptr);
      mView->Setup();
      mStageMng = mGame->StageMng.Get();
    } else {
      mStageMng = go->AddComponent<Game::Stage::Manager>();
      mGame->StageMng = mStageMng;
    }
    ASSERT_NE(mStageMng, nullptr);
    // The override must be set before Setup, which creates the ship.
    mStageMng->mShipOverride = kShip;
    mStageMng->Setup(kMission, 1);
    // Read after Setup, because the tube and enemy manager come into being with the course.
    mTube = Game::Stage::Tube::Current();
    mEnemies = Game::EnemyManager::Current();
    mPlayer = mStageMng->Player();
    ASSERT_NE(mTube, nullptr);
    ASSERT_NE(mEnemies, nullptr);
    ASSERT_NE(mPlayer, nullptr);
    mGame->Retry();  // in game, with the ship first in the ship list
    Step();
  }

  // Places the enemy under the game's map root, so MakeMission must have run; mGame is
  // dereferenced without a check.
  Game::EnemyBase* Spawn(const std::string& prefab, Engine::Vector3 pos,
                         Engine::Quaternion rot = Engine::Quaternion::Identity()) {
    return Game::EnemyBase::Create(prefab, mGame->MapRoot(), pos, rot);
  }
  // Gives null when the created enemy is not a T, so a test should assert the result before using
  // it.
  template <class T>
  T* SpawnAs(const std::string& prefab, Engine::Vector3 pos,
             Engine::Quaternion rot = Engine::Quaternion::Identity()) {
    return dynamic_cast<T*>(Spawn(prefab, pos, rot));
  }

  // An ally ghost on the layer "Ally" whose entry in the ally list is `ally_data_id`.
  Game::PlayerBase* MakeAlly(const std::string& ally_data_id) {
    auto* go = Engine::GameObject::Create("Ally");
    go->SetLayer(Game::Layer::kAlly);
    auto* ally = go->AddComponent<Game::PlayerBase>();
    ally->mAllyDataId = ally_data_id;
    return ally;
  }

  void MovePlayer(Engine::Vector3 pos) { mPlayer->GetTransform()->SetPosition(pos); }

  // The "count" values of every analytics event named `name`, in order.
  std::vector<std::string> AnalyticsValues(const std::string& name) const {
    std::vector<std::string> out;
    // Reads the file from its start on each call, so the result covers the whole test so far, not
    // just events since the last call.
    std::ifstream in(mSink);
    std::string line;
    while (std::getline(in, line)) {
      // Parsing with exceptions off turns a broken line into a discarded value, which the next
      // check skips before looking at any field.
      const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_discarded() && j.value("name", "") == name && j.contains("value")) {
        // Strings are returned without their JSON quotes and other types as JSON text, so the
        // number 3 and the string "3" both give "3".
        out.push_back(j["value"].is_string() ? j["value"].get<std::string>() : j["value"].dump());
      }
    }
    return out;
  }

  std::filesystem::path mSink;
  // Stays null unless MakeMission is called with with_view set.
  Game::View* mView = nullptr;
  Game::Player* mPlayer = nullptr;
  Game::EnemyManager* mEnemies = nullptr;
};

}  // namespace Testing
