#pragma once

#include <optional>
#include <string>

#include "engine/math/bounds.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace Engine {
class Transform;
}  // namespace Engine

namespace Game {

class View;
namespace Stage {
class Camera;
class Tube;
}  // namespace Stage

// What the ships reach of the mission around them; every lookup is null-safe, so a ship also
// flies in a bare world (tools, tests).
namespace Ships {

// The in-game view, or null.
View* GameView();
// The course's stage camera, or null.
Stage::Camera* StageCamera();
// Whether the current tube is still shut (Closed or pre-opening); false without a tube.
bool IsTubeShut();
// The course's playfield (world space), or none without a course.
std::optional<Engine::Bounds> Playfield();

}  // namespace Ships
}  // namespace Game
