#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace Engine {
class Camera;
class GameObject;
}  // namespace Engine

namespace App {

// Switches between virtual camera set-ups that drive one real camera. A
// set-up's virtual camera is an object whose pose the rig follows while it
// is active; its target group and shake source are objects of the rig.
class Cam : public Engine::Behaviour {
 public:
  struct Data {
    Engine::Ref<Engine::GameObject> mVirtualCamera;
    Engine::Ref<Engine::GameObject> mTargetGroup;
    Engine::Ref<Engine::GameObject> mImpulseSource;
    Engine::Ref<Engine::Camera> mCamera;
    void SetActive(bool active);
  };

  Engine::Ref<Engine::Camera> mCamera;
  std::vector<Data> mDatas;

  Data* Current() { return mCurrent >= 0 ? &mDatas[mCurrent] : nullptr; }
  void Select(int idx);

 protected:
  void Awake() override;
  void LateUpdate() override;

 private:
  int mCurrent = -1;
};

}  // namespace App
