// Frame cost of the renderer: an offscreen frame of the game's portrait size
// with ~200 meshes and a 200-quad UI list, the visibility pass alone, and
// particle simulation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/egl_offscreen.h"
#include "engine/render/gl_backend.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/render/visibility.h"

namespace {

using namespace Engine;

// Fills the world with one camera, one light and a grid of `meshes` objects, and turns on fog in
// the shared RenderSettings. That fog outlives the scene, so a caller that wants defaults
// afterwards has to restore them.
void BuildScene(int meshes) {
  auto* camera = GameObject::Create("Camera")->AddComponent<Camera>();
  camera->GetTransform()->SetPosition({0, 4, -12});
  camera->GetTransform()->LookAt({0, 0, 20});
  auto* light = GameObject::Create("Light")->AddComponent<Light>();
  light->GetTransform()->SetEulerAngles({45, 30, 0});
  RenderSettings::Current().mFogMode = FogMode::Exponential;
  RenderSettings::Current().mFogDensity = 0.02f;

  // Shapes and materials are shared by pointer, so the renderers reuse four meshes and four
  // materials instead of owning copies.
  const std::shared_ptr<Mesh> shapes[] = {Mesh::Box(), Mesh::Sphere(0.6f, 16, 12),
                                          Mesh::Cylinder(0.4f, 1.2f, 16), Mesh::Cone(0.5f, 1, 16)};
  const std::shared_ptr<Material> materials[] = {
      Material::Lit(Color::Red()), Material::Lit(Color::Green()), Material::Lit(Color::Blue()),
      Material::Transparent(Color(1, 1, 0, 0.5f))};
  for (int i = 0; i < meshes; ++i) {
    auto* renderer = GameObject::Create("Mesh")->AddComponent<MeshRenderer>();
    renderer->mMesh = shapes[i % 4];
    // The shape changes with each mesh and the material with each fourth one, so all 16 pairings
    // occur before the pattern repeats. Mesh 5 gets shape 1 (sphere) and material 1 (green).
    renderer->mMaterial = materials[(i / 4) % 4];
    // Twenty meshes make a row across x = -10 to 9, and rows lie 3 units apart going away from the
    // camera. Mesh 45 sits at x = -5, z = 6; 200 meshes end at z = 27, 2000 at z = 297.
    const float x = static_cast<float>(i % 20) - 10.0f;
    const float z = static_cast<float>(i / 20) * 3.0f;
    renderer->GetTransform()->SetPosition({x, std::sin(x + z), z});
    renderer->GetTransform()->SetEulerAngles({0, static_cast<float>(i * 17), 0});
  }
}

// Builds a grid of quads, 20 to a row, each with four vertices and six indices. Pass a multiple of
// ten: a remainder would get vertices but no command to draw it.
UiDrawList QuadList(int quads) {
  UiDrawList list;
  for (int i = 0; i < quads; ++i) {
    const float x = static_cast<float>(i % 20) * 26.0f;
    const float y = static_cast<float>(i / 20) * 40.0f;
    // Taken before the pushes, so it is the index of this quad's first corner: quad 3 starts at
    // vertex 12. The two triangles share the corners base and base + 2.
    const auto base = static_cast<uint32_t>(list.vertices.size());
    const uint8_t a = 200;
    list.vertices.push_back({x, y, 0, 0, 255, 255, 255, a});
    list.vertices.push_back({x, y + 30, 0, 1, 255, 255, 255, a});
    list.vertices.push_back({x + 20, y + 30, 1, 1, 255, 255, 255, a});
    list.vertices.push_back({x + 20, y, 1, 0, 255, 255, 255, a});
    list.indices.insert(list.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  // One command per ten quads, half of them clipped, the way panels batch.
  auto texture = Texture::Solid(8, 8, 0xffffffff);
  for (int c = 0; c < quads / 10; ++c) {
    UiDrawCommand command;
    command.texture = c % 2 ? texture : nullptr;
    // Ten quads of six indices make 60, so command 2 starts at index 120. Odd commands carry the
    // texture and even ones the clip, so neighbouring commands always differ in state.
    command.first_index = static_cast<uint32_t>(c * 60);
    command.index_count = 60;
    command.has_clip = c % 2 == 0;
    command.clip = {0, 0, 540, 700};
    list.commands.push_back(command);
  }
  return list;
}

void BM_OffscreenFrame(benchmark::State& state) {
  Log::SetLevel(LogLevel::Error);
  Screen::SetSize(540, 960);
  std::string error;
  auto backend = EglOffscreen::Create(static_cast<GlApi>(state.range(0)), &error);
  // Leaving here is harmless to later benchmarks' settings, as BuildScene has not yet touched the
  // fog.
  if (!backend) {
    state.SkipWithError(("no EGL offscreen context: " + error).c_str());
    return;
  }
  World world;
  BuildScene(200);
  std::vector<UiDrawList> ui = {QuadList(200)};
  // The callback returns `ui` by reference, so the vector must stay alive for as long as the world
  // is stepped.
  InstallRenderHooks(world, *backend, [&ui]() -> const std::vector<UiDrawList>& { return ui; });
  world.Step(1.0 / 60.0);  // uploads
  for (auto _ : state) {
    world.Step(1.0 / 60.0);
    // Finish blocks until the GL commands are complete, so the time covers the drawing and not
    // just its submission.
    backend->Gl().Finish();
  }
  state.counters["draws"] = backend->Stats().draw_calls;
  state.counters["triangles"] = backend->Stats().triangles;
  // Undoes the fog that BuildScene set.
  RenderSettings::Current() = RenderSettings();
}
BENCHMARK(BM_OffscreenFrame)
    ->Arg(static_cast<int>(GlApi::Desktop33))
    ->Arg(static_cast<int>(GlApi::Gles30))
    ->Unit(benchmark::kMillisecond);

// Runs the pass directly, with no backend, render hooks or world step, so no GL context is needed.
// Items are meshes, which makes the rates for 200 and 2000 comparable.
void BM_VisibilityUpdate(benchmark::State& state) {
  Screen::SetSize(540, 960);
  World world;
  BuildScene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    VisibilitySystem::Update(world);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VisibilityUpdate)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_ParticleSimulate(benchmark::State& state) {
  World world;
  auto* ps = GameObject::Create("Particles")->AddComponent<ParticleSystem>();
  ps->mPlayOnAwake = false;
  ps->mMaxParticles = static_cast<int>(state.range(0));
  // At 1/60 s per iteration a particle would need about 60 million iterations to reach this age,
  // so the count stays constant during the run.
  ps->mStartLifetime = {1e6f, 1e6f};
  ps->mSizeOverLifetime = FloatCurve::Linear(1, 0);
  ps->mColorOverLifetime = ColorGradient::Linear(Color::White(), Color::Clear());
  ps->Emit(static_cast<int>(state.range(0)));
  DynamicGeometry geometry;
  const CameraView view{{0, 0, -10}, Vector3::Right(), Vector3::Up(), Vector3::Forward()};
  for (auto _ : state) {
    ps->Simulate(1.0f / 60.0f);
    // Without this the vertices of earlier iterations would pile up and each pass would work on a
    // larger buffer.
    geometry.Clear();
    ps->BuildCameraFacing(view, geometry);
    benchmark::DoNotOptimize(geometry.vertices.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParticleSimulate)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
