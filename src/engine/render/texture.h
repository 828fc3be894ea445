#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "engine/math/vector4.h"

namespace Engine {

// RGBA8 pixels, row 0 at the bottom. The renderer uploads them on first
// use and again after `Touch()`.
struct Texture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  bool filter_linear = true;
  uint32_t revision = 1;

  void Touch() { revision++; }
  // Holds width * height RGBA pixels.
  bool IsValid() const {
    return width > 0 && height > 0 &&
           pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  }
  // Pixel (x, y), y counted from the bottom; transparent black outside.
  Color32 GetPixel(int x, int y) const;
  static std::shared_ptr<Texture> Solid(int width, int height, uint32_t rgba);
};

// A region of a texture with an optional nine-slice border (left, bottom,
// right, top in pixels).
struct Sprite {
  std::string name;
  std::shared_ptr<Texture> texture;
  Rect rect;
  Vector4 border;
  float pixels_per_unit = 100.0f;

  static std::shared_ptr<Sprite> FromTexture(std::string name, std::shared_ptr<Texture> texture);
};

}  // namespace Engine
