#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace Engine {
class Image;
class RawImage;
struct Sprite;
}  // namespace Engine

namespace App::UI {

// The image widget: a sprite image switched among its sprites, and a raw
// image for a texture loaded by address.
class ImageBase : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::RawImage> mRawImage;
  std::string mRawImageAddr;  // loaded when first active; optional
  Engine::Ref<Engine::Image> mImage;
  std::vector<std::shared_ptr<Engine::Sprite>> mSprites;

  // Hides the raw image, loads the texture in a later frame and shows it
  // with it (stays hidden when the address yields nothing).
  void Load(const std::string& addr);
  // The first sprite of that name; nothing when none matches.
  void Setup(const std::string& sprite_name);
  void Setup(const char* sprite_name) { Setup(std::string(sprite_name)); }
  // Sprite `sprite_index` when it is within the array.
  void Setup(int sprite_index);
  // `sprite`, when the widget has a sprite array.
  void Setup(std::shared_ptr<Engine::Sprite> sprite);

  Engine::RawImage* RawImage() const { return mRawImage.Get(); }
  Engine::Image* Image() const { return mImage.Get(); }

 protected:
  void Awake() override;
  void Start() override;
};

}  // namespace App::UI
