#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector3.h"
#include "stage/course.h"

namespace Engine {
class Transform;
}

namespace Game::Stage {

class Tube;

// Keeps its object, the sky, at the camera's position while its rotation
// stays the world's: the sun, planets and stars keep their directions when
// the ship turns and never come closer.
class SkyAnchor : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::Transform> mCamera;

 protected:
  void Start() override { Follow(); }
  void LateUpdate() override { Follow(); }

 private:
  void Follow();
};

// The distance at which the sky is drawn: inside the stage camera's far
// plane, beyond the fog's end.
inline constexpr float kSkyDistance = 900.0f;

// Builds the sky objects `sky` lists under `parent` (in its directions), at kSkyDistance from
// its origin, with stars drawn from `seed`; `to_sun` in `parent`'s space.
void BuildSkyObjects(const CourseData::SkyObjects& sky, uint32_t seed, Engine::Transform* parent,
                     Engine::Vector3 to_sun);

// Builds the course's sky under `root` (the sun's disc where its light comes
// from, the planets, a haze band and stars, as the theme lists them) and
// anchors it to `camera`; hidden while the ship is in the tube.
void BuildSky(const CourseData& d, Engine::Transform* root, Engine::Transform* camera,
              Engine::Vector3 to_sun, Tube* tube);

}  // namespace Game::Stage
