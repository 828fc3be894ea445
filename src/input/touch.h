#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector2.h"

namespace App::Input {

class PlayerInputReceiver;

// Turns the input receiver's per-frame drag into a drag vector that counts
// only while the finger is inside a rectangle. Positions are in the units of
// the HUD canvas, origin at its centre (see WorldPos). The move input
// (gamepad stick, keys) counts everywhere.
class Touch : public Engine::Behaviour {
 public:
  enum class TouchPriority : int { Left = 0, Right = 1, Up = 2, Down = 3 };

  Engine::Vector2 mRectMin{-128, -256};
  Engine::Vector2 mRectMax{128, 256};

  // The receiver's touch position (screen pixels) in canvas units.
  Engine::Vector2 WorldPos() const;
  // Strictly inside the rectangle (a point on the border is outside).
  bool IsInRange(Engine::Vector2 world_pos) const;
  bool IsTouching() const;
  // This frame's drag: the move vector while the move input is active,
  // else the receiver's drag while a finger is down inside the rectangle,
  // else zero. Stored as the last drag handed out.
  Engine::Vector2 DragVec();
  float DragLength();
  float DragRad();
  float DragTime() const { return mDragTime; }
  bool IsMoving() const { return mIsMoving; }
  Engine::Vector2 LastDragVec() const { return mDragVec; }
  Engine::Vector2 RectMin() const { return mRectMin; }
  Engine::Vector2 RectMax() const { return mRectMax; }
  void SetRectMin(Engine::Vector2 v) { mRectMin = v; }
  void SetRectMax(Engine::Vector2 v) { mRectMax = v; }

  // The receiver read from; the hub's by default.
  void SetReceiver(PlayerInputReceiver* receiver);
  PlayerInputReceiver* Receiver() const;
  // Installs the move, tap and drag-finished handlers on the receiver,
  // replacing whatever was there. Done when the component first becomes
  // active.
  void InstallHandlers();

  // The handlers installed on the receiver.
  void OnMove(bool is_move, Engine::Vector2 vec);
  void OnTap(bool on);
  void OnDragged(Engine::Vector2 total, float seconds);

  static int GetTouchCount();
  // The chosen current touch in canvas units (normalised screen coordinates
  // 0..1 when `is_normalize`); the start values when nothing touches.
  static Engine::Vector2 GetTouchPos(TouchPriority priority, bool is_normalize);
  // Screen pixels (origin bottom-left) to canvas units about the centre.
  static Engine::Vector2 ScreenToCanvas(Engine::Vector2 screen);

 protected:
  void Start() override;

 private:
  float mDragTime = 0;  // seconds of the last finished drag
  Engine::Vector2 mDragVec;
  bool mIsTouching = false;
  bool mIsMoving = false;
  bool mIsInstalled = false;
  bool mHasReceiver = false;
  Engine::Ref<PlayerInputReceiver> mReceiver;
};

}  // namespace App::Input
