#include "frontend/title/title_backdrop.h"

#include <algorithm>
#include <cmath>

#include "core/layers.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/math/quaternion.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "scene/scene_manager.h"
#include "ships/ship_templates.h"
#include "stage/course.h"
#include "stage/sky.h"

namespace Scenes::Title {
namespace {

using Engine::Color;
using Engine::GameObject;
using Engine::Quaternion;
using Engine::Vector3;

constexpr float kTwoPi = 6.2831853f;

// A ringed giant low in the frame, a moon and the galaxy's band; the sun stands behind the
// camera, its light falling on the planet and the ships alike.
Game::Stage::CourseData::SkyObjects TitleSky() {
  Game::Stage::CourseData::SkyObjects sky;
  sky.sun = *Color::FromHex("#fff2dc");
  sky.sun_size = 1.8f;
  sky.stars = 1100;
  sky.haze = Color(0.45f, 0.32f, 0.85f, 0.22f);
  sky.haze_euler = {18, 0, 32};
  Game::Stage::CourseData::SkyBody giant;
  giant.direction = {-8, -24};
  giant.size = 13;
  giant.color = *Color::FromHex("#c88a70");
  giant.ring = Color(0.95f, 0.82f, 0.66f, 0.4f);
  giant.ring_euler = {-18, 0, 14};
  giant.bands = 16;
  Game::Stage::CourseData::SkyBody moon;
  moon.direction = {24, -9};
  moon.size = 1.6f;
  moon.color = *Color::FromHex("#b8c0cc");
  moon.bands = 0;
  sky.bodies = {giant, moon};
  return sky;
}

// Where the formation's leader is `t` (0..1) through one crossing: from the left, past the
// planet and out to the right, a little nearer at the middle.
Vector3 LeaderPosition(float t) {
  const float x = -60.0f + 120.0f * t;
  return {x, -8.0f + 10.0f * std::sin(t * 3.14159f), 70.0f - 18.0f * std::sin(t * 3.14159f)};
}

}  // namespace

void Backdrop::Awake() {
  GameObject* scene = GameObject::Create("TitleBackdrop");
  scene->GetTransform()->SetPosition({0, -20000, 0});  // far from any other scene
  mScene = scene;

  GameObject* eye = GameObject::Create("Camera", scene->GetTransform());
  auto* camera = eye->AddComponent<Engine::Camera>();
  camera->mFieldOfView = 50;
  camera->mNearClipPlane = 0.5f;
  camera->mFarClipPlane = 1200;
  camera->mDepth = -10;
  camera->mClearFlags = Engine::CameraClearFlags::SolidColor;
  camera->mBackgroundColor = {0.01f, 0.01f, 0.04f, 1};
  mCamera = camera;

  // From behind the camera's right shoulder: the planet's near side and the ships are lit.
  const Vector3 to_sun = Vector3(0.75f, 0.3f, -0.55f).Normalized();
  GameObject* sun = GameObject::Create("Sun", scene->GetTransform());
  sun->GetTransform()->SetForward(-to_sun);
  auto* light = sun->AddComponent<Engine::Light>();
  light->mIntensity = 1.3f;
  light->mAmbientColor = {0.22f, 0.2f, 0.3f, 1};

  GameObject* sky = GameObject::Create("Sky", scene->GetTransform());
  sky->AddComponent<Game::Stage::SkyAnchor>()->mCamera = eye->GetTransform();
  Game::Stage::BuildSkyObjects(TitleSky(), 2024u, sky->GetTransform(), to_sun);

  // The player's ship and two ghost wingmen flying its trace.
  for (int i = 0; i < 3; ++i) {
    GameObject* ship = GameObject::Create("Ship", scene->GetTransform());
    Game::BuildShipModel(i == 0 ? 0 : 3 + i, i > 0, ship->GetTransform(), Game::Layer::kDefault);
    ship->GetTransform()->SetLocalScale(Vector3::One() * 1.6f);
    mShips.push_back(ship->GetTransform());
  }
  Place(0);
}

void Backdrop::OnEnable() {
  if (mScene) {
    mScene->SetActive(true);
  }
  App::Scene::Manager::MakeOverlay(true, mCamera.Get());
}

void Backdrop::OnDisable() {
  if (mCamera) {
    std::erase_if(mCamera->mCameraStack, [](const Engine::Ref<Engine::Camera>& c) {
      return c.Get() == Engine::Camera::main();
    });
  }
  App::Scene::Manager::ResetOverlay();
  if (mScene) {
    mScene->SetActive(false);
  }
}

void Backdrop::Update() {
  mSeconds += Engine::Time::deltaTime();
  Place(mSeconds);
}

void Backdrop::OnDestroy() {
  if (mScene) {
    Engine::Destroy(mScene.Get());
  }
}

void Backdrop::Place(float seconds) {
  // The camera sways round the planet and rolls a little, so the sky moves under the logo.
  const float drift = std::sin(seconds / kDriftSeconds * kTwoPi);
  if (mCamera) {
    mCamera->GetTransform()->SetLocalRotation(
        Quaternion::Euler(4.0f + 2.0f * drift, 10.0f * drift, 3.0f * drift));
  }
  // The formation crosses, then waits off screen for a while before the next pass.
  const float t = std::fmod(seconds, kCrossSeconds) / (kCrossSeconds * 0.7f);
  const Vector3 offsets[] = {{0, 0, 0}, {-9, 3, -7}, {-16, -3, 5}};
  for (size_t i = 0; i < mShips.size(); ++i) {
    if (!mShips[i]) {
      continue;
    }
    const float lag = 0.03f * static_cast<float>(i);
    const float u = std::clamp(t - lag, 0.0f, 1.0f);
    const Vector3 at = LeaderPosition(u) + offsets[i];
    const Vector3 ahead = LeaderPosition(std::min(u + 0.01f, 1.0f)) - LeaderPosition(u);
    mShips[i]->SetLocalPosition(at);
    if (ahead.SqrMagnitude() > 1e-6f) {
      const float bank = -25.0f * std::cos(u * 3.14159f);
      mShips[i]->SetLocalRotation(Quaternion::LookRotation(ahead) * Quaternion::Euler(0, 0, bank));
    }
  }
}

}  // namespace Scenes::Title
