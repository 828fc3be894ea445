#pragma once

#include <filesystem>
#include <memory>

#include "engine/render/texture.h"

namespace Engine {

// PNG files hold the top row first; textures hold row 0 at the bottom, so
// both directions flip the rows. Failures are logged.
bool WritePng(const std::filesystem::path& path, const Texture& image);
// Any PNG, converted to RGBA8; null when the file is missing or unreadable.
std::shared_ptr<Texture> ReadPng(const std::filesystem::path& path);

}  // namespace Engine
