/*
 * Turns a CourseData into a live object tree. BuildCourse creates the root and runs the helpers in
 * a fixed order, each adding its nodes below that root. The tube comes first because the terrain,
 * camera, sky and core steps all take something from it; the terrain grid then supplies the
 * heights for enemies placed relative to the ground. Atmosphere swaps the global fog settings for
 * the course's own and puts the old ones back when disabled. RegisterCourseTemplates hands the
 * asset store one callback per course, and the course data is loaded when that callback runs.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/layers.h"
#include "enemies/enemy_base.h"
#include "enemies/enemy_gen_air.h"
#include "enemies/enemy_manager.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/math/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "scene/scene_manager.h"
#include "stage/course.h"
#include "stage/course_layout.h"
#include "stage/course_parts.h"
#include "stage/sky.h"
#include "stage/stage.h"
#include "stage/stage_camera.h"
#include "stage/stage_manager.h"
#include "stage/terrain_builder.h"
#include "stage/tube.h"
#include "stage/tube_builder.h"

namespace Game::Stage {
namespace {

using Engine::Color;
using Engine::GameObject;
using Engine::Quaternion;
using Engine::Transform;
using Engine::Vector3;

// Missions and levels both count from 1, so these bounds give 4 x 10 = 40 registered addresses.
constexpr int kMissions = 4;
constexpr int kLevels = 10;

// The returned light's transform is shared: the tube and the camera rig keep it, and the sky takes
// its direction from it, so the rotation is set here before any of them run.
Engine::Light* BuildLight(const CourseData& d, Transform* root) {
  GameObject* go = Child("Sun", root);
  go->GetTransform()->SetLocalEulerAngles(d.light.euler);
  auto* light = go->AddComponent<Engine::Light>();
  light->mColor = d.light.color;
  light->mIntensity = d.light.intensity;
  light->mAmbientColor = d.light.ambient;
  return light;
}

// Puts two components on one node: the engine camera that renders and the stage's own Camera that
// steers it. The rig gets pointers to the camera, body, light and tube, so those must exist first.
Camera* BuildCamera(const CourseData& d, Transform* root, Transform* light, Tube* tube) {
  const CourseData::CameraValues& v = d.camera;
  GameObject* go = Child("StageCamera", root);
  go->SetTag("MainCamera");
  // pos_offset.x is the distance behind the start along z and pos_offset.y the height above it.
  // With the defaults, start (0, 20, 0) and offset (30, 8) put the camera at (0, 28, -30).
  go->GetTransform()->SetLocalPosition(d.start_center -
                                       Vector3(0, -v.pos_offset.y, v.pos_offset.x));
  auto* cam = go->AddComponent<Engine::Camera>();
  cam->mFieldOfView = v.fovy;
  cam->mNearClipPlane = 0.5f;
  cam->mFarClipPlane = Camera::kMinFarClip;
  cam->mBackgroundColor = d.theme.sky;
  cam->mClearFlags = Engine::CameraClearFlags::SolidColor;
  // The body carries the camera's motion: drag is set here while the matching force goes to the
  // rig as mCamForce, so the two need tuning together. Gravity is off so the camera does not sink,
  // and rotation is frozen so physics cannot turn it.
  auto* body = go->AddComponent<Engine::Rigidbody>();
  body->SetUseGravity(false);
  body->SetDrag(v.cam_drag);
  body->SetConstraints(Engine::RigidbodyConstraints::FreezeRotation);

  auto* rig = go->AddComponent<Camera>();
  rig->mCamera = cam;
  rig->mRigidbody = body;
  rig->mLookOffset = v.look_offset;
  rig->mPosOffset = v.pos_offset;
  rig->mPosOffsetCore = v.pos_offset_core;
  rig->mFovy = v.fovy;
  rig->mCamPer = v.cam_per;
  rig->mCamPerCore = v.cam_per_core;
  rig->mCamForce = v.cam_force;
  rig->mMaxLag = v.max_lag;
  rig->mFrameBox =
      Engine::Rect::MinMaxRect(v.frame_min.x, v.frame_min.y, v.frame_max.x, v.frame_max.y);
  rig->mResultPlayerGoal = v.result_player_goal;
  rig->mResultLookY = v.result_look_y;
  rig->mResultRotate = v.result_rotate;
  rig->mResultPosOffset = v.result_pos_offset;
  rig->mLight = light;
  rig->mResultLightDir = v.result_light_dir;
  rig->mResultExplosionRate = v.result_explosion_rate;
  rig->mResultExplosionScale = v.result_explosion_scale;
  rig->mTube = tube;
  return rig;
}

// Starts idle; a shake has to be triggered through the pointer the stage keeps.
App::Scene::Shake* BuildShake(const char* name, Transform* root) {
  auto* shake = Child(name, root)->AddComponent<App::Scene::Shake>();
  shake->mShakeOnStart = false;
  return shake;
}

// ---- enemies ----------------------------------------------------------------

static_assert(static_cast<int>(CourseData::Role::Target) ==
                  static_cast<int>(Game::EnemyBase::Type::Target) &&
              static_cast<int>(CourseData::Role::Core) ==
                  static_cast<int>(Game::EnemyBase::Type::Core));

// Creates `prefab` under `root` at a world placement and returns the enemies it made (one, or
// the members of a group); none, with a log line, for an unknown template.
std::vector<Game::EnemyBase*> SpawnEnemy(const CourseData& d, const std::string& prefab,
                                         Transform* root, Vector3 pos, Quaternion rot) {
  if (!Engine::AssetStore::Instance().HasTemplate(prefab)) {
    Engine::Log::Warning("course " + d.name + ": unknown enemy template \"" + prefab +
                         "\", left out");
    return {};
  }
  std::vector<Game::EnemyBase*> made;
  Game::EnemyBase::Create(prefab, root, pos, rot, &made);
  if (made.empty()) {
    Engine::Log::Warning("course " + d.name + ": template \"" + prefab + "\" made no enemy");
  }
  return made;
}

// Positions and angles are taken relative to the course root and converted to world values for
// SpawnEnemy, so a course built under a moved or turned parent keeps its arrangement.
void BuildEnemies(const CourseData& d, const TerrainGrid& ground, Transform* root) {
  Transform* enemies = Child("Enemies", root)->GetTransform();
  for (const CourseData::Enemy& e : d.enemies) {
    Vector3 local = e.pos;
    // The height is looked up with root-relative x and z, before the conversion to world space,
    // and replaces pos.y entirely. A ground height of -40 with an offset of 5 gives y = -35,
    // whatever pos.y held.
    if (e.ground) {
      local.y = ground.Height(local.x, local.z) + *e.ground;
    }
    const Quaternion rot = root->Rotation() * Quaternion::Euler(e.euler);
    for (Game::EnemyBase* enemy :
         SpawnEnemy(d, e.prefab, enemies, root->TransformPoint(local), rot)) {
      // Before the first frame, so the enemy registers in this role.
      if (e.role != CourseData::Role::Default) {
        // The role goes to every member when the template makes a group. The cast needs both enums
        // to share their values; the static_assert above checks only Target and Core, so keep
        // Fixed and Generated in step by hand.
        enemy->mType = static_cast<Game::EnemyBase::Type>(e.role);
      }
    }
  }
}

void BuildGenerators(const CourseData& d, Transform* root) {
  Transform* gens = Child("Generators", root)->GetTransform();
  for (const CourseData::Generator& g : d.generators) {
    GameObject* go = Child(g.name.c_str(), gens, Layer::kTrigger);
    go->GetTransform()->SetLocalPosition(g.center);
    go->GetTransform()->SetLocalRotation(Quaternion::Euler(0, g.yaw, 0));
    auto* box = go->AddComponent<Engine::BoxCollider>();
    box->SetSize(g.size);
    box->SetIsTrigger(true);
    auto* gen = go->AddComponent<Game::EnemyGenAir>();
    for (const CourseData::Lot& lot : g.lots) {
      // The generator's entries take the weight first and the template second, the reverse of the
      // order in CourseData::Lot.
      gen->mEnemyLots.push_back({lot.rate, lot.prefab});
    }
    gen->mEnemyPrefab = g.prefab;
    gen->mInterval = g.interval;
    gen->mRangeX = g.range_x;
    gen->mRangeY = g.range_y;
    gen->mRangeZ = g.range_z;
    gen->mRotYRange = g.rot_y_range;
    gen->mIsPlayerDirection = g.player_direction;
    gen->mIsReverse = g.reverse;
  }
}

void BuildTutorials(const CourseData& d, Transform* root) {
  using Release = App::UI::TutorialText::ReleaseType;
  Transform* hints = Child("Tutorials", root)->GetTransform();
  for (size_t i = 0; i < d.tutorials.size(); ++i) {
    const CourseData::Tutorial& t = d.tutorials[i];
    // The index keeps the node names distinct, as tutorials have no name of their own.
    GameObject* go = Child(("TutorialTrigger" + std::to_string(i)).c_str(), hints, Layer::kTrigger);
    go->GetTransform()->SetLocalPosition(t.center);
    auto* box = go->AddComponent<Engine::BoxCollider>();
    box->SetSize(t.size);
    box->SetIsTrigger(true);
    // Must stay a reference: the assignments below write straight into the component, and a copy
    // would lose them.
    App::UI::TutorialText::Arg& arg = go->AddComponent<TutorialTrigger>()->mTutorialArg;
    arg.text = t.text;
    // Any text other than "Tap" or "Action", including a misspelt one, falls back to release by
    // time.
    arg.release_type = t.release == "Tap"      ? Release::Tap
                       : t.release == "Action" ? Release::Action
                                               : Release::Time;
    arg.release_time = t.release_time;
    arg.time_scale = t.time_scale;
    arg.repeat_count = t.repeat_count;
  }
}

// The core group under an inside-only node at the chamber's centre: it first
// becomes active, and so first counts as a target, once the ship is in the tube.
void BuildCore(const CourseData& d, Tube* tube) {
  Transform* core_root = tube->CoreRoot();
  GameObject* set = Child("CoreSet", core_root);
  // Switched off before the spawn, so the core's enemies are created under an inactive node. The
  // node joins mActives even when the course has no core.
  set->SetActive(false);
  tube->mActives.push_back(set);
  if (d.core.prefab.empty()) {
    return;
  }
  const std::vector<Game::EnemyBase*> made = SpawnEnemy(
      d, d.core.prefab, set->GetTransform(), core_root->Position(), core_root->Rotation());
  // The first enemy already in the core role wins and the rest of the group is left alone. If
  // nothing was made, mEnemyCore is not touched.
  for (Game::EnemyBase* e : made) {
    if (e->mType == Game::EnemyBase::Type::Core) {
      tube->mEnemyCore = e;
      return;
    }
  }
  if (!made.empty()) {
    Engine::Log::Warning("course " + d.name + ": \"" + d.core.prefab +
                         "\" has no enemy in the core role; its first enemy is the core");
    made.front()->mType = Game::EnemyBase::Type::Core;
    tube->mEnemyCore = made.front();
  }
}

// Stands in when a course cannot be loaded. Only the name and a straight 400-unit tunnel from z =
// 900 to 1300 are set; the rest keeps the CourseData defaults, so there are no placed enemies,
// generators or tutorials, but the default core remains.
CourseData FallbackCourse(const std::string& name) {
  CourseData d;
  d.name = name;
  d.tube.points = {{0, 30, 900}, {0, 30, 1100}, {0, 30, 1300}};
  return d;
}

}  // namespace

void Atmosphere::OnEnable() {
  Engine::RenderSettings& rs = Engine::RenderSettings::Current();
  // Saves once per enable and disable pair. Without the flag, a repeated enable would store the
  // course's own fog as the old settings, and the original values would be lost.
  if (!mSaved) {
    mOldMode = rs.mFogMode;
    mOldColor = rs.mFogColor;
    mOldStart = rs.mFogStart;
    mOldEnd = rs.mFogEnd;
    mSaved = true;
  }
  Apply();
}

void Atmosphere::Apply() const {
  Engine::RenderSettings& rs = Engine::RenderSettings::Current();
  rs.mFogMode = Engine::FogMode::Linear;
  rs.mFogColor = mFogColor;
  rs.mFogStart = mFogStart;
  rs.mFogEnd = mFogEnd;
}

void Atmosphere::OnDisable() {
  // With nothing saved, the mOld fields hold only their initial values, and writing them back
  // would overwrite the current fog.
  if (!mSaved) {
    return;
  }
  Engine::RenderSettings& rs = Engine::RenderSettings::Current();
  rs.mFogMode = mOldMode;
  rs.mFogColor = mOldColor;
  rs.mFogStart = mOldStart;
  rs.mFogEnd = mOldEnd;
  mSaved = false;
}

GameObject* BuildCourse(const CourseData& d, Transform* parent) {
  GameObject* go = GameObject::Create(d.name.empty() ? "Stage" : d.name, parent);
  Transform* root = go->GetTransform();
  auto* stage = go->AddComponent<Stage>();
  stage->mCourseName = d.name;
  auto* atmosphere = go->AddComponent<Atmosphere>();
  atmosphere->mFogColor = d.theme.fog;
  atmosphere->mFogStart = d.fog.start;
  atmosphere->mFogEnd = d.fog.end;
  // The fields are filled in after the component was added, so the fog is written again with the
  // course's values.
  atmosphere->Apply();

  stage->mEnemyManager = go->AddComponent<Game::EnemyManager>();

  // Passed to the tube and then the terrain builder; the playfield below reads its z range, so
  // that calculation has to stay after both.
  Layout layout;
  Tube* tube = BuildTube(d, root, layout);
  const TerrainGrid ground = BuildTerrain(d, layout, root, tube->mInactives);

  GameObject* start = Child("PlayerStart", root, Layer::kTrigger);
  start->GetTransform()->SetLocalPosition(d.start_center);
  start->GetTransform()->SetLocalRotation(Quaternion::Euler(0, d.start_yaw, 0));
  auto* box = start->AddComponent<Engine::BoxCollider>();
  box->SetSize(d.start_size);
  box->SetIsTrigger(true);

  Engine::Light* light = BuildLight(d, root);
  tube->mLight = light->GetTransform();
  stage->mCamera = BuildCamera(d, root, light->GetTransform(), tube);
  // The negated forward vector points from the scene towards the light, which is where the sun
  // disc belongs.
  BuildSky(d, root, stage->mCamera->GetTransform(), -light->GetTransform()->Forward(), tube);
  stage->mShakeUI = BuildShake("ShakeUI", root);
  stage->mShakeTarget = BuildShake("ShakeTarget", root);
  stage->mPlayerStart = start->GetTransform();
  stage->mTube = tube;
  const CourseData::Terrain& t = d.terrain;
  // Half the terrain width less the inset: 2400 * 0.5 - 250 = 950 by default. The floor of 100
  // keeps a narrow course from getting an empty or inverted box: a width of 600 would give 50 and
  // is raised to 100.
  const float half_width = std::max(t.width * 0.5f - t.bounds_inset, 100.0f);
  Engine::Bounds playfield;
  // The bottom is so low that only the sides and top bound a ship in practice; the default top is
  // -40 + 500 = 460. The far z is held at least 100 beyond the near one, so a short course still
  // has a valid range.
  playfield.SetMinMax(root->TransformPoint({-half_width, -1e5f, layout.z_min + t.bounds_inset}),
                      root->TransformPoint({half_width, t.base + t.ceiling,
                                            std::max(layout.z_max - t.bounds_inset,
                                                     layout.z_min + t.bounds_inset + 100.0f)}));
  stage->mPlayfield = playfield;

  BuildEnemies(d, ground, root);
  BuildGenerators(d, root);
  BuildTutorials(d, root);
  BuildCore(d, tube);
  return go;
}

void RegisterCourseTemplates() {
  auto& store = Engine::AssetStore::Instance();
  for (int mission = 1; mission <= kMissions; ++mission) {
    for (int level = 1; level <= kLevels; ++level) {
      const std::string address = Manager::CourseAddress(mission, level);
      // The address is captured by value because the callback outlives this loop iteration. A
      // failed load is logged and replaced by the fallback, so the caller still receives a course.
      store.RegisterTemplate(address, [address](Transform* parent) {
        std::string error;
        std::optional<CourseData> data = LoadCourseData(address, &error);
        if (!data) {
          Engine::Log::Error("course " + address + ": " + error + "; building a plain course");
          data = FallbackCourse(address);
        }
        return BuildCourse(*data, parent);
      });
    }
  }
}

}  // namespace Game::Stage
