/*
 * Runs the screen stacks, where a layer node's children are the stack and the last child is the
 * current screen. Changes, adds and backs are coroutines that wait on the shared mIsBusy flag,
 * then stop the current screen, rearrange the stack and give control to the new top. Screens can
 * be destroyed during any wait, so they are held in Refs and tested again afterwards. BackToTitle
 * uses the manager to change to the title after a long pause, and Shake moves its targets around
 * remembered base positions in Update.
 */
#include "scene/scene_manager.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <sstream>

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/application.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/math/random.h"
#include "engine/render/camera.h"
#include "online/analytics.h"
#include "persistence/save_manager.h"
#include "resources/pool.h"
#include "scene/common_dialog.h"
#include "ui/fade.h"

namespace App::Scene {

// ---- Manager ---------------------------------------------------------------

std::map<std::string, Manager::SceneType>& Manager::Registry() {
  // Built on first use, so even a registration that runs during static initialisation finds the
  // map constructed.
  static std::map<std::string, SceneType> registry;
  return registry;
}

Manager::Manager() {
  // The widgets read the hub's scene manager, which can only be set once one exists.
  InstallCanvasSettings([]() -> std::optional<CanvasSettings> {
    const App::Manager* hub = App::Manager::Instance();
    const Manager* scene = hub ? hub->Scene() : nullptr;
    if (!scene) {
      return std::nullopt;
    }
    return CanvasSettings{scene->CanvasWidth, scene->CanvasHeight, scene->ClampScale};
  });
}

void Manager::CreateLayers() {
  for (Layer layer : {Layer::Scenes, Layer::System}) {
    auto* node = Engine::GameObject::Create(LayerName(layer), GetTransform());
    auto* camera = node->AddComponent<Engine::Camera>();
    camera->mClearFlags = Engine::CameraClearFlags::Depth;
    camera->mDepth = 10 + static_cast<int>(layer);
    camera->mOrthographic = true;
    camera->mCullingMask = 0;  // draws the layer's canvases only, never the 3D world
    if (layer == Layer::Scenes) {
      // The user-interface camera is the main camera: a 3D view stacks it
      // as an overlay (MakeOverlay).
      node->SetTag("MainCamera");
    }
    // The layer's value is the index and both arrays have two slots, so the values of the two
    // layers must be 0 and 1.
    mLayers[static_cast<int>(layer)] = node->GetTransform();
    mCameras[static_cast<int>(layer)] = camera;
  }
}

void Manager::OnDestroy() {
  mIsBusy = false;
}

Engine::Transform* Manager::LayerNode(Layer layer) const {
  return mLayers[static_cast<int>(layer)].Get();
}

Engine::Camera* Manager::LayerCamera(Layer layer) const {
  return mCameras[static_cast<int>(layer)].Get();
}

Base::Scene* Manager::GetCurrentScene(Layer layer) const {
  Engine::Transform* node = LayerNode(layer);
  if (!node || node->ChildCount() == 0) {
    return nullptr;
  }
  // New scenes are appended to the node, so the last child is the top. The result is null when
  // that child carries no scene component.
  return node->GetChild(node->ChildCount() - 1)->GetGameObject()->GetComponent<Base::Scene>();
}

void Manager::StartChange(Layer layer, std::any arg, bool is_change, SceneType type) {
  StartRoutine(ChangeCo(layer, std::move(arg), is_change, std::move(type)));
}

void Manager::DestroyScene(Engine::Transform* child) {
  if (auto* hub = App::Manager::Instance(); hub && hub->PoolGameObject()) {
    hub->PoolGameObject()->DestroyAll();
  }
  Engine::Destroy(child->GetGameObject());
}

Engine::Routine Manager::ChangeCo(Layer layer, std::any arg, bool is_change, SceneType type) {
  // Nothing is awaited between leaving this loop and setting the flag, so two waiting routines
  // cannot both get through in the same frame.
  while (mIsBusy) {
    co_await Engine::NextFrame();
  }
  mIsBusy = true;
  APP_TRACE("Start type:" + type.name + " change:" + (is_change ? "True" : "False"));
  CrashReport::Log("ChangeScene " + type.name);

  // Hide the covered scene.
  if (Engine::Ref<Base::Scene> current = GetCurrentScene(layer)) {
    current->IsActive = false;
    current->StopControl();
    // An add leaves the covered scene visible and only takes its control away; a change fades it
    // out and hides it.
    if (is_change) {
      co_await current->Transition(true);
      if (current) {
        current->GetGameObject()->SetActive(false);
      }
    }
  }

  // Unwind: a scene of the same type deeper in the stack is replaced with
  // everything above it.
  Engine::Transform* node = LayerNode(layer);
  if (is_change) {
    // A copy of the list, so destroying scenes cannot disturb the loop. With A, B, C stacked, a
    // change to B destroys B and C and puts a new B on A; a change to D destroys nothing and
    // leaves C hidden below D.
    const std::vector<Engine::Transform*> children = node->Children();
    bool found = false;
    for (Engine::Transform* child : children) {
      auto* scene = child->GetGameObject()->GetComponent<Base::Scene>();
      found = found || (scene && std::type_index(typeid(*scene)) == type.type);
      if (found) {
        DestroyScene(child);
      }
    }
    // Gives the destroyed scenes a frame to leave the node. SetCameraToCanvas reads the new
    // scene's sibling index as its depth, and leftovers would raise it.
    co_await Engine::NextFrame();
  }

  // Create the new scene as the top of the stack.
  auto* go = Engine::GameObject::Create(type.name, node);
  Engine::Ref<Base::Scene> scene = type.add(go);
  scene->mLayer = layer;
  scene->IsActive = true;
  // OnCreate runs before the camera is assigned, so canvases that it builds are also found by
  // SetCameraToCanvas.
  type.create(scene.Get(), arg);

  int w = 0;
  int h = 0;
  scene->SetCameraToCanvas(LayerCamera(layer), w, h, mIsFitCameraRectToCanvas);
  SceneUtil::SetWidth(w);
  SceneUtil::SetHeight(h);

  co_await scene->OnResume();
  // The scene may be destroyed while its own resume or fade runs. The remaining steps are then
  // skipped, but the busy flag is still cleared below.
  if (scene) {
    co_await scene->Transition(false);
  }
  if (scene) {
    scene->StartControl();
  }
  mIsBusy = false;
  APP_TRACE("End type:" + type.name);
}

void Manager::Back(Base::Scene* scene, std::any result, std::function<void()> on_backed) {
  StartRoutine(BackCo(Engine::Ref<Base::Scene>(scene), std::move(result), std::nullopt,
                      std::move(on_backed)));
}

Engine::Routine Manager::BackCo(Engine::Ref<Base::Scene> scene, std::any result,
                                std::optional<std::type_index> back_to_scene,
                                std::function<void()> on_backed) {
  // The destructor lowers the count on each co_return below, so an early exit cannot leave
  // IsBackPending stuck at true.
  struct Pending {
    int& count;
    explicit Pending(int& c) : count(c) { count++; }
    ~Pending() { count--; }
  } pending(mPendingBacks);
  while (mIsBusy) {
    co_await Engine::NextFrame();
  }
  // The scene may have been destroyed while this routine waited its turn. Leaving before Busy is
  // constructed keeps the flag untouched.
  if (!scene) {
    co_return;
  }
  // Held until the resumed scene has control, so a change waits for the whole back.
  struct Busy {
    bool* busy;
    explicit Busy(bool& b) : busy(&b) { b = true; }
    ~Busy() { Release(); }
    // Forgets the pointer after clearing the flag, so that the destructor, running after an early
    // release, cannot clear a flag that another routine has set since.
    void Release() {
      if (busy) {
        *busy = false;
        busy = nullptr;
      }
    }
  } busy(mIsBusy);
  CrashReport::Log("BackScene " + scene->Description());

  const Layer layer = scene->mLayer;
  if (Engine::Ref<Base::Scene> current = GetCurrentScene(layer)) {
    current->IsActive = false;
    current->StopControl();
    co_await current->Transition(true);
  }
  if (!scene) {
    co_return;
  }

  Engine::Transform* node = LayerNode(layer);
  // The last screen of a layer is never removed by a back: it fades in again and the player is
  // asked whether to quit.
  if (node->ChildCount() == 1) {
    co_await scene->Transition(false);
    busy.Release();  // the dialog opens with an add of its own
    OpenQuitConfirmation();
    co_return;
  }

  // Find the scene to return to and remove what lies above it. The
  // backed-out scene is only hidden here: it still runs its fade-in
  // transition below, and is destroyed after it.
  Engine::Ref<Base::Scene> resumed;
  const std::vector<Engine::Transform*> children = node->Children();
  auto remove = [&](Engine::Transform* child) {
    if (child == scene->GetTransform()) {
      if (auto* hub = App::Manager::Instance(); hub && hub->PoolGameObject()) {
        hub->PoolGameObject()->DestroyAll();
      }
      child->GetGameObject()->SetActive(false);
    } else {
      DestroyScene(child);
    }
  };
  // Goes back to the lowest scene of the requested type and removes all above it. With A, B, C, D
  // and a back from D to B, C is destroyed, D is hidden and B resumes.
  if (back_to_scene) {
    bool found = false;
    for (Engine::Transform* child : children) {
      auto* s = child->GetGameObject()->GetComponent<Base::Scene>();
      if (found) {
        remove(child);
      } else if (s && std::type_index(typeid(*s)) == *back_to_scene) {
        found = true;
        resumed = s;
      }
    }
  } else {
    // Without a target type the topmost scene is removed and the child below it resumes: with A,
    // B, C, C goes and B returns.
    for (int i = static_cast<int>(children.size()) - 1; i >= 0; --i) {
      if (children[i]->GetGameObject()->GetComponent<Base::Scene>()) {
        remove(children[i]);
        if (i > 0) {
          resumed = children[i - 1]->GetGameObject()->GetComponent<Base::Scene>();
        }
        break;
      }
    }
  }

  co_await Engine::NextFrame();
  // Runs after the removal and before the resumed scene is shown or receives its result.
  if (on_backed) {
    on_backed();
  }
  if (resumed) {
    resumed->IsActive = true;
    resumed->GetGameObject()->SetActive(true);
    // The backed-out scene is hidden but still alive here, so the receiver can read from it.
    resumed->OnReceiveResult(result, scene.Get());
    co_await resumed->OnResume();
    if (scene) {
      co_await scene->Transition(false);
    }
    if (resumed) {
      resumed->StartControl();
    }
  }
  // An inactive object means that the remove step above hid this scene, and its destruction was
  // left until now.
  if (scene && !scene->GetGameObject()->ActiveSelf()) {
    Engine::Destroy(scene->GetGameObject());
    co_await Engine::NextFrame();  // gone before a waiting change looks at the stack
  }
}

void Manager::OpenQuitConfirmation() {
  CommonDialog::Scene::Open(
      "#scenemanager_quit_confirm",
      [](int idx) {
        if (idx == 0) {
          APP_TRACE("Quit");
          Engine::Application::Quit();
        }
      },
      "#scenemanager_quit_title", CommonDialog::Scene::ButtonType::OkCancelButton(),
      "Common/CommonDialog", true);
}

Engine::Routine Manager::Fade(bool fadeout, float sec) {
  if (mFade) {
    co_await mFade->Setup(fadeout, sec);
  }
}

void Manager::Shake(Engine::Transform* target, float power) {
  if (!mShake) {
    return;
  }
  mShake->SetTarget(target);
  mShake->StartShake(power);
}

// Works in two steps because the awaited scene may already be on top when the call is made:
// without the first step it would complete before the change to new_scene had begun. Types are
// compared exactly, so a class derived from either one does not match.
Engine::Task<> Manager::WaitScene(std::type_index new_scene, std::type_index wait_scene) {
  int step = 0;
  auto top_is = [this](std::type_index t) {
    Base::Scene* top = GetCurrentScene(Layer::Scenes);
    return top && std::type_index(typeid(*top)) == t;
  };
  co_await Engine::WaitUntil([&] {
    if (step == 0 && (!GetCurrentScene(Layer::Scenes) || top_is(new_scene))) {
      step = 1;
    }
    if (step == 1 && top_is(wait_scene)) {
      step = 2;
    }
    return step >= 2;
  });
}

bool Manager::ChangeByName(const std::string& type_name, Layer layer) {
  auto it = Registry().find(type_name);
  if (it == Registry().end()) {
    return false;
  }
  StartChange(layer, {}, true, it->second);
  return true;
}

bool Manager::AddByName(const std::string& type_name, Layer layer, std::any arg) {
  auto it = Registry().find(type_name);
  if (it == Registry().end()) {
    return false;
  }
  // True reports a known name, not a started add: while the manager is inactive nothing is opened
  // and the result is still true.
  if (GetGameObject()->ActiveInHierarchy()) {
    StartChange(layer, std::move(arg), false, it->second);
  }
  return true;
}

void Manager::MakeOverlay(bool on, Engine::Camera* base_cam) {
  Engine::Camera* main = Engine::Camera::main();
  if (!main) {
    return;
  }
  main->mRenderType = on ? Engine::CameraRenderType::Overlay : Engine::CameraRenderType::Base;
  // Without a base camera only the main camera's render type changes, and it joins no stack.
  if (on && base_cam) {
    base_cam->mCameraStack.emplace_back(main);
  }
}

void Manager::ResetOverlay() {
  if (Engine::Camera* main = Engine::Camera::main()) {
    main->mRenderType = Engine::CameraRenderType::Base;
  }
}

// ---- SceneUtil -------------------------------------------------------------

// ---- BackToTitle -----------------------------------------------------------

std::string BackToTitle::FormatDate(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  std::ostringstream out;
  out << std::put_time(&local, "%Y-%m-%d %H:%M:%S");
  return out.str();
}

std::optional<std::time_t> BackToTitle::ParseDate(const std::string& text) {
  std::tm local{};
  std::istringstream in(text);
  in >> std::get_time(&local, "%Y-%m-%d %H:%M:%S");
  if (in.fail()) {
    return std::nullopt;
  }
  // The text does not say whether daylight saving time applied, so mktime is told to work it out.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

void BackToTitle::Awake() {
  // Clears a deadline left by an earlier run, so it cannot trigger a change to the title in this
  // one.
  if (auto* hub = App::Manager::Instance(); hub && hub->Save()) {
    hub->Save()->Set(kPauseDateKey, std::string());
  }
}

void BackToTitle::OnApplicationPause(bool paused) {
  auto* hub = App::Manager::Instance();
  if (mTitleClassName.empty() || mSeconds <= 0 || !hub || !hub->Save()) {
    return;
  }
  if (paused) {
    // Stores the deadline, not the moment of the pause. With 3600 seconds, a pause at 12:00:00
    // stores 13:00:00; a return at exactly 13:00:00 keeps the current screen, and one a second
    // later goes to the title.
    hub->Save()->Set(kPauseDateKey, FormatDate(std::time(nullptr) + mSeconds));
    return;
  }
  const std::string saved = hub->Save()->GetString(kPauseDateKey, "");
  if (saved.empty()) {
    return;
  }
  auto until = ParseDate(saved);
  if (until && std::time(nullptr) > *until && hub->Scene()) {
    hub->Scene()->ChangeByName(mTitleClassName);
  }
}

// ---- Shake -----------------------------------------------------------------

void Shake::Start() {
  // A target name wins over a target object, and this component's own transform is used when
  // neither gives one.
  if (!mTargetByName.empty()) {
    Engine::GameObject* found = Engine::World::Current()->Find(mTargetByName);
    mTarget = found ? found->GetTransform() : GetTransform();
  } else {
    mTarget = mTargetByObj ? mTargetByObj.Get() : GetTransform();
  }
  mBasePos[0] = mTarget->LocalPosition();
  // Slot 0 belongs to the main target, which leaves seven of the eight slots for the list. Further
  // entries are not moved.
  for (size_t i = 0; i < mTargetByObjs.size() && i + 1 < mBasePos.size(); ++i) {
    if (mTargetByObjs[i]) {
      mBasePos[i + 1] = mTargetByObjs[i]->LocalPosition();
    }
  }
}

void Shake::SetTarget(Engine::Transform* t) {
  mTarget = t;
  if (t) {
    mBasePos[0] = t->LocalPosition();
  }
}

void Shake::StartShake(float power) {
  mRange = mRangeMax * power;
  auto& rng = Engine::Random::Global();
  constexpr float kTwoPi = 6.2831855f;
  // Picks a random starting phase for each axis. mRadRandom is the share of a full turn to choose
  // from: 0.5 gives up to half a turn, 0 starts at phase 0.
  mRad.x = rng.Value() * mRadRandom.x * kTwoPi;
  mRad.y = rng.Value() * mRadRandom.y * kTwoPi;
  mRad.z = rng.Value() * mRadRandom.z * kTwoPi;
  mStartTime = Engine::Time::time() + mDelay;
  mIsShaking = true;
}

void Shake::Update() {
  if (mShakeOnStart) {
    mShakeOnStart = false;
    StartShake(1);
  }
  if (!mIsShaking) {
    return;
  }
  // The delay is measured in game time, while the oscillation below advances in unscaled time, so
  // a slowed game lengthens the delay but not the swing.
  if (Engine::Time::time() < mStartTime) {
    mVec = Engine::Vector3::Zero();
    return;
  }
  const float dt = Engine::Time::unscaledDeltaTime();
  mRad += Engine::Vector3::Scale(mFreq, {dt, dt, dt});
  mVec = {std::cos(mRad.x) * mRange.x, std::sin(mRad.y) * mRange.y, std::sin(mRad.z) * mRange.z};
  // Damping is applied once per frame, whatever the frame's length: at 0.9 about 35% of the range
  // is left after ten frames.
  mRange = Engine::Vector3::Scale(mRange, mDamp);
  // Compares the squared length, so the shake ends once the offset is shorter than 0.01. The zero
  // offset is still applied below, which puts the targets back on their base positions.
  if (mVec.SqrMagnitude() < 0.0001f) {
    mIsShaking = false;
    mVec = Engine::Vector3::Zero();
  }
  if (mOnlyValue) {
    return;
  }
  if (mTarget) {
    mTarget->SetLocalPosition(mBasePos[0] + mVec);
  }
  for (size_t i = 0; i < mTargetByObjs.size() && i + 1 < mBasePos.size(); ++i) {
    if (mTargetByObjs[i]) {
      mTargetByObjs[i]->SetLocalPosition(mBasePos[i + 1] + mVec);
    }
  }
}

}  // namespace App::Scene
