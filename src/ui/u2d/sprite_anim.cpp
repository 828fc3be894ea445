/*
 * Swaps sprites on an image by name and plays timed frame sets on it. SetTrigger finds a set and
 * starts the Play routine, which shows the frames in order and repeats them until another trigger,
 * or ends after one pass by destroying an object. One sequence runs at a time, and mPlaying names
 * its set.
 */
#include "ui/u2d/sprite_anim.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/texture.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"

namespace App::U2D {

// ---- SpriteBase ------------------------------------------------------------

void SpriteBase::Awake() {
  if (!mSpriteRenderer) {
    mSpriteRenderer = GetComponent<Engine::Image>();
  }
}

bool SpriteBase::Set(const std::string& sprite_name) {
  for (const auto& sprite : mSpriteAtlas) {
    if (sprite && sprite->name == sprite_name) {
      SetSprite(sprite);
      return true;
    }
  }
  return false;
}

Engine::Vector2 SpriteBase::Pos() const {
  const Engine::Vector3 p = GetTransform()->LocalPosition();
  return {p.x, p.y};
}

void SpriteBase::SetPos(Engine::Vector2 pos) {
  Engine::Transform* t = GetTransform();
  t->SetLocalPosition(Engine::Vector3(pos.x, pos.y, t->LocalPosition().z));
}

std::shared_ptr<Engine::Sprite> SpriteBase::Sprite() const {
  return mSpriteRenderer ? mSpriteRenderer->mSprite : nullptr;
}

void SpriteBase::SetSprite(std::shared_ptr<Engine::Sprite> sprite) {
  if (mSpriteRenderer) {
    mSpriteRenderer->mSprite = std::move(sprite);
  }
}

// ---- SpriteAnim ------------------------------------------------------------

void SpriteAnim::SetTrigger(const std::string& trigger) {
  const AnimSet* found = nullptr;
  for (const AnimSet& set : mAnimSets) {
    if (set.mTrigger == trigger) {
      found = &set;
      break;
    }
  }
  // An unknown trigger leaves the running sequence as it is; a known one restarts it, even when it
  // is already playing.
  if (!found) {
    return;
  }
  StopAllRoutines();
  mPlaying.clear();
  // An inactive object or a set without frames ends here with nothing playing and mPlaying empty.
  if (GetGameObject()->ActiveInHierarchy() && !found->mAnims.empty()) {
    mPlaying = found->mTrigger;
    StartRoutine(Play(found));
  }
}

// The set is copied: the routine outlives edits of mAnimSets.
Engine::Routine SpriteAnim::Play(const AnimSet* set) {
  const std::vector<Anim> anims = set->mAnims;
  for (;;) {
    bool waited = false;
    for (const Anim& anim : anims) {
      ShowFrame(anim);
      float duration = anim.mTime;
      // The clip is started only while the animator is idle. If it starts, the length of its state
      // replaces mTime; otherwise the frame keeps mTime.
      if (!anim.mClip.empty() && mAnimation && !mAnimation->IsPlaying() &&
          mAnimation->Play(anim.mClip)) {
        const Engine::AnimatorState* state = mAnimation->FindState(anim.mClip);
        duration = state ? state->duration : anim.mTime;
      }
      if (duration > 0) {
        co_await Engine::Delay(duration);
        waited = true;
      }
    }
    if (mDestroyOnFinish && !mIsPreviewing) {
      mPlaying.clear();
      Engine::GameObject* target = mDestroyObject ? mDestroyObject.Get() : GetGameObject();
      Engine::Destroy(target);
      co_return;
    }
    // Frames without length must not spin within one frame.
    if (!waited) {
      co_await Engine::NextFrame();
    }
  }
}

void SpriteAnim::ShowFrame(const Anim& anim) {
  if (anim.mSprite) {
    SetSprite(anim.mSprite);
  }
  Engine::Transform* t = GetTransform();
  Engine::Vector3 scale = t->LocalScale();
  // Taking the absolute value first makes the flip repeatable: from -2 or 2, a flipped frame gives
  // -2 and a plain one 2.
  scale.x = anim.mIsFlip ? -std::abs(scale.x) : std::abs(scale.x);
  t->SetLocalScale(scale);
}

}  // namespace App::U2D
