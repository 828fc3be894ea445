#pragma once

#include <any>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/task.h"
#include "scene/scene_types.h"

namespace Engine {
class Camera;
class GameObject;
class Transform;
}  // namespace Engine

namespace App::Scene::Base {

// Every screen is a scene: created and destroyed by the scene manager,
// which drives this lifecycle (see scene_manager.h):
//   change/add: OnCreate([arg]) -> SetCameraToCanvas -> OnResume -> Transition(false) ->
//   StartControl back:       OnReceiveResult(result, from) -> OnResume -> Transition(false) ->
//   StartControl
// StartControl and StopControl alternate, starting with StartControl.
class Scene : public Engine::Behaviour {
 public:
  Layer mLayer = Layer::Scenes;
  bool IsActive = false;

  // The design name of the concrete scene type, e.g. "Scenes.Title.Scene".
  virtual const char* TypeName() const = 0;
  std::string Description() const;

  // Runs once the scene is made. A screen that takes an argument declares its
  // type as Arg and a member OnCreate(const Arg&), which runs instead when
  // the screen is opened with one (Manager::Change, Manager::Add).
  virtual void OnCreate() {}
  virtual Engine::Routine OnResume();
  virtual void OnReceiveResult(const std::any& result, Scene* from_scene) {
    (void)result;
    (void)from_scene;
  }
  virtual void StartControl() {}
  virtual void StopControl() {}
  // Whether what the screen shows has come to rest (no figure still counting up): a run that
  // ends on the screen takes its last picture then.
  virtual bool IsSettled() const { return true; }
  // Base: a 0.1 s full-screen fade out or in.
  virtual Engine::Routine Transition(bool fadeout);

  // Points every canvas below the scene that has no camera of its own at `cam`, raises their
  // sorting order by 10 per stack depth, sizes the first one's scaler to the design canvas and,
  // when asked, narrows `cam`'s viewport to the canvas aspect ratio.
  void SetCameraToCanvas(Engine::Camera* cam, int& w, int& h, bool is_fit_rect_to_canvas);
  // Sizes the canvas scaler on `t` to the design canvas.
  static void SetCanvasResolution(Engine::Transform* t);
};

// A screen's widgets, instantiated from an asset below its scene.
class View : public Engine::Behaviour {
 public:
  Engine::Transform* SafeAreaRoot() const;

  template <class T>
  static T* Create(const std::string& prefab_path, Engine::Transform* root);

 private:
  static Engine::GameObject* Instantiate(const std::string& prefab_path, Engine::Transform* root);
};

template <class T>
T* View::Create(const std::string& prefab_path, Engine::Transform* root) {
  Engine::GameObject* go = Instantiate(prefab_path, root);
  return go ? go->GetComponent<T>() : nullptr;
}

}  // namespace App::Scene::Base
