#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace Engine {
class Camera;
class GameObject;
class Transform;
}  // namespace Engine

namespace Scenes::Title {

// The 3D scene behind the title: a ringed planet under a distant sun, stars all round, and a
// ship crossing with two ghost wingmen on its trace while the camera drifts. Sits on the title
// view; its scene is a root object of its own, shown while the view is. While enabled the main
// camera draws over its camera as an overlay, so the title's canvas is drawn over the scene.
class Backdrop : public Engine::Behaviour {
 public:
  // Seconds for the formation to cross once; the drift's period.
  static constexpr float kCrossSeconds = 14.0f;
  static constexpr float kDriftSeconds = 40.0f;

  Engine::Camera* Camera() const { return mCamera.Get(); }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Place(float seconds);

  Engine::Ref<Engine::GameObject> mScene;
  Engine::Ref<Engine::Camera> mCamera;
  std::vector<Engine::Ref<Engine::Transform>> mShips;  // the leader first
  float mSeconds = 0;
};

}  // namespace Scenes::Title
