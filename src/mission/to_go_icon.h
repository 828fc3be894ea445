#pragma once

#include <array>
#include <functional>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"

namespace Engine {
class Camera;
class GameObject;
class Image;
class LineRenderer;
class Transform;
}  // namespace Engine

namespace Game {
namespace Stage {
class Tube;
}

// The arrow that points to the next goal: the tube's gate while it is
// (pre)open, with a guide line from the ship to it, else the nearest
// target. Hidden when the goal is near the centre of the view.
class ToGoIcon : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::Transform> mIconRoot;  // the arrow (rotates about the screen axis)
  Engine::Ref<Engine::Image> mIconImage;
  Engine::Ref<Engine::Transform> mPlayer;
  Engine::Ref<Engine::Camera> mCamera;
  Engine::Ref<Engine::Transform> mTarget;  // last announced goal
  Engine::Ref<Game::Stage::Tube> mTube;
  bool mIsSetup = false;
  // The target nearest to a point (the enemy manager's), or null; the goal
  // outside the gate phases.
  std::function<Engine::Transform*(Engine::Vector3)> onNearestTarget;

  // Remembers the player, the course's tube and the stage camera.
  void Setup();
  // Explicit parts, for courses built without the game manager.
  void Setup(Engine::Transform* player, Engine::Camera* camera, Game::Stage::Tube* tube);
  // The goal's transform for this frame (null = none); fills the look.
  Engine::Transform* Goal(Engine::Color& color, float& scale, float& hide_radius,
                          bool& is_gate) const;
  // Points the arrow at `goal`; false when it is hidden.
  bool PointAt(Engine::Vector3 goal, float hide_radius);
  bool IsShown() const;
  // The arrow's angle about the screen axis, degrees.
  float Angle() const;
  // Guide line point at curve parameter t (0 = ahead of the ship, 1 = goal).
  static Engine::Vector3 GuidePoint(Engine::Vector3 from, Engine::Vector3 to, float t);
  // Whether the guide line's segment at `t` is lit at game time `time`.
  static bool GuideLit(float time, float t);
  // The guide line's width at `t`: narrow at the ship, full at the goal.
  static float GuideWidth(float t);

  bool IsGuideShown() const;
  // Lit segments of the guide line drawn this frame.
  int GuideLitPoints() const;

  // One frame (also run by LateUpdate).
  void Tick();

 protected:
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void Show(bool on);
  void DrawGuide(Engine::Vector3 goal);
  void EnsureGuide();
  void ShowGuide(bool on);
  void Announce(Engine::Transform* goal);

  float mAngle = 0;  // degrees
  // The guide line, one line per run of lit or dark segments: a lit run
  // of 0.3 on a line of 1 cuts it into at most three runs.
  Engine::Ref<Engine::GameObject> mGuideObject;
  std::array<Engine::Ref<Engine::LineRenderer>, 4> mGuide;
};

}  // namespace Game
