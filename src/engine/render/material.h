#pragma once

#include <memory>
#include <string>

#include "engine/math/color.h"
#include "engine/render/texture.h"

namespace Engine {

enum class BlendMode { Alpha, Additive };

// How a renderer's surface looks; shared between renderers.
// Lit surfaces take the directional light (Lambert) plus ambient; the
// emission colour is added on top either way. Transparent surfaces draw
// after the opaque ones, back to front, without writing depth.
class Material {
 public:
  Material() = default;
  explicit Material(Color color) : mColor(color) {}

  std::string mName;
  Color mColor = Color::White();
  Color mEmissionColor = Color::Black();
  std::shared_ptr<Texture> mTexture;  // null = white
  bool mLit = true;
  bool mTransparent = false;
  BlendMode mBlend = BlendMode::Alpha;  // for transparent surfaces
  bool mDoubleSided = false;
  bool mFog = true;  // whether scene fog applies

  bool IsTransparent() const { return mTransparent || mBlend == BlendMode::Additive; }

  static std::shared_ptr<Material> Lit(Color color);
  static std::shared_ptr<Material> Unlit(Color color);
  // Unlit, blended by `blend` (set mLit for lit glass).
  static std::shared_ptr<Material> Transparent(Color color, BlendMode blend = BlendMode::Alpha);
  // The white lit material drawn for renderers without one.
  static const Material& Default();
};

}  // namespace Engine
