/*
 * Finds a colour by a linear search over the keys and writes it into a graphic; with duplicate
 * keys the first entry wins.
 */
#include "core/color_palette.h"

#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"

namespace App::ColorPalette {

std::optional<Engine::Color> Manager::Get(const std::string& key) const {
  for (const Data& d : mDatas) {
    if (d.mKey == key) {
      return d.mColor;
    }
  }
  return std::nullopt;
}

void ColorPalette::Awake() {
  if (!mGraphics) {
    mGraphics = GetComponent<Engine::Graphic>();
  }
  Set(mColorPaletteKey);
}

void ColorPalette::Set(const std::string& key) {
  auto* hub = App::Manager::Instance();
  if (!hub || !hub->ColorPalette() || !mGraphics) {
    return;
  }
  // An unknown key leaves the graphic's colour as it was.
  if (auto color = hub->ColorPalette()->Get(key)) {
    mGraphics->mColor = *color;
  }
}

}  // namespace App::ColorPalette
