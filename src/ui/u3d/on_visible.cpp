/*
 * Turns the visibility callbacks of all renderers on an object and below it into one delayed
 * signal. A renderer coming into view marks the object visible at once, while the last one leaving
 * only sets a deadline, and Update reports the change after that has passed.
 */
#include "ui/u3d/on_visible.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/render/renderer.h"

namespace App::U3D {

void OnVisible::Bind() {
  mRenderers.clear();
  for (Engine::Renderer* renderer :
       GetGameObject()->GetComponentsInChildren<Engine::Renderer>(true)) {
    mRenderers.emplace_back(renderer);
    // Chained, so that other listeners on the same renderer keep theirs.
    Engine::Ref<OnVisible> self(this);
    // Moved out before the new handler is assigned, because that handler has to hold the old one
    // and call it first.
    auto on_visible = std::move(renderer->onBecameVisible);
    renderer->onBecameVisible = [self, on_visible] {
      if (on_visible) {
        on_visible();
      }
      if (self) {
        self->OnBecameVisible();
      }
    };
    auto on_invisible = std::move(renderer->onBecameInvisible);
    renderer->onBecameInvisible = [self, on_invisible] {
      if (on_invisible) {
        on_invisible();
      }
      if (self) {
        self->OnBecameInvisible();
      }
    };
  }
}

void OnVisible::OnBecameVisible() {
  const bool was = mIsVisible;
  mIsVisible = true;
  // Drops any pending deadline, so a return within the grace time raises no event.
  mTime = 0.0f;
  if (!was && OnChangeVisible) {
    OnChangeVisible(true);
  }
}

void OnVisible::OnBecameInvisible() {
  if (AnyRendererVisible()) {
    return;
  }
  // With mSec at 2 and the last renderer leaving at 10 s, the deadline is 12 s, and the first
  // Update later than that hides the object.
  mTime = Engine::Time::time() + mSec;
}

void OnVisible::Awake() {
  Bind();
}

void OnVisible::Update() {
  if (mIsVisible && mSec >= 0.0f && mTime > 0.0f && Engine::Time::time() > mTime) {
    mIsVisible = false;
    mTime = 0.0f;
    if (OnChangeVisible) {
      OnChangeVisible(false);
    }
  }
}

bool OnVisible::AnyRendererVisible() const {
  for (const auto& renderer : mRenderers) {
    if (renderer && renderer->IsVisible()) {
      return true;
    }
  }
  return false;
}

}  // namespace App::U3D
