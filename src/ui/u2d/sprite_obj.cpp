/*
 * Runs a sprite object: its position, hit points, contacts, flash and return to a pool. mNrmPos
 * mirrors the transform through SceneUtil's conversions and is what the bounds tests read, so code
 * that moves the transform directly must call UpdatePos afterwards. Trigger contacts, its own or
 * those passed on by SpriteObjSub, go through OnContact to Damage and, at zero hit points, to
 * Dead. SetupPool places a sprite, while Setup restores its hit points and entry animation.
 */
#include "ui/u2d/sprite_obj.h"

#include <algorithm>
#include <cmath>

#include "core/manager.h"
#include "core/time_scale.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/texture.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"
#include "resources/loader.h"
#include "ui/scene_util.h"
#include "ui/u2d/sprite_anim.h"

namespace App::U2D {

namespace {

constexpr int kStageDamage = 999;

float ClampScale() {
  const auto settings = Scene::CurrentCanvasSettings();
  return settings ? settings->clamp_scale : 1.0f;
}

Engine::Vector2 CanvasSize() {
  // Both scene sizes must be positive to be used; otherwise the canvas settings are tried. A
  // result of 0 makes NrmWidth and NrmHeight return 0 instead of dividing by it.
  if (Scene::SceneUtil::Width() > 0 && Scene::SceneUtil::Height() > 0) {
    return {static_cast<float>(Scene::SceneUtil::Width()),
            static_cast<float>(Scene::SceneUtil::Height())};
  }
  if (const auto settings = Scene::CurrentCanvasSettings()) {
    return {static_cast<float>(settings->width), static_cast<float>(settings->height)};
  }
  return {0, 0};
}

}  // namespace

void SpriteObj::Create(const std::string& addr, Engine::Transform* root, Engine::Vector2 nrm_pos,
                       std::function<void(SpriteObj*)> on_complete) {
  const Engine::Vector2 pos = Scene::SceneUtil::NrmPosToPos(nrm_pos);
  Loader::Manager::Instantiate(addr, root, Engine::Vector3(pos.x, pos.y, 0),
                               [on_complete = std::move(on_complete)](Engine::GameObject* go) {
                                 SpriteObj* spr = go ? go->GetComponent<SpriteObj>() : nullptr;
                                 if (spr) {
                                   spr->UpdatePos();
                                 }
                                 // The callback gets null when there is no object or it carries no
                                 // SpriteObj.
                                 if (on_complete) {
                                   on_complete(spr);
                                 }
                               });
}

void SpriteObj::Awake() {
  if (!mSpriteRenderer) {
    mSpriteRenderer = GetComponent<Engine::Image>();
  }
  if (!mSpriteAnim) {
    mSpriteAnim = GetComponent<SpriteAnim>();
  }
  if (!mAnimator) {
    mAnimator = GetComponent<Engine::Animator>();
  }
  UpdatePos();
}

void SpriteObj::Setup() {
  // Undoes what an earlier use left behind, so a reused sprite has full hit points and must enter
  // the area anew.
  mIsIn = false;
  mHp = Hp;
  if (mSpriteAnim) {
    mSpriteAnim->SetTrigger("entry");
  }
}

void SpriteObj::SetPos(Engine::Vector2 nrm_pos) {
  mNrmPos = nrm_pos;
  const Engine::Vector2 pos = Scene::SceneUtil::NrmPosToPos(nrm_pos);
  Engine::Transform* t = GetTransform();
  t->SetLocalPosition(Engine::Vector3(pos.x, pos.y, t->LocalPosition().z));
}

void SpriteObj::UpdatePos() {
  const Engine::Vector3 p = GetTransform()->LocalPosition();
  mNrmPos = Scene::SceneUtil::PosToNrmPos(Engine::Vector2(p.x, p.y));
}

float SpriteObj::NrmWidth() const {
  const Engine::Vector2 canvas = CanvasSize();
  if (!mSpriteRenderer || !mSpriteRenderer->mSprite || canvas.x <= 0) {
    return 0;
  }
  const Engine::Sprite& sprite = *mSpriteRenderer->mSprite;
  const float ppu = sprite.pixels_per_unit > 0 ? sprite.pixels_per_unit : 1.0f;
  // A negative scale only mirrors the sprite, as SpriteAnim::ShowFrame does, so it must not make
  // the width negative.
  const float scale = std::abs(GetTransform()->LocalScale().x);
  // With both scales at 1, a sprite of 200 pixels at 1 pixel per unit on a canvas 800 wide gives
  // 200 * 0.5 * 2 / 800 = 0.25.
  return ClampScale() * scale * (sprite.rect.width / ppu * 0.5f) * 2.0f / canvas.x;
}

float SpriteObj::NrmHeight() const {
  const Engine::Vector2 canvas = CanvasSize();
  if (!mSpriteRenderer || !mSpriteRenderer->mSprite || canvas.y <= 0) {
    return 0;
  }
  const Engine::Sprite& sprite = *mSpriteRenderer->mSprite;
  const float ppu = sprite.pixels_per_unit > 0 ? sprite.pixels_per_unit : 1.0f;
  const float scale = std::abs(GetTransform()->LocalScale().y);
  return ClampScale() * scale * (sprite.rect.height / ppu * 0.5f) / canvas.y;
}

void SpriteObj::SetColor(Engine::Color col) {
  if (mSpriteRenderer) {
    mSpriteRenderer->mColor = col;
  }
}

void SpriteObj::Flash(Engine::Color col, float sec, bool is_stop) {
  FlashTask(Engine::Ref<SpriteObj>(this), col, sec, is_stop).Forget();
}

// Not bound to the object's lifetime: a hit stop set here is always released.
Engine::Task<> SpriteObj::FlashTask(Engine::Ref<SpriteObj> self, Engine::Color col, float sec,
                                    bool is_stop) {
  co_await Engine::NextFrame();
  // The sprite may be destroyed while waiting for the frame. Leaving here comes before the hit
  // stop is set, so nothing needs undoing.
  if (!self || self->GetGameObject()->IsDestroying()) {
    co_return;
  }
  Manager* hub = Manager::Instance();
  App::TimeScale* time_scale = hub ? hub->TimeScale() : nullptr;
  if (is_stop && time_scale) {
    time_scale->Set(App::TimeScale::Type::HitStop, 0);
  }
  self->SetColor(col);
  // Counted in real time, because the hit stop sets its time scale to 0.
  co_await Engine::Delay(sec, Engine::TimeKind::Realtime);
  if (self) {
    self->SetColor(Engine::Color::White());
  }
  if (is_stop && time_scale) {
    time_scale->Reset(App::TimeScale::Type::HitStop);
  }
}

void SpriteObj::SetSpriteAnimTrigger(const std::string& key) {
  if (mSpriteAnim) {
    mSpriteAnim->SetTrigger(key);
  }
}

void SpriteObj::SetAnimatorTrigger(const std::string& key) {
  if (mAnimator) {
    mAnimator->SetTrigger(key);
  }
}

Engine::Vector2 SpriteObj::HalfSize() const {
  return {NrmWidth() * 0.5f, NrmHeight() * 0.5f};
}

bool SpriteObj::IsIn(float minx, float maxx, float miny, float maxy) {
  // Latches: after the first success the bounds are no longer looked at, until Setup or SetupPool
  // clears the flag.
  if (mIsIn) {
    return true;
  }
  const Engine::Vector2 h = HalfSize();
  // The bounds are widened by the half size: with minx 0 and h.x 0.1, x must be above -0.1.
  mIsIn = mNrmPos.x > minx - h.x && mNrmPos.x < maxx + h.x && mNrmPos.y > miny - h.y &&
          mNrmPos.y < maxy + h.y;
  return mIsIn;
}

bool SpriteObj::IsOutRaw(float minx, float maxx, float miny, float maxy) const {
  const Engine::Vector2 h = HalfSize();
  return mNrmPos.x < minx - h.x || mNrmPos.x > maxx + h.x || mNrmPos.y < miny - h.y ||
         mNrmPos.y > maxy + h.y;
}

bool SpriteObj::IsOut(float minx, float maxx, float miny, float maxy) {
  // A sprite counts as out only after it has been inside the fixed area 0 to 2 by 0 to 1, so one
  // placed beyond the edge is not reported before it arrives. The call to IsIn also sets the
  // latch.
  return IsIn(0, 2, 0, 1) && IsOutRaw(minx, maxx, miny, maxy);
}

void SpriteObj::Clamp(float minx, float maxx, float miny, float maxy) {
  const Engine::Vector2 h = HalfSize();
  // A sprite wider than the rectangle sits at its centre instead of inverting the bounds.
  const auto clamp = [](float v, float lo, float hi) {
    return lo <= hi ? std::clamp(v, lo, hi) : (lo + hi) * 0.5f;
  };
  // Bounds 0 to 2 with h.x 0.1 become 0.1 to 1.9, so x 2.3 ends at 1.9. Going through SetPos keeps
  // mNrmPos and the transform together.
  SetPos({clamp(mNrmPos.x, minx + h.x, maxx - h.x), clamp(mNrmPos.y, miny + h.y, maxy - h.y)});
}

void SpriteObj::Damage(int damage, SpriteObj* spr) {
  // Makes Dead run once per life: 3 hit points minus 5 give -2, which is set to 0 and calls Dead,
  // and a further hit stops here.
  if (mHp <= 0) {
    return;
  }
  mHp -= damage;
  if (mHp <= 0) {
    mHp = 0;
    Dead(spr);
  }
}

void SpriteObj::Dead(SpriteObj* spr) {
  (void)spr;
  Destroy(GetGameObject());
}

void SpriteObj::OnTriggerEnter(Engine::Collider* other) {
  OnContact(other);
}

void SpriteObj::OnContact(Engine::Collider* other) {
  if (!other) {
    return;
  }
  Engine::GameObject* go = other->GetGameObject();
  // The Goal and Stage tags win over a SpriteObj on the same object, since each branch returns.
  if (go->CompareTag("Goal")) {
    Goal();
    return;
  }
  if (go->CompareTag("Stage")) {
    Damage(kStageDamage, nullptr);
    return;
  }
  SpriteObj* spr = go->GetComponent<SpriteObj>();
  if (!spr) {
    SpriteObjSub* sub = go->GetComponent<SpriteObjSub>();
    spr = sub ? sub->mSpriteObj.Get() : nullptr;
  }
  // Contact with a part that belongs to this sprite is ignored. Only this sprite is hurt here, by
  // the other's Atk.
  if (spr && spr != this) {
    Damage(spr->Atk, spr);
  }
}

void SpriteObj::SetupPool(std::shared_ptr<Pool::GameObjectPool> pool, Engine::Transform* root,
                          Engine::Vector2 pos, bool is_npos) {
  // Read before the move below, which leaves pool null.
  mHasPool = pool != nullptr;
  mPool.Setup(std::move(pool), GetGameObject());
  if (root && GetTransform()->Parent() != root) {
    GetTransform()->SetParent(root, false);
  }
  if (is_npos) {
    SetPos(pos);
  } else {
    Engine::Transform* t = GetTransform();
    t->SetLocalPosition(Engine::Vector3(pos.x, pos.y, t->LocalPosition().z));
    UpdatePos();
  }
  mIsIn = false;
}

void SpriteObj::ReleasePool() {
  Engine::GameObject* go = GetGameObject();
  if (!go || go->IsDestroying()) {
    return;
  }
  // Without a pool the object is destroyed instead, so callers need not know how it was made.
  if (!mHasPool) {
    Destroy(go);
    return;
  }
  // An inactive object is already back in its pool.
  if (go->ActiveSelf()) {
    mPool.Release();
  }
}

void SpriteObj::Destroy(Engine::GameObject* go) {
  if (go) {
    Engine::Destroy(go);
  }
}

void SpriteObjSub::OnTriggerEnter(Engine::Collider* other) {
  if (mSpriteObj) {
    mSpriteObj->OnContact(other);
  }
}

}  // namespace App::U2D
