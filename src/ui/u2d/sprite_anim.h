#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/math/vector2.h"

namespace Engine {
class Animator;
class GameObject;
class Image;
struct Sprite;
}  // namespace Engine

namespace App::U2D {

// An image whose sprite is picked by name from a small atlas.
class SpriteBase : public Engine::Behaviour {
 public:
  // Shows the atlas sprite named `sprite_name`; an unknown name keeps the current sprite and
  // returns false.
  bool Set(const std::string& sprite_name);
  Engine::Vector2 Pos() const;
  void SetPos(Engine::Vector2 pos);
  std::shared_ptr<Engine::Sprite> Sprite() const;
  void SetSprite(std::shared_ptr<Engine::Sprite> sprite);

  std::vector<std::shared_ptr<Engine::Sprite>> mSpriteAtlas;
  Engine::Ref<Engine::Image> mSpriteRenderer;

 protected:
  void Awake() override;
};

// Frame-by-frame animation: sets of frames selected by trigger name, played in a loop.
class SpriteAnim : public SpriteBase {
 public:
  struct Anim {
    std::shared_ptr<Engine::Sprite> mSprite;  // none keeps the previous frame's sprite
    float mTime = 0;                          // seconds the frame lasts
    bool mIsFlip = false;
    std::string mClip;  // state of mAnimation played with the frame, optional
  };
  struct AnimSet {
    std::string mTrigger;
    std::vector<Anim> mAnims;
  };

  // Stops the running sequence and plays the first set named `trigger` (nothing when none is).
  void SetTrigger(const std::string& trigger);
  const std::string& Playing() const { return mPlaying; }

  std::vector<AnimSet> mAnimSets;
  bool mDestroyOnFinish = false;
  Engine::Ref<Engine::GameObject> mDestroyObject;  // none: this object
  Engine::Ref<Engine::Animator> mAnimation;
  bool mIsPreviewing = false;

 private:
  Engine::Routine Play(const AnimSet* set);
  void ShowFrame(const Anim& anim);

  std::string mPlaying;
};

}  // namespace App::U2D
