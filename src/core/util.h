#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace Engine {
class Camera;
class GameObject;
class Transform;
}  // namespace Engine

namespace App {

// Stateless helpers shared by the whole game.
class Util {
 public:
  // Development traces, silent unless tracing is switched on (--trace). Write them with
  // APP_TRACE, which builds the text only while tracing is on; Trace is its sink.
  static void SetTracing(bool on) { sTracing = on; }
  static bool IsTracing() { return sTracing; }
  static void Trace(std::string_view message);

  // Unobserved task exceptions are reported at the error level.
  static void SetTaskException();

  static int RadToDegree(float rad);
  static Engine::Vector3 RadToVec3(float rad);
  static float VecToRad(Engine::Vector3 vec);
  static float VecToPitch(Engine::Vector3 vec);
  static float VecToDegree(Engine::Vector3 vec);
  static Engine::Quaternion DegreeToQuaternion2(int degree);

  static void RemoveChildren(Engine::Transform* root);
  static std::string GetTransformFullPath(const Engine::Transform* t);
  // Places `ui_t` over the screen point of `world_pos` seen by `world_cam`,
  // in the rectangle of `ui_t`'s parent.
  static void WorldToUI(const Engine::Camera* world_cam, Engine::Vector3 world_pos,
                        Engine::Transform* ui_t);

  // "{0,2}:{1:00}" of whole minutes and seconds; negative counts as 0.
  static std::string SecToTimeString(int total_sec);
  static int32_t GetTotalSecondsFrom2024();

  // Cubic Hermite: end points p1, p2 and tangents v1, v2 at t in [0, 1].
  static Engine::Vector3 CalcSpline(Engine::Vector3 p1, Engine::Vector3 p2, Engine::Vector3 v1,
                                    Engine::Vector3 v2, float t);
  static bool GetCrossPoint(Engine::Vector2 a0, Engine::Vector2 a1, Engine::Vector2 b0,
                            Engine::Vector2 b1, Engine::Vector2& intersection);
  static float SignedRandomRange(float min, float max);

 private:
  inline static bool sTracing = false;
};

// A development trace: the text (an expression giving a string) is only evaluated while
// tracing is on, so a trace on a per-step path costs one test when it is off.
#define APP_TRACE(...)                 \
  do {                                 \
    if (::App::Util::IsTracing()) {    \
      ::App::Util::Trace(__VA_ARGS__); \
    }                                  \
  } while (false)

// The name of a data member, checked by the compiler.
#define APP_MEMBER_NAME(Type, member) \
  (static_cast<void>(sizeof(&Type::member)), std::string_view(#member))

namespace Ext {
// True when the object's layer is the one registered under `layer_name`.
bool IsLayer(const Engine::GameObject* self, std::string_view layer_name);
}  // namespace Ext

}  // namespace App
