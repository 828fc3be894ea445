/*
 * Combines pushed input state with polled positions to answer whether, and how far, the pad is
 * being dragged. Handlers placed in the receiver's slots record the move vector, the tap state and
 * the last drag's duration, while the position and per-frame drag are read from the receiver on
 * request. An active move overrides the rectangle test. Both sources share one stored vector,
 * which DragVec rewrites whenever no move is active.
 */
#include "input/touch.h"

#include <cmath>

#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "input/player_input_receiver.h"
#include "scene/scene_manager.h"

namespace App::Input {

namespace {

// The canvas area (pixels) and its pixels per canvas unit.
struct CanvasMap {
  Engine::Rect area;
  float scale = 1.0f;
};

CanvasMap SceneCanvasMap() {
  CanvasMap map{{0, 0, static_cast<float>(Engine::Screen::width()),
                 static_cast<float>(Engine::Screen::height())},
                1.0f};
  auto* hub = Manager::Instance();
  auto* scene = hub ? hub->Scene() : nullptr;
  if (!scene) {
    return map;
  }
  if (Engine::Camera* cam = scene->LayerCamera(Scene::Manager::Layer::Scenes)) {
    map.area = cam->PixelRect();
  }
  if (scene->CanvasWidth > 0 && scene->CanvasHeight > 0) {
    // The smaller ratio keeps the whole canvas inside the area: 1600x900 pixels for an 800x600
    // canvas gives min(2, 1.5) = 1.5, so a point 150 pixels right of the centre lands at x = 100.
    map.scale =
        std::min(map.area.width / scene->CanvasWidth, map.area.height / scene->CanvasHeight);
  }
  return map;
}

Engine::Vector2 ToCanvas(const CanvasMap& map, Engine::Vector2 screen) {
  const float scale = map.scale > 0 ? map.scale : 1.0f;
  return (screen - map.area.Center()) / scale;
}

}  // namespace

Engine::Vector2 Touch::ScreenToCanvas(Engine::Vector2 screen) {
  return ToCanvas(SceneCanvasMap(), screen);
}

Engine::Vector2 Touch::WorldPos() const {
  PlayerInputReceiver* receiver = Receiver();
  const Engine::Vector2 screen = receiver ? receiver->TouchPos() : Engine::Vector2{};
  const Engine::Canvas* canvas = GetGameObject()->GetComponentInParent<Engine::Canvas>();
  // The pad's own root canvas takes precedence; the scene-wide mapping serves only a pad without
  // one.
  if (canvas && (canvas = canvas->RootCanvas()) != nullptr) {
    return ToCanvas({canvas->PixelArea(), canvas->ScaleFactor()}, screen);
  }
  return ScreenToCanvas(screen);
}

bool Touch::IsInRange(Engine::Vector2 world_pos) const {
  return mRectMin.x < world_pos.x && world_pos.x < mRectMax.x && mRectMin.y < world_pos.y &&
         world_pos.y < mRectMax.y;
}

bool Touch::IsTouching() const {
  if (mIsMoving) {
    return true;
  }
  return mIsTouching && IsInRange(WorldPos());
}

Engine::Vector2 Touch::DragVec() {
  // The stored vector is the move vector here, so it must be returned before the code below
  // overwrites it.
  if (mIsMoving) {
    return mDragVec;
  }
  PlayerInputReceiver* receiver = Receiver();
  if (mIsTouching && receiver && IsInRange(WorldPos())) {
    mDragVec = receiver->DragVec();
  } else {
    mDragVec = Engine::Vector2::Zero();
  }
  return mDragVec;
}

float Touch::DragLength() {
  return DragVec().Magnitude();
}

float Touch::DragRad() {
  const Engine::Vector2 v = DragVec();
  // With no drag both arguments are zero and the angle is 0, the same as a drag straight right;
  // DragLength tells them apart.
  return std::atan2(v.y, v.x);
}

void Touch::SetReceiver(PlayerInputReceiver* receiver) {
  mReceiver = receiver;
  // This flag, not the reference, decides whether Receiver falls back to the hub, so passing null
  // restores the hub's receiver.
  mHasReceiver = receiver != nullptr;
}

PlayerInputReceiver* Touch::Receiver() const {
  if (mHasReceiver) {
    return mReceiver.Get();
  }
  auto* hub = Manager::Instance();
  return hub ? hub->PlayerInput() : nullptr;
}

void Touch::InstallHandlers() {
  PlayerInputReceiver* receiver = Receiver();
  if (!receiver) {
    return;
  }
  // Set only after a receiver was found, so an early call without one leaves Start free to try
  // again.
  mIsInstalled = true;
  // The receiver outlives the pad; a handler left behind by a destroyed pad
  // must not reach it.
  Engine::Ref<Touch> self(this);
  receiver->onMove = [self](bool is_move, Engine::Vector2 vec) {
    if (Touch* touch = self.Get()) {
      touch->OnMove(is_move, vec);
    }
  };
  receiver->onTap = [self](bool on) {
    if (Touch* touch = self.Get()) {
      touch->OnTap(on);
    }
  };
  receiver->onDragged = [self](Engine::Vector2 total, float seconds) {
    if (Touch* touch = self.Get()) {
      touch->OnDragged(total, seconds);
    }
  };
}

void Touch::Start() {
  if (!mIsInstalled) {
    InstallHandlers();
  }
}

void Touch::OnMove(bool is_move, Engine::Vector2 vec) {
  if (is_move) {
    mDragVec = vec;
    // A release that follows no move is ignored, which keeps the stored drag intact.
    mIsMoving = true;
  } else if (mIsMoving) {
    mIsMoving = false;
    mDragVec = Engine::Vector2::Zero();
  }
}

void Touch::OnTap(bool on) {
  // Taps outside the rectangle are recorded too; the range is tested on each read, so a finger
  // sliding in begins to count.
  mIsTouching = on;
}

void Touch::OnDragged(Engine::Vector2 total, float seconds) {
  (void)total;
  mDragTime = seconds;
}

int Touch::GetTouchCount() {
  return Engine::Input::touchCount();
}

Engine::Vector2 Touch::GetTouchPos(TouchPriority priority, bool is_normalize) {
  Engine::Vector2 pos{0, 0};
  switch (priority) {
    case TouchPriority::Left:
      pos.x = 9999;
      break;
    case TouchPriority::Right:
      pos.x = -9999;
      break;
    case TouchPriority::Up:
      pos.y = -9999;
      break;
    case TouchPriority::Down:
      pos.y = 9999;
      break;
  }
  bool found = false;
  for (const Engine::Touch& t : Engine::Input::touches()) {
    const Engine::Vector2 p = t.position;
    // The first touch is taken whatever its position, and the strict comparisons let the earlier
    // touch win a tie.
    const bool better = !found || (priority == TouchPriority::Left && p.x < pos.x) ||
                        (priority == TouchPriority::Right && p.x > pos.x) ||
                        (priority == TouchPriority::Up && p.y > pos.y) ||
                        (priority == TouchPriority::Down && p.y < pos.y);
    if (better) {
      pos = p;
      found = true;
    }
  }
  if (!found) {
    // The start values go back unconverted: Left without a touch yields (9999, 0), even when
    // normalised coordinates were requested.
    return pos;
  }
  const Engine::Vector2 canvas = ScreenToCanvas(pos);
  if (!is_normalize) {
    return canvas;
  }
  return Scene::SceneUtil::PosToNrmPos(canvas);
}

}  // namespace App::Input
