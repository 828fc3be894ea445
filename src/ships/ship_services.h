#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/math/bounds.h"
#include "engine/math/vector3.h"
#include "ui/radio_priority.h"

namespace Engine {
class Transform;
}  // namespace Engine
namespace App::U3D {
class Spline;
}  // namespace App::U3D

namespace Game {

class BulletIcon;
class Player;
class PlayerBase;

// What the ships reach of the mission around them, besides the weapons' services. The mission
// installs the hooks when its manager is made; every call below is null-safe and answers as a
// bare world does (tools, tests) while a hook is unset or finds nothing.
namespace Ships {

// The manoeuvre buttons of the HUD.
enum class Manoeuvre : int { RollL = 0, RollR = 1, Pitch = 2, Reverse = 3 };

// The core room of the current tube.
struct CoreRoom {
  std::optional<Engine::Vector3> position;  // none while the core is not placed
  float radius = 0;
};

struct Services {
  std::function<Player*()> userShip;
  // The user's ship or ally nearest to a position.
  std::function<PlayerBase*(Engine::Vector3 pos)> nearestShip;
  std::function<void(float full_scale)> setupHp;
  std::function<void(float hp)> showHp;
  std::function<BulletIcon*()> hudBulletIcon;
  // Routes the HUD's manoeuvre buttons to `handler`.
  std::function<void(std::function<void(Manoeuvre)> handler)> bindButtons;
  // The transform the stage camera views the course through.
  std::function<Engine::Transform*()> cameraView;
  std::function<bool()> isTubeIn;
  std::function<bool()> isTubeShut;
  std::function<const App::U3D::Spline*()> tubeSpline;
  std::function<std::optional<CoreRoom>()> tubeCore;
  std::function<std::optional<Engine::Bounds>()> playfield;
  std::function<void(const std::string& key, App::UI::RadioPriority priority, float seconds,
                     const std::string& voice_key, bool only_when_free)>
      talkOperator;
  // The user's ship went down; the mission decides the game over.
  std::function<void()> onUserShipDown;
};

void InstallServices(Services services);

// The user's ship, or null.
Player* UserShip();
// The ship of the user's side nearest to `pos` (the user's ship included), or null.
PlayerBase* NearestShip(Engine::Vector3 pos);
// The HUD's hit point row: its full scale, then the shown value; nothing without a HUD.
void SetupHp(float full_scale);
void ShowHp(float hp);
// The HUD's homing stock row, or null.
BulletIcon* HudBulletIcon();
// Routes the HUD's manoeuvre buttons to `handler`; nothing without a HUD.
void BindButtons(std::function<void(Manoeuvre)> handler);
// The stage camera's view transform, or null without a stage camera.
Engine::Transform* CameraView();
// Whether the ship flies inside the current tube (false without a tube).
bool IsTubeIn();
// Whether the current tube is still shut (Closed or pre-opening); false without a tube.
bool IsTubeShut();
// The current tube's centre line, or null.
const App::U3D::Spline* TubeSpline();
// The current tube's core room, or none without a tube.
std::optional<CoreRoom> TubeCore();
// The course's playfield (world space), or none without a course.
std::optional<Engine::Bounds> Playfield();
// An operator radio line (a text key) for `seconds`, spoken as `voice_key` (empty: the key
// without '#'), dropped when `only_when_free` and the radio is busy; nothing without the
// mission's radio.
void TalkOperator(const std::string& key, App::UI::RadioPriority priority, float seconds,
                  const std::string& voice_key = "", bool only_when_free = false);
// Tells the mission the user's ship went down.
void OnUserShipDown();

}  // namespace Ships
}  // namespace Game
