/*
 * Drives a timed alpha fade of one image and fits a panel's anchors to the screen's safe area. The
 * fade is a coroutine that advances once per frame on the real-time clock, while the anchors are
 * computed once, in Awake.
 */
#include "ui/fade.h"

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace App::UI {

Engine::Routine Fade::Setup(bool fadeout, float sec) {
  if (!mImage) {
    co_return;
  }
  Engine::Ref<Engine::Image> image(mImage);
  const float start = image->mColor.a;
  const float goal = fadeout ? 1.0f : 0.0f;
  // Jumps straight to the goal, which also keeps a zero duration out of the division below.
  if (sec <= 0) {
    image->mColor.a = goal;
  } else {
    image->SetEnabled(true);
    const float t0 = Engine::Time::realtimeSinceStartup();
    for (;;) {
      const float p = (Engine::Time::realtimeSinceStartup() - t0) / sec;
      // Blends from the alpha found at the start, so a fade may begin halfway. From 1 to 0 over 2
      // seconds, p is 0.25 after half a second and the alpha is 0.75.
      image->mColor.a = goal * p + start * (1 - p);
      if (p >= 1) {
        break;
      }
      co_await Engine::NextFrame();
      // The image may have been destroyed during the frame wait; the Ref shows this where the raw
      // member pointer could not.
      if (!image) {
        co_return;
      }
    }
  }
  // After a fade in the image is switched off altogether; after a fade out it stays on as the
  // cover.
  image->SetEnabled(fadeout);
}

void SafeArea::Awake() {
  auto* rt = dynamic_cast<Engine::RectTransform*>(GetTransform());
  const float w = static_cast<float>(Engine::Screen::width());
  const float h = static_cast<float>(Engine::Screen::height());
  if (!rt || w <= 0 || h <= 0) {
    return;
  }
  const Engine::Rect area = Engine::Screen::safeArea();
  // Anchors are fractions of the parent, so pixels are divided by the screen size: on a width of
  // 1000, an area starting at 50 and 900 wide gives 0.05 and 0.95.
  rt->mAnchorMin = {area.x / w, area.y / h};
  rt->mAnchorMax = {(area.x + area.width) / w, (area.y + area.height) / h};
}

}  // namespace App::UI
