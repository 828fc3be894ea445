/*
 * Builds shared materials from a colour, changing only the flags that differ from the defaults.
 */
#include "engine/render/material.h"

namespace Engine {

std::shared_ptr<Material> Material::Lit(Color color) {
  return std::make_shared<Material>(color);
}

std::shared_ptr<Material> Material::Unlit(Color color) {
  auto m = std::make_shared<Material>(color);
  m->mLit = false;
  return m;
}

std::shared_ptr<Material> Material::Transparent(Color color, BlendMode blend) {
  auto m = std::make_shared<Material>(color);
  m->mTransparent = true;
  m->mBlend = blend;
  m->mLit = false;
  return m;
}

// Built on first use; later calls return the same constant object.
const Material& Material::Default() {
  static const Material material;
  return material;
}

}  // namespace Engine
