/*
 * Shows tutorial messages on a pooled balloon, one at a time per widget, and takes them down by
 * time, tap, action or distance. Create fetches the widget and starts Setup, which filters the
 * message, waits out its delay and any message still up, then runs Show and WaitRelease. Release
 * plays the exit, clears mIsBusy, calls on_release and gives the widget back to its pool. mIsBusy
 * holds back queued messages, while mSerial tells a wait whether its own message is still the
 * current one.
 */
#include "ui/tutorial_text.h"

#include "core/manager.h"
#include "core/time_scale.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/vector3.h"
#include "engine/render/camera.h"
#include "engine/ui/animator.h"
#include "engine/ui/rect_transform.h"
#include "persistence/save_manager.h"
#include "ui/button.h"
#include "ui/hud_place.h"
#include "ui/text_widgets.h"

namespace App::UI {

namespace {

constexpr int kPollMs = 16;         // real-time step of the release checks
constexpr int kOutMs = 200;         // length of the "out" animation
constexpr int kArrowWaitMs = 500;   // pause before an action hint may time out
constexpr float kArrowOffset = 64;  // how far a move hint's arrow stands off its target

Save::Manager* SaveStore() {
  return Manager::Instance() ? Manager::Instance()->Save() : nullptr;
}

App::TimeScale* Scale() {
  return Manager::Instance() ? Manager::Instance()->TimeScale() : nullptr;
}

}  // namespace

// Shared by all widgets and keyed by message text: the game time before which that text is
// refused.
std::map<std::string, float> TutorialText::mRepeatInterval;
std::map<std::string, int> TutorialText::mRepeatCount;

bool TutorialToggle::IsOn() {
  Save::Manager* save = SaveStore();
  return save ? save->GetBool(kSaveKey, true) : true;
}

void TutorialToggle::SetIsOn(bool on) {
  if (Save::Manager* save = SaveStore()) {
    save->Set(kSaveKey, on);
  }
}

void TutorialText::ClearRepeats() {
  mRepeatInterval.clear();
  mRepeatCount.clear();
}

TutorialText* TutorialText::Create(Arg arg) {
  Manager* hub = Manager::Instance();
  if (!hub || !hub->PoolGameObject()) {
    return nullptr;
  }
  auto pool = hub->PoolGameObject()->Create(arg.prefab, arg.ui_root.Get(), 1);
  auto* text = Pool::PoolInstance::Create<TutorialText>(arg.prefab, arg.ui_root.Get(), pool);
  if (!text) {
    return nullptr;
  }
  // Must precede Setup, because Release hands the widget back through mPool.
  text->mPool.Setup(pool, text->GetGameObject());
  text->Setup(std::move(arg)).WithToken(text->GetGameObject()->DestroyToken()).Forget();
  return text;
}

// Tests both limits before recording either, so a message refused by its count does not push its
// interval forward. With repeat_interval 10 at game time 5 the map stores 15: a call at 14 is
// refused, one at 15 passes. With repeat_count 2 the third call finds 2 >= 2 and is refused.
bool TutorialText::PassRepeat(const Arg& arg) {
  const float now = Engine::Time::time();
  if (arg.repeat_interval > 0) {
    auto it = mRepeatInterval.find(arg.text);
    if (it != mRepeatInterval.end() && it->second > now) {
      return false;
    }
  }
  if (arg.repeat_count > 0) {
    auto it = mRepeatCount.find(arg.text);
    if (it != mRepeatCount.end() && it->second >= arg.repeat_count) {
      return false;
    }
  }

  if (arg.repeat_interval > 0) {
    mRepeatInterval[arg.text] = now + arg.repeat_interval;
  }
  if (arg.repeat_count > 0) {
    ++mRepeatCount[arg.text];
  }
  return true;
}

Engine::Task<> TutorialText::Setup(Arg arg) {
  if (arg.is_skipable && !TutorialToggle::IsOn()) {
    co_return;
  }
  // Comes before the hiding below, so a refused message leaves the one on screen alone. A passed
  // message is recorded now, even if is_in_game drops it later.
  if (!PassRepeat(arg)) {
    co_return;
  }

  // A shown message is hidden at once, its arrow with it; it stays busy until its release.
  if (mRoot) {
    mRoot->SetActive(false);
  }
  if (mArrowRoot) {
    mArrowRoot->GetGameObject()->SetActive(false);
  }
  if (arg.ui_root) {
    GetTransform()->SetParent(arg.ui_root.Get(), false);
    GetTransform()->SetLocalPosition({0, 0, 0});
  } else if (arg.root) {
    GetTransform()->SetLocalPosition({0, 0, 0});
  }

  // The widget can be destroyed during the waits below, so it is held by a Ref that is tested
  // after them.
  Engine::Ref<TutorialText> self(this);
  co_await Engine::Delay(arg.delay, Engine::TimeKind::Realtime);
  // Queued behind the shown message; checked frame by frame so that two
  // waiters woken together still take turns.
  while (self && self->mIsBusy) {
    co_await Engine::NextFrame();
  }
  if (!self) {
    co_return;
  }

  // Asked only now, since the game may have moved on during the delay and the queue. The widget is
  // not busy here, so Release skips the exit animation and goes straight to on_release.
  if (arg.is_in_game && !arg.is_in_game()) {
    mArg = std::move(arg);
    co_await Release();
    co_return;
  }

  mArg = std::move(arg);
  Show();
  co_await WaitRelease(mSerial);
}

// Raising the serial ends any wait left from an earlier message. mRoot is activated before the
// closing UpdateArrow, which shows no arrow under a hidden root.
void TutorialText::Show() {
  ++mSerial;
  mIsBusy = true;
  if (mRoot) {
    mRoot->SetActive(true);
  }
  if (mText) {
    mText->Setup(mArg.text);
  }
  if (mArg.is_move_parent_to_root && mArg.root && mTextRoot) {
    mTextRoot->SetParent(mArg.root.Get(), false);
  }
  if (mAnimator) {
    mAnimator->SetEnabled(mArg.is_play_anim);
    mAnimator->SetTrigger("entry");
  }
  if (mArrowRoot) {
    mArrowRoot->GetGameObject()->SetActive(false);
  }
  if (!mArg.voice_key.empty() && Manager::Instance() && Manager::Instance()->Sound()) {
    if (Sound::Channel* channel = Manager::Instance()->Sound()->Get(mArg.voice_channel)) {
      channel->Play(mArg.voice_key, 1, false, 0, mArg.voice_priority);
    }
  }
  if (App::TimeScale* scale = Scale()) {
    scale->Set(App::TimeScale::Type::Tutorial, mArg.time_scale);
  }
  UpdateArrow();
}

Engine::Task<> TutorialText::WaitRelease(int serial) {
  Engine::Ref<TutorialText> self(this);
  // False once the widget is gone, the message released or a newer one shown. The Ref is tested
  // first, so no member of a destroyed widget is read.
  auto still_mine = [self, serial] { return self && self->mIsBusy && self->mSerial == serial; };

  switch (mArg.release_type) {
    case ReleaseType::Time:
      if (mArg.release_time <= 0) {
        co_return;  // released by its owner
      }
      if (mMask) {
        mMask->GetGameObject()->SetActive(true);
        // A tap ends the message early. If the deadline below passes during the exit animation, a
        // second Release starts, finds the work done and returns.
        mMask->Setup([self] {
          if (self) {
            self->Release().Forget();
          }
        });
      }
      {
        const float end = Engine::Time::realtimeSinceStartup() + mArg.release_time;
        while (still_mine() && Engine::Time::realtimeSinceStartup() < end) {
          self->UpdateArrow();
          co_await Engine::DelayMs(kPollMs, Engine::TimeKind::Realtime);
        }
      }
      break;
    case ReleaseType::Tap:
      if (mMask) {
        mMask->GetGameObject()->SetActive(true);
        mMask->Setup([self] {
          if (self) {
            self->Release().Forget();
          }
        });
      }
      co_return;
    case ReleaseType::Action:
    case ReleaseType::MoveUp:
    case ReleaseType::MoveDown:
      PlaceMoveArrow();
      co_await Engine::DelayMs(kArrowWaitMs, Engine::TimeKind::Realtime);
      // With release_time 3 the hint goes after 0.5 + 3 = 3.5 real seconds; with 0 it stays until
      // something else calls Release.
      if (!still_mine() || mArg.release_time <= 0) {
        co_return;
      }
      co_await Engine::Delay(mArg.release_time, Engine::TimeKind::Realtime);
      break;
    case ReleaseType::Distance:
      while (still_mine()) {
        const Engine::Transform* a = self->mArg.distance_root_a.Get();
        const Engine::Transform* b = self->mArg.distance_root_b.Get();
        // A lost end point ends the wait too, so the message cannot hang on a destroyed object.
        // With distance 5, a gap of 4.9 keeps waiting and 5.0 ends it.
        if (!a || !b ||
            Engine::Vector3::Distance(a->Position(), b->Position()) >= self->mArg.distance) {
          break;
        }
        self->UpdateArrow();
        co_await Engine::DelayMs(kPollMs, Engine::TimeKind::Realtime);
      }
      break;
  }

  if (still_mine()) {
    co_await self->Release();
    if (self && self->mArrowRoot) {
      self->mArrowRoot->GetGameObject()->SetActive(false);
    }
  }
}

void TutorialText::UpdateArrow() {
  if (!mArrowRoot) {
    return;
  }
  // No arrow without a target, nor for a message hidden by the one queued behind it.
  if (!mArg.arrow_t || (mRoot && !mRoot->ActiveSelf())) {
    mArrowRoot->GetGameObject()->SetActive(false);
    return;
  }
  mArrowRoot->GetGameObject()->SetActive(true);
  mArrowRoot->SetLocalEulerAngles({0, 0, mArg.is_arrow_up ? 180.0f : 0.0f});
  if (mArg.is_arrow_world) {
    Game::Hud::PlaceOverWorld(PlacementCamera(), mArg.arrow_t->Position(), mArrowRoot.Get());
  } else {
    MoveArrowLocal(ArrowPointOn(mArg.arrow_t.Get()));
  }
}

// The point over a UI element in the arrow's parent space (from the element's screen rectangle
// when it is laid out on a canvas).
Engine::Vector3 TutorialText::ArrowPointOn(const Engine::Transform* target) const {
  const auto* rect = dynamic_cast<const Engine::RectTransform*>(target);
  Engine::Vector2 local;
  if (rect &&
      Game::Hud::ScreenToParentLocal(rect->ScreenRect().Center(), mArrowRoot.Get(), local)) {
    return {local.x, local.y, 0};
  }
  // Fallback for a plain transform or a failed conversion: the world position brought into the
  // parent's space, or taken as it is without a parent.
  const Engine::Transform* parent = mArrowRoot->Parent();
  return parent ? parent->InverseTransformPoint(target->Position()) : target->Position();
}

// Through the layout, so that the next layout pass keeps it there.
void TutorialText::MoveArrowLocal(Engine::Vector3 local) {
  if (auto* rect = dynamic_cast<Engine::RectTransform*>(mArrowRoot.Get())) {
    rect->SetLayoutLocalPosition(local);
  } else {
    mArrowRoot->SetLocalPosition(local);
  }
}

void TutorialText::PlaceMoveArrow() {
  const bool action = mArg.release_type == ReleaseType::Action;
  if (!mArrowRoot || !(action ? mActionButtonRoot : mArg.arrow_t)) {
    return;
  }
  mArrowRoot->GetGameObject()->SetActive(true);
  Engine::Vector3 point;
  if (action) {
    point = ArrowPointOn(mActionButtonRoot.Get());
  } else if (mArg.is_arrow_world) {
    Game::Hud::PlaceOverWorld(PlacementCamera(), mArg.arrow_t->Position(), mArrowRoot.Get());
    // PlaceOverWorld has moved the arrow itself; its position is read back as the base for the
    // offset.
    point = mArrowRoot->LocalPosition();
  } else {
    point = ArrowPointOn(mArg.arrow_t.Get());
  }
  const bool turned = mArg.release_type != ReleaseType::MoveUp;
  mArrowRoot->SetLocalEulerAngles({0, 0, turned ? 180.0f : 0.0f});
  // The offset runs along the arrow's own up axis, so the half turn flips it. For a target at y
  // 20, MoveUp is unturned and lands at 20 + 64 = 84; MoveDown is turned and lands at 20 - 64 =
  // -44; Action is turned but uses -64, which gives 84 again.
  const float along_up = action ? -kArrowOffset : kArrowOffset;
  MoveArrowLocal(point + mArrowRoot->LocalRotation() * Engine::Vector3::Up() * along_up);
}

Engine::Camera* TutorialText::PlacementCamera() const {
  return mArg.root_cam ? mArg.root_cam.Get() : Engine::Camera::main();
}

void TutorialText::LateUpdate() {
  // A balloon moved under root travels with it, so only the others are placed here.
  if (mIsBusy && mArg.root && !mArg.is_move_parent_to_root) {
    Game::Hud::PlaceOverWorld(PlacementCamera(), mArg.root->Position(), GetTransform());
  }
}

void TutorialText::RestoreTimeScale() const {
  if (App::TimeScale* scale = Scale()) {
    scale->Reset(App::TimeScale::Type::Tutorial);
  }
}

Engine::Task<> TutorialText::Release() {
  Engine::Ref<TutorialText> self(this);
  if (mIsBusy) {
    // Remembered across the wait: if this message was finished and a new one shown meanwhile, this
    // release must not take the new one down.
    const int serial = mSerial;
    if (mAnimator) {
      mAnimator->SetTrigger("out");
    }
    co_await Engine::DelayMs(kOutMs, Engine::TimeKind::Realtime);
    if (!self) {
      RestoreTimeScale();
      co_return;
    }
    if (serial != mSerial || !mIsBusy) {
      co_return;  // released twice; the first release finished it
    }
    if (mRoot) {
      mRoot->SetActive(false);
    }
    // The balloon may be the shown root itself (the shared template).
    if (mTextRoot && mRoot && mTextRoot.Get() != mRoot->GetTransform() &&
        mTextRoot->Parent() != mRoot->GetTransform()) {
      mTextRoot->SetParent(mRoot->GetTransform(), false);
    }
    RestoreTimeScale();
    // Cleared only after the exit animation and the reparenting, so a queued message starts on a
    // restored widget, and before on_release, so the callback finds the widget free.
    mIsBusy = false;
  }

  if (mArg.on_release) {
    // Moved out and cleared before the call, so a second Release, even one made from the callback,
    // cannot run it again.
    auto on_release = std::move(mArg.on_release);
    mArg.on_release = nullptr;
    on_release();
  }
  if (mMask) {
    mMask->StopControl();
    mMask->GetGameObject()->SetActive(false);
  }
  mPool.Release();
}

}  // namespace App::UI
