#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector3.h"
#include "resources/pool.h"

namespace Engine {
class Camera;
class Image;
class Transform;
}  // namespace Engine

namespace App::UI {
class TextBase;
}

namespace Game {

// A pooled HUD marker that follows a world object on screen: hidden behind
// the camera or beyond a distance, removed when its target is gone or its
// lifetime ends.
class WorldInfo : public Engine::Behaviour {
 public:
  struct Arg {
    std::string prefab_name;  // "TargetIcon", "EnemyIcon", "AllyInfo", ...
    Engine::Transform* parent = nullptr;
    Engine::Transform* target = nullptr;
    Engine::Vector3 offset;
    float time = 0;     // seconds; <= 0 unlimited
    float distace = 0;  // hide beyond this distance; <= 0 no limit
  };

  Engine::Ref<Engine::Transform> root;
  std::vector<Engine::Ref<App::UI::TextBase>> text_objs;
  std::vector<Engine::Ref<Engine::Image>> images;

  // A marker from the pool of arg.prefab_name, set up; null when the
  // template cannot be made.
  static WorldInfo* Create(const Arg& arg);
  void Setup(const Arg& arg);
  // Returns the marker to its pool once; later calls do nothing.
  void Remove();
  bool IsShow() const { return mIsShow; }
  bool IsReleased() const { return mIsReleased; }
  // The camera markers are placed with (the stage camera by default).
  void SetCamera(Engine::Camera* camera);

  // One frame (also run by LateUpdate).
  void Tick();

 protected:
  void LateUpdate() override;

 private:
  Engine::Camera* CurrentCamera() const;
  void Show(bool on);

  App::Pool::PoolInstance mPool;
  Arg mArg;
  Engine::Ref<Engine::Transform> mTarget;
  Engine::Ref<Engine::Camera> mCamera;
  float mTime = 0;  // game time of expiry; 0 = none
  bool mIsShow = false;
  bool mIsReleased = false;
};

}  // namespace Game
