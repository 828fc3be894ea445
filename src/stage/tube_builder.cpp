/*
 * Builds a course's tube: the tunnel along a spline, its rings, the gate at the mouth, the chamber
 * at the end and the triggers between. BuildTube makes the spline first because PlanLayout takes
 * it in; the gate and the chamber then read the filled layout, which also goes back to the caller
 * through the reference. Parts are registered with the Tube as they are made. Those for the
 * outside view start shown and those for the inside view hidden, and the Tube swaps them when the
 * ship enters.
 */
#include "stage/tube_builder.h"

#include <algorithm>
#include <vector>

#include "core/layers.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "scene/scene_manager.h"
#include "stage/course.h"
#include "stage/course_layout.h"
#include "stage/course_parts.h"
#include "stage/stage.h"
#include "stage/tube.h"
#include "ui/u3d/mesh_reverse.h"
#include "ui/u3d/spline.h"

namespace Game::Stage {
namespace {

using Engine::Color;
using Engine::GameObject;
using Engine::Quaternion;
using Engine::Transform;
using Engine::Vector3;

constexpr float kRingSpacing = 90.0f;
constexpr float kEntryDepth = 20.0f;  // tunnel trigger this far inside the mouth

std::shared_ptr<Engine::Material> Glow(Color c, bool fog) {
  auto m = Engine::Material::Unlit(c);
  m->mFog = fog;
  return m;
}

// Glowing bands around the tunnel, outside (`inward` false) or inside.
std::shared_ptr<Engine::Mesh> RingsMesh(const App::U3D::Spline& spline, float radius, bool inward,
                                        Color color) {
  const float length = spline.Length();
  // At least one ring, even on a tunnel shorter than the spacing.
  const int count = std::max(1, static_cast<int>(length / kRingSpacing));
  auto band = Engine::Mesh::Cylinder(radius, 4.0f, 20, false);
  std::vector<Engine::MeshPart> parts;
  for (int i = 1; i <= count; ++i) {
    // Dividing by count + 1 leaves both ends free: a length of 1000 gives 11 rings, at t 1/12 to
    // 11/12.
    const float t = std::min(static_cast<float>(i) / (count + 1), 1.0f);
    const Vector3 dir = spline.Tangent(t).Normalized();
    // The cylinder's axis is y, so turning up onto the tangent sets the band across the tunnel.
    parts.push_back(
        {band,
         Engine::Matrix4x4::TRS(spline.Evaluate(t), Quaternion::FromToRotation(Vector3::Up(), dir),
                                Vector3::One()),
         color});
  }
  auto mesh = Engine::Mesh::Merge(parts);
  if (inward) {
    mesh->Flip();
  }
  return mesh;
}

// Takes a world pose. The box's z runs along `dir`, so size.z is the trigger's depth along the
// flight path.
GameObject* BuildTrigger(const char* name, Transform* parent, Vector3 pos, Vector3 dir,
                         Vector3 size) {
  GameObject* go = Child(name, parent, Layer::kTrigger);
  go->GetTransform()->SetPositionAndRotation(pos, Quaternion::LookRotation(dir));
  auto* box = go->AddComponent<Engine::BoxCollider>();
  box->SetSize(size);
  box->SetIsTrigger(true);
  return go;
}

void BuildGate(const CourseData& d, const Layout& l, Transform* tube_root, Tube* tube) {
  const float r = d.tube.radius;
  const CourseData::Theme& th = d.theme;
  GameObject* gate = Child("Gate", tube_root);
  gate->GetTransform()->SetPositionAndRotation(l.mouth, Quaternion::LookRotation(l.mouth_dir));
  // The whole gate, with its beacon and trigger, is hidden through this entry once the ship is
  // inside.
  tube->mInactives.push_back(gate);

  // A square glowing frame round the mouth, drawn without fog so that it
  // reads from the start of the course.
  const float half = std::max(d.tube.gate_size, 2.2f * r) * 0.5f;
  const float bar = 6.0f;
  GameObject* frame = Child("Frame", gate->GetTransform(), Layer::kStage);
  std::vector<Engine::MeshPart> bars;
  auto bar_mesh = Engine::Mesh::Box(Vector3::One());
  for (int i = 0; i < 4; ++i) {
    // Bars 0 and 1 stand left and right, 2 and 3 lie below and above. They run one bar width past
    // the opening at both ends, which fills the corners: half 22 gives centres at 25 and a length
    // of 56.
    const bool vertical = i < 2;
    const float sign = i % 2 == 0 ? -1.0f : 1.0f;
    const Vector3 pos = vertical ? Vector3(sign * (half + bar * 0.5f), 0, -4)
                                 : Vector3(0, sign * (half + bar * 0.5f), -4);
    const Vector3 size =
        vertical ? Vector3(bar, 2 * half + 2 * bar, bar) : Vector3(2 * half + 2 * bar, bar, bar);
    bars.push_back(
        {bar_mesh, Engine::Matrix4x4::TRS(pos, Quaternion::Identity(), size), Color::White()});
  }
  AddMesh(frame, Engine::Mesh::Merge(bars), Glow(th.tube_glow, false));

  // A beam over the gate marks it from afar.
  GameObject* beacon = Child("Beacon", gate->GetTransform());
  // Half the beam's 440 plus `half` puts its foot at the opening's upper edge.
  beacon->GetTransform()->SetLocalPosition({0, half + 220.0f, -4});
  auto beam = Engine::Material::Transparent(
      Color(th.tube_glow.r, th.tube_glow.g, th.tube_glow.b, 0.5f), Engine::BlendMode::Additive);
  beam->mFog = false;
  AddMesh(beacon, Engine::Mesh::Cylinder(3.0f, 440.0f, 12, false), beam);

  GameObject* cap = Child("CapActive", gate->GetTransform(), Layer::kStage);
  // The quarter turn lays the cylinder's axis along the gate's z, so its flat side closes the
  // mouth.
  cap->GetTransform()->SetLocalRotation(Quaternion::Euler(90, 0, 0));
  AddMesh(cap, Engine::Mesh::Cylinder(r + 1.0f, 2.0f, 24, true), Glow(th.cap, false));
  tube->mCapActive = cap;
  // The closed doors are solid for the ships; the plate goes with the cap when the gate opens.
  // In the cap's frame (turned 90 degrees about x) the gate's z is the cap's y.
  const float plate = std::max(d.tube.gate_size, 2.2f * r) * 1.02f;
  GameObject* plate_go = Child("GatePlate", cap->GetTransform(), Layer::kWall);
  // The plate lies in the plane of the doors, 4 before the mouth. For a gate of 44 it is 44.88
  // wide, a little more than the opening.
  plate_go->GetTransform()->SetLocalPosition({0, -4.0f, 0});
  plate_go->AddComponent<Engine::BoxCollider>()->SetSize({plate, 3.0f, plate});

  // Door leaves under a node scaled by the gate size: a move of 1 along a
  // leaf's own z slides it a whole gate size aside.
  GameObject* doors = Child("Doors", gate->GetTransform());
  const float s = std::max(d.tube.gate_size, 2.2f * r);
  doors->GetTransform()->SetLocalPosition({0, 0, -4.0f});
  doors->GetTransform()->SetLocalScale({s, s, s});
  // Sizes are shares of the gate size: 0.03 thick, full height, half the width. The turn about y
  // below lays the leaf's z across the gate.
  auto leaf = Engine::Mesh::Box({0.03f, 1.0f, 0.5f});
  auto metal = Engine::Material::Lit(Color(0.32f, 0.33f, 0.40f));
  metal->mEmissionColor = th.cap * 0.3f;
  metal->mFog = false;
  for (int i = 0; i < 2; ++i) {
    GameObject* door = Child(i == 0 ? "Door0" : "Door1", doors->GetTransform(), Layer::kStage);
    // Centres at 0.255 and half widths of 0.25 leave a slit of 0.01 between the leaves.
    // Tube::Open() moves the left one to -1.255, so its inner edge at -1.005 is well past the
    // opening's edge at -0.5.
    door->GetTransform()->SetLocalPosition({i == 0 ? -0.255f : 0.255f, 0, 0});
    // Leaf z points to the gate's -x: door 0 slides left (+z), door 1 right (-z).
    door->GetTransform()->SetLocalRotation(Quaternion::Euler(0, -90, 0));
    AddMesh(door, leaf, metal);
    // The order counts: Tube::Open() slides the first door along +z and the others along -z.
    tube->mDoors.push_back(door->GetTransform());
  }

  // Centred 20 before the mouth and 30 deep, it reaches from 35 to 5 units in front of it.
  GameObject* trigger =
      BuildTrigger("GateCollider", gate->GetTransform(), l.mouth - l.mouth_dir * 20, l.mouth_dir,
                   {2.6f * r, 2.6f * r, 30.0f});
  trigger->AddComponent<GateCollider>()->mTube = tube;
  // Stays off until Tube::Preopen() switches it on.
  trigger->SetActive(false);
  tube->mGateColliderActive = trigger;
}

void BuildChamber(const CourseData& d, const Layout& l, Transform* tube_root, Tube* tube) {
  const CourseData::Theme& th = d.theme;
  const float big_r = d.tube.chamber_radius;
  // Both shells share this facing and the same centre, so their openings, sized by the tunnel's
  // radius, line up.
  const Quaternion facing = Quaternion::LookRotation(l.end_dir);

  GameObject* outer = Child("ChamberOutside", tube_root, Layer::kStage);
  outer->GetTransform()->SetPositionAndRotation(l.chamber, facing);
  auto outer_mesh = Engine::Mesh::OpenSphere(big_r, d.tube.radius, false, th.tube,
                                             Color::Lerp(th.tube, th.tube_glow, 0.35f));
  outer_mesh->name = "ChamberOutside";
  AddMesh(outer, Engine::Mesh::FlatShaded(*outer_mesh), Engine::Material::Lit(Color::White()));
  tube->mInactives.push_back(outer);

  GameObject* inner = Child("ChamberInside", tube_root, Layer::kStage);
  inner->GetTransform()->SetPositionAndRotation(l.chamber, facing);
  auto inner_mesh = Engine::Mesh::OpenSphere(big_r, d.tube.radius, true,
                                             Color::Lerp(th.tube, Color::Black(), 0.4f),
                                             Color::Lerp(th.core, Color::Black(), 0.5f));
  inner_mesh->name = "ChamberInside";
  AddMesh(inner, inner_mesh, Engine::Material::Lit(Color::White()));
  inner->SetActive(false);
  tube->mActives.push_back(inner);

  // In neither list, so the Tube does not switch it with the view. Tube::CorePosition() falls back
  // to it when there is no core enemy.
  GameObject* core = Child("CoreRoot", tube_root);
  core->GetTransform()->SetPositionAndRotation(l.chamber, facing);
  tube->mCoreRoot = core->GetTransform();
}

}  // namespace

Tube* BuildTube(const CourseData& d, Transform* root, Layout& layout) {
  const CourseData::Theme& th = d.theme;
  GameObject* go = Child("Tube", root);
  auto* tube = go->AddComponent<Tube>();
  tube->mCoreRadius = d.tube.core_radius;
  tube->mDispRange = d.tube.disp_range;
  auto* shake = go->AddComponent<App::Scene::Shake>();
  shake->mShakeOnStart = false;
  tube->mSkahe = shake;

  GameObject* tunnel = Child("Tunnel", go->GetTransform(), Layer::kStage);
  auto* spline = tunnel->AddComponent<App::U3D::Spline>();
  spline->SetPoints(d.tube.points);
  auto tunnel_mat = Engine::Material::Lit(th.tube);
  tunnel_mat->mEmissionColor = th.tube * 0.3f;  // reads inside, where the light runs along it
  // Starts without a mesh; the extrusion below is given this renderer to draw into.
  auto* renderer = AddMesh(tunnel, nullptr, tunnel_mat);
  auto* extrude = tunnel->AddComponent<App::U3D::SplineExtrude>();
  extrude->mSpline = spline;
  extrude->mRenderer = renderer;
  extrude->mRadius = d.tube.radius;
  // Needs the spline, renderer and radius set above, and has to run before BuiltMesh() is asked
  // for the wall. The display range plays no part yet; Tube::IntoTube() applies it.
  extrude->Rebuild();
  // The tunnel's wall is solid from both sides: it keeps a ship out except through the mouth
  // and in once it has flown in.
  if (const auto wall = extrude->BuiltMesh()) {
    GameObject* wall_go = Child("TunnelWall", tunnel->GetTransform(), Layer::kWall);
    wall_go->AddComponent<Engine::MeshCollider>()->SetMesh(wall->positions, wall->indices);
  }
  auto* reverse = tunnel->AddComponent<App::U3D::MeshReverse>();
  reverse->mMeshFilter = renderer;
  // The reversal waits for Tube::IntoTube(), since until then the tunnel is seen from outside.
  reverse->mInvokeOnStart = false;
  tube->mSpline = spline;
  tube->mSplineExtrude = extrude;
  tube->mMeshReverse = reverse;

  layout = PlanLayout(d, *spline);

  GameObject* rings_out = Child("RingsOutside", go->GetTransform(), Layer::kStage);
  // Outer rings lie 1.5 outside the tunnel's surface and inner ones 1.5 inside, so that neither
  // coincides with it.
  AddMesh(rings_out, RingsMesh(*spline, d.tube.radius + 1.5f, false, Color::White()),
          Glow(th.tube_glow, true));
  tube->mInactives.push_back(rings_out);
  GameObject* rings_in = Child("RingsInside", go->GetTransform(), Layer::kStage);
  AddMesh(rings_in, RingsMesh(*spline, d.tube.radius - 1.5f, true, Color::White()),
          Glow(th.tube_glow, true));
  rings_in->SetActive(false);
  tube->mActives.push_back(rings_in);

  BuildGate(d, layout, go->GetTransform(), tube);
  BuildChamber(d, layout, go->GetTransform(), tube);

  const float length = std::max(spline->Length(), 1.0f);
  const float r = d.tube.radius;
  // Turns the entry depth into a spline parameter: a length of 1000 gives 0.02. The limit of 0.5
  // keeps the entry ahead of the core trigger on a very short tunnel.
  const float entry_t = std::min(kEntryDepth / length, 0.5f);
  BuildTrigger("TubeEntry", go->GetTransform(), spline->Evaluate(entry_t), spline->Tangent(entry_t),
               {2.0f * r, 2.0f * r, 6.0f})
      ->AddComponent<TubeCollider>()
      ->mTube = tube;
  // The same component as at the entry. A ship that came through the entry finds the tube in its
  // inside phase, so this touch counts as reaching the core.
  BuildTrigger("CoreEntry", go->GetTransform(), spline->Evaluate(1), layout.end_dir,
               {2.0f * r, 2.0f * r, 6.0f})
      ->AddComponent<TubeCollider>()
      ->mTube = tube;
  return tube;
}

}  // namespace Game::Stage
