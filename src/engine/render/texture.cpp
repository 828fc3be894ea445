/*
 * Builds RGBA8 textures of one colour, reads single pixels back, and wraps a whole texture in a
 * sprite.
 */
#include "engine/render/texture.h"

namespace Engine {

// The colour is packed with red in the top byte: 0xFF800040 fills each pixel with 255, 128, 0, 64.
std::shared_ptr<Texture> Texture::Solid(int width, int height, uint32_t rgba) {
  auto t = std::make_shared<Texture>();
  t->width = width;
  t->height = height;
  t->pixels.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < t->pixels.size(); i += 4) {
    t->pixels[i] = static_cast<uint8_t>(rgba >> 24);
    t->pixels[i + 1] = static_cast<uint8_t>(rgba >> 16);
    t->pixels[i + 2] = static_cast<uint8_t>(rgba >> 8);
    t->pixels[i + 3] = static_cast<uint8_t>(rgba);
  }
  return t;
}

Color32 Texture::GetPixel(int x, int y) const {
  if (!IsValid() || x < 0 || y < 0 || x >= width || y >= height) {
    return {0, 0, 0, 0};
  }
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

std::shared_ptr<Sprite> Sprite::FromTexture(std::string name, std::shared_ptr<Texture> texture) {
  auto s = std::make_shared<Sprite>();
  s->name = std::move(name);
  // The size is read before the move below empties `texture`, which must not be null.
  s->rect = {0, 0, static_cast<float>(texture->width), static_cast<float>(texture->height)};
  s->texture = std::move(texture);
  return s;
}

}  // namespace Engine
