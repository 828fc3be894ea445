/*
 * Renders small scenes offscreen and compares single pixels or draw statistics with values worked
 * out by hand. A test places cameras, meshes, sprites and UI lists through the fixture, then calls
 * Frame for a rendered picture or Step when only the statistics or caches matter. Pixel rows count
 * from the bottom, as do UI rectangles. The suite runs once for desktop GL and once for GL ES, and
 * its tests share a backend, so a changed backend setting such as multisampling has to be put back
 * before a test ends.
 */
#include <filesystem>

#include <stb/stb_image.h>

#include "engine/render/gl_backend.h"
#include "engine/render/gl_program.h"
#include "engine/render/image_io.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_target.h"
#include "engine/render/trail_renderer.h"
#include "render_fixture.h"

namespace Testing {
namespace {

using Engine::Color;
using Engine::Color32;
using Engine::Vector3;

constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kGreen{0, 255, 0, 255};
constexpr Color32 kBlue{0, 0, 255, 255};
constexpr Color32 kBlack{0, 0, 0, 255};

// A screen-pixel rectangle of one colour, optionally clipped.
Engine::UiDrawList UiRect(Engine::Rect rect, Color32 color,
                          std::shared_ptr<Engine::Texture> texture = nullptr) {
  Engine::UiDrawList list;
  const float x0 = rect.XMin(), y0 = rect.YMin(), x1 = rect.XMax(), y1 = rect.YMax();
  // The corners go bottom left, top left, top right, bottom right, with texture coordinates from 0
  // to 1 along both axes. The two triangles share the diagonal between corners 0 and 2.
  list.vertices = {{x0, y0, 0, 0, color.r, color.g, color.b, color.a},
                   {x0, y1, 0, 1, color.r, color.g, color.b, color.a},
                   {x1, y1, 1, 1, color.r, color.g, color.b, color.a},
                   {x1, y0, 1, 0, color.r, color.g, color.b, color.a}};
  list.indices = {0, 1, 2, 0, 2, 3};
  Engine::UiDrawCommand command;
  command.texture = std::move(texture);
  command.index_count = 6;
  list.commands.push_back(command);
  return list;
}

class OffscreenRenderTest : public OffscreenFixture {
 protected:
  // One still particle of `color` and `size` at `position`.
  Engine::ParticleSystem* MakeSprite(Vector3 position, std::shared_ptr<Engine::Material> material,
                                     Color color, float size = 1) {
    auto* go = Engine::GameObject::Create("Sparks");
    go->GetTransform()->SetPosition(position);
    auto* particles = go->AddComponent<Engine::ParticleSystem>();
    // The system must not emit by itself, and a zero radius and speed keep the single particle
    // exactly at the object's position. The start values have to be set before Emit creates the
    // particle from them.
    particles->mPlayOnAwake = false;
    particles->mShape = Engine::ParticleShape::Sphere;
    particles->mRadius = 0;
    particles->mStartSpeed = {0, 0};
    particles->mStartSize = {size, size};
    particles->mStartColor = color;
    particles->mMaterial = std::move(material);
    particles->Emit(1);
    return particles;
  }
};

TEST_P(OffscreenRenderTest, RedBoxInFrontShowsAtCentreOverBackground) {
  MakeCamera(Color(0, 0, 1));
  MakeBox({0, 0, 5}, Color::Red());
  const Engine::Texture frame = Frame();
  ASSERT_EQ(frame.width, kWidth);
  ASSERT_EQ(frame.height, kHeight);
  EXPECT_TRUE(PixelNear(frame.GetPixel(kWidth / 2, kHeight / 2), kRed, 2));
  for (auto [x, y] :
       {std::pair{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}}) {
    // The box covers the centre but no corner, so the camera's clear colour has to remain there.
    EXPECT_TRUE(PixelNear(frame.GetPixel(x, y), kBlue, 2)) << "corner " << x << "," << y;
  }
}

TEST_P(OffscreenRenderTest, BoxLeftAndUpOfCentreLandsInThatQuadrant) {
  // +x is right and +y is up on screen for a camera looking along +z.
  MakeCamera();
  MakeBox({-1.5f, 1.0f, 5}, Color::Green(), Vector3::One() * 0.5f);
  const Engine::Texture frame = Frame();
  const Engine::Camera* camera = Engine::Camera::AllCameras().front();
  // The half-size box is centred at z = 5, so its near face is at 4.75. Projecting a point on that
  // face gives a pixel certain to be covered.
  const Vector3 screen = camera->WorldToScreenPoint({-1.5f, 1.0f, 4.75f});
  EXPECT_LT(screen.x, kWidth / 2);
  EXPECT_GT(screen.y, kHeight / 2);
  EXPECT_TRUE(PixelNear(frame.GetPixel(int(screen.x), int(screen.y)), kGreen, 2));
  // The mirrored pixels must stay black; a flipped x or y axis would put the box there instead.
  EXPECT_TRUE(PixelNear(frame.GetPixel(kWidth - 1 - int(screen.x), int(screen.y)), kBlack, 2));
  EXPECT_TRUE(PixelNear(frame.GetPixel(int(screen.x), kHeight - 1 - int(screen.y)), kBlack, 2));
}

TEST_P(OffscreenRenderTest, HalfViewportCameraLeavesOtherHalfAtFrameClear) {
  Engine::Camera* camera = MakeCamera(Color(0, 1, 0));
  // The rectangle is given in fractions of the screen, so this camera covers the left half.
  camera->mRect = {0, 0, 0.5f, 1};
  MakeBox({0, 0, 5}, Color::Red(), Vector3::One() * 0.5f);
  const Engine::Texture frame = Frame();
  // The box sits at the centre of the camera's own viewport.
  EXPECT_TRUE(PixelNear(frame.GetPixel(kWidth / 4, kHeight / 2), kRed, 2));
  EXPECT_TRUE(PixelNear(frame.GetPixel(5, 5), kGreen, 2));
  // Two pixels left of the border shows the camera's clear colour and two pixels right of it
  // black, so the clear must be confined to the camera's rectangle.
  EXPECT_TRUE(PixelNear(frame.GetPixel(kWidth / 2 - 2, kHeight - 3), kGreen, 2));
  EXPECT_TRUE(PixelNear(frame.GetPixel(kWidth / 2 + 2, kHeight / 2), kBlack, 2));
  EXPECT_TRUE(PixelNear(frame.GetPixel(kWidth - 3, 3), kBlack, 2));
}

TEST_P(OffscreenRenderTest, CamerasDrawInDepthOrder) {
  // Both full screen; the deeper one clears over the other.
  Engine::Camera* late = MakeCamera(Color(0, 1, 0));
  // The camera created first gets the greater depth, so drawing in creation order would leave red
  // on top and fail.
  late->mDepth = 2;
  Engine::Camera* early = MakeCamera(Color(1, 0, 0));
  early->mDepth = 1;
  EXPECT_TRUE(PixelNear(Frame().GetPixel(10, 10), kGreen, 2));
  // With depth 0 it now draws before the other camera, whose red clear covers it.
  late->mDepth = 0;
  EXPECT_TRUE(PixelNear(Frame().GetPixel(10, 10), kRed, 2));
}

TEST_P(OffscreenRenderTest, OverlayCameraDrawsOverBaseClearingDepthOnly) {
  constexpr int kBaseOnly = 8;
  constexpr int kOverlayOnly = 9;
  Engine::Camera* base = MakeCamera(Color(0, 0, 1));
  // The masks have one bit per layer, and each box is put on one of the two layers, so each camera
  // sees exactly one box.
  base->mCullingMask = 1u << kBaseOnly;
  Engine::Camera* overlay = MakeCamera();
  overlay->mRenderType = Engine::CameraRenderType::Overlay;
  overlay->mCullingMask = 1u << kOverlayOnly;
  base->mCameraStack.push_back(overlay);

  // The overlay's box is farther away than the base's, yet drawn on top.
  MakeBox({0, 0, 5}, Color::Red(), Vector3::One() * 2)->GetGameObject()->SetLayer(kBaseOnly);
  MakeBox({0, 0, 20}, Color::Green(), Vector3::One() * 2)->GetGameObject()->SetLayer(kOverlayOnly);

  Engine::Texture frame = Frame();
  EXPECT_TRUE(PixelNear(frame.GetPixel(kWidth / 2, kHeight / 2), kGreen, 2));
  // Red still shows around the small far box: colour was not cleared.
  const Vector3 ring = base->WorldToScreenPoint({0.7f, 0, 4});
  // The point is on the red box's front face at 0.7 / 4 = 0.175 from the axis per unit of depth.
  // The green box reaches only 1 / 19, about 0.053, and the red one 1 / 4, so the pixel lies
  // between their edges.
  EXPECT_TRUE(PixelNear(frame.GetPixel(int(ring.x), int(ring.y)), kRed, 2));
  EXPECT_TRUE(PixelNear(frame.GetPixel(2, 2), kBlue, 2));

  // Out of the stack it does not draw at all.
  base->mCameraStack.clear();
  frame = Frame();
  EXPECT_TRUE(PixelNear(frame.GetPixel(kWidth / 2, kHeight / 2), kRed, 2));
}

TEST_P(OffscreenRenderTest, ClearFlagDepthKeepsEarlierCameraColour) {
  Engine::Camera* first = MakeCamera(Color(0, 0, 1));
  first->mDepth = 0;
  Engine::Camera* second = MakeCamera(Color(1, 0, 0));
  second->mDepth = 1;
  // With only depth cleared, this camera's red background is not used and the first camera's blue
  // stays.
  second->mClearFlags = Engine::CameraClearFlags::Depth;
  EXPECT_TRUE(PixelNear(Frame().GetPixel(10, 10), kBlue, 2));
}

TEST_P(OffscreenRenderTest, TransparentSurfacesBlendBackToFront) {
  MakeCamera();
  MakeBox({0, 0, 30}, Color::Blue(), {40, 40, 1});
  auto quad = Engine::Mesh::Quad({4, 4});
  // The near quad is created first on purpose of the check: creation order would blend green last
  // and give about (64, 128, 64), so only sorting by distance yields the expected colour.
  MakeMesh(quad, {0, 0, 5}, Engine::Material::Transparent(Color(1, 0, 0, 0.5f)), "Near");
  MakeMesh(quad, {0, 0, 10}, Engine::Material::Transparent(Color(0, 1, 0, 0.5f)), "Far");
  // Far green over blue, then near red over that.
  const Color32 expected{128, 64, 64, 255};
  // Half green over blue is (0, 128, 128), and half red over that is (128, 64, 64).
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), expected, 4));
}

TEST_P(OffscreenRenderTest, AdditiveSurfaceAddsToWhatIsBehind) {
  MakeCamera();
  MakeBox({0, 0, 30}, Color(0, 0, 0.5f), {40, 40, 1});
  MakeMesh(Engine::Mesh::Quad({4, 4}), {0, 0, 5},
           Engine::Material::Transparent(Color(1, 0.5f, 0.5f, 1), Engine::BlendMode::Additive));
  // The sum per channel is 0 + 1, 0 + 0.5 and 0.5 + 0.5. At full alpha the surface adds its whole
  // colour and what is behind is not dimmed.
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), {255, 128, 255, 255}, 4));
}

TEST_P(OffscreenRenderTest, LambertFollowsLightDirectionPlusAmbient) {
  MakeCamera();
  auto lit = Engine::Material::Lit(Color::White());
  MakeMesh(Engine::Mesh::Box({2, 2, 2}), {0, 0, 5}, lit);
  Engine::Light* light = MakeLight(Vector3::Forward(), Color(0.2f, 0.2f, 0.2f));
  // The light's direction and the ambient colour were set by MakeLight; the light's own strength
  // is 0.5. Facing it fully gives 0.2 + 0.5 = 0.7, or 179 of 255.
  light->mColor = Color(0.5f, 0.5f, 0.5f);
  // Shining along +z: the face towards the camera gets it fully.
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), {179, 179, 179, 255}, 3));
  // Shining from behind the box: ambient only.
  light->GetTransform()->SetForward(Vector3::Back());
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), {51, 51, 51, 255}, 3));
  // At 60 degrees: cos = 0.5.
  light->GetTransform()->SetForward(Engine::Quaternion::Euler(60, 0, 0) * Vector3::Forward());
  // 0.2 + 0.5 * 0.5 = 0.45, which is 115 of 255. The ambient part does not depend on the angle.
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), {115, 115, 115, 255}, 3));
}

TEST_P(OffscreenRenderTest, EmissionAddsOnTopOfLighting) {
  MakeCamera();
  // A black base colour reflects nothing, so the pixel shows the emission alone: 0.5 * 255 rounds
  // to 128.
  auto material = Engine::Material::Lit(Color::Black());
  material->mEmissionColor = Color(0, 0.5f, 0);
  MakeMesh(Engine::Mesh::Box(), {0, 0, 5}, material);
  MakeLight(Vector3::Forward(), Color(0.5f, 0.5f, 0.5f));
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), {0, 128, 0, 255}, 3));
}

TEST_P(OffscreenRenderTest, ExponentialFogBlendsTowardsFogColour) {
  MakeCamera();
  Engine::RenderSettings& settings = Engine::RenderSettings::Current();
  settings.mFogMode = Engine::FogMode::Exponential;
  settings.mFogDensity = 0.2f;
  settings.mFogColor = Color(0, 0, 1);
  auto quad = Engine::Mesh::Quad({20, 20});
  MakeMesh(quad, {0, 0, 10}, Engine::Material::Unlit(Color::White()));
  // exp(-2) of the surface is left at the centre, 10 units away.
  const float keep = settings.FogVisibility(10);
  // Density 0.2 over 10 units leaves exp(-2), about 0.135, of the white surface, which rounds to
  // 35. Red and green drop to that value, while blue stays at 255 because the fog supplies what
  // the surface loses.
  const auto expected = static_cast<uint8_t>(keep * 255 + 0.5f);
  Engine::Texture frame = Frame();
  EXPECT_TRUE(
      PixelNear(frame.GetPixel(kWidth / 2, kHeight / 2), {expected, expected, 255, 255}, 3));
  // Farther towards the edges (longer distance): less of the surface.
  EXPECT_LT(frame.GetPixel(5, kHeight / 2).r, frame.GetPixel(kWidth / 2, kHeight / 2).r);
}

TEST_P(OffscreenRenderTest, MaterialCanOptOutOfFog) {
  MakeCamera();
  // Linear fog that ends at 1 would cover a box about 4.5 units away completely, so any red left
  // proves that the material was exempt.
  Engine::RenderSettings::Current().mFogMode = Engine::FogMode::Linear;
  Engine::RenderSettings::Current().mFogStart = 0;
  Engine::RenderSettings::Current().mFogEnd = 1;
  auto material = Engine::Material::Unlit(Color::Red());
  material->mFog = false;
  MakeBox({0, 0, 5}, Color::Red())->mMaterial = material;
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), kRed, 2));
}

TEST_P(OffscreenRenderTest, BackFacesAreCulledUnlessDoubleSided) {
  MakeCamera(Color(0, 0, 1));
  Engine::MeshRenderer* quad =
      MakeMesh(Engine::Mesh::Quad({2, 2}), {0, 0, 5}, Engine::Material::Unlit(Color::Red()));
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), kRed, 2));
  // A quad's front faces -z, towards the camera. After half a turn only its back is in view, and
  // the blue background shows through.
  quad->GetTransform()->SetRotation(Engine::Quaternion::Euler(0, 180, 0));
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), kBlue, 2));
  // The flag is changed on the material in place, and the next frame has to follow it without a
  // Touch.
  quad->mMaterial->mDoubleSided = true;
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), kRed, 2));
}

TEST_P(OffscreenRenderTest, MirroredTransformKeepsFrontFaces) {
  MakeCamera(Color(0, 0, 1));
  Engine::MeshRenderer* quad =
      MakeMesh(Engine::Mesh::Quad({2, 2}), {0, 0, 5}, Engine::Material::Unlit(Color::Red()));
  // A negative x scale reverses the winding on screen. Unless the renderer swaps its idea of the
  // front side for such transforms, the quad would be culled and blue would show.
  quad->GetTransform()->SetLocalScale({-1, 1, 1});
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), kRed, 2));
}

TEST_P(OffscreenRenderTest, MeshChangesShowAfterTouch) {
  MakeCamera(Color(0, 0, 1));
  auto mesh = Engine::Mesh::Box();
  MakeMesh(mesh, {0, 0, 5}, Engine::Material::Unlit(Color::White()));
  // There must be one colour per vertex for the mesh to stay valid. Over the white material the
  // vertex colour shows unchanged.
  mesh->colors.assign(mesh->positions.size(), {0, 255, 0, 255});
  mesh->Touch();
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), kGreen, 2));
  for (Vector3& p : mesh->positions) {
    p = p * 0.01f;
  }
  // The frame above has already uploaded the mesh, so without this Touch the old, large box would
  // still be drawn. At a hundredth of its size the box no longer covers the centre pixel.
  mesh->Touch();
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), kBlue, 2));
}

TEST_P(OffscreenRenderTest, MaterialTextureIsSampled) {
  MakeCamera();
  // The packed colour is in RGBA order, so this is opaque green.
  auto texture = Engine::Texture::Solid(2, 2, 0x00ff00ff);
  texture->filter_linear = false;
  auto material = Engine::Material::Unlit(Color::White());
  material->mTexture = texture;
  MakeMesh(Engine::Mesh::Quad({2, 2}), {0, 0, 5}, material);
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), kGreen, 2));
  // An invalid texture falls back to white instead of failing.
  texture->pixels.resize(3);
  // Three bytes are left where 2 x 2 RGBA texels need 16. Touch makes the backend look at the data
  // again instead of keeping the earlier green upload.
  texture->Touch();
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), {255, 255, 255, 255}, 2));
}

TEST_P(OffscreenRenderTest, ParticlesDrawAsCameraFacingQuads) {
  MakeCamera();
  MakeSprite({0, 0, 5}, Engine::Material::Transparent(Color::White(), Engine::BlendMode::Additive),
             Color(1, 1, 0));
  Engine::Texture frame = Frame();
  EXPECT_TRUE(PixelNear(frame.GetPixel(kWidth / 2, kHeight / 2), {255, 255, 0, 255}, 2));
  // Sixty pixels to the side is beyond the sprite's edge, so the particle must not spread over the
  // screen.
  EXPECT_TRUE(PixelNear(frame.GetPixel(kWidth / 2 + 60, kHeight / 2), kBlack, 2));
}

// Camera-facing geometry is never lit and fades in fog as a mesh would: additive light towards
// black, blended colour towards the fog colour, not at all nearer than linear fog starts or
// where its material opts out.
TEST_P(OffscreenRenderTest, CameraFacingGeometryIsUnlitAndFadesInFog) {
  using Engine::BlendMode;
  using Engine::FogMode;
  struct Case {
    const char* name;
    std::shared_ptr<Engine::Material> material;
    FogMode mode;
    float start, end;  // of linear fog
  };
  auto clear_of_fog = Engine::Material::Transparent(Color::White(), BlendMode::Additive);
  // Exempt from fog, so the sprite must keep its full white in spite of the density set below.
  clear_of_fog->mFog = false;
  auto lit = Engine::Material::Lit(Color::White());
  // Fog is switched off here so that only lighting could darken this sprite.
  lit->mFog = false;
  const Case cases[] = {
      {"additive, exponential", Engine::Material::Transparent(Color::White(), BlendMode::Additive),
       FogMode::Exponential, 0, 0},
      {"blended, exponential", Engine::Material::Transparent(Color::White()), FogMode::Exponential,
       0, 0},
      {"additive, linear from 5 to 15",
       Engine::Material::Transparent(Color::White(), BlendMode::Additive), FogMode::Linear, 5, 15},
      {"blended, linear from 20", Engine::Material::Transparent(Color::White()), FogMode::Linear,
       20, 40},
      {"additive, opting out", clear_of_fog, FogMode::Exponential, 0, 0},
      {"lit material", lit, FogMode::Exponential, 0, 0},
  };
  Engine::RenderSettings& settings = Engine::RenderSettings::Current();
  // Used by the exponential cases only. At the sprite's distance of 10 it leaves exp(-2) of the
  // light.
  settings.mFogDensity = 0.2f;
  settings.mFogColor = Color(0, 0, 1);
  MakeCamera();
  // Shining from behind the sprite: a lit surface facing the camera would be black.
  MakeLight(Vector3::Back(), Color::Black());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.mFogMode = c.mode;
    settings.mFogStart = c.start;
    settings.mFogEnd = c.end;
    // Visibility at 10 units is about 0.135 for the exponential cases, 0.5 for linear fog from 5
    // to 15 and 1 for fog that starts at 20. The opted-out materials bypass it.
    const float visibility = c.material->mFog ? settings.FogVisibility(10) : 1.0f;
    const auto keep = static_cast<uint8_t>(visibility * 255 + 0.5f);
    const bool additive = c.material->mBlend == BlendMode::Additive;
    // Over the black background, fading additive light dims all three channels alike, for example
    // (35, 35, 35). A blended sprite moves towards the blue fog colour instead, giving (35, 35,
    // 255).
    const Color32 expected{keep, keep, additive ? keep : uint8_t(255), 255};
    Engine::ParticleSystem* sprite = MakeSprite({0, 0, 10}, c.material, Color::White(), 2);
    EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), expected, 3));
    // Removed at once, since a sprite left over would add its light to the next case's pixel.
    mWorld->DestroyImmediate(sprite->GetGameObject());
  }
}

// Meshes and camera-facing geometry use their own programs; switching between them keeps each
// draw's colour and the back-to-front order of transparent surfaces.
TEST_P(OffscreenRenderTest, MeshesAndCameraFacingGeometryDrawInOrder) {
  MakeCamera();
  MakeBox({0, 0, 30}, Color(0, 0, 0.5f), {40, 40, 1});
  // Its green is added to the half blue behind it, giving (0, 255, 128) before the nearer quad is
  // blended.
  MakeSprite({0, 0, 10}, Engine::Material::Transparent(Color::White(), Engine::BlendMode::Additive),
             Color::Green(), 4);
  // Were this red drawn before the sprite, the green would be added at full strength and the
  // pixel's green channel would be 255, not 128.
  MakeMesh(Engine::Mesh::Quad({4, 4}), {0, 0, 5},
           Engine::Material::Transparent(Color(1, 0, 0, 0.5f)), "Near");
  // Green added to the blue box, then half red over that.
  EXPECT_TRUE(PixelNear(Frame().GetPixel(kWidth / 2, kHeight / 2), {128, 128, 64, 255}, 4));
}

TEST_P(OffscreenRenderTest, LineRendererDrawsRibbonOfItsWidth) {
  MakeCamera();
  auto* line = Engine::GameObject::Create("Line")->AddComponent<Engine::LineRenderer>();
  line->mPositions = {{-5, 0, 5}, {5, 0, 5}};
  // The width is the full extent across the line, so the ribbon reaches 0.2 to each side of its
  // path.
  line->mStartWidth = line->mEndWidth = 0.4f;
  line->mStartColor = line->mEndColor = Color::Red();
  Engine::Texture frame = Frame();
  const Engine::Camera* camera = Engine::Camera::AllCameras().front();
  // Projecting a point 0.2 above the line gives half the ribbon's width in pixels. The checks
  // below then sample at 0.6 of it, inside, and at 1.5 of it, outside.
  const float half = camera->WorldToScreenPoint({0, 0.2f, 5}).y - kHeight / 2.0f;
  EXPECT_TRUE(PixelNear(frame.GetPixel(30, kHeight / 2), kRed, 2));
  EXPECT_TRUE(PixelNear(frame.GetPixel(30, int(kHeight / 2 + half * 0.6f)), kRed, 2));
  EXPECT_TRUE(PixelNear(frame.GetPixel(30, int(kHeight / 2 + half * 1.5f)), kBlack, 2));
}

TEST_P(OffscreenRenderTest, UiQuadLandsOnItsPixelRect) {
  MakeCamera(Color(0, 0, 1));
  // Position 40, 30 with size 60 x 50 covers columns 40 to 99 and rows 30 to 79. The loop below
  // probes the first pixel beyond each of the four sides.
  mUi.push_back(UiRect({40, 30, 60, 50}, kGreen));
  Engine::Texture frame = Frame();
  EXPECT_TRUE(PixelNear(frame.GetPixel(40, 30), kGreen, 2));
  EXPECT_TRUE(PixelNear(frame.GetPixel(99, 79), kGreen, 2));
  EXPECT_TRUE(PixelNear(frame.GetPixel(70, 55), kGreen, 2));
  for (auto [x, y] : {std::pair{39, 55}, {100, 55}, {70, 29}, {70, 80}}) {
    EXPECT_TRUE(PixelNear(frame.GetPixel(x, y), kBlue, 2)) << x << "," << y;
  }
}

TEST_P(OffscreenRenderTest, UiClipRectScissorsCommand) {
  MakeCamera();
  Engine::UiDrawList list = UiRect({40, 30, 60, 50}, kGreen);
  list.commands[0].has_clip = true;
  // The clip ends at x = 70, while the rectangle goes on to 100. Its height takes in the whole
  // rectangle, so only the right part is cut.
  list.commands[0].clip = {0, 0, 70, 240};
  mUi.push_back(list);
  Engine::Texture frame = Frame();
  EXPECT_TRUE(PixelNear(frame.GetPixel(69, 55), kGreen, 2));
  EXPECT_TRUE(PixelNear(frame.GetPixel(71, 55), kBlack, 2));
}

TEST_P(OffscreenRenderTest, UiListsDrawInOrderWithAlphaOverTheScene) {
  MakeCamera();
  MakeBox({0, 0, 5}, Color::Red(), {10, 10, 1});
  mUi.push_back(UiRect({0, 0, 200, 200}, kGreen));
  // Alpha 128 is about half, so over the green list drawn before it the result is (0, 127, 128).
  // In the opposite order the opaque green would hide it.
  mUi.push_back(UiRect({0, 0, 100, 100}, {0, 0, 255, 128}));
  Engine::Texture frame = Frame();
  EXPECT_TRUE(PixelNear(frame.GetPixel(150, 150), kGreen, 2));
  EXPECT_TRUE(PixelNear(frame.GetPixel(50, 50), {0, 127, 128, 255}, 3));
  // This pixel is outside both rectangles, so the scene must still show there.
  EXPECT_TRUE(PixelNear(frame.GetPixel(300, 120), kRed, 2));
}

TEST_P(OffscreenRenderTest, UiTextureIsUploadedAgainAfterTouch) {
  MakeCamera();
  auto texture = Engine::Texture::Solid(2, 1, 0xff0000ff);
  // Without linear filtering each texel fills half of the rectangle with one colour, so samples at
  // x = 25 and 75 are exact.
  texture->filter_linear = false;
  // Four bytes per texel put the second texel's red at byte 4 and its blue at byte 6.
  texture->pixels[4] = 0;  // right texel blue
  texture->pixels[6] = 255;
  mUi.push_back(UiRect({0, 0, 100, 100}, {255, 255, 255, 255}, texture));
  Engine::Texture frame = Frame();
  EXPECT_TRUE(PixelNear(frame.GetPixel(25, 50), kRed, 2));
  EXPECT_TRUE(PixelNear(frame.GetPixel(75, 50), kBlue, 2));
  // The left texel turns from red to green after it has been uploaded. Touch is what tells the
  // backend to send the pixels again.
  texture->pixels[0] = 0;
  texture->pixels[1] = 255;
  texture->Touch();
  frame = Frame();
  EXPECT_TRUE(PixelNear(frame.GetPixel(25, 50), {0, 255, 0, 255}, 2));
}

TEST_P(OffscreenRenderTest, MalformedUiListsAreSkippedOthersStillDraw) {
  MakeCamera();
  Engine::UiDrawList bad_index = UiRect({0, 0, 50, 50}, kRed);
  // The list has only four vertices, so index 99 points outside it.
  bad_index.indices[2] = 99;
  Engine::UiDrawList bad_range = UiRect({0, 0, 50, 50}, kRed);
  // Starting at 3 with a count of 6 would read up to index 9, but the list holds only 6 indices.
  bad_range.commands[0].first_index = 3;
  mUi = {bad_index, bad_range, UiRect({100, 100, 50, 50}, kGreen)};
  Engine::Texture frame = Frame();
  EXPECT_TRUE(PixelNear(frame.GetPixel(25, 25), kBlack, 2));
  EXPECT_TRUE(PixelNear(frame.GetPixel(125, 125), kGreen, 2));
  // Skipped commands must not be counted either: only the good list's one command is left.
  EXPECT_EQ(mBackend->Stats().ui_commands, 1);
}

TEST_P(OffscreenRenderTest, TargetFollowsScreenSize) {
  MakeCamera(Color(0, 1, 0));
  // The size is changed between frames, and the next frame has to come out at the new size. The
  // far corner pixel shows that the camera fills the whole of it.
  Engine::Screen::SetSize(64, 48);
  Engine::Texture frame = Frame();
  EXPECT_EQ(frame.width, 64);
  EXPECT_EQ(frame.height, 48);
  EXPECT_TRUE(PixelNear(frame.GetPixel(63, 47), kGreen, 2));
}

TEST_P(OffscreenRenderTest, ScreenshotPngHasTopRowFirst) {
  MakeCamera(Color(0, 0, 1));
  // Rows count from the bottom here, so the top of the screen is near kHeight. A PNG stores its
  // top row first, so saving has to turn the rows over.
  mUi.push_back(UiRect({0, kHeight - 10, 10, 10}, kGreen));  // top-left corner
  Step();
  // The API's name is part of the file name, which keeps the two runs of the suite from
  // overwriting each other's picture.
  const auto path = std::filesystem::temp_directory_path() /
                    ("wt_render_shot_" + std::string(ApiName(GetParam())) + ".png");
  ASSERT_TRUE(mBackend->SaveScreenshot(path));

  int w = 0, h = 0, channels = 0;
  unsigned char* png = stbi_load(path.string().c_str(), &w, &h, &channels, 4);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(h, kHeight);
  EXPECT_TRUE(PixelNear({png[0], png[1], png[2], png[3]}, kGreen, 2));
  // The byte offset of the last stored row, at 4 bytes per pixel, which is the bottom of the
  // screen and must show the background.
  const size_t bottom_left = static_cast<size_t>(h - 1) * w * 4;
  EXPECT_TRUE(
      PixelNear({png[bottom_left], png[bottom_left + 1], png[bottom_left + 2], 255}, kBlue, 2));
  EXPECT_EQ(png[3], 255);
  stbi_image_free(png);

  auto reread = Engine::ReadPng(path);
  ASSERT_TRUE(reread);
  // ReadPng turns the rows back, so the green patch is near the highest row again, as in a frame
  // read from the backend.
  EXPECT_TRUE(PixelNear(reread->GetPixel(2, kHeight - 2), kGreen, 2));
  std::filesystem::remove(path);
}

// Pixels that are neither the slanted box's red nor the background's blue.
int BlendedPixels(const Engine::Texture& frame) {
  int count = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const Color32 p = frame.GetPixel(x, y);
      // Each comparison result counts as 0 or 1. The tolerance of 2 keeps rounding in the pure
      // colours from being counted as blending.
      count += !PixelNear(p, kRed, 2) && !PixelNear(p, kBlue, 2);
    }
  }
  return count;
}

TEST_P(OffscreenRenderTest, MultisamplingBlendsTheEdgesOfASlantedBox) {
  MakeCamera(Color(0, 0, 1));
  MakeBox({0, 0, 5}, Color::Red(), {2, 2, 1})
      ->GetTransform()
      ->SetRotation(Engine::Quaternion::Euler(0, 0, 20));
  // One sample means no averaging, so each pixel is either box or background. This sets the
  // baseline of zero blended pixels.
  mBackend->SetMultisampling(1);
  const int aliased = BlendedPixels(Frame());
  EXPECT_EQ(mBackend->Multisampling(), 1);
  mBackend->SetMultisampling(4);
  const Engine::Texture smooth = Frame();
  // Read before the setting goes back to 1. The count may differ from the 4 requested, so the
  // check below asks only for at least 2.
  const int samples = mBackend->Multisampling();
  mBackend->SetMultisampling(1);  // the backend is shared by the suite

  EXPECT_EQ(aliased, 0);
  EXPECT_GE(samples, 2);
  // Every edge pixel row of the box's four sides holds a blended pixel.
  EXPECT_GT(BlendedPixels(smooth), 200);
  EXPECT_TRUE(PixelNear(smooth.GetPixel(kWidth / 2, kHeight / 2), kRed, 2));
  EXPECT_TRUE(PixelNear(smooth.GetPixel(2, 2), kBlue, 2));
}

// A target whose colour is not the samples' RGBA8 (a phone's RGB565 window surface, a desktop
// window without alpha) still gets the averaged frame: GL ES refuses a resolve across formats.
TEST_P(OffscreenRenderTest, MultisamplingResolvesOntoATargetOfAnotherFormat) {
  MakeCamera(Color(0, 0, 1));
  MakeBox({0, 0, 5}, Color::Red(), {2, 2, 1})
      ->GetTransform()
      ->SetRotation(Engine::Quaternion::Euler(0, 0, 20));
  Step();
  Engine::GlBackend& gl = mBackend->Gl();
  Engine::RenderTarget rgb565;
  ASSERT_TRUE(rgb565.Ensure(0, kWidth, kHeight, GL_RGB565));
  // Makes sure of the premise: if this target held RGBA8, the samples could be resolved straight
  // into it and the case of differing formats would not be tested.
  ASSERT_FALSE(
      Engine::RenderTarget::HoldsRgba8(rgb565.Framebuffer(), GetParam() == Engine::GlApi::Gles30));
  // From here on the backend draws into the test's own framebuffer, at the same size as the
  // screen.
  gl.SetTarget(rgb565.Framebuffer(), kWidth, kHeight);
  gl.SetMultisampling(4);
  // glGetError returns one recorded error per call, so older ones are drained first. What is read
  // after RenderFrame then belongs to that call.
  while (glGetError() != GL_NO_ERROR) {
  }
  gl.RenderFrame(*mWorld, mUi);
  // Taken before ReadPixels, whose own errors would otherwise be mixed in.
  const GLenum error = glGetError();
  Engine::Texture frame;
  const bool read = gl.ReadPixels(frame);
  const int samples = gl.Multisampling();
  gl.SetMultisampling(1);  // the backend is shared by the suite; its own target comes back
  // The target is released and the setting restored before the assertions, because a failing
  // ASSERT_TRUE leaves the function at once.
  rgb565.Release();

  EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
  ASSERT_TRUE(read);
  EXPECT_GE(samples, 2);
  EXPECT_GT(BlendedPixels(frame), 200);
  EXPECT_TRUE(PixelNear(frame.GetPixel(kWidth / 2, kHeight / 2), kRed, 2));
  EXPECT_TRUE(PixelNear(frame.GetPixel(2, 2), kBlue, 2));
}

TEST_P(OffscreenRenderTest, UploadsAreReleasedOnceAssetsAreGone) {
  MakeCamera();
  // The three boxes give three cached meshes. This one stays alive to show that the sweep spares
  // uploads still in use.
  MakeBox({0, 2, 5}, Color::Blue());  // stays
  Engine::MeshRenderer* a = MakeBox({-1, 0, 5}, Color::Red());
  Engine::MeshRenderer* b = MakeBox({1, 0, 5}, Color::Green());
  mUi.push_back(UiRect({0, 0, 10, 10}, kGreen, Engine::Texture::Solid(1, 1, 0xffffffff)));
  Step(240);  // earlier tests' leftovers are swept by now
  Engine::GlBackend& gl = mBackend->Gl();
  EXPECT_EQ(gl.CachedMeshCount(), 3);
  // Taken as a starting value, since the number can include textures other than the one in the UI
  // list.
  const int textures = gl.CachedTextureCount();
  EXPECT_GE(textures, 1);
  Engine::Destroy(a->GetGameObject());
  Engine::Destroy(b->GetGameObject());
  // The UI list holds the last reference to its texture, so clearing the list lets the texture go.
  mUi.clear();
  // Uploads are not dropped in the frame in which their asset goes away, so enough frames have to
  // pass for the sweep to run.
  Step(240);
  EXPECT_EQ(gl.CachedMeshCount(), 1);
  EXPECT_LE(gl.CachedTextureCount(), textures - 1);
}

// A mesh split into pieces draws only the pieces in view: the whole mesh submits both walls,
// its pieces only the one in front of the camera, whichever way it looks.
TEST_P(OffscreenRenderTest, PiecesOfASplitMeshBehindTheCameraAreNotDrawn) {
  Engine::Camera* camera = MakeCamera();
  // A quad's front faces -z, so the wall behind the camera is given half a turn to face the camera
  // as well. Otherwise it would be culled as a back face once the camera turns round.
  const Engine::MeshPart walls[] = {
      {Engine::Mesh::Quad({4, 4}), Engine::Matrix4x4::Translate({0, 0, 5}), Color::Red()},
      {Engine::Mesh::Quad({4, 4}),
       Engine::Matrix4x4::TRS({0, 0, -5}, Engine::Quaternion::Euler(0, 180, 0), Vector3::One()),
       Color::Green()}};
  const auto both = Engine::Mesh::Merge(walls);
  Engine::MeshRenderer* whole = MakeMesh(both, {}, Engine::Material::Unlit(Color::White()));
  Step();
  // The merged mesh is culled as a whole, so both walls of two triangles are submitted although
  // only one is in view.
  EXPECT_EQ(mBackend->Stats().triangles, 4);
  Engine::Destroy(whole->GetGameObject());
  Step();

  // Squares of 4 match the width of the walls, and the walls are 10 apart in z, so each piece is
  // one whole wall.
  for (const auto& piece : Engine::Mesh::SplitXZ(*both, 4.0f)) {
    MakeMesh(piece, {}, Engine::Material::Unlit(Color::White()));
  }
  // At yaw 0 the camera looks along +z at the red wall, and at 180 along -z at the green one. The
  // statistics must show a single piece either time.
  for (auto [yaw, seen] : {std::pair{0.0f, kRed}, {180.0f, kGreen}}) {
    camera->GetTransform()->SetEulerAngles({0, yaw, 0});
    const Engine::Texture frame = Frame();
    EXPECT_EQ(mBackend->Stats().draw_calls, 1) << yaw;
    EXPECT_EQ(mBackend->Stats().triangles, 2) << yaw;
    EXPECT_TRUE(PixelNear(frame.GetPixel(kWidth / 2, kHeight / 2), seen, 2)) << yaw;
  }
}

// Meshes of equal content with one look draw in one instanced call, each with its own matrix;
// another look (here a colour) is another call.
TEST_P(OffscreenRenderTest, RendersManyFramesWithoutGlErrorsAndCountsDraws) {
  MakeCamera();
  std::vector<Vector3> red;
  for (int i = 0; i < 20; ++i) {
    // Five columns from x = -2 to 2 and four rows from y = -2 to 1, one unit apart. Box 7, for
    // example, is at (0, -1).
    red.push_back({static_cast<float>(i % 5) - 2.0f, static_cast<float>(i / 5) - 2.0f, 8});
    MakeBox(red.back(), Color::Red(), Vector3::One() * 0.3f);
  }
  // Above the top row of red boxes and between two columns, so it overlaps none of them on screen.
  const Vector3 green{0.5f, 2.5f, 8};
  MakeBox(green, Color::Green(), Vector3::One() * 0.3f);
  MakeBox({0, 0, -5}, Color::Red());  // behind: culled
  Step(3);
  EXPECT_EQ(mBackend->Stats().camera_passes, 1);
  // One call for the 20 red boxes and one for the green box. The box behind the camera adds
  // neither a call nor triangles, so 21 boxes of 12 triangles are left.
  EXPECT_EQ(mBackend->Stats().draw_calls, 2);
  EXPECT_EQ(mBackend->Stats().triangles, 21 * 12);
  const Engine::Texture frame = Frame();
  const Engine::Camera* camera = Engine::Camera::AllCameras().front();
  const auto pixel_at = [&](Vector3 world) {
    // The boxes are 0.3 wide, so moving 0.15 towards the camera gives the centre of the near face.
    const Vector3 screen = camera->WorldToScreenPoint(world - Vector3{0, 0, 0.15f});
    return frame.GetPixel(static_cast<int>(screen.x), static_cast<int>(screen.y));
  };
  for (Vector3 p : red) {
    EXPECT_TRUE(PixelNear(pixel_at(p), kRed, 2)) << p.x << "," << p.y;
    // Half a unit to the right is the middle of the gap between neighbouring boxes. Instances
    // drawn with a wrong matrix would show up there.
    EXPECT_TRUE(PixelNear(pixel_at(p + Vector3{0.5f, 0, 0}), kBlack, 2)) << p.x << "," << p.y;
  }
  EXPECT_TRUE(PixelNear(pixel_at(green), kGreen, 2));
}

// Copies of an instanced renderer are culled, sorted and drawn as renderers of their own
// would be: the same picture, one call per look. Its object's own transform is not used.
TEST_P(OffscreenRenderTest, InstancedCopiesDrawLikeRenderersOfTheirOwn) {
  MakeCamera();
  const auto box = Engine::Mesh::Box(Vector3::One() * 0.6f);
  const auto red = Engine::Material::Unlit(Color::Red());
  const auto glow =
      Engine::Material::Transparent({0.2f, 0.6f, 0.3f, 0.8f}, Engine::BlendMode::Additive);
  using Engine::Quaternion;
  struct Place {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
  };
  const std::vector<Place> solid = {
      {{-1.5f, 0, 8}, Quaternion::Identity(), Vector3::One()},
      {{0, 1, 8}, Quaternion::Euler(0, 45, 30), Vector3::One()},
      {{1.5f, -1, 6}, Quaternion::Identity(), {2, 1, 1}},
      {{0, 0, -5}, Quaternion::Identity(), Vector3::One()}};  // behind: culled
  const std::vector<Place> lit = {{{-1.3f, 0.2f, 7}, Quaternion::Identity(), Vector3::One()},
                                  {{-1.1f, 0.3f, 6.5f}, Quaternion::Identity(), Vector3::One()}};
  const std::pair<const std::vector<Place>*, std::shared_ptr<Engine::Material>> looks[] = {
      {&solid, red}, {&lit, glow}};

  // The reference picture comes from one ordinary renderer per place. They are destroyed again
  // before the instanced ones are added, so that nothing is drawn twice.
  std::vector<Engine::GameObject*> singles;
  for (const auto& [places, material] : looks) {
    for (const Place& p : *places) {
      Engine::MeshRenderer* r = MakeMesh(box, p.position, material);
      r->GetTransform()->SetLocalRotation(p.rotation);
      r->GetTransform()->SetLocalScale(p.scale);
      singles.push_back(r->GetGameObject());
    }
  }
  const Engine::Texture expected = Frame();
  for (Engine::GameObject* go : singles) {
    Engine::Destroy(go);
  }
  auto* holder = Engine::GameObject::Create("Copies");
  // An offset that must have no effect: were the parent's transform applied to the copies, they
  // would move away from the reference picture.
  holder->GetTransform()->SetPosition({3, 3, 3});
  for (const auto& [places, material] : looks) {
    auto* go = Engine::GameObject::Create("Look", holder->GetTransform());
    auto* r = go->AddComponent<Engine::InstancedMeshRenderer>();
    r->mMesh = box;
    r->mMaterial = material;
    for (const Place& p : *places) {
      // Each matrix is the copy's full placement in the world, built from the same position,
      // rotation and scale as the single renderer had.
      r->mInstances.push_back(Engine::Matrix4x4::TRS(p.position, p.rotation, p.scale));
    }
  }
  Step();
  const Engine::Texture frame = Frame();
  EXPECT_EQ(mBackend->Stats().draw_calls, 2);
  // Six copies less the one behind the camera leaves five boxes of 12 triangles, so copies are
  // culled one by one and not as a group.
  EXPECT_EQ(mBackend->Stats().triangles, 5 * 12);
  ASSERT_EQ(frame.pixels.size(), expected.pixels.size());
  // The buffers are compared inside EXPECT_TRUE, so a mismatch does not print every pixel as
  // EXPECT_EQ would. No tolerance is given: the pictures must be identical.
  EXPECT_TRUE(frame.pixels == expected.pixels);
  const Engine::Camera* camera = Engine::Camera::AllCameras().front();
  // Guards against two equal but empty pictures. The point lies just in front of the first solid
  // box, and its y of -0.2 is below the glowing boxes, whose lower edges are at -0.1 and 0, so the
  // red is unmixed.
  const Vector3 at = camera->WorldToScreenPoint({-1.5f, -0.2f, 7.6f});
  EXPECT_TRUE(PixelNear(frame.GetPixel(static_cast<int>(at.x), static_cast<int>(at.y)), kRed, 2))
      << "a copy drawn where its matrix puts it";
}

INSTANTIATE_TEST_SUITE_P(Apis, OffscreenRenderTest,
                         ::testing::Values(Engine::GlApi::Desktop33, Engine::GlApi::Gles30),
                         ApiParamName);

}  // namespace
}  // namespace Testing
