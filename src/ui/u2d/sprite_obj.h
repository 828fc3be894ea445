#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "resources/pool.h"

namespace Engine {
class Animator;
class Collider;
class GameObject;
class Image;
class Transform;
}  // namespace Engine

namespace App::U2D {

class SpriteAnim;

// A 2D sprite placed in normalised screen coordinates (x 0..2, y 0..1) with hit points,
// contact damage, a colour flash and play-area tests.
class SpriteObj : public Engine::Behaviour {
 public:
  // Instantiates `addr` under `root` at the canvas position of `nrm_pos` and hands its
  // SpriteObj (null when missing) to `on_complete`.
  static void Create(const std::string& addr, Engine::Transform* root, Engine::Vector2 nrm_pos,
                     std::function<void(SpriteObj*)> on_complete);

  virtual void Setup();
  Engine::Vector2 Pos() const { return mNrmPos; }
  void SetPos(Engine::Vector2 nrm_pos);
  // Re-reads the normalised position from the transform.
  void UpdatePos();
  float NrmWidth() const;
  float NrmHeight() const;
  void SetColor(Engine::Color col);
  // Colours the sprite for `sec` seconds of real time from the next frame on; with `is_stop`
  // game time stands still meanwhile.
  void Flash(Engine::Color col, float sec, bool is_stop);
  void SetSpriteAnimTrigger(const std::string& key);
  void SetAnimatorTrigger(const std::string& key);
  void ResetHp() { mHp = Hp; }
  int CurrentHp() const { return mHp; }
  bool IsIn(float minx, float maxx, float miny, float maxy);
  bool IsOut(float minx, float maxx, float miny, float maxy);
  bool IsOutRaw(float minx, float maxx, float miny, float maxy) const;
  void Clamp(float minx, float maxx, float miny, float maxy);
  virtual void Damage(int damage, SpriteObj* spr);
  // Destroys the object by default.
  virtual void Dead(SpriteObj* spr);
  virtual void Goal() {}
  void SetupPool(std::shared_ptr<Pool::GameObjectPool> pool, Engine::Transform* root,
                 Engine::Vector2 pos, bool is_npos);
  // Back to the pool when it came from one (and is active); destroyed otherwise.
  void ReleasePool();
  static void Destroy(Engine::GameObject* go);

  // A contact with `other`: "Goal" and "Stage" tags, or another sprite's attack.
  void OnContact(Engine::Collider* other);

  Engine::Ref<Engine::Image> mSpriteRenderer;
  Engine::Ref<SpriteAnim> mSpriteAnim;
  Engine::Ref<Engine::Animator> mAnimator;
  int mExplosionType = 0;
  int Hp = 1;   // hit points at set-up
  int Atk = 1;  // damage dealt on contact
  int Score = 0;

 protected:
  void Awake() override;
  void OnTriggerEnter(Engine::Collider* other) override;

  bool mIsIn = false;  // has been inside the play area once
  int mHp = 0;
  Engine::Vector2 mNrmPos;
  Pool::PoolInstance mPool;
  bool mHasPool = false;

 private:
  static Engine::Task<> FlashTask(Engine::Ref<SpriteObj> self, Engine::Color col, float sec,
                                  bool is_stop);
  // Half the sprite's size in normalised units.
  Engine::Vector2 HalfSize() const;
};

// Forwards its trigger contacts to the sprite that owns it (a hit box on a child).
class SpriteObjSub : public Engine::Behaviour {
 public:
  // Public so a parent's physics relay can forward contacts too.
  void OnTriggerEnter(Engine::Collider* other) override;

  Engine::Ref<SpriteObj> mSpriteObj;
};

}  // namespace App::U2D
