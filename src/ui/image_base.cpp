/*
 * Switches a widget's sprite and fills its raw image with a texture loaded by address. The name
 * and index versions of Setup only pick an entry and pass it to the shared_ptr version, which does
 * the assignment; Load works on the raw image alone.
 */
#include "ui/image_base.h"

#include "engine/core/game_object.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "resources/loader.h"

namespace App::UI {

void ImageBase::Awake() {
  if (!mImage) {
    mImage = GetGameObject()->GetComponent<Engine::Image>();
  }
}

void ImageBase::Start() {
  if (!mRawImageAddr.empty()) {
    Load(mRawImageAddr);
  }
}

void ImageBase::Load(const std::string& addr) {
  if (!mRawImage) {
    return;
  }
  mRawImage->SetEnabled(false);
  // The callback captures the raw image's Ref and not the widget, so a result that arrives after
  // the image is destroyed is dropped.
  Engine::Ref<Engine::RawImage> raw = mRawImage;
  Loader::Manager::Load<Engine::Texture>(addr, [raw](std::shared_ptr<Engine::Texture> texture) {
    if (raw && texture) {
      raw->mTexture = std::move(texture);
      raw->SetEnabled(true);
    }
  });
}

void ImageBase::Setup(const std::string& sprite_name) {
  for (const auto& sprite : mSprites) {
    if (sprite && sprite->name == sprite_name) {
      Setup(sprite);
      return;
    }
  }
}

// An index outside the array, negative ones included, keeps the current sprite.
void ImageBase::Setup(int sprite_index) {
  if (sprite_index >= 0 && sprite_index < static_cast<int>(mSprites.size())) {
    Setup(mSprites[sprite_index]);
  }
}

void ImageBase::Setup(std::shared_ptr<Engine::Sprite> sprite) {
  // The array only has to be non-empty; `sprite` itself need not be one of its entries.
  if (mImage && !mSprites.empty()) {
    mImage->mSprite = std::move(sprite);
  }
}

}  // namespace App::UI
