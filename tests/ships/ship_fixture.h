#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_root.h"
#include "core/layers.h"
#include "core/manager.h"
#include "debug/command.h"
#include "engine/core/application.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "mission/game_manager.h"
#include "online/analytics.h"
#include "online/remote_config.h"
#include "persistence/save_manager.h"
#include "scene/scene_manager.h"
#include "ships/player.h"
#include "stage/stage.h"
#include "stage/stage_camera.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"
#include "support/world_fixture.h"
#include "ui/u3d/damage_flash.h"
#include "ui/u3d/spline.h"

namespace Testing {

// A ship whose stick the test holds, and which notes its state at the start of every physics
// step (that is, after the previous step).
class TestPlayer : public Game::Player {
 public:
  struct Sample {
    Engine::Vector3 velocity;
    Engine::Vector3 position;
    Engine::Vector3 forward;
    Engine::Vector3 right;
    bool lockon_active = false;
    int roll_sign = 0;
  };

  Engine::Vector3 mStick;
  bool mHasPad = true;
  // Runs at the end of the ship's own death step, before the object goes.
  std::function<void(TestPlayer&)> onAfterDead;
  std::vector<Sample> mSamples;  // mSamples[k]: after k physics steps of this ship

 protected:
  bool HasPad() const override { return mHasPad; }
  Engine::Vector3 PadVec() override { return mStick; }
  void FixedUpdate() override {
    Engine::Transform* t = GetTransform();
    mSamples.push_back({Rigidbody()->Velocity(), t->Position(), t->Forward(), t->Right(),
                        mHomingCollider && mHomingCollider->GetGameObject()->ActiveSelf(),
                        RollSign()});
    Player::FixedUpdate();
  }
  Engine::Task<> OnDead(Game::Base* shot_from) override {
    co_await Player::OnDead(shot_from);
    if (onAfterDead) {
      onAfterDead(*this);
    }
  }
};

// A world with physics, the game's layers, a game manager and a stage manager holding a bare
// course with a tube, and a ship that flies with the stick the test sets.
class ShipFixture : public WorldFixture {
 protected:
  static constexpr double kDt = 0.02;  // one fixed step per frame of this length
  static constexpr const char* kCourse = "Stage_99_01";

  void SetUp() override {
    WorldFixture::SetUp();
    Engine::Physics::ResetLayerCollisionMatrix();
    Game::RegisterPhysicsLayers();
    Engine::Physics::Attach(*mWorld);
  }

  void TearDown() override {
    WorldFixture::TearDown();
    Engine::Physics::ResetLayerCollisionMatrix();
  }

  // The game manager with a course whose tube the test drives; `with_camera` adds the stage
  // camera (its opening runs once a ship is handed to it).
  void MakeCourse(bool with_camera = false) {
    Engine::AssetStore::Instance().RegisterTemplate(
        kCourse, [with_camera](Engine::Transform* parent) {
          auto* go = Engine::GameObject::Create("Course", parent);
          auto* stage = go->AddComponent<Game::Stage::Stage>();
          auto* tube_go = Engine::GameObject::Create("Tube", go->GetTransform());
          stage->mTube = tube_go->AddComponent<Game::Stage::Tube>();
          if (with_camera) {
            auto* cam = Engine::GameObject::Create("StageCamera", go->GetTransform());
            cam->AddComponent<Engine::Camera>();
            stage->mCamera = cam->AddComponent<Game::Stage::Camera>();
          }
          return go;
        });
    auto* go = Engine::GameObject::Create("Game");
    mGame = go->AddComponent<Game::Manager>();
    mStageMng = go->AddComponent<Game::Stage::Manager>();
    mStageMng->mShipOverride = 99;  // no ship template: the test makes its own
    mGame->StageMng = mStageMng;
    mStageMng->Setup(99, 1);
    mTube = Game::Stage::Tube::Current();
    ASSERT_NE(mTube, nullptr);
  }

  // A straight tube centre line from `from` to `to` (world space).
  void SetTubeLine(Engine::Vector3 from, Engine::Vector3 to) {
    auto* go = Engine::GameObject::Create("Spline", mTube->GetTransform());
    auto* spline = go->AddComponent<App::U3D::Spline>();
    spline->SetPoints({from, (from + to) * 0.5f, to});
    mTube->mSpline = spline;
  }

  void SetCore(Engine::Vector3 pos, float radius) {
    auto* go = Engine::GameObject::Create("Core", mTube->GetTransform());
    go->GetTransform()->SetPosition(pos);
    mTube->mCoreRoot = go->GetTransform();
    mTube->mCoreRadius = radius;
  }

  void ToPhase(Game::Stage::Tube::Phase phase) {
    using Phase = Game::Stage::Tube::Phase;
    if (phase >= Phase::Prepen)
      mTube->Preopen();
    if (phase >= Phase::Opened)
      mTube->Open();
    if (phase >= Phase::IntoTube)
      mTube->IntoTube();
    if (phase >= Phase::IntoCore)
      mTube->IntoCore();
    ASSERT_EQ(mTube->CurrentPhase(), phase);
  }

  // A ship on layer "Player" with a body, a roll node and a lock-on volume, flying level along
  // +z from the origin; control on.
  TestPlayer* MakeShip(Engine::Vector3 pos = Engine::Vector3::Zero(),
                       Engine::Quaternion rot = Engine::Quaternion::Identity()) {
    auto* go = Engine::GameObject::Create("Ship");
    go->SetLayer(Game::Layer::kPlayer);
    go->GetTransform()->SetPositionAndRotation(pos, rot);
    auto* body = go->AddComponent<Engine::Rigidbody>();
    body->SetMass(100.0f);
    body->SetDrag(3.0f);
    body->SetAngularDrag(5.0f);
    body->SetMaxAngularVelocity(20.0f);
    go->AddComponent<Engine::SphereCollider>()->SetRadius(1.4f);
    auto* roll = Engine::GameObject::Create("Roll", go->GetTransform());
    auto* hull = roll->AddComponent<Engine::MeshRenderer>();
    hull->mMesh = Engine::Mesh::Box({2.0f, 0.5f, 5.0f});
    hull->mMaterial = Engine::Material::Lit(Engine::Color::White());
    auto* lockon = Engine::GameObject::Create("Lockon", go->GetTransform());
    lockon->SetLayer(Game::Layer::kTrigger);
    auto* box = lockon->AddComponent<Engine::BoxCollider>();
    box->SetIsTrigger(true);
    box->SetSize({40.0f, 30.0f, 130.0f});
    box->SetCenter({0.0f, 0.0f, 70.0f});

    auto* flash = go->AddComponent<App::U3D::DamageFlash>();
    flash->mDamageMaterial = Engine::Material::Unlit(Engine::Color::Red());
    flash->CollectRenderers();

    auto* ship = go->AddComponent<TestPlayer>();
    ship->mRollingRoot = roll->GetTransform();
    ship->mHomingCollider = lockon->GetTransform();
    ship->mHpMax = Game::Param::MakeLinear(3.0f, 8.0f);
    ship->mSpeed = 240.0f;
    ship->mTorque = {8.5f, 8.5f, 10.0f};
    ship->mForwardRate = 0.15f;
    ship->mPitchRadius = 8.0f;
    ship->mPitchBack = 16.0f;
    ship->Setup(nullptr, 1, 1, 1);
    ship->StartControl();
    return ship;
  }

  // Frames of kDt run exactly one physics step each.
  void StepFixed(int steps = 1) { Step(steps, kDt); }

  Game::Manager* mGame = nullptr;
  Game::Stage::Manager* mStageMng = nullptr;
  Game::Stage::Tube* mTube = nullptr;
};

// The ship world with the application hub (save store, remote configuration, pools, sound).
// The remote configuration becomes ready only once frames run.
class ShipAppFixture : public ShipFixture {
 protected:
  void SetUp() override {
    ShipFixture::SetUp();
    Engine::Application::ResetForTests();
    App::Scene::SceneUtil::Reset();
    Analytics::SetSinkFile({});
    App::RegisterAllTemplates();
    App::AppRootOptions options;
    options.keep_logging = true;
    options.remote_config_defaults = mConfigDefaults;
    mRoot = App::BuildAppRoot(std::move(options));
  }

  void TearDown() override {
    ShipFixture::TearDown();
    Engine::Log::SetEnabled(true);
  }

  bool WaitConfigReady() {
    return StepUntil([] { return App::Manager::Instance()->RemoteConfig()->IsReady(); }, 600);
  }

  void SetCommand(const std::string& cmd, bool on) {
    App::Manager::Instance()->Save()->Set(App::Command::SaveKey(cmd),
                                          std::string(on ? "true" : "false"));
  }

  Engine::GameObject* mRoot = nullptr;
  // Asset address of the configuration defaults; set before SetUp.
  std::string mConfigDefaults = "RemoteConfig/defaults";
};

}  // namespace Testing
