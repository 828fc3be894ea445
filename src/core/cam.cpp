/*
 * Moves one real camera to the pose of the selected virtual camera on each late update; waking
 * deactivates all set-ups, then selects the first.
 */
#include "core/cam.h"

#include "engine/core/game_object.h"
#include "engine/render/camera.h"

namespace App {

void Cam::Data::SetActive(bool active) {
  if (mVirtualCamera) {
    mVirtualCamera->SetActive(active);
  }
}

void Cam::Awake() {
  for (Data& d : mDatas) {
    d.SetActive(false);
    d.mCamera = mCamera;
  }
  Select(0);
}

// An index out of range changes nothing, so with no set-ups mCurrent stays -1 and Current() gives
// null.
void Cam::Select(int idx) {
  if (idx < 0 || idx >= static_cast<int>(mDatas.size())) {
    return;
  }
  mCurrent = idx;
  mDatas[idx].SetActive(true);
}

void Cam::LateUpdate() {
  Data* current = Current();
  if (!current || !current->mVirtualCamera || !mCamera) {
    return;
  }
  Engine::Transform* from = current->mVirtualCamera->GetTransform();
  mCamera->GetTransform()->SetPositionAndRotation(from->Position(), from->Rotation());
}

}  // namespace App
