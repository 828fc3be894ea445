/*
 * Copies RGBA8 pixels between textures and PNG files through stb, one row at a time.
 */
#include "engine/render/image_io.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstring>
#include <vector>

#include "engine/core/log.h"

namespace Engine {

bool WritePng(const std::filesystem::path& path, const Texture& image) {
  const size_t row = static_cast<size_t>(image.width) * 4;
  // A row takes width times 4 bytes, so a 2 by 3 image must hold exactly 24; with a shorter buffer
  // the copy below would read past its end.
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != row * image.height) {
    Log::Error("WritePng: the image has no pixels or a wrong pixel count");
    return false;
  }
  std::vector<uint8_t> flipped(image.pixels.size());
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(&flipped[static_cast<size_t>(y) * row],
                &image.pixels[static_cast<size_t>(image.height - 1 - y) * row], row);
  }
  const std::string name = path.string();
  if (stbi_write_png(name.c_str(), image.width, image.height, 4, flipped.data(),
                     static_cast<int>(row)) == 0) {
    Log::Error("WritePng: cannot write " + name);
    return false;
  }
  return true;
}

std::shared_ptr<Texture> ReadPng(const std::filesystem::path& path) {
  const std::string name = path.string();
  int width = 0;
  int height = 0;
  int channels = 0;
  // Asking for 4 channels makes stb expand grey or RGB files to RGBA, while channels receives the
  // file's own count.
  stbi_uc* data = stbi_load(name.c_str(), &width, &height, &channels, 4);
  if (!data) {
    Log::Error("ReadPng: cannot read " + name + ": " + stbi_failure_reason());
    return nullptr;
  }
  auto texture = std::make_shared<Texture>();
  texture->width = width;
  texture->height = height;
  const size_t row = static_cast<size_t>(width) * 4;
  texture->pixels.resize(row * height);
  for (int y = 0; y < height; ++y) {
    std::memcpy(&texture->pixels[static_cast<size_t>(y) * row],
                data + static_cast<size_t>(height - 1 - y) * row, row);
  }
  // stb allocated the decoded buffer, so it is released with stb's function once the rows are
  // copied.
  stbi_image_free(data);
  return texture;
}

}  // namespace Engine
