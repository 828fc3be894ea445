/*
 * Converts angles and vectors, handles transforms and UI positions, formats time, and does curve
 * and segment math. The helpers are independent of each other, and headings are measured in the xz
 * plane.
 */
#include "core/util.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/core/world.h"
#include "engine/math/random.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"

namespace App {
namespace {

constexpr float kPi = 3.1415927f;

}  // namespace

void Util::Trace(std::string_view message) {
  if (sTracing) {
    Engine::Log::Info(message);
  }
}

void Util::SetTaskException() {
  Engine::Scheduler::SetUnobservedExceptionLevel(Engine::LogLevel::Error);
}

int Util::RadToDegree(float rad) {
  // The cast drops the fraction towards zero: 1 rad is 57.29 degrees and gives 57.
  return static_cast<int>(rad * 180.0f / kPi);
}

// Points opposite to the heading VecToRad measures: 0 gives (0, 0, -1), while VecToRad returns 0
// for +z. Feeding one into the other flips the direction.
Engine::Vector3 Util::RadToVec3(float rad) {
  return {-std::sin(rad), 0.0f, -std::cos(rad)};
}

// x comes first, so 0 lies along +z and the angle grows towards +x.
float Util::VecToRad(Engine::Vector3 vec) {
  return std::atan2(vec.x, vec.z);
}

float Util::VecToPitch(Engine::Vector3 vec) {
  return std::atan2(vec.y, std::sqrt(vec.x * vec.x + vec.z * vec.z));
}

float Util::VecToDegree(Engine::Vector3 vec) {
  return std::trunc(std::atan2(vec.x, vec.z) * 180.0f / kPi);
}

Engine::Quaternion Util::DegreeToQuaternion2(int degree) {
  return Engine::Quaternion::AngleAxis(static_cast<float>(degree), Engine::Vector3::Forward());
}

void Util::RemoveChildren(Engine::Transform* root) {
  if (!root) {
    return;
  }
  // A copy of the list, so destroying children cannot disturb the loop.
  const std::vector<Engine::Transform*> children = root->Children();
  for (Engine::Transform* child : children) {
    Engine::Destroy(child->GetGameObject());
  }
}

std::string Util::GetTransformFullPath(const Engine::Transform* t) {
  std::string path;
  for (; t; t = t->Parent()) {
    path = path.empty() ? t->GetGameObject()->Name() : t->GetGameObject()->Name() + "/" + path;
  }
  return path;
}

void Util::WorldToUI(const Engine::Camera* world_cam, Engine::Vector3 world_pos,
                     Engine::Transform* ui_t) {
  if (!world_cam || !ui_t) {
    return;
  }
  // The world camera projects the point to the screen; the main camera then maps it into the
  // parent's rectangle. Without a RectTransform parent, ui_t stays where it is.
  Engine::Vector3 screen = world_cam->WorldToScreenPoint(world_pos);
  auto* parent = dynamic_cast<Engine::RectTransform*>(ui_t->Parent());
  if (!parent) {
    return;
  }
  Engine::Vector2 local;
  parent->ScreenPointToLocalPoint({screen.x, screen.y}, Engine::Camera::main(), local);
  ui_t->SetLocalPosition({local.x, local.y, 0.0f});
}

std::string Util::SecToTimeString(int total_sec) {
  if (total_sec < 0) {
    total_sec = 0;
  }
  char buffer[32];
  // 125 seconds gives " 2:05". Two digits is a minimum width, so 6000 gives "100:00".
  std::snprintf(buffer, sizeof buffer, "%2d:%02d", total_sec / 60, total_sec % 60);
  return buffer;
}

int32_t Util::GetTotalSecondsFrom2024() {
  using namespace std::chrono;
  constexpr sys_seconds kEpoch2024 = sys_days{year{2024} / January / 1};
  // int32_t has room for about 68 years of seconds.
  return static_cast<int32_t>(duration_cast<seconds>(system_clock::now() - kEpoch2024).count());
}

Engine::Vector3 Util::CalcSpline(Engine::Vector3 p1, Engine::Vector3 p2, Engine::Vector3 v1,
                                 Engine::Vector3 v2, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  // The weights are 1, 0, 0, 0 at t = 0, which gives p1; at t = 0.5 the points weigh 0.5 each and
  // the tangents 0.125 and -0.125.
  const float h00 = 2 * t3 - 3 * t2 + 1;
  const float h01 = -2 * t3 + 3 * t2;
  const float h10 = t3 - 2 * t2 + t;
  const float h11 = t3 - t2;
  return h00 * p1 + h01 * p2 + h10 * v1 + h11 * v2;
}

// Touching end points count as a crossing. Parallel segments return false even when they overlap,
// and intersection is (0, 0) on false.
bool Util::GetCrossPoint(Engine::Vector2 a0, Engine::Vector2 a1, Engine::Vector2 b0,
                         Engine::Vector2 b1, Engine::Vector2& intersection) {
  intersection = {0, 0};
  const Engine::Vector2 a = a1 - a0;
  const Engine::Vector2 b = b1 - b0;
  const Engine::Vector2 c = b0 - a0;
  // For (0,0)-(2,0) and (1,-1)-(1,1), d is 4 and both s and u are 0.5, so they cross at (1, 0).
  const float d = a.x * b.y - a.y * b.x;
  if (d == 0.0f) {
    return false;
  }
  const float u = (a.y * c.x - a.x * c.y) / d;  // along b
  const float s = (c.x * b.y - c.y * b.x) / d;  // along a
  if (u < 0 || u > 1 || s < 0 || s > 1) {
    return false;
  }
  intersection = a0 + a * s;
  return true;
}

// The first draw picks the sign and the second the size, so 2 and 3 give a value in -3 to -2 or 2
// to 3.
float Util::SignedRandomRange(float min, float max) {
  const float r1 = Engine::Random::Global().Value();
  const float r2 = Engine::Random::Global().Value();
  const float value = (max - min) * r2 + min;
  return r1 < 0.5f ? -value : value;
}

namespace Ext {

bool IsLayer(const Engine::GameObject* self, std::string_view layer_name) {
  return self && self->Layer() == Engine::Layers::NameToLayer(layer_name);
}

}  // namespace Ext
}  // namespace App
