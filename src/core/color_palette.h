#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/color.h"

namespace Engine {
class Graphic;
}

namespace App::ColorPalette {

// Named colours that UI graphics take by key.
class Manager : public Engine::Behaviour {
 public:
  struct Data {
    std::string mKey;
    Engine::Color mColor;
  };
  std::vector<Data> mDatas;

  std::optional<Engine::Color> Get(const std::string& key) const;
};

// Colours a graphic from the palette by key when created (and on Set).
class ColorPalette : public Engine::Behaviour {
 public:
  Engine::Graphic* mGraphics = nullptr;
  std::string mColorPaletteKey;

  void Set(const std::string& key);

 protected:
  void Awake() override;
};

}  // namespace App::ColorPalette
