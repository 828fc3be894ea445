#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/param.h"
#include "engine/core/component.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/render_settings.h"

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

namespace Game::Stage {

// A course's layout and look, read from assets/Stages/<name>.json.
struct CourseData {
  struct Terrain {
    uint32_t seed = 1;
    float width = 2400.0f;  // x extent (units), centred on x = 0
    float margin = 900.0f;  // extra length before the start and after the chamber
    float cell = 25.0f;     // grid spacing (units)
    float height = 70.0f;   // hill amplitude
    float base = -40.0f;    // mean ground height
    float ridge = 140.0f;   // extra height away from the flight lane
    float lane_width = 160.0f;
    float roughness = 0.5f;  // 0 smooth .. 1 jagged
    // The playfield: the ground's extent less this on every side, up to `ceiling` above the
    // mean ground; a ship outside it is turned back.
    float bounds_inset = 250.0f;
    float ceiling = 500.0f;
    int spires = 40;  // rock needles scattered beside the lane
  };
  struct Tube {
    std::vector<Engine::Vector3> points;  // tunnel centre line, world space
    float radius = 28.0f;                 // tunnel radius
    float core_radius = 145.0f;           // ship orbit radius around the core
    float chamber_radius = 200.0f;        // chamber sphere radius
    float gate_size = 90.0f;              // door leaf size at the mouth
    Engine::Vector2 disp_range{0, 1};
  };
  struct CameraValues {
    Engine::Vector2 look_offset{20, 0};
    Engine::Vector2 pos_offset{30, 8};
    Engine::Vector2 pos_offset_core{20, 4};
    float fovy = 45.0f;
    float cam_per = 0.1f;
    float cam_per_core = 0.03f;
    float cam_force = 40.0f;
    float cam_drag = 8.0f;                    // drag of the camera body (1/s)
    float max_lag = 12.0f;                    // how far the camera body may trail its target point
    Engine::Vector2 frame_min{0.15f, 0.36f};  // viewport box that keeps the ship's centre
    Engine::Vector2 frame_max{0.85f, 0.78f};
    Engine::Vector3 result_player_goal{0, 60, 400};
    float result_look_y = 2.0f;
    Engine::Vector2 result_rotate{0, 1};
    Engine::Vector2 result_pos_offset{30, 6};
    Engine::Vector3 result_light_dir{40, 30, 0};
    float result_explosion_rate = 0.1f;
    Engine::Vector2 result_explosion_scale{2, 6};
  };
  // A planet or moon of the sky, at a fixed world direction.
  struct SkyBody {
    Engine::Vector2 direction{-7, 20};  // degrees: heading from +z (right positive), elevation
    float size = 4.2f;                  // angular radius, degrees
    Engine::Color color{0.75f, 0.58f, 0.48f, 1};
    Engine::Color ring{0, 0, 0, 0};  // alpha 0: no ring
    Engine::Vector3 ring_euler{-70, 0, 20};
    float bands = 14;   // latitude bands (0: plain)
    bool glow = false;  // a star: shines by itself, with a halo
  };
  struct SkyObjects {
    std::vector<SkyBody> bodies;
    Engine::Color sun{1.0f, 0.92f, 0.75f, 1};  // the disc where the light comes from; alpha 0: none
    float sun_size = 1.6f;                     // angular radius, degrees
    int stars = 700;
    Engine::Color haze{0, 0, 0, 0};  // a faint band across the sky; alpha 0: none
    Engine::Vector3 haze_euler{20, 0, 25};
  };
  struct Theme {
    Engine::Color low{0.16f, 0.10f, 0.22f, 1};  // valley floor
    Engine::Color mid{0.38f, 0.22f, 0.30f, 1};
    Engine::Color high{0.80f, 0.62f, 0.48f, 1};  // ridges
    Engine::Color sky{0.05f, 0.04f, 0.12f, 1};
    Engine::Color fog{0.18f, 0.10f, 0.22f, 1};
    Engine::Color tube{0.35f, 0.45f, 0.60f, 1};
    Engine::Color tube_glow{0.10f, 0.60f, 1.00f, 1};
    Engine::Color cap{1.00f, 0.45f, 0.15f, 1};
    Engine::Color core{1.00f, 0.25f, 0.30f, 1};
    SkyObjects sky_objects;
    // What stands beside the lane: "needles" (rock spires), "asteroids" (needles and rocks
    // floating high above), "crystals" (ice prisms), "forge" (chimneys with glowing mouths),
    // "pylons" (towers with beacons in rows along the lane).
    std::string dressing = "needles";
  };
  struct Fog {
    float start = 250.0f;
    float end = 1000.0f;
  };
  struct LightValues {
    Engine::Vector3 euler{50, -30, 0};  // degrees
    Engine::Color color{1.0f, 0.95f, 0.85f, 1};
    float intensity = 1.1f;
    Engine::Color ambient{0.28f, 0.24f, 0.34f, 1};
  };

  // Role given to a placed enemy; Default keeps its template's. Values
  // match Game::EnemyBase::Type.
  enum class Role : int { Default = -1, Fixed = 0, Generated = 1, Target = 2, Core = 3 };
  struct Enemy {
    std::string prefab;           // template address, e.g. "Enemy/Target"
    Engine::Vector3 pos;          // world position
    Engine::Vector3 euler;        // degrees
    std::optional<float> ground;  // set: y = terrain height + this
    Role role = Role::Default;
  };
  struct Lot {
    std::string prefab;
    float rate = 1.0f;  // weight
  };
  // A trigger box spawning enemies around the ship while it is inside.
  struct Generator {
    std::string name;
    Engine::Vector3 center;
    Engine::Vector3 size{300, 200, 400};
    float yaw = 0;       // degrees about y
    std::string prefab;  // used when `lots` is empty
    std::vector<Lot> lots;
    Game::Param interval = Game::Param::MakeLinear(6.0f, 3.0f);  // seconds, by level
    Engine::Vector2 range_x{-100, 100};                          // sideways (min, max)
    Engine::Vector2 range_y{0, 40};                              // height (min, max)
    float range_z = 300.0f;                                      // ahead
    float rot_y_range = 45.0f;                                   // heading spread, degrees
    bool player_direction = false;                               // offsets in the ship's frame
    bool reverse = false;                                        // spawn while the ship is outside
  };
  struct Core {
    std::string prefab = "Enemy/Core";  // empty: no core
  };
  // A trigger box that shows a tutorial hint when the ship flies in.
  struct Tutorial {
    Engine::Vector3 center;
    Engine::Vector3 size{400, 200, 40};
    std::string text;              // "#" key of the hint
    std::string release = "Time";  // Time, Tap or Action (the arrow on the manoeuvre buttons)
    float release_time = 4.0f;     // real seconds
    float time_scale = 1.0f;       // game speed while it shows
    int repeat_count = 0;          // showings per app run; 0: no limit
  };

  std::string name;
  Terrain terrain;
  Tube tube;
  Engine::Vector3 start_center{0, 20, 0};
  Engine::Vector3 start_size{60, 20, 40};
  float start_yaw = 0;  // degrees about y
  CameraValues camera;
  Theme theme;
  Fog fog;
  LightValues light;
  std::vector<Enemy> enemies;
  std::vector<Generator> generators;
  Core core;
  std::vector<Tutorial> tutorials;
};

// Parses course JSON text; on failure returns nothing and fills `error`.
// Missing members keep their defaults; `base` (if given) supplies them.
std::optional<CourseData> ParseCourseData(const std::string& text, std::string* error = nullptr,
                                          const CourseData* base = nullptr);
// Reads "Stages/<name>" (falling back on the layout and theme it names).
std::optional<CourseData> LoadCourseData(const std::string& name, std::string* error = nullptr);

// Applies the course's fog while enabled; restores the previous settings after.
class Atmosphere : public Engine::Behaviour {
 public:
  Engine::Color mFogColor;
  float mFogStart = 250.0f;
  float mFogEnd = 1000.0f;

  // Writes the fog into the render settings (again after a field change).
  void Apply() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool mSaved = false;
  Engine::FogMode mOldMode = Engine::FogMode::Off;
  Engine::Color mOldColor;
  float mOldStart = 0;
  float mOldEnd = 0;
};

// Builds a whole course under `parent`: root with Game::Stage::Stage and
// Game::EnemyManager, terrain, start box, camera rig, light, tube, shakes,
// the placed enemies, the generators and the core. An enemy whose template
// is unknown is logged and left out.
Engine::GameObject* BuildCourse(const CourseData& data, Engine::Transform* parent);

// Registers "Stage_MM_LL" for missions 1..4 and levels 1..10.
void RegisterCourseTemplates();

}  // namespace Game::Stage
