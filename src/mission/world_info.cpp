/*
 * Places pooled markers over world objects. Create takes an object from the pool and runs Setup,
 * which leaves it hidden; each LateUpdate then has Tick place and show it, hide it, or hand it
 * back through Remove. The released flag stops both Tick and a second Remove until the next Setup
 * clears it.
 */
#include "mission/world_info.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"
#include "mission/current_mission.h"
#include "mission/game_view.h"
#include "ui/hud_place.h"

namespace Game {

WorldInfo* WorldInfo::Create(const Arg& arg) {
  std::shared_ptr<App::Pool::GameObjectPool> pool;
  WorldInfo* info = App::Pool::PoolInstance::Create<WorldInfo>(arg.prefab_name, arg.parent, pool);
  if (!info) {
    return nullptr;
  }
  info->mPool.Setup(pool, info->GetGameObject());
  info->Setup(arg);
  return info;
}

void WorldInfo::Setup(const Arg& arg) {
  mArg = arg;
  mTarget = arg.target;
  // Kept as an absolute time: a lifetime of 3 set at game time 12 expires at 15.
  mTime = arg.time > 0 ? Engine::Time::time() + arg.time : 0;
  if (!root) {
    root = GetTransform();
  }
  // Show skips a call that changes nothing, so the flag is forced on first to make Show(false)
  // really hide a reused object.
  mIsShow = true;
  Show(false);
  mIsReleased = false;
}

void WorldInfo::SetCamera(Engine::Camera* camera) {
  mCamera = camera;
}

void WorldInfo::Remove() {
  if (mIsReleased) {
    return;
  }
  mIsReleased = true;
  Show(false);
  if (mPool.Object()) {
    mPool.Release();
  } else {
    GetGameObject()->SetActive(false);
  }
}

Engine::Camera* WorldInfo::CurrentCamera() const {
  if (mCamera) {
    return mCamera.Get();
  }
  View* view = CurrentView();
  return view ? view->Camera() : nullptr;
}

void WorldInfo::LateUpdate() {
  Tick();
}

void WorldInfo::Tick() {
  if (mIsReleased) {
    return;
  }
  Engine::Camera* camera = CurrentCamera();
  Engine::Transform* target = mTarget.Get();
  // A missing camera removes the marker for good instead of hiding it for the frame.
  if (!camera || !target || (mTime > 0 && Engine::Time::time() >= mTime)) {
    Remove();
    return;
  }
  const Engine::Vector3 pos = target->Position() + mArg.offset;
  const Engine::Transform* cam_t = camera->GetTransform();
  const Engine::Vector3 to_target = pos - cam_t->Position();
  // The dot product is negative for a point behind the camera plane.
  bool visible = Engine::Vector3::Dot(cam_t->Forward(), to_target) >= 0;
  if (visible && mArg.distace > 0) {
    visible = to_target.Magnitude() <= mArg.distace;
  }
  // Placed before it is shown, so it does not appear at its previous position.
  if (visible && root) {
    Hud::PlaceOverWorld(camera, pos, root.Get());
  }
  Show(visible);
}

void WorldInfo::Show(bool on) {
  if (on == mIsShow) {
    return;
  }
  mIsShow = on;
  // The root may be this object itself; then only its graphics are hidden.
  Engine::Transform* t = root.Get();
  if (t && t != GetTransform()) {
    t->GetGameObject()->SetActive(on);
    return;
  }
  for (Engine::Transform* child : GetTransform()->Children()) {
    child->GetGameObject()->SetActive(on);
  }
}

}  // namespace Game
