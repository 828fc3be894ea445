#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/rect.h"
#include "engine/render/texture.h"

namespace Engine {

// UI geometry in screen pixels (origin bottom-left), built by the UI layer
// and drawn by a render backend after the 3D cameras, in list order.
struct UiVertex {
  float x, y;
  float u, v;
  uint8_t r, g, b, a;
};

struct UiDrawCommand {
  std::shared_ptr<Texture> texture;  // null = white
  uint32_t first_index = 0;
  uint32_t index_count = 0;
  bool has_clip = false;
  Rect clip;  // pixels
};

struct UiDrawList {
  int sorting_order = 0;
  std::vector<UiVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<UiDrawCommand> commands;
};

}  // namespace Engine
