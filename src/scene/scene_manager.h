#pragma once

#include <any>
#include <array>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <typeindex>

#include "engine/core/game_object.h"
#include "engine/core/task.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "scene/scene_base.h"
#include "scene/scene_types.h"
#include "ui/scene_util.h"

namespace Engine {
class Camera;
}
namespace App::UI {
class Fade;
}

namespace App::Scene {

class Shake;

// Keeps the screens as stacks of objects under the two layer nodes and moves
// between them: Change (hide the current screen, or unwind to an existing
// one of the same type), Add (over the current one), Back (with a result for
// the screen below, or the quit question on the last screen). Changes, adds
// and backs run one at a time.
class Manager : public Engine::Behaviour {
 public:
  using Layer = Scene::Layer;

  // Installs the canvas settings hook of the widgets (ui/scene_util.h).
  Manager();

  int CanvasWidth = 256;
  int CanvasHeight = 512;
  float ClampScale = 1.0f;
  bool mIsFitCameraRectToCanvas = true;
  UI::Fade* mFade = nullptr;
  Scene::Shake* mShake = nullptr;

  bool IsBusy() const { return mIsBusy; }
  // A back routine is running or waiting for its turn.
  bool IsBackPending() const { return mPendingBacks > 0; }

  // A screen that declares its argument type T::Arg gets the argument given
  // here in its OnCreate(const T::Arg&); without one, and on other screens,
  // OnCreate() runs.
  template <class T>
  void Change(Layer layer);
  template <class T>
  void Change(Layer layer, typename T::Arg arg);
  template <class T>
  void Add(Layer layer);
  template <class T>
  void Add(Layer layer, typename T::Arg arg);
  template <class T>
  void Back(Base::Scene* scene, std::any result = {}, std::function<void()> on_backed = {});
  void Back(Base::Scene* scene, std::any result = {}, std::function<void()> on_backed = {});

  Base::Scene* GetCurrentScene(Layer layer) const;
  Engine::Transform* LayerNode(Layer layer) const;
  Engine::Camera* LayerCamera(Layer layer) const;
  Engine::Routine Fade(bool fadeout, float sec);
  void Shake(Engine::Transform* target, float power);
  // Completes once the top scene has been `new_scene` (or the layer was
  // empty) and afterwards is `wait_scene`.
  Engine::Task<> WaitScene(std::type_index new_scene, std::type_index wait_scene);

  // Changes to, or adds, the scene type registered under `type_name` (for
  // names read from settings, and for folders below the screens); false for
  // an unknown name. An `arg` holding the screen's Arg reaches its
  // OnCreate(const Arg&).
  bool ChangeByName(const std::string& type_name, Layer layer = Layer::Scenes);
  bool AddByName(const std::string& type_name, Layer layer = Layer::Scenes, std::any arg = {});
  template <class T>
  static void RegisterSceneType();

  // The main camera drawn over a 3D camera, or back to a base camera.
  static void MakeOverlay(bool on, Engine::Camera* base_cam);
  static void ResetOverlay();

  // Builds the two layer nodes with their cameras (the scene data).
  void CreateLayers();

 protected:
  void OnDestroy() override;

 private:
  struct SceneType {
    std::type_index type;
    std::string name;
    std::function<Base::Scene*(Engine::GameObject*)> add;
    // Runs the new scene's OnCreate with the argument, if any.
    std::function<void(Base::Scene*, const std::any&)> create;
  };
  template <class T>
  static SceneType TypeOf();
  static std::map<std::string, SceneType>& Registry();

  void StartChange(Layer layer, std::any arg, bool is_change, SceneType type);
  Engine::Routine ChangeCo(Layer layer, std::any arg, bool is_change, SceneType type);
  Engine::Routine BackCo(Engine::Ref<Base::Scene> scene, std::any result,
                         std::optional<std::type_index> back_to_scene,
                         std::function<void()> on_backed);
  void DestroyScene(Engine::Transform* child);
  void OpenQuitConfirmation();

  bool mIsBusy = false;
  int mPendingBacks = 0;
  std::array<Engine::Ref<Engine::Transform>, 2> mLayers;
  std::array<Engine::Ref<Engine::Camera>, 2> mCameras;
};

// Returns the game to a fresh title after a long stay in the background.
class BackToTitle : public Engine::Behaviour {
 public:
  std::string mTitleClassName = "Scenes.Title.Scene";
  int mSeconds = 3600;

  static constexpr const char* kPauseDateKey = "PauseDate";
  // The local date-time text stored on pause, and its parse.
  static std::string FormatDate(std::time_t t);
  static std::optional<std::time_t> ParseDate(const std::string& text);

 protected:
  void Awake() override;
  void OnApplicationPause(bool paused) override;
};

// A damped oscillation applied to a target's local position (or only
// computed, with mOnlyValue).
class Shake : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::Transform> mTargetByObj;
  std::vector<Engine::Ref<Engine::Transform>> mTargetByObjs;
  std::string mTargetByName;
  Engine::Vector3 mRangeMax{1, 1, 1};
  Engine::Vector3 mFreq{60, 60, 60};        // radians per second
  Engine::Vector3 mDamp{0.9f, 0.9f, 0.9f};  // per frame
  Engine::Vector3 mRadRandom;
  bool mShakeOnStart = true;
  bool mOnlyValue = false;
  float mDelay = 0;

  void StartShake(float power);
  void SetTarget(Engine::Transform* t);
  Engine::Vector3 Value() const { return mVec; }
  bool IsShaking() const { return mIsShaking; }

 protected:
  void Start() override;
  void Update() override;

 private:
  std::array<Engine::Vector3, 8> mBasePos{};
  Engine::Vector3 mRange;
  Engine::Vector3 mVec;
  Engine::Vector3 mRad;
  float mStartTime = 0;  // game time the oscillation begins
  bool mIsShaking = false;
  Engine::Ref<Engine::Transform> mTarget;
};

// ---- templates ------------------------------------------------------------

template <class T>
Manager::SceneType Manager::TypeOf() {
  return SceneType{typeid(T), T::kTypeName,
                   [](Engine::GameObject* go) -> Base::Scene* { return go->AddComponent<T>(); },
                   [](Base::Scene* scene, const std::any& arg) {
                     T* screen = static_cast<T*>(scene);
                     if constexpr (requires { typename T::Arg; }) {
                       if (const auto* typed = std::any_cast<typename T::Arg>(&arg)) {
                         screen->OnCreate(*typed);
                         return;
                       }
                     }
                     scene->OnCreate();
                   }};
}

template <class T>
void Manager::RegisterSceneType() {
  Registry().insert_or_assign(T::kTypeName, TypeOf<T>());
}

template <class T>
void Manager::Change(Layer layer) {
  StartChange(layer, {}, true, TypeOf<T>());
}

template <class T>
void Manager::Change(Layer layer, typename T::Arg arg) {
  StartChange(layer, std::move(arg), true, TypeOf<T>());
}

template <class T>
void Manager::Add(Layer layer) {
  if (!GetGameObject()->ActiveInHierarchy()) {
    return;
  }
  StartChange(layer, {}, false, TypeOf<T>());
}

template <class T>
void Manager::Add(Layer layer, typename T::Arg arg) {
  if (!GetGameObject()->ActiveInHierarchy()) {
    return;
  }
  StartChange(layer, std::move(arg), false, TypeOf<T>());
}

template <class T>
void Manager::Back(Base::Scene* scene, std::any result, std::function<void()> on_backed) {
  StartRoutine(BackCo(Engine::Ref<Base::Scene>(scene), std::move(result),
                      std::type_index(typeid(T)), std::move(on_backed)));
}

}  // namespace App::Scene
