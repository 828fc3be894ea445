/*
 * Builds the ships' meshes in code from simple convex pieces. Each builder function picks a
 * palette, then hands pieces with a placement matrix to a Kit, which sorts them into hull, glass,
 * glow and lights and can add a mirrored twin. Finish merges each list into one mesh and attaches
 * the material colours. Get runs all the builders on its first call and afterwards hands out
 * references to the stored models. Coordinates are in ship space, so parts that touch depend on
 * matching numbers: moving one usually means moving its neighbours.
 */
#include "ships/ship_models.h"

#include <array>
#include <initializer_list>
#include <vector>

#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/mesh.h"

namespace Game::ShipModels {

namespace {

using Engine::Color;
using Engine::Matrix4x4;
using Engine::Mesh;
using Engine::MeshPart;
using Engine::Quaternion;
using Engine::Vector2;
using Engine::Vector3;
using MeshPtr = std::shared_ptr<Mesh>;

// ---- Convex pieces ----------------------------------------------------------------------------

MeshPtr Block(Vector3 size) {
  return Mesh::Box(size);
}

// A cylinder along z, `length` long, centred on the origin.
MeshPtr Tube(float radius, float length, int segments = 8) {
  auto mesh = Mesh::Cylinder(radius, length, segments);
  auto turned = std::make_shared<Mesh>();
  // Turning 90 degrees about x carries the mesh's y axis to +z. The turn is baked into the
  // vertices, so a later At can give its own angles without having to combine them with this one.
  turned->Append(*mesh, Matrix4x4::Rotate(Quaternion::Euler(90.0f, 0.0f, 0.0f)));
  return turned;
}

// A cone along z with its apex at +length / 2.
MeshPtr Spike(float radius, float length, int segments = 8) {
  auto mesh = Mesh::Cone(radius, length, segments);
  auto turned = std::make_shared<Mesh>();
  // The sign matters here, unlike for the symmetric tube: -90 would point the apex aft.
  turned->Append(*mesh, Matrix4x4::Rotate(Quaternion::Euler(90.0f, 0.0f, 0.0f)));
  return turned;
}

Matrix4x4 At(Vector3 pos, Vector3 euler = Vector3::Zero(), Vector3 scale = Vector3::One()) {
  // Scale acts first, then rotation, then the move, so a part turns about its own mesh origin. For
  // plates drawn in ship coordinates and placed at x = 0, that origin lies on the centreline and
  // the angle swings the whole wing.
  return Matrix4x4::TRS(pos, Quaternion::Euler(euler), scale);
}

// A vertical fin: the plate's x axis turned to +y, then leaned by `cant` degrees towards +x.
Matrix4x4 Fin(Vector3 pos, float cant = 0.0f) {
  // The plate's first coordinate becomes height while z stays as drawn. A cant of 15 turns it by
  // 75 degrees, so a point at x = 1 ends near (0.26, 0.97).
  return At(pos, {0.0f, 0.0f, 90.0f - cant});
}

// ---- Assembly ---------------------------------------------------------------------------------

struct Palette {
  // The builders fill these by position, so reordering the fields would recolour the ships without
  // a compile error.
  Color primary;
  Color secondary;
  Color dark;
  Color accent;
};

const Color kPortLight{1.0f, 0.15f, 0.1f};
const Color kStarboardLight{0.1f, 1.0f, 0.3f};
const Color kWhiteLight{1.0f, 1.0f, 0.95f};

// Collects the parts of one model by material; `mirror` adds the part's twin on the -x side.
class Kit {
 public:
  void Hull(const MeshPtr& mesh, const Matrix4x4& m, Color tint, bool mirror = false) {
    Add(mHull, mesh, m, tint, mirror);
  }
  void Glass(const MeshPtr& mesh, const Matrix4x4& m, bool mirror = false) {
    // White leaves the tint neutral, because the canopy's colour is passed to Finish and stored on
    // the model.
    Add(mGlass, mesh, m, Color::White(), mirror);
  }
  void Glow(const MeshPtr& mesh, const Matrix4x4& m, bool mirror = false) {
    Add(mGlow, mesh, m, Color::White(), mirror);
  }
  void Light(const MeshPtr& mesh, const Matrix4x4& m, Color tint) {
    // Never mirrored, because a twin would copy the tint and the two wingtips need different
    // colours.
    Add(mLights, mesh, m, tint, false);
  }
  // A red light on the port tip at `starboard` mirrored, a green one at `starboard`.
  void WingLights(Vector3 starboard, float size = 0.16f) {
    const MeshPtr bulb = Block(Vector3::One() * size);
    Light(bulb, At(starboard), kStarboardLight);
    Light(bulb, At({-starboard.x, starboard.y, starboard.z}), kPortLight);
  }

  Model Finish(Color glass, Color glass_emission, Color glow) const {
    Model model;
    // Hull and glass are lit, so they get flat shading for hard facets; the unlit glow and lights
    // are merged as they are.
    model.mHull = Mesh::FlatShaded(*Mesh::Merge(mHull));
    model.mGlass = Mesh::FlatShaded(*Mesh::Merge(mGlass));
    model.mGlow = Mesh::Merge(mGlow);
    model.mLights = Mesh::Merge(mLights);
    model.mGlassColor = glass;
    model.mGlassEmission = glass_emission;
    model.mGlowColor = glow;
    return model;
  }

 private:
  static void Add(std::vector<MeshPart>& parts, const MeshPtr& mesh, const Matrix4x4& m, Color tint,
                  bool mirror) {
    parts.push_back({mesh, m, tint});
    if (mirror) {
      // The flip stands left of the placement, so it acts on the placed part: one at x = 0.6 gets
      // its twin at -0.6, with any tilt reversed too. On the right it would flip the mesh about
      // its own origin and leave it on the same side.
      parts.push_back({mesh, Matrix4x4::Scale({-1.0f, 1.0f, 1.0f}) * m, tint});
    }
  }

  std::vector<MeshPart> mHull;
  std::vector<MeshPart> mGlass;
  std::vector<MeshPart> mGlow;
  std::vector<MeshPart> mLights;
};

const Color kGlassBlue{0.15f, 0.35f, 0.55f};
const Color kGlassBlueGlow{0.05f, 0.25f, 0.45f};
const Color kGlowOrange{1.0f, 0.6f, 0.2f};
const Color kGlowCyan{0.4f, 0.9f, 1.0f};

// Kestrel: the balanced interceptor. Straight tapered wings, twin canted fins, twin engines.
Model Kestrel() {
  const Palette c{
      {0.86f, 0.88f, 0.92f}, {0.2f, 0.45f, 0.88f}, {0.2f, 0.22f, 0.26f}, {1.0f, 0.55f, 0.1f}};
  Kit kit;
  // Neighbouring sections share the size at their common z: this one ends at z = 1.0 with {0.8,
  // 0.6}, exactly where and how the nose begins. Change both together or a step appears.
  kit.Hull(Mesh::Frustum(-2.1f, 1.0f, {1.0f, 0.75f}, {0.8f, 0.6f}), At({}), c.primary);
  kit.Hull(Mesh::Frustum(1.0f, 2.7f, {0.8f, 0.6f}, {0.1f, 0.1f}, 0.0f, -0.08f), At({}), c.primary);
  kit.Hull(Mesh::Frustum(-2.5f, -2.1f, {0.9f, 0.65f}, {1.0f, 0.75f}), At({}), c.dark);
  kit.Hull(Block({0.35f, 0.45f, 1.3f}), At({0.6f, -0.1f, -0.4f}), c.dark, true);
  // The root at x = 0.4 lies just inside the fuselage, which hides the seam.
  kit.Hull(Mesh::Plate({{0.4f, 0.5f}, {2.4f, -1.0f}, {2.4f, -1.5f}, {0.4f, -1.6f}}, 0.12f),
           At({0.0f, -0.1f, 0.0f}), c.secondary, true);
  // Lies over the wing's tip: the leading edge falls 0.75 in z per unit of x, so at x = 2.0 it is
  // at 0.5 - 1.2 = -0.7. The extra 0.02 of thickness keeps its faces from coinciding with the
  // wing's, which would flicker.
  kit.Hull(Mesh::Plate({{2.0f, -0.7f}, {2.4f, -1.0f}, {2.4f, -1.5f}, {2.0f, -1.5f}}, 0.14f),
           At({0.0f, -0.1f, 0.0f}), c.accent, true);
  kit.Hull(Mesh::Plate({{0.0f, -1.5f}, {1.1f, -2.25f}, {1.1f, -2.6f}, {0.0f, -2.5f}}, 0.08f),
           Fin({0.3f, 0.3f, 0.0f}, 15.0f), c.secondary, true);
  kit.Hull(Tube(0.28f, 0.5f), At({0.25f, 0.0f, -2.6f}), c.dark, true);
  kit.Glass(Mesh::Frustum(0.1f, 1.4f, {0.5f, 0.4f}, {0.22f, 0.12f}, 0.42f, 0.33f), At({}));
  // The nozzle spans z -2.85 to -2.35, so this thinner disc shows 0.06 behind it.
  kit.Glow(Tube(0.22f, 0.1f), At({0.25f, 0.0f, -2.86f}), true);
  kit.WingLights({2.4f, -0.1f, -1.25f});
  return kit.Finish(kGlassBlue, kGlassBlueGlow, kGlowOrange);
}

// Lancer: the fast beam ship. A needle with a long beam barrel, canards and short swept wings.
Model Lancer() {
  const Palette c{
      {0.93f, 0.93f, 0.96f}, {0.82f, 0.12f, 0.15f}, {0.16f, 0.16f, 0.19f}, {0.4f, 0.9f, 1.0f}};
  Kit kit;
  kit.Hull(Mesh::Frustum(-2.4f, 0.8f, {0.7f, 0.6f}, {0.55f, 0.5f}), At({}), c.primary);
  kit.Hull(Mesh::Frustum(0.8f, 3.1f, {0.55f, 0.5f}, {0.04f, 0.04f}), At({}), c.primary);
  // A collar slightly wider than the body, laid over the joint of the two hull sections at z =
  // 0.8.
  kit.Hull(Mesh::Frustum(0.6f, 0.95f, {0.6f, 0.55f}, {0.57f, 0.53f}), At({}), c.secondary);
  // Spans z 0.9 to 3.3: the back end sits inside the block below, which reaches 1.15, and the
  // muzzle passes the nose tip at 3.1. The muzzle light at 3.33 must move with it.
  kit.Hull(Tube(0.08f, 2.4f, 6), At({0.0f, -0.36f, 2.1f}), c.dark);
  kit.Hull(Block({0.22f, 0.2f, 0.9f}), At({0.0f, -0.32f, 0.7f}), c.dark);
  kit.Hull(Mesh::Plate({{0.25f, 1.5f}, {0.85f, 1.05f}, {0.85f, 0.9f}, {0.25f, 0.95f}}, 0.06f),
           At({}), c.secondary, true);
  // The wing droops 8 degrees, so its tip at x = 1.75 falls by about 0.24 from -0.05, which is why
  // the wing lights sit at y = -0.28.
  kit.Hull(Mesh::Plate({{0.3f, -0.6f}, {1.75f, -2.0f}, {1.75f, -2.35f}, {0.3f, -2.05f}}, 0.08f),
           At({0.0f, -0.05f, 0.0f}, {0.0f, 0.0f, -8.0f}), c.secondary, true);
  // On the centreline, so not mirrored: with no cant the twin would coincide with it.
  kit.Hull(Mesh::Plate({{0.0f, -1.0f}, {0.95f, -2.2f}, {0.95f, -2.5f}, {0.0f, -2.4f}}, 0.07f),
           Fin({0.0f, 0.25f, 0.0f}), c.secondary);
  kit.Hull(Mesh::Frustum(-2.75f, -2.4f, {0.5f, 0.45f}, {0.7f, 0.6f}), At({}), c.dark);
  kit.Glass(Mesh::Frustum(0.0f, 1.15f, {0.38f, 0.3f}, {0.15f, 0.08f}, 0.36f, 0.28f), At({}));
  kit.Glow(Tube(0.2f, 0.08f), At({0.0f, 0.0f, -2.8f}));
  kit.Light(Block(Vector3::One() * 0.12f), At({0.0f, -0.36f, 3.33f}), c.accent);
  kit.WingLights({1.75f, -0.28f, -2.2f});
  return kit.Finish(kGlassBlue, kGlassBlueGlow, kGlowCyan);
}

// Bastion: the heavy shield. A broad armoured body between two slanted shield plates.
Model Bastion() {
  const Palette c{
      {0.36f, 0.44f, 0.31f}, {0.62f, 0.64f, 0.62f}, {0.18f, 0.2f, 0.18f}, {0.95f, 0.78f, 0.1f}};
  Kit kit;
  kit.Hull(Mesh::Frustum(-2.2f, 1.3f, {1.6f, 0.95f}, {1.4f, 0.85f}), At({}), c.primary);
  kit.Hull(Mesh::Frustum(1.3f, 2.4f, {1.4f, 0.85f}, {0.8f, 0.45f}, 0.0f, -0.1f), At({}), c.primary);
  // A positive angle about z leans the starboard plate's top inwards; the mirrored twin leans
  // inwards as well.
  kit.Hull(Block({0.25f, 1.3f, 3.3f}), At({1.15f, 0.05f, -0.1f}, {0.0f, 0.0f, 12.0f}), c.secondary,
           true);
  // Uses the shield plate's 12 degrees and sits about 0.4 up along its slope: 1.15 - 0.08 and 0.05
  // + 0.39 give roughly this position. It is 0.03 thicker, so it shows on both faces.
  kit.Hull(Block({0.28f, 0.16f, 3.1f}), At({1.08f, 0.45f, -0.1f}, {0.0f, 0.0f, 12.0f}), c.accent,
           true);
  kit.Hull(Mesh::Plate({{0.7f, 0.2f}, {2.2f, -0.6f}, {2.2f, -1.4f}, {0.7f, -1.6f}}, 0.2f),
           At({0.0f, -0.3f, 0.0f}), c.primary, true);
  kit.Hull(Mesh::Plate({{0.0f, -1.2f}, {0.6f, -1.9f}, {0.6f, -2.2f}, {0.0f, -2.2f}}, 0.12f),
           Fin({0.0f, 0.45f, 0.0f}), c.secondary);
  kit.Hull(Tube(0.38f, 0.9f), At({0.5f, -0.05f, -2.45f}), c.dark, true);
  kit.Glass(Mesh::Frustum(0.3f, 1.5f, {0.9f, 0.3f}, {0.6f, 0.15f}, 0.52f, 0.47f), At({}));
  kit.Glow(Tube(0.3f, 0.1f), At({0.5f, -0.05f, -2.92f}), true);
  kit.WingLights({2.2f, -0.3f, -1.0f});
  // Sits on the fin's tip: base 0.45 plus height 0.6 gives y = 1.05.
  kit.Light(Block(Vector3::One() * 0.14f), At({0.0f, 1.05f, -2.15f}), kWhiteLight);
  return kit.Finish({0.2f, 0.3f, 0.25f}, {0.15f, 0.35f, 0.1f}, kGlowOrange);
}

// Hornet: the agile missile ship. Forward-swept wings carrying four missile pods.
Model Hornet() {
  const Palette c{
      {0.95f, 0.76f, 0.1f}, {0.13f, 0.13f, 0.15f}, {0.25f, 0.22f, 0.2f}, {0.85f, 0.12f, 0.1f}};
  Kit kit;
  kit.Hull(Mesh::Frustum(-2.3f, 0.9f, {0.75f, 0.6f}, {0.6f, 0.5f}), At({}), c.primary);
  kit.Hull(Mesh::Frustum(0.9f, 2.5f, {0.6f, 0.5f}, {0.06f, 0.06f}, 0.0f, -0.05f), At({}),
           c.secondary);
  // The tip's front at z = 0.55 lies ahead of the root's at -0.3, which makes the forward sweep.
  kit.Hull(Mesh::Plate({{0.3f, -1.3f}, {2.3f, 0.2f}, {2.3f, 0.55f}, {0.3f, -0.3f}}, 0.1f),
           At({0.0f, -0.05f, 0.0f}), c.primary, true);
  kit.Hull(Mesh::Plate({{1.9f, -0.1f}, {2.3f, 0.2f}, {2.3f, 0.55f}, {1.9f, 0.25f}}, 0.12f),
           At({0.0f, -0.05f, 0.0f}), c.secondary, true);
  for (float x : {0.95f, 1.55f}) {
    // Moves the outer pod forward with the sweep: x = 0.95 gives z = -0.45 and x = 1.55 gives
    // -0.09.
    const float z = -0.45f + (x - 0.95f) * 0.6f;
    kit.Hull(Tube(0.14f, 1.4f, 6), At({x, -0.27f, z}), c.secondary, true);
    // Half the pod (0.7) plus half the cone (0.175) is 0.875, so an offset of 0.87 sinks the
    // cone's base just into the pod.
    kit.Hull(Spike(0.14f, 0.35f, 6), At({x, -0.27f, z + 0.87f}), c.accent, true);
  }
  kit.Hull(Mesh::Plate({{0.0f, -1.5f}, {0.9f, -2.2f}, {0.9f, -2.5f}, {0.0f, -2.45f}}, 0.07f),
           Fin({0.25f, 0.25f, 0.0f}, 25.0f), c.secondary, true);
  kit.Hull(Tube(0.22f, 0.4f), At({0.2f, 0.0f, -2.45f}), c.dark, true);
  kit.Glass(Mesh::Frustum(0.0f, 1.2f, {0.45f, 0.35f}, {0.2f, 0.1f}, 0.4f, 0.32f), At({}));
  kit.Glow(Tube(0.17f, 0.08f), At({0.2f, 0.0f, -2.68f}), true);
  kit.WingLights({2.3f, -0.05f, 0.38f});
  return kit.Finish({0.3f, 0.2f, 0.05f}, {0.35f, 0.2f, 0.02f}, {1.0f, 0.4f, 0.15f});
}

// Courier: the light support ship. A small pod between twin booms, pusher engine.
Model Courier() {
  const Palette c{
      {0.9f, 0.92f, 0.95f}, {0.35f, 0.7f, 0.95f}, {0.2f, 0.22f, 0.26f}, {1.0f, 0.5f, 0.15f}};
  Kit kit;
  kit.Hull(Mesh::Frustum(-1.2f, 1.4f, {0.8f, 0.7f}, {0.55f, 0.5f}), At({}), c.primary);
  kit.Hull(Mesh::Frustum(1.4f, 2.4f, {0.55f, 0.5f}, {0.12f, 0.12f}), At({}), c.accent);
  kit.Hull(Mesh::Frustum(-2.5f, 1.0f, {0.35f, 0.35f}, {0.3f, 0.3f}), At({1.25f, 0.0f, 0.0f}),
           c.secondary, true);
  // Half a unit long and centred at 1.25, so its base meets the boom's front end at z = 1.0.
  kit.Hull(Spike(0.17f, 0.5f, 6), At({1.25f, 0.0f, 1.25f}), c.secondary, true);
  // Starts at x = 0, so the two mirrored halves meet inside the pod and form one wing that also
  // carries the booms.
  kit.Hull(Mesh::Plate({{0.0f, 0.5f}, {2.4f, 0.2f}, {2.4f, -0.5f}, {0.0f, -0.6f}}, 0.1f),
           At({0.0f, -0.05f, 0.0f}), c.primary, true);
  // Already spans from boom to boom, x -1.25 to 1.25, so it has no twin. The fins below reach y =
  // 0.775 and end inside its thickness.
  kit.Hull(Block({2.5f, 0.08f, 0.5f}), At({0.0f, 0.75f, -2.25f}), c.secondary);
  kit.Hull(Block({0.08f, 0.75f, 0.6f}), At({1.25f, 0.4f, -2.2f}), c.secondary, true);
  kit.Hull(Tube(0.3f, 0.3f), At({0.0f, 0.0f, -1.35f}), c.dark);
  kit.Glass(Mesh::Frustum(0.2f, 1.5f, {0.55f, 0.45f}, {0.3f, 0.15f}, 0.45f, 0.38f), At({}));
  kit.Glow(Tube(0.24f, 0.08f), At({0.0f, 0.0f, -1.52f}));
  kit.Glow(Tube(0.12f, 0.06f), At({1.25f, 0.0f, -2.53f}), true);
  kit.WingLights({2.4f, -0.05f, -0.15f});
  return kit.Finish(kGlassBlue, kGlassBlueGlow, kGlowCyan);
}

// Wraith: the glass cannon. A thin stealth delta with two long cannons and glowing edges.
Model Wraith() {
  const Palette c{
      {0.46f, 0.36f, 0.62f}, {0.2f, 0.19f, 0.26f}, {0.26f, 0.22f, 0.33f}, {0.95f, 0.2f, 0.75f}};
  Kit kit;
  // Half of the delta, with one edge on the centreline; the twin completes it.
  kit.Hull(Mesh::Plate({{0.0f, 2.4f}, {2.4f, -2.3f}, {0.0f, -1.8f}}, 0.14f), At({}), c.primary,
           true);
  kit.Hull(Mesh::Frustum(-2.0f, 1.2f, {0.7f, 0.45f}, {0.35f, 0.3f}, 0.12f, 0.1f), At({}),
           c.secondary);
  kit.Hull(Mesh::Frustum(1.2f, 2.7f, {0.35f, 0.3f}, {0.02f, 0.02f}, 0.1f, 0.05f), At({}),
           c.secondary);
  kit.Hull(Block({0.3f, 0.25f, 1.4f}), At({1.0f, -0.12f, 0.1f}), c.secondary, true);
  // Spans z 0.6 to 2.8, so its back 0.2 is buried in the housing, which ends at 0.8.
  kit.Hull(Tube(0.09f, 2.2f, 6), At({1.0f, -0.12f, 1.7f}), c.dark, true);
  kit.Hull(Mesh::Plate({{0.0f, -1.0f}, {0.7f, -1.8f}, {0.7f, -2.1f}, {0.0f, -2.0f}}, 0.06f),
           Fin({0.45f, 0.15f, 0.0f}, 35.0f), c.secondary, true);
  kit.Glass(Mesh::Frustum(0.2f, 1.3f, {0.32f, 0.22f}, {0.15f, 0.08f}, 0.36f, 0.28f), At({}));
  kit.Glow(Tube(0.2f, 0.08f), At({0.35f, 0.1f, -2.04f}), true);
  // Glowing strips along both leading edges.
  const MeshPtr strip = Block({0.06f, 0.05f, 4.6f});
  // The leading edge runs from (0, 2.4) to (2.4, -2.3) in x and z. Its direction (2.4, -4.7) is a
  // yaw of about 152.9 degrees, and the strip is centred just inside the edge's midpoint.
  kit.Light(strip, At({1.17f, 0.08f, 0.1f}, {0.0f, 152.9f, 0.0f}), c.accent);
  // Lights have no mirror option, so the port strip is written out with x and yaw negated.
  kit.Light(strip, At({-1.17f, 0.08f, 0.1f}, {0.0f, -152.9f, 0.0f}), c.accent);
  kit.WingLights({2.35f, 0.0f, -2.2f}, 0.13f);
  return kit.Finish({0.25f, 0.08f, 0.25f}, {0.45f, 0.05f, 0.35f}, {1.0f, 0.3f, 0.85f});
}

// Titan: the slow tank. A massive hull with side nacelles, a turret and six exhausts.
Model Titan() {
  const Palette c{
      {0.5f, 0.52f, 0.56f}, {0.9f, 0.45f, 0.1f}, {0.28f, 0.29f, 0.32f}, {0.75f, 0.75f, 0.7f}};
  Kit kit;
  kit.Hull(Mesh::Frustum(-2.6f, 1.5f, {1.8f, 1.1f}, {1.6f, 1.0f}), At({}), c.primary);
  kit.Hull(Mesh::Frustum(1.5f, 2.8f, {1.6f, 1.0f}, {1.0f, 0.5f}, 0.0f, -0.15f), At({}), c.primary);
  kit.Hull(Mesh::Frustum(-1.8f, 1.0f, {1.2f, 0.3f}, {1.0f, 0.25f}, 0.65f, 0.62f), At({}),
           c.secondary);
  // The nacelle's inner side at x = 1.15 stands clear of the hull, whose half width is at most
  // 0.9; the wing plate below runs through both and joins them.
  kit.Hull(Mesh::Frustum(-2.9f, 0.6f, {0.8f, 0.8f}, {0.7f, 0.7f}), At({1.55f, -0.2f, 0.0f}), c.dark,
           true);
  kit.Hull(Mesh::Frustum(0.6f, 1.2f, {0.7f, 0.7f}, {0.4f, 0.4f}), At({1.55f, -0.2f, 0.0f}),
           c.secondary, true);
  kit.Hull(Mesh::Plate({{0.9f, 0.3f}, {2.6f, -0.4f}, {2.6f, -1.3f}, {0.9f, -1.6f}}, 0.25f),
           At({0.0f, 0.1f, 0.0f}), c.primary, true);
  kit.Hull(Block({0.6f, 0.35f, 0.6f}), At({0.0f, 0.95f, 1.1f}), c.dark);
  // Starts at z = 1.25, inside the turret block that ends at 1.4.
  kit.Hull(Tube(0.08f, 1.3f, 6), At({0.0f, 0.95f, 1.9f}), c.accent);
  kit.Glass(Mesh::Frustum(0.9f, 1.9f, {0.9f, 0.3f}, {0.7f, 0.18f}, 0.62f, 0.56f), At({}));
  // Each disc starts at the end plane it belongs to: -2.9 for the nacelle here, -2.6 for the hull
  // in the next call.
  kit.Glow(Tube(0.3f, 0.1f), At({1.55f, -0.2f, -2.95f}), true);
  kit.Glow(Tube(0.3f, 0.1f), At({0.45f, 0.0f, -2.65f}), true);
  kit.WingLights({2.6f, 0.1f, -0.85f}, 0.2f);
  return kit.Finish({0.2f, 0.22f, 0.3f}, {0.2f, 0.15f, 0.05f}, kGlowOrange);
}

// Paragon: the balanced elite. Four wings in an X with wingtip cannons, four engines.
Model Paragon() {
  const Palette c{
      {0.95f, 0.95f, 0.97f}, {0.9f, 0.72f, 0.25f}, {0.2f, 0.22f, 0.3f}, {0.2f, 0.3f, 0.8f}};
  Kit kit;
  kit.Hull(Mesh::Frustum(-2.3f, 1.0f, {0.8f, 0.65f}, {0.6f, 0.5f}), At({}), c.primary);
  kit.Hull(Mesh::Frustum(1.0f, 2.7f, {0.6f, 0.5f}, {0.1f, 0.1f}, 0.0f, -0.05f), At({}), c.primary);
  kit.Hull(Mesh::Frustum(0.9f, 1.1f, {0.63f, 0.53f}, {0.61f, 0.51f}), At({}), c.secondary);
  const MeshPtr wing =
      Mesh::Plate({{0.3f, -0.4f}, {2.3f, -1.0f}, {2.3f, -1.6f}, {0.3f, -1.9f}}, 0.08f);
  // Follows the wing's leading edge, which falls 0.3 per unit: at x = 1.6 it is at -0.4 - 0.39 =
  // -0.79. The wing, stripe and cannon meshes are built once and shared by all four wings.
  const MeshPtr stripe =
      Mesh::Plate({{1.6f, -0.79f}, {1.9f, -0.88f}, {1.9f, -1.49f}, {1.6f, -1.57f}}, 0.1f);
  const MeshPtr cannon = Tube(0.07f, 1.6f, 6);
  // The two tilts give the starboard upper and lower wing, and mirroring completes the X.
  for (float tilt : {18.0f, -18.0f}) {
    const Color tint = tilt > 0.0f ? c.primary : c.accent;
    kit.Hull(wing, At({}, {0.0f, 0.0f, tilt}), tint, true);
    kit.Hull(stripe, At({}, {0.0f, 0.0f, tilt}), c.secondary, true);
    const float s = tilt > 0.0f ? 1.0f : -1.0f;
    // The wingtip at 2.3, tilted by 18 degrees, lands at 2.3 * cos = 2.19 and 2.3 * sin = 0.71. A
    // new tilt or span needs new numbers here and in the wing lights.
    kit.Hull(cannon, At({2.19f, 0.71f * s, -0.5f}), c.dark, true);
  }
  for (float y : {0.3f, -0.3f}) {
    kit.Hull(Tube(0.22f, 0.8f), At({0.42f, y, -2.2f}), c.dark, true);
    kit.Glow(Tube(0.17f, 0.08f), At({0.42f, y, -2.63f}), true);
  }
  kit.Glass(Mesh::Frustum(0.0f, 1.3f, {0.45f, 0.35f}, {0.2f, 0.1f}, 0.4f, 0.32f), At({}));
  kit.WingLights({2.19f, 0.71f, -1.3f}, 0.13f);
  return kit.Finish({0.25f, 0.25f, 0.45f}, {0.1f, 0.15f, 0.5f}, {0.55f, 0.75f, 1.0f});
}

}  // namespace

const Model& Get(int index) {
  // The order fixes each ship's index, 0 for Kestrel to 7 for Paragon. The language runs this
  // initialiser once, even if threads race to the first call, and the references stay valid until
  // program exit. Raising kCount without adding a builder would still compile and leave a model
  // without meshes at the end.
  static const std::array<Model, kCount> kModels = {Kestrel(), Lancer(), Bastion(), Hornet(),
                                                    Courier(), Wraith(), Titan(),   Paragon()};
  // Its mesh pointers are null, so a caller passing -1 or 8 must cope with a model that has
  // nothing to draw.
  static const Model kEmpty;
  if (index < 0 || index >= kCount) {
    return kEmpty;
  }
  return kModels[index];
}

}  // namespace Game::ShipModels
