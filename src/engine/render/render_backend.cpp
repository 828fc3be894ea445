/*
 * Holds the fallbacks for a backend without pixels, one that only gathers counts, and the hooks
 * that drive visibility and then drawing.
 */
#include "engine/render/render_backend.h"

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/camera_passes.h"
#include "engine/render/image_io.h"
#include "engine/render/visibility.h"

namespace Engine {

bool RenderBackend::ReadPixels(Texture& out) {
  (void)out;
  return false;
}

bool RenderBackend::SaveScreenshot(const std::filesystem::path& png) {
  Texture frame;
  if (!ReadPixels(frame)) {
    Log::Warning(std::string("screenshot: the ") + Name() + " backend keeps no pixels");
    return false;
  }
  return WritePng(png, frame);
}

void NullBackend::RenderFrame(World& world, const std::vector<UiDrawList>& ui) {
  // Static, so its storage carries over between frames and is shared by all NullBackend objects.
  static std::vector<CameraPass> passes;
  BuildCameraPasses(world, Screen::width(), Screen::height(), passes);
  mStats = {};
  mStats.camera_passes = static_cast<int>(passes.size());
  for (const UiDrawList& list : ui) {
    mStats.ui_commands += static_cast<int>(list.commands.size());
  }
}

void InstallRenderHooks(World& world, RenderBackend& backend,
                        std::function<const std::vector<UiDrawList>&()> ui) {
  World* w = &world;
  world.Hooks().visibility = [w] { VisibilitySystem::Update(*w); };
  // The hook holds plain references to world and backend, keeping neither alive. An empty `ui`
  // selects the static list, so RenderFrame gets a reference that stays valid and no list is
  // copied.
  world.Hooks().render = [w, &backend, ui = std::move(ui)] {
    static const std::vector<UiDrawList> none;
    backend.RenderFrame(*w, ui ? ui() : none);
  };
}

}  // namespace Engine
