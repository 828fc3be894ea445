#pragma once

#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace Engine {
class Renderer;
}  // namespace Engine

namespace App::U3D {

// Whether an object is on screen, with a grace time: it stays visible for mSec seconds after it
// left every camera's view (negative: stays visible once seen). Listens to the renderers on its
// object and below.
class OnVisible : public Engine::Behaviour {
 public:
  bool IsVisible() const { return mIsVisible; }
  float KeepTime() const { return mSec; }
  void SetKeepTime(float sec) { mSec = sec; }
  // Hooks the renderers found now; called on Awake, call again after adding renderers.
  void Bind();

  // The visibility edges as the renderers report them (public for callers without renderers).
  void OnBecameVisible();
  void OnBecameInvisible();

  std::function<void(bool)> OnChangeVisible;
  float mSec = 0.0f;

 protected:
  void Awake() override;
  void Update() override;

 private:
  bool AnyRendererVisible() const;

  std::vector<Engine::Ref<Engine::Renderer>> mRenderers;
  bool mIsVisible = false;
  float mTime = 0.0f;  // time at which it turns invisible; 0 = none pending
};

}  // namespace App::U3D
